// The application record and the program entry of scriptgate.
#pragma once

#include <ev.h>
#include <glib.h>

#include "connection.h"

struct bridge_app {
  struct ev_loop *loop;        // the libev default loop
  bridge_listener *listener;   // descriptor 0; its data points back here
  GPtrArray *orphan_list;      // bridge_child records whose connection went away
  ev_signal sigint_watcher;    // SIGINT, SIGTERM, SIGHUP: one handler, data = this record
  ev_signal sigterm_watcher;
  ev_signal sighup_watcher;
};

// Program entry: settings, options, loop, shutdown. Returns the exit status.
int scriptgate_main(int argc, char **argv);
