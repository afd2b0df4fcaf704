// The step after every transfer: the failure line, --fail-with-body, the
// empty output file, the retry decision with its wait, and finally closing
// the outputs and releasing what the job owns.
#pragma once

#include <curl/curl.h>

struct RunSettings;
struct TransferJob;

// Why a transfer is retried; RETRY_NONE means it is not.
enum RetryReason {
  RETRY_NONE = 0,
  RETRY_ALL_ERRORS = 1,  // any other failure, with --retry-all-errors
  RETRY_TIMEOUT = 2,     // results 5, 6, 12 and 28
  RETRY_CONNREFUSED = 3, // result 7 with ECONNREFUSED and --retry-connrefused
  RETRY_HTTP = 4,        // HTTP(S) answers 408, 429, 500, 502, 503, 504
  RETRY_FTP = 5,         // FTP(S) answers 400 to 499
};

// Texts of the reasons, indexed by RetryReason (index 0 is empty).
extern const char *const kRetryReasonTexts[6];

// What the retry decision looks at, read from the group and the handle.
struct RetryFacts {
  int result;              // the transfer's result after --fail-with-body
  long protocol;           // CURLINFO_PROTOCOL (CURLPROTO_* bit)
  long response_code;      // CURLINFO_RESPONSE_CODE
  long os_errno;           // CURLINFO_OS_ERRNO
  bool fail;               // --fail
  bool retry_connrefused;  // --retry-connrefused
  bool retry_all_errors;   // --retry-all-errors
};

// The reason a transfer with these facts is retried, or RETRY_NONE.
RetryReason choose_retry_reason(const RetryFacts &facts);

// The wait after a retry with `current_ms` waited; doubles up to ten minutes.
long next_retry_delay(long current_ms);

// Runs after every transfer. `retry` and `delay_ms` start false and 0; when
// `retry` comes back true the result is 0 and the same handle is run again
// after `delay_ms`. Otherwise the job's streams, handle and texts are
// released and only the record is left for release_job.
CURLcode post_transfer(RunSettings *settings, TransferJob *job, CURLcode result, bool *retry,
                       long *delay_ms);

// Releases what a job owns that was created completely but never started,
// without a failure line or --write-out text: its transfer never happened.
// Only the record is left for release_job.
void discard_unstarted_job(TransferJob *job);
