#include "transfer/post_transfer.h"

const char *const kRetryReasonTexts[6] = {
    "", "(retrying all errors)", ": timeout", ": connection refused", ": HTTP error", ": FTP error",
};

RetryReason choose_retry_reason(const RetryFacts &) { return RETRY_NONE; }
long next_retry_delay(long current_ms) { return current_ms; }
CURLcode post_transfer(RunSettings *, TransferJob *, CURLcode result, bool *retry, long *delay_ms) {
  *retry = false;
  *delay_ms = 0;
  return result;
}
