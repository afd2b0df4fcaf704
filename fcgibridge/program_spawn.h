// Starting one CGI program without copying the bridge's memory: everything
// the new process needs is prepared on the loop thread into a spawn_plan,
// and spawn_program (safe on any thread) starts it with vfork, whose child
// shares the address space until execve and only makes system calls.
#pragma once

#include <glib.h>
#include <sys/types.h>

struct spawn_plan {
  char *path;          // the program, also its only argument; owned
  char *dir;           // working directory; nullptr = the bridge's own; owned
  char **envp;         // environment, nullptr-terminated; strings owned
  int child_ends[3];   // the program's stdin read end, stdout and stderr write
                       // ends, each >= 3 and close-on-exec; -1 when closed
  char *exec_error;    // kExecFailed (messages.h) filled with the path, with room
                       // for the error text and a newline; owned
  gsize exec_error_len;   // length of the text above
  gsize exec_error_size;  // size of the buffer
  gsize env_bytes;        // what the environment's texts take
};

// Fills `plan` for `path` with the environment made of `params` ("NAME=value"
// texts): every PATH entry is dropped and the bridge's own PATH appended.
// The plan has no ends yet. Loop thread.
void spawn_plan_prepare(spawn_plan *plan, const char *path, GPtrArray *params);

// Makes the program's three pipes, close-on-exec: its ends go into the plan
// (moved to 3 or above, so that dup2 onto 0, 1 and 2 overwrites no other),
// the bridge's ends (stdin's write end, stdout's and stderr's read ends,
// non-blocking) into `parent_ends`. Returns 0, or the error number with
// everything closed again and *failed_pipe set to the pipe that could not
// be made (0 stdin, 1 stdout, 2 stderr; 3 when an end could not be moved).
// Safe on any thread.
int spawn_plan_pipes(spawn_plan *plan, int parent_ends[3], int *failed_pipe);

// Closes the ends still open in the plan.
void spawn_plan_close_ends(spawn_plan *plan);
// Frees what the plan owns (closing its ends); it can be prepared again.
// Loop thread only (large environments are given back, params.h).
void spawn_plan_clear(spawn_plan *plan);

// Starts the program as the leader of a process group of its own, with the
// three ends on 0, 1 and 2, every signal at its default disposition (also
// those the bridge ignores or inherited as ignored) and an empty signal
// mask, in the plan's directory (a failed change is ignored). When execve
// fails, the new process writes the exec_error text with the
// error's description to its standard error and exits with 255. Returns 0
// and sets *pid, or the error number of a failed vfork.
int spawn_program(const spawn_plan *plan, pid_t *pid);
