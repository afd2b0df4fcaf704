#include "output/rate_limit.h"

#include <curl/curl.h>

#include "foundation/rate_gate.h"
#include "foundation/records.h"
#include "output/header_callback.h"
#include "output/transfer_job.h"
#include "output/upload.h"

namespace {

// Whether the gate holds this transfer: not for file:// URLs, which libcurl
// cannot pause (it fails the transfer with "Write callback asked for PAUSE
// when not supported!") and which its own limit leaves alone as well. Asked
// once, when the first bytes come.
bool gate_applies(RateGate *gate, TransferJob *job) {
  if (gate->limit > 0 && !gate->started && transfer_protocol(job->easy) == CURLPROTO_FILE)
    gate->limit = 0;
  return gate->limit > 0;
}

int64_t sooner(int64_t a, int64_t b) {
  if (a < 0)
    return b;
  if (b < 0)
    return a;
  return a < b ? a : b;
}

}  // namespace

void reset_rate_gates(TransferJob *job) {
  // A job whose creation failed half-way may have no group: no limits.
  const OptionGroup *group = job->group;
  rate_gate_reset(&job->receive_gate, group ? group->receive_rate_limit : 0);
  rate_gate_reset(&job->send_gate, group ? group->send_rate_limit : 0);
}

bool received_data_may_pass(TransferJob *job, size_t bytes) {
  RateGate *gate = &job->receive_gate;
  if (!gate_applies(gate, job))
    return true;
  // What arrived on the wire counts, as for libcurl's own limit: with
  // --compressed one piece received is written in several calls, and only
  // the first may have to wait. But no more than this piece on top of what
  // passed: over HTTP/2 libcurl counts several pieces received before it
  // hands over the first, and waiting for all of them at once let them
  // through in one burst after a long stop.
  curl_off_t received = 0;
  if (curl_easy_getinfo(job->easy, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK)
    return true;
  int64_t total = gate->passed + static_cast<int64_t>(bytes);
  if (static_cast<int64_t>(received) < total)
    total = static_cast<int64_t>(received);
  return rate_gate_admit_total(gate, total, clock_now());
}

size_t on_limited_upload_read(char *buffer, size_t size, size_t count, void *data) {
  TransferJob *job = static_cast<TransferJob *>(data);
  RateGate *gate = &job->send_gate;
  if (!gate_applies(gate, job))
    return on_upload_read(buffer, size, count, &job->upload);
  return rate_gate_read(gate, buffer, size * count, on_upload_read, &job->upload, clock_now());
}

int64_t resume_rate_limited(TransferJob *job, TimeStamp now) {
  int64_t receive_wait = rate_gate_wait_ms(&job->receive_gate, now);
  int64_t send_wait = rate_gate_wait_ms(&job->send_gate, now);
  if (receive_wait == 0 || send_wait == 0) {
    // The callbacks close a gate again when they find it still early.
    int still_paused = (receive_wait > 0 ? CURLPAUSE_RECV : 0) | (send_wait > 0 ? CURLPAUSE_SEND : 0);
    if (receive_wait == 0)
      job->receive_gate.waiting = false;
    if (send_wait == 0)
      job->send_gate.waiting = false;
    curl_easy_pause(job->easy, still_paused);
    receive_wait = rate_gate_wait_ms(&job->receive_gate, now);
    send_wait = rate_gate_wait_ms(&job->send_gate, now);
  }
  return sooner(receive_wait, send_wait);
}
