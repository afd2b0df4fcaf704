// Handlers not written yet: each accepts its option and does nothing.
// Remove a line here when its handler is written elsewhere.
#include "cli/option_handlers.h"

#define PENDING(name) \
  ArgStatus name(const char *, bool, RunSettings *, OptionGroup *) { return ARG_OK; }
