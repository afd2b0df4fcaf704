// 802.11 cipher and key management (AKM) suites: the type byte of a suite
// selector under the IEEE organisation 00-0f-ac or under the WPA one
// 00-50-f2, as RIZUVU_CIPHER_* and RIZUVU_KMGMT_* bits.
#pragma once

#include <cstdint>

#include "rizuvu_records.h"

extern const uint8_t kRsnOui[3];  // 00-0f-ac
extern const uint8_t kWpaOui[3];  // 00-50-f2

// 0 for a type that has no bit.
uint8_t suite_cipher_bits(uint8_t type);
uint8_t suite_akm_bits(uint8_t type);
