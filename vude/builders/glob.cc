#include "builders/glob.h"

int parse_url_glob(GlobPattern **glob, const char *, uint32_t *url_count, FILE *) {
  *glob = nullptr;
  *url_count = 1;
  return 3;
}
int expand_next_url(char **url, GlobPattern *) {
  *url = nullptr;
  return 2;
}
int fill_output_name(char **name, const char *, GlobPattern *) {
  *name = nullptr;
  return 2;
}
void free_url_glob(GlobPattern *) {}
