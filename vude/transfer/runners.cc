#include "transfer/runners.h"

#include <poll.h>

CURLcode run_serial(RunSettings *, CURLSH *) { return CURLE_FAILED_INIT; }
CURLcode run_parallel(RunSettings *, CURLSH *) { return CURLE_FAILED_INIT; }
CURLcode prepare_job_start(RunSettings *, TransferJob *) { return CURLE_OK; }
CURLcode fill_multi_handle(RunSettings *, CURLM *, CURLSH *, bool *more_waiting, bool *added) {
  *more_waiting = false;
  *added = false;
  return CURLE_FAILED_INIT;
}
void fold_meter_totals(TransferJob *) {}
void wait_ms(long milliseconds) { poll(nullptr, 0, static_cast<int>(milliseconds)); }
