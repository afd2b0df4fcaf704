// The combined progress meter of parallel mode: a header once, a line
// rewritten in place at most every 500 ms, and a final line.
#pragma once

#include <cstdint>

#include <curl/curl.h>

#include "foundation/clock.h"

struct RunSettings;
struct TransferJob;
struct TransferRun;

struct SpeedSample {
  int64_t downloaded;  // bytes received by all jobs at that moment
  int64_t uploaded;    // bytes sent by all jobs at that moment
  TimeStamp when;
};

struct MeterState {
  bool header_shown;         // the header line was printed
  TimeStamp last_print;      // when the last line was printed; zero at start
  int64_t done_dl_sum;       // bytes received by jobs that have ended
  int64_t done_ul_sum;       // bytes sent by jobs that have ended
  int64_t dl_total_sum;      // known download totals of all jobs, each added once
  int64_t ul_total_sum;      // known upload totals of all jobs, each added once
  SpeedSample speed_samples[10];  // recent snapshots for the speed
  int sample_index;          // slot written next, 0 to 9
  bool samples_wrapped;      // all ten slots have been written
};

// libcurl transfer-info callback of every parallel job (the TransferJob is
// `job`): stores the counts; 1 aborts a job in JOB_ABORTING.
int on_parallel_progress(void *job, curl_off_t dl_total, curl_off_t dl_now,
                         curl_off_t ul_total, curl_off_t ul_now);

// Prints the meter line (and the header the first time) for the jobs of
// `run`, whose meter it keeps; true when a line was printed. `start` is when
// the parallel run began.
bool print_parallel_meter(RunSettings *settings, TransferRun *run, TimeStamp start, bool final);

// Five characters and a NUL into `out`.
void format_size(int64_t bytes, char out[6]);
// Eight characters and a NUL into `out`.
void format_duration(int64_t seconds, char out[9]);
