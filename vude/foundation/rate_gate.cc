#include "foundation/rate_gate.h"

#include <curl/curl.h>

namespace {

// The clock in milliseconds, in 64 bits: a limited transfer may run longer
// than the 24 days clock_diff_ms can count.
int64_t stamp_ms(TimeStamp stamp) {
  return static_cast<int64_t>(stamp.seconds) * 1000 + stamp.microseconds / 1000;
}

// Further than any transfer runs (73 million years), and far enough from
// the end of the range that adding a clock value cannot overflow.
constexpr int64_t kNeverMs = int64_t{1} << 61;

// Milliseconds after the start at which `total` bytes are within the limit.
int64_t due_after_ms(int64_t total, int64_t limit) {
  int64_t seconds = total / limit;
  if (seconds >= kNeverMs / 1000)
    return kNeverMs;
  // The remainder apart, so that total * 1000 cannot overflow.
  return seconds * 1000 + total % limit * 1000 / limit;
}

}  // namespace

void rate_gate_reset(RateGate *gate, int64_t limit) {
  *gate = RateGate{};
  gate->limit = limit;
}

bool rate_gate_admit_total(RateGate *gate, int64_t total, TimeStamp now) {
  if (gate->limit <= 0 || total <= gate->passed) {
    gate->waiting = false;
    return true;
  }
  int64_t now_ms = stamp_ms(now);
  if (!gate->started) {
    gate->started = true;
    gate->start_ms = now_ms;
  }
  // A piece passes once the limit covers half of it. Pieces are whole
  // (libcurl hands over up to 16 KiB at once), and at a small limit one
  // piece is more than a second's worth: passing each at its middle keeps
  // the average on the limit rather than a piece behind it.
  int64_t middle = gate->passed + (total - gate->passed) / 2;
  int64_t due_ms = gate->start_ms + due_after_ms(middle, gate->limit);
  if (now_ms < due_ms) {
    gate->waiting = true;
    gate->open_ms = due_ms;
    return false;
  }
  // Time the transfer could not use (the peer was slower than the limit)
  // is given up, all but a little that covers the lateness of wake-ups.
  if (now_ms - due_ms > kRateCatchUpMs)
    gate->start_ms += now_ms - due_ms - kRateCatchUpMs;
  gate->waiting = false;
  gate->passed = total;
  return true;
}

bool rate_gate_admit(RateGate *gate, int64_t bytes, TimeStamp now) {
  return rate_gate_admit_total(gate, gate->passed + bytes, now);
}

void rate_gate_refund(RateGate *gate, int64_t bytes) {
  gate->passed -= bytes < gate->passed ? bytes : gate->passed;
}

int64_t rate_gate_wait_ms(const RateGate *gate, TimeStamp now) {
  if (!gate->waiting)
    return -1;
  int64_t left = gate->open_ms - stamp_ms(now);
  return left > 0 ? left : 0;
}

size_t rate_gate_read(RateGate *gate, char *buffer, size_t wanted, RateGateReader read,
                      void *data, TimeStamp now) {
  if (gate->limit <= 0)
    return read(buffer, 1, wanted, data);
  int64_t piece = gate->limit / 4 > 0 ? gate->limit / 4 : 1;
  if (static_cast<int64_t>(wanted) > piece)
    wanted = static_cast<size_t>(piece);
  if (!rate_gate_admit(gate, static_cast<int64_t>(wanted), now))
    return CURL_READFUNC_PAUSE;
  size_t got = read(buffer, 1, wanted, data);
  if (got == CURL_READFUNC_PAUSE || got == CURL_READFUNC_ABORT)
    rate_gate_refund(gate, static_cast<int64_t>(wanted));
  else if (got < wanted)
    rate_gate_refund(gate, static_cast<int64_t>(wanted - got));
  return got;
}
