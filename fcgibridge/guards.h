// Start guards of CGI programs: a cap on the web interface's processes and
// a minimum of free memory. Both are configured through UCI (settings.h).
#pragma once

// Kills every "luci" process beyond the first `max` that pidof lists.
void limit_webui_processes(int max);

// Returns true when at least `min_kb` kilobytes of memory are free.
bool check_free_memory(int min_kb);

// Free memory in KB from a line "MemFree Cached Shmem ..." of the memory
// command: MemFree + Cached - Shmem in 32-bit arithmetic, at least 0. A line
// without three numbers counts as 0.
int free_memory_from_line(const char *line);
