// CGI side of a request: the program started for it, its three pipes, and
// the hooks the record layer calls.
#pragma once

#include <ev.h>
#include <glib.h>
#include <sys/types.h>

#include "connection.h"
#include "queue.h"

struct bridge_app;

struct bridge_child {
  bridge_app *app;           // owner, for the loop and orphan_list
  bridge_conn *conn;         // connection of the request; nullptr once orphaned
  gint orphan_index;         // position in app->orphan_list, -1 when not on it
  pid_t pid;                 // the program; -1 before the fork and after it ended
  gint32 exit_status;        // raw wait status of the ended program
  ev_child child_watcher;    // termination of pid
  int stdout_fd;             // read end of the program's stdout, -1 when closed
  ev_io stdout_watcher;      // readability of stdout_fd
  int stdin_fd;              // write end of the program's stdin, -1 when closed
  ev_io stdin_watcher;       // writability of stdin_fd, only while body is queued
  int stderr_fd;             // read end of the program's stderr, -1 when closed
  ev_io stderr_watcher;      // readability of stderr_fd
  ev_timer kill_timer;       // one-shot, kills the program 60 s after its start
  fastcgi_queue stdin_queue; // request body not yet written to the program
  bool stdin_closed;         // the body ended or stdin was closed; more body is dropped
};

// The hook table handed to the listener.
extern const bridge_hooks child_hooks;

// on_request_ready: picks the program, runs the guards, forks and executes it.
void start_request(bridge_conn *conn);
// Answers without running a program: a CGI status header with its reason
// phrase and a one-line text/plain body ("Status: 404 Not Found").
void send_error_status(bridge_conn *conn, int status);

void child_flow_control(bridge_conn *conn);
void child_write_stdin(bridge_child *child);
void child_close_stdin(bridge_child *child);
void child_close_stdout(bridge_child *child);
void child_close_stderr(bridge_child *child);
void child_check_done(bridge_child *child);
// Frees the record; a running program is left running, no longer watched.
void child_release(bridge_child *child);
