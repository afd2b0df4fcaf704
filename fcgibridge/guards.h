// Start guards of CGI programs: a cap on the web interface's processes and
// a minimum of free memory. Both are configured through UCI (settings.h).
// The guards run on the spawn workers, several at once.
#pragma once

#include <glib.h>
#include <sys/types.h>

// Kills every "luci" process beyond the first `max` that pidof lists,
// except the programs other workers started while this guard ran (see
// start_begin).
void limit_webui_processes(int max);

// Returns true when at least `min_kb` kilobytes of memory are free; sets
// *free_kb to the amount found.
bool check_free_memory(int min_kb, int *free_kb);

// Free memory in KB from a line "MemFree Cached Shmem ..." of the memory
// command: MemFree + Cached - Shmem in 32-bit arithmetic, at least 0. A line
// without three numbers counts as 0.
int free_memory_from_line(const char *line);

// The starts the process-count guard must spare. A worker brackets each
// start with start_begin and start_end (the process id, or 0 when nothing
// started); a guard brackets its run with guard_begin and guard_end. A guard
// never kills a program whose start ended after its own guard_begin, nor one
// whose start is still in flight (guard_may_kill waits for those first).
guint64 start_begin();
void start_end(guint64 ticket, pid_t pid);
guint64 guard_begin();
void guard_end(guint64 token);
// Of `count` listed ids, clears to 0 every one the guard `token` must spare.
void guard_spare(guint64 token, pid_t *pids, int count);
