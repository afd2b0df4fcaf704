#include "guards.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "log_limit.h"
#include "messages.h"

namespace {

const char kPidCommand[] = "pidof luci";
const char kMemoryCommand[] =
    "sed -n '/MemFree/p;/^Cached/p;/^Shmem/p' /proc/meminfo | awk '{print $2}' | xargs";

// Parses one unsigned decimal number after optional blanks.
bool next_number(const char **p, guint32 *out) {
  const char *s = *p;
  while (*s == ' ' || *s == '\t') ++s;
  if (*s < '0' || *s > '9') return false;
  guint32 v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<guint32>(*s++ - '0');
  *out = v;
  *p = s;
  return true;
}

// One finished start that a running guard may have seen in its list.
struct recent_start {
  pid_t pid;
  guint64 ended;  // clock value at start_end
};

// Shared by the workers; every field under `lock` (POSIX, so that
// ThreadSanitizer sees it). The clock orders guard runs and starts: tokens,
// tickets and end marks all come from it.
struct start_registry {
  pthread_mutex_t lock;
  pthread_cond_t start_ended;  // signalled by every start_end
  guint64 clock;          // last value handed out
  GArray *guards;         // guint64 tokens of the guards running
  GArray *in_flight;      // guint64 tickets of the starts not yet ended
  GArray *recent;         // recent_start, kept only while a guard runs
};

start_registry g_registry = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, nullptr, nullptr, nullptr};

void registry_init_locked() {
  if (g_registry.guards != nullptr) return;
  g_registry.guards = g_array_new(FALSE, FALSE, sizeof(guint64));
  g_registry.in_flight = g_array_new(FALSE, FALSE, sizeof(guint64));
  g_registry.recent = g_array_new(FALSE, FALSE, sizeof(recent_start));
}

void remove_value(GArray *a, guint64 v) {
  for (guint i = 0; i < a->len; ++i)
    if (g_array_index(a, guint64, i) == v) {
      g_array_remove_index_fast(a, i);
      return;
    }
}

// A new clock value, recorded in the array `*list` (read after the
// registry exists) until its owner ends.
guint64 take_clock_value(GArray **list) {
  pthread_mutex_lock(&g_registry.lock);
  registry_init_locked();
  guint64 value = ++g_registry.clock;
  g_array_append_val(*list, value);
  pthread_mutex_unlock(&g_registry.lock);
  return value;
}

}  // namespace

guint64 start_begin() { return take_clock_value(&g_registry.in_flight); }

void start_end(guint64 ticket, pid_t pid) {
  pthread_mutex_lock(&g_registry.lock);
  remove_value(g_registry.in_flight, ticket);
  recent_start r = {pid, ++g_registry.clock};
  if (pid > 0 && g_registry.guards->len > 0) g_array_append_val(g_registry.recent, r);
  pthread_cond_broadcast(&g_registry.start_ended);
  pthread_mutex_unlock(&g_registry.lock);
}

guint64 guard_begin() { return take_clock_value(&g_registry.guards); }

void guard_end(guint64 token) {
  pthread_mutex_lock(&g_registry.lock);
  remove_value(g_registry.guards, token);
  // Starts that ended before every remaining guard began concern none of them.
  guint64 oldest = G_MAXUINT64;
  for (guint i = 0; i < g_registry.guards->len; ++i) oldest = MIN(oldest, g_array_index(g_registry.guards, guint64, i));
  GArray *recent = g_registry.recent;
  for (guint i = 0; i < recent->len;) {
    if (g_array_index(recent, recent_start, i).ended < oldest)
      g_array_remove_index_fast(recent, i);
    else
      ++i;
  }
  pthread_mutex_unlock(&g_registry.lock);
}

void guard_spare(guint64 token, pid_t *pids, int count) {
  pthread_mutex_lock(&g_registry.lock);
  registry_init_locked();
  // A start in flight may have put its program into the list already; wait
  // until it has recorded it. Later starts began after the list was taken.
  guint64 now = g_registry.clock;
  for (;;) {
    bool waiting = false;
    for (guint i = 0; i < g_registry.in_flight->len; ++i)
      if (g_array_index(g_registry.in_flight, guint64, i) <= now) waiting = true;
    if (!waiting) break;
    pthread_cond_wait(&g_registry.start_ended, &g_registry.lock);
  }
  GArray *recent = g_registry.recent;
  for (int k = 0; k < count; ++k)
    for (guint i = 0; i < recent->len; ++i) {
      const recent_start &r = g_array_index(recent, recent_start, i);
      if (r.pid == pids[k] && r.ended > token) pids[k] = 0;
    }
  pthread_mutex_unlock(&g_registry.lock);
}

void limit_webui_processes(int max) {
  guint64 token = guard_begin();
  FILE *f = popen(kPidCommand, "r");
  if (f == nullptr) {
    guard_end(token);
    return;
  }
  char line[200];
  memset(line, 0, sizeof line);
  if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
  pclose(f);

  // The ids beyond the first `max`, with the text each is logged with; a
  // line of 199 characters holds at most 100 of them.
  pid_t ids[100];
  pid_t victims[100];
  char texts[100][100];
  int count = 0;
  int number = 0;
  char *save = nullptr;
  for (char *tok = strtok_r(line, " ", &save); tok != nullptr; tok = strtok_r(nullptr, " ", &save)) {
    ++number;
    // Intended: a negative max spares nobody.
    if (number <= max) continue;
    // The newline goes into the log text, inside its parentheses: intended.
    snprintf(texts[count], sizeof texts[count], "%s\n", tok);
    // Only a real process id: 0 or a negative number would signal a
    // whole process group.
    int id = atoi(texts[count]);
    ids[count] = victims[count] = id > 0 ? id : 0;
    ++count;
  }
  guard_spare(token, victims, count);
  for (int k = 0; k < count; ++k) {
    if (ids[k] != victims[k]) continue;  // started by another worker meanwhile
    syslog(LOG_WARNING, kKillLuci, texts[k]);
    if (victims[k] > 0) kill(victims[k], SIGKILL);
  }
  guard_end(token);
}

int free_memory_from_line(const char *line) {
  guint32 mem_free, cached, shmem;
  const char *p = line;
  if (!next_number(&p, &mem_free) || !next_number(&p, &cached) || !next_number(&p, &shmem)) return 0;
  gint32 free_kb = static_cast<gint32>(mem_free + cached - shmem);
  return free_kb < 0 ? 0 : free_kb;
}

bool check_free_memory(int min_kb, int *free_kb) {
  *free_kb = 0;
  FILE *f = popen(kMemoryCommand, "r");
  if (f == nullptr) {
    limited_printerr(kFreeMemoryUnread);
  } else {
    char line[64];
    memset(line, 0, sizeof line);
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    pclose(f);
    *free_kb = free_memory_from_line(line);
  }
  if (*free_kb < min_kb) {
    limited_syslog(kLowFreeMemory, *free_kb);
    return false;
  }
  return true;
}
