#include "cli/config_file.h"

int read_config_file(const char *, RunSettings *) { return 1; }

char *find_home_dir(const char *) { return nullptr; }
