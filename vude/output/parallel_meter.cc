#include "output/parallel_meter.h"

#include <cstring>

// Placeholders until the meter lands.
MeterState meter_state;
int on_parallel_progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }
bool print_parallel_meter(RunSettings *, TimeStamp, bool) { return false; }
void format_size(int64_t, char out[6]) { strcpy(out, "    0"); }
void format_duration(int64_t, char out[9]) { strcpy(out, "--:--:--"); }
