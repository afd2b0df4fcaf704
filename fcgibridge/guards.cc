#include "guards.h"

#include <errno.h>
#include <glib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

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

}  // namespace

void limit_webui_processes(int max) {
  FILE *f = popen(kPidCommand, "r");
  if (f == nullptr) return;
  char line[200];
  memset(line, 0, sizeof line);
  if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
  pclose(f);

  int number = 0;
  char *save = nullptr;
  for (char *tok = strtok_r(line, " ", &save); tok != nullptr; tok = strtok_r(nullptr, " ", &save)) {
    ++number;
    char pid[100];
    snprintf(pid, sizeof pid, "%s\n", tok);
    if (number <= max) continue;
    syslog(LOG_WARNING, "Kill luci proc!(pid %s)", pid);
    // Only a real process id: 0 or a negative number would signal a
    // whole process group.
    int id = atoi(pid);
    if (id > 0) kill(id, SIGKILL);
  }
}

int free_memory_from_line(const char *line) {
  guint32 mem_free, cached, shmem;
  const char *p = line;
  if (!next_number(&p, &mem_free) || !next_number(&p, &cached) || !next_number(&p, &shmem)) return 0;
  gint32 free_kb = static_cast<gint32>(mem_free + cached - shmem);
  return free_kb < 0 ? 0 : free_kb;
}

bool check_free_memory(int min_kb) {
  int free_kb = 0;
  FILE *f = popen(kMemoryCommand, "r");
  if (f == nullptr) {
    g_printerr("scriptgate:457: Err: read free mem failed.\n");
  } else {
    char line[64];
    memset(line, 0, sizeof line);
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    pclose(f);
    free_kb = free_memory_from_line(line);
  }
  if (free_kb < min_kb) {
    syslog(LOG_WARNING, "couldn't create luci for low freemem(%dKB)!\n", free_kb);
    return false;
  }
  return true;
}
