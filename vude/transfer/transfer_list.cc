#include "transfer/transfer_list.h"

#include <cstdlib>

TransferJob *transfer_head = nullptr;
TransferJob *transfer_tail = nullptr;
uint64_t jobs_created = 0;
int jobs_in_multi = 0;

CURLcode create_next_transfer(RunSettings *, CURLSH *, bool *added) {
  *added = false;
  return CURLE_FAILED_INIT;
}

TransferJob *release_job(TransferJob *job) {
  TransferJob *next = job->next;
  if (job->prev)
    job->prev->next = job->next;
  else
    transfer_head = job->next;
  if (job->next)
    job->next->prev = job->prev;
  else
    transfer_tail = job->prev;
  free(job);
  return next;
}

void release_walk_state(OptionGroup *) {}
