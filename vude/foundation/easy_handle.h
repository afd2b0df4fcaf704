// The type of a libcurl easy handle, under the name the code uses for it.
#pragma once

#include <type_traits>

#include <curl/curl.h>

using EasyHandle = std::remove_pointer_t<decltype(curl_easy_init())>;
