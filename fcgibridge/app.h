// The application record and the program entry of scriptgate.
#pragma once

#include <ev.h>
#include <glib.h>

#include "connection.h"
#include "reaper.h"
#include "spawn_pool.h"

struct bridge_app {
  struct ev_loop *loop;        // the loop thread's libev loop (not the default
                               // one, which would reap every child itself)
  bridge_listener *listener;   // descriptor 0; its data points back here
  GPtrArray *orphan_list;      // bridge_child records whose connection went away
  spawn_pool *pool;            // the spawn workers
  bridge_reaper reaper;        // waits for the programs
  ev_signal sigint_watcher;    // SIGINT, SIGTERM, SIGHUP: one handler, data = this record
  ev_signal sigterm_watcher;
  ev_signal sighup_watcher;
  bool forced;                 // a second signal ended the loop
};

// Program entry: settings, options, loop, shutdown. Returns the exit status.
int scriptgate_main(int argc, char **argv);
