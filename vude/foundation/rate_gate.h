// RateGate: holds one direction of one transfer to --limit-rate. The bytes
// that have passed are never ahead of the limit counted from the first
// bytes offered by more than half the latest piece, so no burst gets
// through, whatever libcurl's buffers hold; the callbacks pause the
// transfer while the gate is closed and the runners resume it when the gate
// opens. A transfer that fell behind (a slow server) may catch up only a
// little, so it does not burst either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/clock.h"

struct RateGate {
  int64_t limit;     // bytes per second; 0 or less: no limit
  bool started;      // `start_ms` is set: the first bytes were offered
  int64_t start_ms;  // clock milliseconds from which the limit counts
  int64_t passed;    // bytes let through since then
  bool waiting;      // closed: the transfer is paused until `open_ms`
  int64_t open_ms;   // clock milliseconds at which the waiting bytes may pass
};

// How far behind the limit a gate may fall and still make it up.
constexpr int64_t kRateCatchUpMs = 100;

// Empties the gate and gives it `limit` (bytes per second; 0: no limit), as
// at the start of each attempt of a transfer.
void rate_gate_reset(RateGate *gate, int64_t limit);

// Whether the direction may move on to `total` bytes in all at `now`. When
// not, the gate waits and remembers when it may. A gate without a limit
// always admits; so does one asked for no more than has passed.
bool rate_gate_admit_total(RateGate *gate, int64_t total, TimeStamp now);

// As rate_gate_admit_total, for `bytes` more than have passed.
bool rate_gate_admit(RateGate *gate, int64_t bytes, TimeStamp now);

// Takes back `bytes` that were admitted but not moved (a short read).
void rate_gate_refund(RateGate *gate, int64_t bytes);

// Milliseconds from `now` until a waiting gate opens: 0 when it may open
// now, -1 when it is not waiting.
int64_t rate_gate_wait_ms(const RateGate *gate, TimeStamp now);

// A libcurl read callback (CURLOPT_READFUNCTION, curl_mime_data_cb).
using RateGateReader = size_t (*)(char *buffer, size_t size, size_t count, void *data);

// Reads up to `wanted` bytes through `read` with `data` as the gate lets
// them pass at `now`, no more than a quarter of a second's worth at once
// (so no second sees much more than the limit): what `read` returned, or
// CURL_READFUNC_PAUSE while the gate is closed. A gate without a limit
// reads all that is wanted.
size_t rate_gate_read(RateGate *gate, char *buffer, size_t wanted, RateGateReader read,
                      void *data, TimeStamp now);
