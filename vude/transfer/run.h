// The program entry and the run driver.
#pragma once

#include <curl/curl.h>

#include "foundation/records.h"

// Frees `last` and every group before it (following prev_group), with all
// the strings, lists, MIME handle, form tree and URL entries they own.
void free_groups(OptionGroup *last);

// Reads the default configuration file (unless the first argument asks not
// to), parses the arguments, shows help/version/engines or runs the
// transfers. Returns the exit status: a libcurl result code, 1 or 2.
int run_command_line(RunSettings *settings, int argc, char **argv);

// The whole process: descriptor guard, SIGPIPE, records, libcurl set-up, the
// run and the clean-up. Returns the exit status.
int vude_main(int argc, char **argv);
