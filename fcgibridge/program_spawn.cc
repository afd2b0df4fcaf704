// posix_spawn shares the address space with the parent until execve (glibc
// and musl both use a vfork-like clone), so a start costs the same whatever
// the bridge's size.
#include "program_spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

bool spawn_plan_prepare(spawn_plan *plan, const char *path, GPtrArray *params, const int ends[3]) {
  for (int i = 0; i < 3; ++i) plan->child_ends[i] = ends[i];
  // dup2 onto 0, 1 and 2 in the new process must not overwrite another end.
  for (int i = 0; i < 3; ++i) {
    if (plan->child_ends[i] >= 3) continue;
    int moved = fcntl(plan->child_ends[i], F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      int e = errno;
      spawn_plan_close_ends(plan);
      errno = e;
      return false;
    }
    close(plan->child_ends[i]);
    plan->child_ends[i] = moved;
  }

  plan->path = g_strdup(path);
  // The directory part of the path; a path right under the root has an empty
  // one, which no directory change can reach, so the program stays where the
  // bridge runs; a path without "/" runs in "/".
  const char *slash = strrchr(path, '/');
  if (slash == nullptr)
    plan->dir = g_strdup("/");
  else if (slash != path)
    plan->dir = g_strndup(path, static_cast<gsize>(slash - path));
  else
    plan->dir = nullptr;

  guint count = params->len;
  char **env = g_new0(char *, count + 2);
  guint n = 0;
  for (guint i = 0; i < count; ++i) env[n++] = static_cast<char *>(g_ptr_array_index(params, i));
  // Dropping an entry moves the last one into its place.
  for (guint i = 0; i < n;) {
    if (strncmp(env[i], "PATH=", 5) == 0)
      env[i] = env[--n];
    else
      ++i;
  }
  for (guint i = 0; i < n; ++i) env[i] = g_strdup(env[i]);
  const char *own_path = getenv("PATH");
  if (own_path != nullptr) env[n++] = g_strconcat("PATH=", own_path, nullptr);
  env[n] = nullptr;
  plan->envp = env;
  return true;
}

void spawn_plan_close_ends(spawn_plan *plan) {
  for (int &fd : plan->child_ends) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void spawn_plan_clear(spawn_plan *plan) {
  spawn_plan_close_ends(plan);
  g_free(plan->path);
  g_free(plan->dir);
  g_strfreev(plan->envp);
  plan->path = plan->dir = nullptr;
  plan->envp = nullptr;
}

int spawn_program(const spawn_plan *plan, pid_t *pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int err = posix_spawn_file_actions_init(&actions);
  if (err != 0) return err;
  err = posix_spawnattr_init(&attr);
  if (err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  // The ends are close-on-exec; their copies on 0, 1 and 2 are not.
  for (int i = 0; i < 3 && err == 0; ++i) err = posix_spawn_file_actions_adddup2(&actions, plan->child_ends[i], i);
  if (err == 0 && plan->dir != nullptr) err = posix_spawn_file_actions_addchdir_np(&actions, plan->dir);

  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The bridge ignores SIGPIPE and its threads may block signals.
  sigaddset(&defaults, SIGPIPE);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr, &none);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (err == 0) err = posix_spawnattr_setpgroup(&attr, 0);
  if (err == 0)
    err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  if (err == 0) {
    char *argv[2] = {plan->path, nullptr};
    err = posix_spawn(pid, plan->path, &actions, &attr, argv, plan->envp);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}
