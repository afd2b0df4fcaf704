// TransferRun: what one run keeps across its jobs. The run driver makes one
// and hands it down to the runner, the transfer list and the meter; nothing
// of it is global.
#pragma once

#include <cstdint>

#include <curl/curl.h>

#include "foundation/easy_handle.h"

#include "output/parallel_meter.h"
#include "output/transfer_job.h"

struct TransferRun {
  TransferJob *head;      // first job of the transfer list, none when it is empty
  TransferJob *tail;      // last job
  uint64_t jobs_created;  // every job ever created
  int jobs_in_multi;      // parallel mode: jobs currently in the multi handle
  MeterState meter;       // parallel mode: the combined meter
  curl_slist *dump_files_opened;  // owned: names of the header-dump files opened so far
  EasyHandle *spare_handle;       // owned: a reset handle given back, for the next job
};
