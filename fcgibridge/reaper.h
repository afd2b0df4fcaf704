// Waits for the CGI programs. The bridge's own loop reaps only the ids it
// was told about, so a program that ends before the loop learns its id
// stays a zombie until then and its status is not lost, and the guards'
// shell commands are left to pclose. A watched program's end is reported
// without reaping it: its id (and so its process group's) stays taken until
// reaper_collect, so that a kill of the group can never reach another.
#pragma once

#include <ev.h>
#include <glib.h>
#include <sys/types.h>

struct reaper_entry {
  pid_t pid;
  void *owner;  // handed to `ended`; nullptr: reaped and forgotten
};

struct bridge_reaper {
  struct ev_loop *loop;                       // the loop thread's loop
  ev_signal sigchld_watcher;                  // SIGCHLD, out of the loop's reference count
  GArray *entries;                            // reaper_entry, in no particular order
  void (*ended)(void *owner, int wait_status);  // a watched program ended
};

void reaper_init(bridge_reaper *reaper, struct ev_loop *loop, void (*ended)(void *owner, int wait_status));
// Stops the watcher and forgets every id (the processes are left alone).
void reaper_release(bridge_reaper *reaper);

// Watches pid for `owner`; the loop stays alive while it runs. The first
// check happens in the next loop iteration, never inside this call.
void reaper_watch(bridge_reaper *reaper, pid_t pid, void *owner);
// No more `ended` for pid; the process is still reaped when it ends.
void reaper_forget(bridge_reaper *reaper, pid_t pid);
// Reaps a program whose end `ended` reported.
void reaper_collect(pid_t pid);
