// --limit-rate held by vude itself: libcurl's own limiter lets a burst of
// many receive buffers (about 10 MB with a 100 KiB buffer) through at the
// start of a download, and a whole upload buffer at the start of an
// upload. The body and upload callbacks pause a transfer whose gate
// (RateGate) is closed; the runners resume it when the gate opens. The
// files and standard input of -F parts go through the same gate, read by
// the form builder; -d bodies keep libcurl's own limit, which holds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/clock.h"

struct TransferJob;

// Gives the job's two gates the group's limits and empties them; before
// every attempt of the transfer.
void reset_rate_gates(TransferJob *job);

// Whether `bytes` of body data that libcurl has received may be written
// now; when not, the caller pauses the transfer (CURL_WRITEFUNC_PAUSE).
bool received_data_may_pass(TransferJob *job, size_t bytes);

// CURLOPT_READFUNCTION with the job as CURLOPT_READDATA, installed instead
// of on_upload_read when sending is limited: reads through on_upload_read
// in pieces the limit lets pass, and pauses the transfer until the next
// piece may go.
size_t on_limited_upload_read(char *buffer, size_t size, size_t count, void *job);

// Resumes the directions of the job's transfer whose gate has opened by
// `now`. The milliseconds until the next gate of the job opens, -1 when
// none waits.
int64_t resume_rate_limited(TransferJob *job, TimeStamp now);
