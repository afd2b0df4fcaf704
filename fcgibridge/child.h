// CGI side of a request: the program started for it, its three pipes, and
// the hooks the record layer calls.
#pragma once

#include <ev.h>
#include <glib.h>
#include <sys/types.h>

#include "connection.h"
#include "queue.h"
#include "program_spawn.h"

struct bridge_app;

// Where the start of a request's program stands.
enum class child_state : guint8 {
  starting,  // `start` is handed to a spawn worker, which alone touches it
  running,   // the program runs as pid
  ended,     // the program ended (exit_status holds its wait status)
  failed,    // no program: the start failed before it; released with the connection
};

// How a worker's start went.
enum class start_outcome : guint8 {
  spawned,      // pid runs
  fork_failed,  // vfork failed with `error`
  pipe_failed,  // a pipe could not be made (failed_pipe, as spawn_plan_pipes) with `error`
  refused,      // the free-memory guard refused; free_kb is what it found
  cancelled,    // the bridge is shutting down; nothing was run
};

// The worker's part of a bridge_child, and the whole of the job the worker
// is handed: filled on the loop thread before the job is handed over,
// written by the worker, read back on the loop thread.
struct child_start {
  spawn_plan plan;        // what the new process gets
  start_outcome outcome;  // set by the worker
  pid_t pid;              // spawned: the program
  int parent_ends[3];     // spawned: the bridge's ends of the program's stdin, stdout
                          // and stderr (the worker closed the program's)
  int error;              // fork_failed, pipe_failed: the error number
  int failed_pipe;        // pipe_failed: which one
  int free_kb;            // refused: the free memory the guard found
};

struct bridge_child {
  bridge_app *app;           // owner, for the loop, the reaper and orphan_list
  bridge_conn *conn;         // connection of the request; nullptr once orphaned
  gint orphan_index;         // position in app->orphan_list, -1 when not on it
  child_state state;         // see child_state
  pid_t pid;                 // the program once started (also its process group)
  gint32 exit_status;        // raw wait status of the ended program
  child_start start;         // the spawn worker's job
  int stdout_fd;             // read end of the program's stdout, -1 when closed
  ev_io stdout_watcher;      // readability of stdout_fd
  int stdin_fd;              // write end of the program's stdin, -1 when closed
  ev_io stdin_watcher;       // writability of stdin_fd, only while body is queued
  int stderr_fd;             // read end of the program's stderr, -1 when closed
  ev_io stderr_watcher;      // readability of stderr_fd
  ev_timer kill_timer;       // one-shot, kills the program's group 60 s after its start
  fastcgi_queue stdin_queue; // request body not yet written to the program
  bool stdin_closed;         // the body ended or stdin was closed; more body is dropped
};

// The hook table handed to the listener.
extern const bridge_hooks child_hooks;

// on_request_ready: picks the program, prepares its start on the loop thread
// and hands guards and spawn to a spawn worker.
void start_request(bridge_conn *conn);
// Answers without running a program: a CGI status header with its reason
// phrase and a one-line text/plain body ("Status: 404 Not Found").
void send_error_status(bridge_conn *conn, int status);

// The spawn workers' two halves of a start (spawn_pool callbacks, the job a
// child_start): guards and spawn on the worker, the completion on the loop
// thread.
void child_start_run(void *job, bool cancelled);
void child_start_done(void *job);
// The reaper's callback: the program of `owner` (a bridge_child) ended.
void child_process_ended(void *owner, int wait_status);

void child_flow_control(bridge_conn *conn);
void child_write_stdin(bridge_child *child);
void child_close_stdin(bridge_child *child);
void child_close_stdout(bridge_child *child);
void child_close_stderr(bridge_child *child);
void child_check_done(bridge_child *child);
// Frees the record; a running program is left running, no longer watched.
// Never called for a record whose start is in flight.
void child_release(bridge_child *child);
