/*
 * Draws the one-line progress meter shared by parallel transfers. The progress callback copies a
 * transfer's byte counts into its TransferJob, and the printer later walks the run's job list to
 * add them up, so the two meet only through the job fields. Running sums, the last print time and
 * the speed samples persist between prints in the run's MeterState. Fixed-width formatters keep
 * the columns aligned.
 */
#include "output/parallel_meter.h"

#include <curl/mprintf.h>

#include "foundation/records.h"
#include "output/transfer_job.h"
#include "output/transfer_run.h"
#include "output/upload.h"

int on_parallel_progress(void *data, curl_off_t dl_total, curl_off_t dl_now,
                         curl_off_t ul_total, curl_off_t ul_now) {
  TransferJob *job = static_cast<TransferJob *>(data);
  job->dl_total = dl_total;
  job->dl_now = dl_now;
  job->ul_total = ul_total;
  job->ul_now = ul_now;
  // A nonzero return makes libcurl abort the transfer; the counts are stored first, so the meter
  // still sees the latest ones.
  if (job->phase == JOB_ABORTING)
    return 1;
  resume_blocked_upload(job);
  return 0;
}

// Fills exactly five characters plus the NUL. Each limit is where the next digit would no longer
// fit: 10239999 >> 10 gives "9999k", while 10240000 would need five digits before the letter and
// becomes " 9.7M".
void format_size(int64_t bytes, char out[6]) {
  constexpr int64_t kM = int64_t(1) << 20;
  constexpr int64_t kG = int64_t(1) << 30;
  constexpr int64_t kT = int64_t(1) << 40;
  if (bytes <= 99999)
    curl_msnprintf(out, 6, "%5lld", static_cast<long long>(bytes));
  else if (bytes <= 10239999)
    curl_msnprintf(out, 6, "%4lldk", static_cast<long long>(bytes >> 10));
  else if (bytes < 100 * kM)
    curl_msnprintf(out, 6, "%2lld.%0lldM", static_cast<long long>(bytes >> 20),
                   static_cast<long long>((bytes & (kM - 1)) / 104857));
  else if (bytes < 10000 * kM)
    curl_msnprintf(out, 6, "%4lldM", static_cast<long long>(bytes >> 20));
  else if (bytes < 100 * kG)
    curl_msnprintf(out, 6, "%2lld.%0lldG", static_cast<long long>(bytes >> 30),
                   static_cast<long long>((bytes & (kG - 1)) / 107374182));
  else if (bytes < 10000 * kG)
    curl_msnprintf(out, 6, "%4lldG", static_cast<long long>(bytes >> 30));
  else if (bytes < 10000 * kT)
    curl_msnprintf(out, 6, "%4lldT", static_cast<long long>(bytes >> 40));
  else
    curl_msnprintf(out, 6, "%4lldP", static_cast<long long>(bytes >> 50));
}

// Fills eight characters plus the NUL; zero or negative, which includes an unknown time, gives
// dashes. 359999 seconds give "99:59:59", and 360000 give "  4d 04h".
void format_duration(int64_t seconds, char out[9]) {
  if (seconds <= 0) {
    curl_msnprintf(out, 9, "--:--:--");
    return;
  }
  long long s = seconds;
  if (s < 100LL * 3600)
    curl_msnprintf(out, 9, "%2lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  else if (s < 1000LL * 86400)
    curl_msnprintf(out, 9, "%3lldd %02lldh", s / 86400, (s / 3600) % 24);
  else
    curl_msnprintf(out, 9, "%7lldd", s / 86400);
}

bool print_parallel_meter(RunSettings *settings, TransferRun *run, TimeStamp start, bool final) {
  if (settings->progress_off)
    return false;
  MeterState &m = run->meter;
  TimeStamp now = clock_now();
  int32_t elapsed = clock_diff_ms(now, m.last_print);
  FILE *out = settings->error_stream;
  if (!m.header_shown) {
    m.header_shown = true;
    fputs("DL% UL%  Dled  Uled  Xfers  Live   Qd Total     Current  Left    Speed\n", out);
  }
  // The final line skips the half-second throttle so that the closing figures appear.
  if (!final && elapsed <= 500)
    return false;

  int64_t spent = clock_diff_ms(now, start) / 1000;
  m.last_print = now;
  char dl_percent[4] = "--";
  char ul_percent[4] = "--";
  // Jobs in the list are added on top of these sums, so a job's bytes must be in one or the other,
  // not both.
  int64_t downloaded = m.done_dl_sum;
  int64_t uploaded = m.done_ul_sum;
  bool dl_known = true;
  bool ul_known = true;
  long long live = 0;
  long long queued = 0;
  for (TransferJob *job = run->head; job; job = job->next) {
    downloaded += job->dl_now;
    uploaded += job->ul_now;
    // One listed job without a known total blanks the percentage. The flag adds a job's total only
    // once, since the sum survives between prints.
    if (job->dl_total == 0) {
      dl_known = false;
    } else if (!job->dl_total_counted) {
      m.dl_total_sum += job->dl_total;
      job->dl_total_counted = true;
    }
    if (job->ul_total == 0) {
      ul_known = false;
    } else if (!job->ul_total_counted) {
      m.ul_total_sum += job->ul_total;
      job->ul_total_counted = true;
    }
    if (job_in_multi(job))
      live++;
    else
      queued++;
  }
  if (dl_known && m.dl_total_sum)
    curl_msnprintf(dl_percent, sizeof dl_percent, "%3lld",
                   static_cast<long long>(downloaded * 100 / m.dl_total_sum));
  if (ul_known && m.ul_total_sum)
    curl_msnprintf(ul_percent, sizeof ul_percent, "%3lld",
                   static_cast<long long>(uploaded * 100 / m.ul_total_sum));

  m.speed_samples[m.sample_index] = {downloaded, uploaded, now};
  if (++m.sample_index == 10) {
    m.sample_index = 0;
    m.samples_wrapped = true;
  }

  int32_t interval;
  int64_t dl_delta, ul_delta;
  // After the increment, a full ring's index points at the oldest sample, nine prints back, so the
  // speed is a recent average. Until then it is the average since the start.
  if (m.samples_wrapped) {
    const SpeedSample &base = m.speed_samples[m.sample_index];
    interval = clock_diff_ms(now, base.when);
    dl_delta = downloaded - base.downloaded;
    ul_delta = uploaded - base.uploaded;
  } else {
    interval = clock_diff_ms(now, start);
    dl_delta = downloaded;
    ul_delta = uploaded;
  }
  int64_t dl_speed = 0, ul_speed = 0;
  if (interval) {
    double seconds = interval / 1000.0;
    dl_speed = static_cast<int64_t>(dl_delta / seconds);
    ul_speed = static_cast<int64_t>(ul_delta / seconds);
  }
  int64_t speed = dl_speed > ul_speed ? dl_speed : ul_speed;

  int64_t total_time = 0, left_time = 0;
  // With 10000000 bytes expected, 4000000 received and a speed of 2000000, the total is 5 seconds
  // and 3 are left. Otherwise both stay 0 and print as dashes.
  if (dl_known && speed) {
    total_time = m.dl_total_sum / speed;
    left_time = (m.dl_total_sum - downloaded) / speed;
  }
  char total_text[9], spent_text[9], left_text[9];
  format_duration(total_time, total_text);
  format_duration(spent, spent_text);
  format_duration(left_time, left_text);
  char dl_text[6], ul_text[6], speed_text[6];
  format_size(downloaded, dl_text);
  format_size(uploaded, ul_text);
  format_size(speed, speed_text);

  // The carriage return redraws the same terminal line; only the final print ends it.
  curl_mfprintf(out, "\r%-3s %-3s %s %s %5lld %5lld %5lld %s %s %s %s %5s", dl_percent,
                ul_percent, dl_text, ul_text, static_cast<long long>(run->jobs_created), live,
                queued, total_text, spent_text, left_text, speed_text, final ? "\n" : "");
  fflush(out);
  return true;
}
