// Handlers not written yet: each accepts its option and does nothing.
// Remove a line here when its handler is written elsewhere.
#include "cli/option_handlers.h"

#define PENDING(name) \
  ArgStatus name(const char *, bool, RunSettings *, OptionGroup *) { return ARG_OK; }

PENDING(opt_help)
PENDING(opt_version)
PENDING(opt_engine)
PENDING(opt_config)
PENDING(opt_next)
PENDING(opt_disable)
PENDING(opt_manual)
PENDING(opt_libcurl)
PENDING(opt_metalink)
PENDING(opt_test_event)
PENDING(opt_silent)
PENDING(opt_show_error)
PENDING(opt_stderr)
PENDING(opt_verbose)
PENDING(opt_url)
PENDING(opt_output)
PENDING(opt_remote_name)
PENDING(opt_upload_file)
PENDING(opt_remote_name_all)
