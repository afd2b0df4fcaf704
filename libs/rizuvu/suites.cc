// 802.11 suite types.
#include "suites.h"

// The extern declarations in suites.h give these arrays external linkage; a namespace-scope const
// is otherwise local to its file.
const uint8_t kRsnOui[3] = {0x00, 0x0f, 0xac};
const uint8_t kWpaOui[3] = {0x00, 0x50, 0xf2};

uint8_t suite_cipher_bits(uint8_t type) {
  switch (type) {
    case 1: return RIZUVU_CIPHER_WEP40;
    case 2: return RIZUVU_CIPHER_TKIP;
    case 3: return RIZUVU_CIPHER_WRAP;
    // Type 10 is CCMP with a 256-bit key; it shares the bit of type 4, so the result loses the key
    // length.
    case 4: case 10: return RIZUVU_CIPHER_CCMP;
    case 5: return RIZUVU_CIPHER_WEP104;
    default: return 0;
  }
}

uint8_t suite_akm_bits(uint8_t type) {
  switch (type) {
    case 1: case 3: case 5: case 11: case 12: case 13: return RIZUVU_KMGMT_8021X;
    case 2: case 4: case 6: return RIZUVU_KMGMT_PSK;
    case 8: case 9: case 24: case 25: return RIZUVU_KMGMT_SAE;
    case 18: return RIZUVU_KMGMT_NONE;  // opportunistic wireless encryption
    default: return 0;
  }
}
