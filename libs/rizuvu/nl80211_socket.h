// Requests to the kernel's nl80211 generic netlink family over one socket
// that is opened on first use.
#pragma once

#include <cstdint>

struct nl_msg;

// One request: a command, dumped or not, with an optional u32 key.
struct Nl80211Request {
  uint8_t cmd;        // NL80211_CMD_*
  bool dump;          // ask for every object (NLM_F_DUMP)
  int key_attr;       // NL80211_ATTR_IFINDEX or NL80211_ATTR_WIPHY; 0 for none
  uint32_t key;       // value of key_attr
  bool split_wiphy;   // ask for a split wiphy dump (all bands and channels)
  uint32_t scan_flags;  // NL80211_ATTR_SCAN_FLAGS when non-zero
};

// Called for every message of the answer. Must not throw.
using Nl80211Handler = void (*)(nl_msg *msg, void *arg) noexcept;

// Sends the request and hands each answer message to handler. Returns 0
// once the kernel has finished the answer, a negative errno otherwise.
int nl80211_run(const Nl80211Request &request, Nl80211Handler handler, void *arg);

// Starts a scan on the interface and waits up to timeout_ms for its end.
// Returns 0 when fresh results are there.
int nl80211_scan(uint32_t ifindex, uint32_t scan_flags, int timeout_ms);

// Whether, since the last nl80211_close, nl80211 could not be reached or
// an answer broke off. Error answers of the kernel do not count.
bool nl80211_lost();

// Closes the socket and forgets what nl80211_lost tells.
void nl80211_close();
