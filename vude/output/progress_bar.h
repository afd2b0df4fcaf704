// ProgressBar: the state of the --progress-bar display of one transfer.
#pragma once

#include <cstdint>
#include <cstdio>

#include <curl/curl.h>

#include "foundation/clock.h"

struct OptionGroup;

struct ProgressBar {
  int calls;               // times the callback ran
  int64_t previous_point;  // progress value shown last; 0 at the start
  TimeStamp previous_time; // when the bar was last drawn
  int width;               // columns of the display, 21 to 256
  FILE *out;               // the run's error stream
  int64_t start_offset;    // resume offset of the transfer, added to all counts
  int tick;                // position in the sine table; starts at 150
  int marker_position;     // column of the "-=O=-" marker; starts at 0
  int marker_step;         // +1 or -1; starts at +1
};

// Clears the bar and sets its width (COLUMNS, else the terminal on fd 0,
// else 79; at most 256), its stream and its resume offset.
void init_progress_bar(ProgressBar *bar, OptionGroup *group);

// libcurl transfer-info callback (CURLOPT_XFERINFOFUNCTION) drawing the bar
// of the TransferJob given as `job`. Always returns 0.
int on_bar_progress(void *job, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                    curl_off_t ul_now);
