#include "reaper.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

// The wait status of an ended child from what waitid reports.
int wait_status_of(const siginfo_t &info) {
  switch (info.si_code) {
    case CLD_EXITED:
      return (info.si_status & 0xff) << 8;
    case CLD_DUMPED:
      return info.si_status | 0x80;
    default:
      return info.si_status;
  }
}

// waitpid with WNOHANG that leaves the ended child a zombie: pid and its wait
// status once it ended, 0 while it runs, -1 on error.
pid_t peek_end(pid_t pid, int *status) {
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return -1;
  if (info.si_pid == 0) return 0;
  *status = wait_status_of(info);
  return pid;
}

void sigchld_cb(struct ev_loop *loop, ev_signal *w, int) {
  bridge_reaper *reaper = static_cast<bridge_reaper *>(w->data);
  GArray *entries = reaper->entries;
  // From the end: removing an entry moves the last one, already checked,
  // into its slot; `ended` removes nothing but its own entry.
  for (guint i = entries->len; i-- > 0;) {
    if (i >= entries->len) continue;
    reaper_entry e = g_array_index(entries, reaper_entry, i);
    int status = 0;
    pid_t got = e.owner != nullptr ? peek_end(e.pid, &status) : waitpid(e.pid, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) continue;
    g_array_remove_index_fast(entries, i);
    if (e.owner == nullptr) continue;
    ev_unref(loop);
    // An id that is not our child any more (cannot happen) ends as killed.
    reaper->ended(e.owner, got > 0 ? status : SIGKILL);
  }
}

}  // namespace

void reaper_init(bridge_reaper *reaper, struct ev_loop *loop, void (*ended)(void *owner, int wait_status)) {
  reaper->loop = loop;
  reaper->ended = ended;
  reaper->entries = g_array_new(FALSE, FALSE, sizeof(reaper_entry));
  ev_signal_init(&reaper->sigchld_watcher, sigchld_cb, SIGCHLD);
  reaper->sigchld_watcher.data = reaper;
  ev_signal_start(loop, &reaper->sigchld_watcher);
  ev_unref(loop);
}

void reaper_release(bridge_reaper *reaper) {
  ev_ref(reaper->loop);
  ev_signal_stop(reaper->loop, &reaper->sigchld_watcher);
  g_array_free(reaper->entries, TRUE);
  reaper->entries = nullptr;
}

void reaper_watch(bridge_reaper *reaper, pid_t pid, void *owner) {
  reaper_entry e = {pid, owner};
  g_array_append_val(reaper->entries, e);
  ev_ref(reaper->loop);
  ev_feed_signal_event(reaper->loop, SIGCHLD);
}

void reaper_forget(bridge_reaper *reaper, pid_t pid) {
  GArray *entries = reaper->entries;
  for (guint i = 0; i < entries->len; ++i) {
    reaper_entry &e = g_array_index(entries, reaper_entry, i);
    if (e.pid != pid || e.owner == nullptr) continue;
    e.owner = nullptr;
    ev_unref(reaper->loop);
    return;
  }
}

void reaper_collect(pid_t pid) {
  while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
}
