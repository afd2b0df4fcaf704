#include "output/trace.h"

// Placeholder until the trace writer lands.
int on_trace(CURL *, curl_infotype, char *, size_t, void *) { return 0; }
