// TransferJob: one transfer of the transfer list, with everything the
// callbacks of its easy handle need.
#pragma once

#include <cstdint>
#include <ctime>

#include <curl/curl.h>

#include "foundation/clock.h"
#include "foundation/easy_handle.h"
#include "foundation/rate_gate.h"
#include "foundation/records.h"
#include "output/output_sink.h"
#include "output/progress_bar.h"
#include "output/upload_source.h"

// Where a job is in its life. The serial runner takes a job from READY to
// STARTED; the parallel runner also adds it to the multi handle, may ask it
// to stop there and may keep it waiting for a retry.
enum JobPhase {
  JOB_CREATING = 0,  // linked into the list while its set-up runs; stays so when that failed
  JOB_READY,         // completely created; the pre-transfer step has not run for it
  JOB_STARTED,       // the pre-transfer step ran (or failed); not in the multi handle
  JOB_RUNNING,       // parallel mode: in the multi handle
  JOB_ABORTING,      // parallel mode: in the multi handle and asked to stop
  JOB_RETRY_WAIT,    // parallel mode: ended and to be performed again, not before retry_at
};

struct TransferRun;

struct TransferJob {
  TransferJob *next;                // next job of the transfer list (creation order)
  TransferJob *prev;                // previous job
  OptionGroup *group;               // the group whose settings the job uses; not owned
  EasyHandle *easy;                 // owned easy handle; cleaned up by the post-transfer step
  long retries_left;                // retries still allowed; starts at --retry
  long retry_delay_default_ms;      // --retry-delay * 1000, or 1000 when that is 0
  long retry_delay_ms;              // wait before the next retry; doubled after each one
  TimeStamp retry_start;            // creation time; --retry-max-time counts from here
  char *url;                        // owned: URL after pattern expansion, upload name, -G fields
  int url_number;                   // `number` of the UrlSpec the URL came from
  char *output_name;                // owned: output file (after --output-dir); none for stdout
  bool upload_fd_opened;            // upload_fd was opened by the pre-transfer step
  int upload_fd;                    // descriptor read for the upload; 0 is standard input
  bool progress_off;                // no progress meter for this job
  ProgressBar progress_bar;         // --progress-bar state
  OutputSink body;                  // where the body goes
  OutputSink header_dump;           // where --dump-header writes
  OutputSink etag_sink;             // where --etag-save writes
  UploadSource upload;              // the upload reader's record
  RunSettings *settings;            // the run, for the header callback
  TransferRun *run;                 // the run whose list holds the job; none outside one
  bool use_header_name;             // take the output name from Content-Disposition
  RateGate receive_gate;            // --limit-rate for the data received
  RateGate send_gate;               // --limit-rate for the data sent
  bool body_over_limit;             // the body would have grown past --max-filesize;
                                    // read and cleared by the post-transfer step
  long header_count;                // header lines of the latest response
  bool last_header_blank;           // the previous header line was blank
  char error_text[CURL_ERROR_SIZE]; // libcurl's error buffer
  bool failure_explained;           // a message already explained why the transfer
                                    // failed; read and cleared by the post-transfer step
  JobPhase phase;                   // see JobPhase
  time_t retry_at;                  // JOB_RETRY_WAIT: not before this time; 0 when the
                                    // retry is due at once
  int64_t dl_total;                 // latest counts seen by the parallel meter
  int64_t dl_now;
  int64_t ul_total;
  int64_t ul_now;
  bool dl_total_counted;            // totals already added to the meter's sums
  bool ul_total_counted;
  char *progress_line;              // owned: "[i/n]: URL --> output" for the error stream
  char *separator_line;             // owned: separator printed on stdout before the transfer
  char *upload_name;                // owned: upload file; "-" or "." mean standard input
  curl_mime *mime;                  // owned: the form built for this transfer; freed by
                                    // release_job (after the handle is gone)
};

// The job's handle is in the multi handle.
inline bool job_in_multi(const TransferJob *job) {
  return job->phase == JOB_RUNNING || job->phase == JOB_ABORTING;
}
