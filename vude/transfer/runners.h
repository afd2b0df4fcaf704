// The serial and parallel runners: they pull jobs from the transfer list,
// perform them and hand each ended job to the post-transfer step.
#pragma once

#include <curl/curl.h>

struct MeterState;
struct RunSettings;
struct TransferJob;
struct TransferRun;

// Performs the jobs one after another, each alone in one multi handle kept
// for the whole run. Without --fail-early only the last job's result counts.
CURLcode run_serial(RunSettings *settings, TransferRun *run, CURLSH *share);

// Keeps up to --parallel-max jobs in one multi handle. A later success never
// clears an earlier failure.
CURLcode run_parallel(RunSettings *settings, TransferRun *run, CURLSH *share);

// Right before a job starts: moves it to JOB_STARTED, prints its position
// line and separator and opens its upload file. 26 when the upload file cannot be opened.
CURLcode prepare_job_start(RunSettings *settings, TransferJob *job);

// Adds waiting jobs to `multi` until --parallel-max run at once. `more_waiting`
// tells whether jobs were left out (limit reached or a retry still sleeping);
// `added` is set when at least one job was added.
CURLcode fill_multi_handle(RunSettings *settings, TransferRun *run, CURLM *multi, CURLSH *share,
                           bool *more_waiting, bool *added);

// Adds an ended job's byte counts and, once per job, its totals to the
// parallel meter's sums; a job of unknown size counts what it moved.
void fold_meter_totals(MeterState *meter, TransferJob *job);

// Sleeps `milliseconds`; a signal may end the wait early.
void wait_ms(long milliseconds);
