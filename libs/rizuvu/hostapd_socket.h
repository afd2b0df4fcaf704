// The control interfaces of hostapd and wpa_supplicant: a unix datagram
// socket per interface in /var/run/hostapd and /var/run/wpa_supplicant,
// which answers each command datagram with one datagram.
#pragma once

#include <cstddef>

// How long an answer is waited for.
constexpr int kHostapdTimeoutMs = 3000;

// Sends command to hostapd's socket of interface ifname and stores the
// answer, NUL-terminated and cut to size - 1 bytes, in answer. Returns 0,
// or -1 when there is no such socket or no answer in kHostapdTimeoutMs.
int hostapd_request(const char *ifname, const char *command, char *answer, size_t size);

// The same with wpa_supplicant's socket of interface ifname.
int wpa_supplicant_request(const char *ifname, const char *command, char *answer, size_t size);
