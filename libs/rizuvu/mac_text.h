// MAC addresses and hex digits as the configuration and control texts of
// the backends write them.
#pragma once

#include <cstddef>
#include <cstdint>

// The value of a hex digit, -1 for any other character.
int hex_digit(char c);

// "xx:xx:xx:xx:xx:xx", exactly six pairs of hex digits in either case.
bool mac_from_text(const char *text, size_t size, uint8_t mac[6]);
