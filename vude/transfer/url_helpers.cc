#include "transfer/url_helpers.h"

bool expects_output(const char *, const char *) { return true; }
bool is_stdin_name(const char *) { return false; }
char *append_upload_name(char *url, const char *) { return url; }
CURLcode remote_file_name(char **name, const char *) {
  *name = nullptr;
  return CURLE_OUT_OF_MEMORY;
}
int set_nonblocking(int, bool) { return -1; }
