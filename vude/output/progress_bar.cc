/*
 * Draws the progress of one transfer as a row of hashes with a percentage, or as a moving
 * animation while the total is unknown. init_progress_bar must run first, since it sets the width
 * and stream that on_bar_progress uses. Each callback adds the resume offset to the counts,
 * decides whether a redraw is due, and remembers the point and time of that draw for the next
 * decision. The sine table is shared by all bars.
 */
#include "output/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <curl/mprintf.h>

#include "foundation/records.h"
#include "output/transfer_job.h"
#include "output/upload.h"

namespace {

constexpr int64_t kMaxPoint = INT64_MAX;
constexpr int kDefaultWidth = 79;
constexpr int kMaxWidth = 256;

// One period of a sine wave scaled to 0..999999, entry i at
// 500000 + 500000 * sin(2 * pi * (i + 1) / 200). Filled on first use.
uint32_t sine_table[200];
bool sine_ready = false;

void fill_sine_table() {
  for (int i = 0; i < 200; i++) {
    double v = 500000.0 + 500000.0 * std::sin(2.0 * M_PI * (i + 1) / 200.0);
    long rounded = std::lround(v);
    // At i = 49 the sine is 1 and the value 1000000, one above the range, so it is cut to 999999.
    if (rounded > 999999)
      rounded = 999999;
    if (rounded < 0)
      rounded = 0;
    sine_table[i] = static_cast<uint32_t>(rounded);
  }
  sine_ready = true;
}

// The width COLUMNS asks for: the whole text must be a number in 21..9999.
int width_from_environment() {
  char *columns = curl_getenv("COLUMNS");
  if (!columns)
    return 0;
  char *end = nullptr;
  long value = strtol(columns, &end, 10);
  int width = 0;
  if (end != columns && *end == 0 && value > 20 && value < 10000)
    width = static_cast<int>(value);
  curl_free(columns);
  return width;
}

// Sum of two non-negative counts, saturating at the largest value.
int64_t saturating_add(int64_t a, int64_t b) {
  if (b > 0 && a > kMaxPoint - b)
    return kMaxPoint;
  return a + b;
}

void draw_animation_frame(ProgressBar *bar, int64_t point) {
  char line[kMaxWidth + 2];
  int columns = bar->width - 1;
  curl_msnprintf(line, sizeof line, "%*s\r", columns, " ");
  memcpy(line + bar->marker_position, "-=O=-", 5);
  // The largest table value divided by step is at most width - 2, the last blank before the
  // carriage return. For width 79, step is 12987 and 999999 / 12987 = 77.
  int step = 1000000 / (bar->width - 2);
  for (int k = 0; k < 20; k += 5)
    line[sine_table[(bar->tick + k) % 200] / step] = '#';
  fputs(line, bar->out);
  bar->tick = (bar->tick + 2) % 200;
  // The hashes move with each frame, but the marker moves only when the byte count has changed.
  // Its last position, width - 6, leaves room for its five characters.
  if (point != bar->previous_point) {
    bar->marker_position += bar->marker_step;
    if (bar->marker_position >= bar->width - 6) {
      bar->marker_position = bar->width - 6;
      bar->marker_step = -1;
    } else if (bar->marker_position < 0) {
      bar->marker_position = 0;
      bar->marker_step = 1;
    }
  }
}

}  // namespace

void init_progress_bar(ProgressBar *bar, OptionGroup *group) {
  memset(bar, 0, sizeof *bar);
  if (group->resume)
    bar->start_offset = group->resume_offset;
  int width = width_from_environment();
  if (!width) {
    struct winsize ws;
    if (ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20)
      width = ws.ws_col;
  }
  if (!width)
    width = kDefaultWidth;
  // The line buffers here are sized by kMaxWidth, so a larger width would overrun them.
  if (width > kMaxWidth)
    width = kMaxWidth;
  bar->width = width;
  bar->out = group->settings->error_stream;
  bar->tick = 150;
  bar->marker_step = 1;
}

int on_bar_progress(void *data, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                    curl_off_t ul_now) {
  TransferJob *job = static_cast<TransferJob *>(data);
  ProgressBar *bar = &job->progress_bar;
  if (!sine_ready)
    fill_sine_table();
  TimeStamp now = clock_now();

  int64_t total, point;
  // A negative resume offset means the start is unknown; both values become the maximum, which
  // shows as 100 percent.
  if (bar->start_offset < 0) {
    total = point = kMaxPoint;
  } else {
    total = saturating_add(saturating_add(bar->start_offset, dl_total), ul_total);
    point = saturating_add(saturating_add(bar->start_offset, dl_now), ul_now);
  }

  if (bar->calls) {
    int32_t since = clock_diff_ms(now, bar->previous_time);
    if (total) {
      if (point == bar->previous_point)
        return 0;
      // Redraws are at least 100 ms apart, except that reaching the total is drawn at once so that
      // the full bar is not lost. The early returns leave previous_time alone, so the interval
      // runs from the last draw.
      if (since < 100 && point < total)
        return 0;
    } else {
      if (since < 100)
        return 0;
      draw_animation_frame(bar, point);
    }
  }
  bar->calls++;

  if (total >= 1 && point != bar->previous_point) {
    // Dividing by the larger value keeps the fraction at 1 or below when more arrives than
    // announced. With width 79, 50 of 200 bytes give 0.25 * 72 = 18 hashes and " 25.0%".
    double fraction = static_cast<double>(point) / static_cast<double>(total > point ? total : point);
    int bar_width = bar->width - 7;
    int hashes = static_cast<int>(bar_width * fraction);
    if (hashes > kMaxWidth)
      hashes = kMaxWidth;
    char hash_line[kMaxWidth + 1];
    memset(hash_line, '#', hashes);
    hash_line[hashes] = 0;
    char format[40];
    // The column count is put into the format first; for width 79 the second call gets a carriage
    // return and "%-72s %5.1f%%".
    curl_msnprintf(format, sizeof format, "\r%%-%ds %%5.1f%%%%", bar_width);
    curl_mfprintf(bar->out, format, hash_line, fraction * 100.0);
  }
  fflush(bar->out);
  bar->previous_point = point;
  bar->previous_time = now;

  resume_blocked_upload(job);
  return 0;
}
