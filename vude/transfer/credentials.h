// Completion of a group's credentials before the run: password prompts for
// --user and --proxy-user values without a password, and the default user
// agent.
#pragma once

#include <cstddef>

#include <curl/curl.h>

#include "foundation/records.h"

// User agent of a group without --user-agent.
inline constexpr const char kDefaultUserAgent[] = "vude/7.79.1";

// Prompts for the missing passwords of the group and fills in the default
// user agent. `position` is the 0-based place of the group in the group
// list. Returns 0 or 27 (out of memory).
CURLcode complete_credentials(OptionGroup *group, size_t position);

// Completes *user_text ("user[;options]") with ":" and a password read from
// the terminal, unless it already has a ':' or starts with ';'. `kind` is
// "host" or "proxy". Returns 0 or 27 (the text is then left as it was).
CURLcode prompt_password(const char *kind, size_t position, bool is_last_group,
                         char **user_text);

// Writes `prompt` to standard error and reads one line without echo from
// /dev/tty (standard input when there is no terminal) into `buffer` of
// `size` bytes, without its line end. Returns `buffer`.
char *read_password(const char *prompt, char *buffer, size_t size);
