#include "output/progress_bar.h"

#include <cstring>

// Placeholders until the bar lands.
void init_progress_bar(ProgressBar *bar, OptionGroup *) { memset(bar, 0, sizeof *bar); }
int on_bar_progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }
