// Debug and trace output: --verbose, --trace, --trace-ascii, --trace-time.
#pragma once

#include <cstddef>

#include <curl/curl.h>

#include "foundation/easy_handle.h"

// libcurl debug callback (CURLOPT_DEBUGFUNCTION) with the OptionGroup as
// `group`. Always returns 0.
int on_trace(EasyHandle *handle, curl_infotype type, char *data, size_t size, void *group);
