// The serial and parallel runners. Both create jobs lazily, run the same
// pre-transfer step before a job starts and the post-transfer step after it
// ends, and stop creating jobs after a fatal result or, with --fail-early,
// after any failure.
#include "transfer/runners.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/mprintf.h>

#include "foundation/clock.h"
#include "foundation/easy_handle.h"
#include "foundation/file_size.h"
#include "foundation/library_info.h"
#include "foundation/messages.h"
#include "foundation/records.h"
#include "output/parallel_meter.h"
#include "output/rate_limit.h"
#include "output/transfer_run.h"
#include "output/upload.h"
#include "transfer/handle_setup.h"
#include "transfer/post_transfer.h"
#include "transfer/transfer_list.h"
#include "transfer/url_helpers.h"

namespace {

constexpr char kAbortedText[] = "Transfer aborted due to critical error in another transfer";
constexpr int kPollTimeoutMs = 1000;

// A result after which no further transfer may start.
bool must_stop(const RunSettings *settings, CURLcode result) {
  return is_fatal_result(result) || (result != CURLE_OK && settings->fail_early);
}

// The result code of a multi error: 27 when memory ran out, else 43.
CURLcode multi_error_result(CURLMcode code) {
  return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

// Resumes the job when its rate limit lets it go on; `wait_ms` shortened to
// the time until it may go on next.
int resume_and_wait(TransferJob *job, TimeStamp now, int wait_ms) {
  int64_t gate_wait = resume_rate_limited(job, now);
  return gate_wait >= 0 && gate_wait < wait_ms ? static_cast<int>(gate_wait) : wait_ms;
}

// Performs one transfer alone in `multi` and takes it out again, as
// curl_easy_perform would: its result, or the multi error's.
CURLcode perform_alone(CURLM *multi, TransferJob *job) {
  EasyHandle *easy = job->easy;
  CURLMcode code = curl_multi_add_handle(multi, easy);
  if (code != CURLM_OK)
    return multi_error_result(code);
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    int wait = resume_and_wait(job, clock_now(), kPollTimeoutMs);
    code = curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    if (code == CURLM_OK)
      code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) {
      result = multi_error_result(code);
      break;
    }
    if (!running) {
      int left = 0;
      CURLMsg *message = curl_multi_info_read(multi, &left);
      if (message && message->msg == CURLMSG_DONE) {
        result = message->data.result;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

// The process ignores SIGPIPE from its start, and a resolver that runs
// apart from the transfer needs no alarm signal for its timeout: then
// libcurl's own saving, ignoring and restoring of SIGPIPE around every step
// of every transfer is work done for nothing.
void skip_signal_handling(EasyHandle *easy) {
  if (has_feature(CURL_VERSION_ASYNCHDNS))
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// Waiting for a connection that may multiplex only pays where one can:
// libcurl makes a job that waits for an HTTP/1.1 connection queue behind
// that connection's transfer, so jobs that can never share a connection
// open their own at once.
bool waits_for_multiplexing(const RunSettings *settings, const TransferJob *job) {
  return !settings->parallel_immediate &&
         can_multiplex(job->url, job->group->default_protocol, chosen_http_version(job->group));
}

// A transfer that --limit-rate pauses must not share a connection with
// others: while one stream of a multiplexed connection is paused, the
// libcurl in use reads nothing for the others, which starve (and the run
// spins on the readable socket).
bool keeps_connection_to_itself(const TransferJob *job) {
  const OptionGroup *group = job->group;
  return (group->receive_rate_limit > 0 || group->send_rate_limit > 0) &&
         can_multiplex(job->url, group->default_protocol, chosen_http_version(group));
}

void start_parallel_job(RunSettings *settings, TransferJob *job) {
  EasyHandle *easy = job->easy;
  if (keeps_connection_to_itself(job)) {
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 0L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, waits_for_multiplexing(settings, job) ? 1L : 0L);
  }
  skip_signal_handling(easy);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, job);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_parallel_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, job);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// A job waiting for a retry whose time has not come yet.
bool retry_sleeping(const TransferJob *job, time_t now) {
  return job->phase == JOB_RETRY_WAIT && job->retry_at && now < job->retry_at;
}

// A job that could be added now is already prepared.
bool some_job_can_start(const TransferRun *run) {
  time_t now = time(nullptr);
  for (TransferJob *job = run->head; job; job = job->next)
    if (!job_in_multi(job) && !retry_sleeping(job, now))
      return true;
  return false;
}

void request_aborts(TransferRun *run) {
  for (TransferJob *job = run->head; job; job = job->next)
    if (job_in_multi(job))
      job->phase = JOB_ABORTING;
}

// Handles every transfer that ended: post-transfer step, retry scheduling,
// the run's result. True when at least one message was read.
bool collect_ended(RunSettings *settings, TransferRun *run, CURLM *multi, CURLcode *result,
                   bool *wrap_up) {
  bool any = false;
  int left = 0;
  CURLMsg *message;
  while ((message = curl_multi_info_read(multi, &left))) {
    if (message->msg != CURLMSG_DONE)
      continue;
    EasyHandle *easy = message->easy_handle;
    CURLcode tres = message->data.result;
    char *job_data = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &job_data);
    TransferJob *job = reinterpret_cast<TransferJob *>(job_data);
    curl_multi_remove_handle(multi, easy);
    bool aborted = job->phase == JOB_ABORTING;
    if (tres == CURLE_ABORTED_BY_CALLBACK && aborted)
      curl_msnprintf(job->error_text, CURL_ERROR_SIZE, "%s", kAbortedText);
    bool retry = false;
    long delay_ms = 0;
    CURLcode r = post_transfer(settings, job, tres, &retry, &delay_ms);
    fold_meter_totals(&run->meter, job);
    run->jobs_in_multi--;
    if (retry) {
      job->phase = JOB_RETRY_WAIT;
      job->retry_at = delay_ms ? time(nullptr) + delay_ms / 1000 : 0;
    } else {
      if (r != CURLE_OK && (!aborted || *result == CURLE_OK))
        *result = r;
      if (must_stop(settings, *result))
        *wrap_up = true;
      release_job(run, job);
    }
    any = true;
  }
  return any;
}

}  // namespace

void wait_ms(long milliseconds) {
  if (milliseconds <= 0)
    return;
  poll(nullptr, 0, milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds));
}

CURLcode prepare_job_start(RunSettings *settings, TransferJob *job) {
  job->phase = JOB_STARTED;
  reset_rate_gates(job);
  if (job->progress_line)
    curl_mfprintf(settings->error_stream, "%s\n", job->progress_line);
  if (job->separator_line)
    curl_mprintf("%s\n", job->separator_line);
  if (!job->upload_name || is_stdin_name(job->upload_name))
    return CURLE_OK;

  int fd = open(job->upload_name, O_RDONLY);
  struct stat info;
  if (fd == -1 || fstat(fd, &info) == -1) {
    show_usage_error(settings->error_stream, "Can't open '%s'!\n", job->upload_name);
    if (fd != -1)
      close(fd);
    job->upload_fd = 0;
    return CURLE_READ_ERROR;
  }
  // A directory opens but gives nothing to read: refused before the request
  // goes out, like a directory named for any other input.
  if (S_ISDIR(info.st_mode)) {
    show_warning(settings, "Can't read '%s': %s\n", job->upload_name, strerror(EISDIR));
    close(fd);
    job->upload_fd = 0;
    return CURLE_READ_ERROR;
  }
  job->upload_fd = fd;
  job->upload_fd_opened = true;
  job->upload.descriptor = fd;
  note_upload_start(&job->upload, true);
  int64_t size = known_file_size(fd, info);
  if (size >= 0 && !is_skipped_option(CURLOPT_INFILESIZE_LARGE))
    return curl_easy_setopt(job->easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  return CURLE_OK;
}

CURLcode run_serial(RunSettings *settings, TransferRun *run, CURLSH *share) {
  bool added = false;
  CURLcode step_result = create_next_transfer(settings, run, share, &added);
  if (step_result != CURLE_OK || !added)
    return step_result;
  // One multi handle serves every transfer: the easy interface would make
  // (and tear down) one of its own per transfer.
  CURLM *multi = curl_multi_init();
  if (!multi)
    return CURLE_OUT_OF_MEMORY;

  CURLcode job_result = CURLE_OK;
  TransferJob *job = run->head;
  while (job) {
    step_result = prepare_job_start(settings, job);
    if (step_result != CURLE_OK)
      break;
    skip_signal_handling(job->easy);
    step_result = perform_alone(multi, job);
    bool retry = false;
    long delay_ms = 0;
    job_result = post_transfer(settings, job, step_result, &retry, &delay_ms);
    if (retry) {
      wait_ms(delay_ms);
      continue;
    }
    bool stop = must_stop(settings, job_result);
    if (!stop) {
      step_result = create_next_transfer(settings, run, share, &added);
      stop = step_result != CURLE_OK;
    }
    job = release_job(run, job);
    if (stop)
      break;
  }
  curl_multi_cleanup(multi);
  CURLcode result = job_result != CURLE_OK ? job_result : step_result;
  if (result != CURLE_OK && settings->current_group)
    release_walk_state(settings->current_group);
  return result;
}

namespace {

// The walk of fill_multi_handle. After creating or starting a job failed
// (`creation_stopped`) no job is created, and only jobs that were made before
// the failure are added: those prepared ahead and those waiting for a retry,
// never the job that failed. A retry due at once (retry_at 0) is not among
// them.
bool may_start_after_stop(const TransferJob *job) {
  return job->phase == JOB_READY || (job->phase == JOB_RETRY_WAIT && job->retry_at);
}

CURLcode add_waiting_jobs(RunSettings *settings, TransferRun *run, CURLM *multi, CURLSH *share,
                          bool creation_stopped, bool *more_waiting, bool *added) {
  bool sleeping = false;
  TransferJob *job = run->head;
  while (job && run->jobs_in_multi < settings->parallel_max) {
    if (job_in_multi(job) || (creation_stopped && !may_start_after_stop(job))) {
      job = job->next;
      continue;
    }
    if (retry_sleeping(job, time(nullptr))) {
      sleeping = true;
      job = job->next;
      continue;
    }
    // A start that fails leaves the job in JOB_STARTED, not to be tried
    // again as a retry.
    CURLcode result = prepare_job_start(settings, job);
    if (result != CURLE_OK)
      return result;
    start_parallel_job(settings, job);
    if (curl_multi_add_handle(multi, job->easy) != CURLM_OK)
      return CURLE_OUT_OF_MEMORY;
    // Counted as running before the next job is prepared, so a failure there
    // still leaves this one known to the abort and the counter.
    job->phase = JOB_RUNNING;
    run->jobs_in_multi++;
    *added = true;
    if (!creation_stopped) {
      bool one_more = false;
      result = create_next_transfer(settings, run, share, &one_more);
      if (result != CURLE_OK)
        return result;
    }
    job = job->next;
  }
  if (creation_stopped) {
    // Jobs that may not start any more do not keep the run waiting.
    for (; job && !sleeping; job = job->next)
      sleeping = !job_in_multi(job) && may_start_after_stop(job);
    *more_waiting = sleeping;
  } else {
    *more_waiting = job != nullptr || sleeping;
  }
  return CURLE_OK;
}

}  // namespace

CURLcode fill_multi_handle(RunSettings *settings, TransferRun *run, CURLM *multi, CURLSH *share,
                           bool *more_waiting, bool *added) {
  return add_waiting_jobs(settings, run, multi, share, false, more_waiting, added);
}

// Once a job of unknown size has ended, what it moved is its size: added
// to the total like a known size, so the moved bytes of all ended jobs never
// exceed the total.
void fold_meter_totals(MeterState *meter, TransferJob *job) {
  meter->done_dl_sum += job->dl_now;
  meter->done_ul_sum += job->ul_now;
  if (!job->dl_total_counted) {
    meter->dl_total_sum += job->dl_total ? job->dl_total : job->dl_now;
    job->dl_total_counted = true;
  }
  if (!job->ul_total_counted) {
    meter->ul_total_sum += job->ul_total ? job->ul_total : job->ul_now;
    job->ul_total_counted = true;
  }
}

CURLcode run_parallel(RunSettings *settings, TransferRun *run, CURLSH *share) {
  TimeStamp start = clock_now();
  time_t tick = time(nullptr);
  int still_running = 1;
  CURLM *multi = curl_multi_init();
  if (!multi)
    return CURLE_OUT_OF_MEMORY;

  bool more_waiting = false;
  bool added = false;
  CURLcode result = create_next_transfer(settings, run, share, &added);
  if (result == CURLE_OK)
    result = fill_multi_handle(settings, run, multi, share, &more_waiting, &added);
  // A job that cannot be created or started ends the walk, here as in the
  // loop below: the jobs already added still run (or are aborted when the
  // failure is fatal), so none of them is left behind unperformed and
  // reported with another job's failure.
  bool creation_stopped = result != CURLE_OK;
  if (creation_stopped)
    more_waiting = false;
  if (!added && !more_waiting)
    still_running = 0;  // nothing to run: do not sit out a poll timeout

  CURLMcode mcode = CURLM_OK;
  bool wrap_up = must_stop(settings, result);
  bool aborts_marked = false;
  for (;;) {
    if (still_running == 0) {
      if (!more_waiting || wrap_up)
        break;
    } else if (wrap_up && !aborts_marked) {
      request_aborts(run);
      aborts_marked = true;
    }
    int wait = kPollTimeoutMs;
    TimeStamp now_stamp = clock_now();
    for (TransferJob *job = run->head; job; job = job->next)
      if (job_in_multi(job))
        wait = resume_and_wait(job, now_stamp, wait);
    mcode = curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    if (mcode == CURLM_OK)
      mcode = curl_multi_perform(multi, &still_running);
    print_parallel_meter(settings, run, start, false);
    if (mcode != CURLM_OK)
      break;

    bool check_more = collect_ended(settings, run, multi, &result, &wrap_up);
    if (wrap_up) {
      if (still_running)
        continue;
      break;
    }
    time_t now = tick;
    if (!check_more) {
      now = time(nullptr);
      if (now != tick)
        check_more = true;
    }
    if (check_more) {
      added = more_waiting = false;
      CURLcode r = CURLE_OK;
      if (creation_stopped) {
        r = add_waiting_jobs(settings, run, multi, share, true, &more_waiting, &added);
      } else {
        // Only one job is kept ready ahead of those running: without this
        // check every top-up while all slots are busy would append one more.
        if (!some_job_can_start(run))
          r = create_next_transfer(settings, run, share, &added);
        if (r == CURLE_OK)
          r = fill_multi_handle(settings, run, multi, share, &more_waiting, &added);
      }
      if (r != CURLE_OK) {
        result = r;
        // As in the serial runner, a job that could not be created or
        // started ends the walk: the transfers running now finish, nothing
        // new starts, and the failed job is left for the run driver. Asking
        // again would repeat the failure at every top-up.
        creation_stopped = true;
      }
      if (added)
        still_running = 1;
    }
    if (must_stop(settings, result))
      wrap_up = true;
    tick = now;
  }

  print_parallel_meter(settings, run, start, true);
  if (mcode != CURLM_OK)
    result = multi_error_result(mcode);
  curl_multi_cleanup(multi);
  // The job prepared ahead of the running ones never started when the run
  // stopped early: nothing is reported for it, as the serial runner would
  // not even have created it.
  for (TransferJob *job = run->head; job;) {
    if (job->phase != JOB_READY) {
      job = job->next;
      continue;
    }
    discard_unstarted_job(job);
    job = release_job(run, job);
  }
  return result;
}
