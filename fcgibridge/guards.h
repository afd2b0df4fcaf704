// Start guards of CGI programs: a cap on the web interface's processes and
// a minimum of free memory. Both are configured through UCI (settings.h).
// The guards run on the spawn workers; the starts waiting at the same time
// share the runs of each guard's command (shared_run).
#pragma once

#include <glib.h>
#include <pthread.h>
#include <sys/types.h>

// Kills every "luci" process beyond the first `max` that pidof lists,
// except the programs other workers started while this guard ran (see
// start_begin). The list comes from a run of pidof that began after the
// call; calls waiting at once share one run (max is the same for all: the
// process-wide setting).
void limit_webui_processes(int max);

// Returns true when at least `min_kb` kilobytes of memory are free; sets
// *free_kb to the amount found, read by a run of the memory command that
// began after the call (shared like pidof's).
bool check_free_memory(int min_kb, int *free_kb);

// The runs of one guard command, shared by the starts that wait for them.
// A caller takes the result of a run that began after it asked: when none
// is under way its own thread runs the command at once; otherwise it waits,
// the first waiter to see the run end begins the next one, and that run's
// result serves every caller that waited for it. A run under way for
// `overdue_us` or longer holds up no one any more: a caller then begins a
// run beside it, whose result serves every caller still waiting, so a hung
// command stalls only the caller running it. Every field under `lock`.
struct shared_run {
  pthread_mutex_t lock;
  pthread_cond_t ended;   // broadcast when a run ends; waits on the monotonic clock
  guint64 begun;          // runs begun so far; the newest has this number
  guint64 finished;       // the newest run that has ended (0: none yet)
  int result;             // what run `finished` returned
  gint64 newest_began;    // when run `begun` began, monotonic clock in microseconds
  guint waiting;          // callers waiting for a run
  gint64 overdue_us;
  int (*command)(int arg);  // one run: called without the lock, by one caller
};

void shared_run_init(shared_run *s, int (*command)(int arg), gint64 overdue_us);
void shared_run_destroy(shared_run *s);
// The result of a run of s->command(arg) that began after this call.
int shared_run_take(shared_run *s, int arg);

// Free memory in KB from a line "MemFree Cached Shmem ..." of the memory
// command: MemFree + Cached - Shmem in 32-bit arithmetic, at least 0. A line
// without three numbers counts as 0.
int free_memory_from_line(const char *line);

// The starts the process-count guard must spare. A worker brackets each
// start with start_begin and start_end (the process id, or 0 when nothing
// started); a guard brackets its run with guard_begin and guard_end. A guard
// never kills a program whose start ended after its own guard_begin, nor one
// whose start is still in flight (guard_spare waits for those first).
guint64 start_begin();
void start_end(guint64 ticket, pid_t pid);
guint64 guard_begin();
void guard_end(guint64 token);
// Of `count` listed ids, clears to 0 every one the guard `token` must spare.
void guard_spare(guint64 token, pid_t *pids, int count);
