// Configuration files: the default ".vuderc", files named with -K/--config
// and standard input ("-"). Every line holds one option and its value and is
// handled as the same option on the command line would be.
#pragma once

#include "foundation/records.h"

// Reads `name` ("-" is standard input; none or "" is the default file in the
// home directory) into the settings' last group. Problems inside the file are
// warnings. Returns 1 when the file cannot be found or opened, or a line
// cannot be read (too long, or out of memory); 0 otherwise.
int read_config_file(const char *name, RunSettings *settings);

// The directory in which to look for `file_name`: VUDE_HOME, then
// XDG_CONFIG_HOME when the file is readable there, then HOME, then the
// password database. A malloc'ed copy (release with free), or none.
char *find_home_dir(const char *file_name);
