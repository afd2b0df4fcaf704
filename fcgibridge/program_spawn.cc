// vfork suspends only the calling thread (a spawn worker) until the new
// process has called execve or exited, so a start costs the same whatever
// the bridge's size. Where vfork is emulated by a fork (under an emulator
// or ThreadSanitizer), the same code runs in a copy.
#include "program_spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fdutil.h"
#include "messages.h"
#include "params.h"

namespace {

// Descriptions of the error numbers, filled on the loop thread before the
// first start, read by the new processes (which must not call into the
// locale machinery).
constexpr int kErrorTexts = 256;
const char *g_error_texts[kErrorTexts];

void fill_error_texts() {
  if (g_error_texts[0] != nullptr) return;
  for (int i = kErrorTexts - 1; i >= 0; --i) g_error_texts[i] = g_strerror(i);
}

// In the new process: system calls and memory copies only.
[[noreturn]] void exec_program(const spawn_plan *plan) {
  for (int i = 0; i < 3; ++i) dup2(plan->child_ends[i], i);  // the copies lose close-on-exec
  setpgid(0, 0);
  // Handlers of the bridge must not run here, and a CGI program expects
  // the default of every signal: what the bridge ignores (SIGPIPE) or
  // inherited as ignored from its starter is not passed on.
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler != SIG_DFL) sigaction(sig, &dfl, nullptr);
  }
  if (plan->dir != nullptr && chdir(plan->dir) != 0) {
    // ignored: the program runs where the bridge runs
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char *argv[2] = {plan->path, nullptr};
  execve(plan->path, argv, plan->envp);
  int e = errno;
  const char *text = e >= 0 && e < kErrorTexts ? g_error_texts[e] : kUnknownError;
  gsize n = plan->exec_error_len;
  gsize len = strlen(text);
  if (len > plan->exec_error_size - n - 1) len = plan->exec_error_size - n - 1;
  memcpy(plan->exec_error + n, text, len);
  n += len;
  plan->exec_error[n++] = '\n';
  if (write(2, plan->exec_error, n) < 0) {
    // nobody left to tell
  }
  _exit(255);
}

}  // namespace

void spawn_plan_prepare(spawn_plan *plan, const char *path, GPtrArray *params) {
  for (int &fd : plan->child_ends) fd = -1;
  fill_error_texts();
  plan->path = g_strdup(path);
  plan->exec_error = g_strdup_printf(kExecFailed, path);
  plan->exec_error_len = strlen(plan->exec_error);
  plan->exec_error_size = plan->exec_error_len + 200;
  plan->exec_error = static_cast<char *>(g_realloc(plan->exec_error, plan->exec_error_size));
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
  plan->env_bytes = 0;
  for (guint i = 0; i < n; ++i) {
    env[i] = g_strdup(env[i]);
    plan->env_bytes += strlen(env[i]) + 1;
  }
  const char *own_path = getenv("PATH");
  if (own_path != nullptr) env[n++] = g_strconcat("PATH=", own_path, nullptr);
  env[n] = nullptr;
  plan->envp = env;
}

int spawn_plan_pipes(spawn_plan *plan, int parent_ends[3], int *failed_pipe) {
  // in[0..1], out[0..1], err[0..1]. Close-on-exec, so that no other program
  // started meanwhile inherits them; the new process's copies on 0, 1 and 2
  // lose the flag through dup2.
  int fds[6] = {-1, -1, -1, -1, -1, -1};
  int err = 0;
  for (int i = 0; i < 3 && err == 0; ++i) {
    if (pipe2(fds + 2 * i, O_CLOEXEC) != 0) {
      err = errno;
      *failed_pipe = i;
    }
  }
  if (err == 0) {
    const int child_ends[3] = {fds[0], fds[3], fds[5]};
    for (int i = 0; i < 3; ++i) plan->child_ends[i] = child_ends[i];
    fds[0] = fds[3] = fds[5] = -1;
    for (int i = 0; i < 3 && err == 0; ++i) {
      if (plan->child_ends[i] >= 3) continue;
      int moved = fcntl(plan->child_ends[i], F_DUPFD_CLOEXEC, 3);
      if (moved < 0) {
        err = errno;
        *failed_pipe = 3;
        break;
      }
      close(plan->child_ends[i]);
      plan->child_ends[i] = moved;
    }
  }
  if (err != 0) {
    for (int fd : fds)
      if (fd >= 0) close(fd);
    spawn_plan_close_ends(plan);
    return err;
  }
  parent_ends[0] = fds[1];
  parent_ends[1] = fds[2];
  parent_ends[2] = fds[4];
  for (int i = 0; i < 3; ++i) fd_set_nonblocking(parent_ends[i]);
  return 0;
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
  g_free(plan->exec_error);
  bool had_env = plan->envp != nullptr;
  g_strfreev(plan->envp);
  if (had_env) params_memory_freed(plan->env_bytes);
  plan->path = plan->dir = plan->exec_error = nullptr;
  plan->envp = nullptr;
  plan->env_bytes = 0;
}

int spawn_program(const spawn_plan *plan, pid_t *pid) {
  // No signal handler of the bridge may run in the new process while it
  // shares the bridge's memory; it unblocks them itself after resetting them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pid_t child = vfork();
  if (child == 0) exec_program(plan);
  int err = child < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (child > 0) *pid = child;
  return err;
}
