// The transfer list: one TransferJob per expanded URL, created lazily one at
// a time from the URL entries of the option groups, so memory grows with the
// number of transfers running at once and not with the number of URLs.
#pragma once

#include <curl/curl.h>

#include "foundation/easy_handle.h"
#include "foundation/records.h"
#include "output/transfer_job.h"

struct TransferRun;

// Appends at most one job to the list of `run`, for the next URL of settings->current_group
// (moving on to later groups as groups run out of URLs), and configures its
// easy handle. `added` tells whether a job was appended; 0 with `added`
// false means no URL is left. A non-zero result leaves the walk state of the
// group released.
CURLcode create_next_transfer(RunSettings *settings, TransferRun *run, CURLSH *share, bool *added);

// Unlinks `job` from the list of `run` and frees the record with its form; everything
// else the job owns must have been released already. Returns the job that
// followed it.
TransferJob *release_job(TransferRun *run, TransferJob *job);

// Gives back the easy handle of a job of `run` that is done with it (none:
// a job of no run, whose handle is cleaned up). The handle of a
// group whose options keep nothing in the handle itself across transfers
// (HSTS and alt-svc caches, cookie files and jars, --resolve entries) is
// reset and kept for the next job, which saves libcurl building one; any
// other is cleaned up.
void release_easy_handle(TransferRun *run, EasyHandle *easy, const OptionGroup *group);

// Frees what the list keeps in `run` for the whole run (the names of the
// header-dump files opened so far, the handle kept for reuse); for the end
// of the run, after the last job and before the share is cleaned up.
void release_run_state(TransferRun *run);

// Releases url_glob, output_template, get_fields, upload_name and
// upload_glob of the group and sets them to none (walk_spec and the counters
// stay).
void release_walk_state(OptionGroup *group);
