// The program entry and the run driver.
#pragma once

#include <curl/curl.h>

#include "foundation/records.h"

// The libcurl version record fetched once at start-up (features, protocols,
// version text); none before fetch_library_info.
extern curl_version_info_data *library_info;
// CURLPROTO_* bits of the protocols listed in library_info.
extern unsigned int builtin_protocols;

// Fetches library_info and builds builtin_protocols. 0, or 2
// (CURLE_FAILED_INIT) when libcurl returns no record.
int fetch_library_info();

// Reads the default configuration file (unless the first argument asks not
// to), parses the arguments, shows help/version/engines or runs the
// transfers. Returns the exit status: a libcurl result code, 1 or 2.
int run_command_line(RunSettings *settings, int argc, char **argv);

// The whole process: descriptor guard, SIGPIPE, records, libcurl set-up, the
// run and the clean-up. Returns the exit status.
int vude_main(int argc, char **argv);
