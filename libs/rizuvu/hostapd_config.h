// Encryption of an access point as hostapd tells it: the answer to the
// command GET_CONFIG on its control socket, lines of key=value of which
// wpa, key_mgmt, group_cipher, rsn_pairwise_cipher and wpa_pairwise_cipher
// count.
#pragma once

#include "rizuvu_records.h"

// Fills *crypto from a GET_CONFIG answer (NUL-terminated text); an answer
// with a bssid line but no wpa line is an open network. Returns 0, or -1
// when the answer has a wpa line other than 0 to 3, or neither a wpa nor a
// bssid line (an error answer).
int hostapd_parse_config(const char *answer, crypto_record *crypto);

// Asks hostapd for the configuration of interface ifname and fills *crypto.
// Returns 0, or -1 when hostapd has no socket for it or does not answer.
int hostapd_encryption(const char *ifname, crypto_record *crypto);
