// The argument dispatcher: one option word at a time, and the loop over the
// program arguments with --next groups.
#pragma once

#include "foundation/arg_status.h"
#include "foundation/records.h"

// Handles one option word as written: "--name", "-cluster", or a bare long
// name (configuration files). `next_argument` is the following argument or
// the value from a configuration line (none when there is none); *used_next
// tells whether it was taken as the option's value. Stores into `group`.
ArgStatus dispatch_option(const char *word, const char *next_argument, bool *used_next,
                          RunSettings *settings, OptionGroup *group);

// Starts a new group after --next when the last group already has a URL;
// otherwise does nothing. ARG_OK, or ARG_OUT_OF_MEMORY.
ArgStatus start_next_group(RunSettings *settings);

// The whole argument loop over argv[1..argc-1]. Prints its own error line
// with the help hint; returns the final status.
ArgStatus parse_arguments(RunSettings *settings, int argc, char **argv);
