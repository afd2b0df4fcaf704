#include "output/output_sink.h"

bool open_output_sink(OutputSink *, OptionGroup *) { return false; }
size_t on_body_data(char *, size_t size, size_t count, void *) { return size * count == 0 ? 1 : 0; }
CURLcode make_parent_dirs(const char *, FILE *) { return CURLE_OK; }
int64_t get_file_mtime(const char *, RunSettings *) { return -1; }
void set_file_times(int64_t, const char *, RunSettings *) {}
