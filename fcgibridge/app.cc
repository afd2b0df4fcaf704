#include "app.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include "child.h"
#include "log_limit.h"
#include "messages.h"
#include "settings.h"

namespace {

void signal_cb(struct ev_loop *loop, ev_signal *w, int) {
  bridge_app *app = static_cast<bridge_app *>(w->data);
  if (!app->listener->closed) {
    g_printerr(kGotSignal);
    listener_drain(app->listener);
  } else {
    g_printerr(kGotSecondSignal);
    app->forced = true;
    ev_break(loop, EVBREAK_ALL);
  }
}

void start_signal(bridge_app *app, ev_signal *w, int signum) {
  ev_signal_init(w, signal_cb, signum);
  w->data = app;
  ev_signal_start(app->loop, w);
  ev_unref(app->loop);
}

// libev calls this when a system call it cannot do without fails, and
// tries the call again when this returns. One such call comes at any time:
// an event for a descriptor the loop has closed (still open in a process
// forked meanwhile, see tsan.supp) makes libev renew its epoll set, closing
// the epoll descriptor and creating a new one, and a worker may have taken
// the last free descriptor in between. A shortage passes (the workers
// close what they open): wait for it instead of aborting.
void loop_call_failed(const char *what) noexcept {
  int e = errno;
  bool shortage = e == EMFILE || e == ENFILE || e == ENOMEM;
  if (shortage) {
    limited_printerr(kLoopCallFailed, what, g_strerror(e));
    g_usleep(10 * 1000);
    return;
  }
  g_printerr(kLoopCallFailed, what, g_strerror(e));
  abort();
}

// Returns nullptr, or what was wrong with the command line (g_free it).
char *parse_options(int *argc, char ***argv) {
  GOptionEntry entries[] = {
      {"max-connections", 'c', 0, G_OPTION_ARG_INT, &connection_limit,
       "Maximum number of connections (default 16)", "number"},
      {"spawn-workers", 'w', 0, G_OPTION_ARG_INT, &spawn_workers,
       "Threads starting programs (default: the processors, at least 2)", "number"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &show_version, "Show version", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  GOptionContext *context = g_option_context_new("<application> [app arguments]");
  g_option_context_add_main_entries(context, entries, nullptr);
  g_option_context_set_summary(context, kSummary);
  GError *error = nullptr;
  char *failure = nullptr;
  if (!g_option_context_parse(context, argc, argv, &error)) {
    failure = g_strdup(error->message);
    g_error_free(error);
  } else if (connection_limit < 1) {
    failure = g_strdup(kMaxConnectionsTooLow);
  } else if (spawn_workers < 0) {
    failure = g_strdup(kSpawnWorkersNegative);
  }
  g_option_context_free(context);
  return failure;
}

void release_orphans(bridge_app *app) {
  while (app->orphan_list->len > 0)
    child_release(static_cast<bridge_child *>(g_ptr_array_index(app->orphan_list, app->orphan_list->len - 1)));
}

}  // namespace

int scriptgate_main(int argc, char **argv) {
  // The command line comes first, so that the help page (printed by the
  // parser) and the version are not preceded by the settings' messages.
  // A refused command line is reported alone, before any settings are read.
  char *failure = parse_options(&argc, &argv);
  if (failure != nullptr) {
    g_printerr(kOptionParsingFailed, failure);
    g_free(failure);
    // Exit status 255, as intended.
    return -1;
  }
  if (show_version) {
    g_printerr(kVersionFormat, kSummary, __DATE__, __TIME__);
    return 0;
  }
  settings_load_uci();

  bridge_app *app = g_slice_new0(bridge_app);
  // An ignored SIGCHLD inherited from the parent would have the kernel
  // reap the programs before they are waited for; with a signalfd no
  // handler of libev's replaces it.
  signal(SIGCHLD, SIG_DFL);
  ev_set_syserr_cb(loop_call_failed);
  // With a signalfd the loop's signals stay blocked and are read as
  // events: no handler interrupts the loop thread for each ended program.
  app->loop = ev_loop_new(EVFLAG_SIGNALFD);
  log_limit_start(app->loop);
  app->orphan_list = g_ptr_array_new();
  reaper_init(&app->reaper, app->loop, child_process_ended);
  signal(SIGPIPE, SIG_IGN);
  // Before the pool is made: it asks whether they are blocked here.
  start_signal(app, &app->sigint_watcher, SIGINT);
  start_signal(app, &app->sigterm_watcher, SIGTERM);
  start_signal(app, &app->sighup_watcher, SIGHUP);
  guint workers = spawn_workers > 0 ? static_cast<guint>(spawn_workers) : spawn_pool_default_size();
  app->pool = spawn_pool_new(app->loop, workers, child_start_run, child_start_done);
  guint request_limit = static_cast<guint>(connection_limit);
  app->listener =
      listener_create(app->loop, 0, &child_hooks, request_limit, connection_bound_now(request_limit));
  app->listener->data = app;

  ev_run(app->loop, 0);

  // After a forced end the starts not yet begun are skipped; the others
  // finish, and their records are released below like any other.
  spawn_pool_free(app->pool, app->forced);
  release_orphans(app);
  listener_release(app->listener);
  // Releasing the connections can orphan children once more.
  release_orphans(app);
  g_ptr_array_free(app->orphan_list, TRUE);
  reaper_release(&app->reaper);
  log_limit_stop();
  // A signal arriving after this must not reach the freed loop, nor end
  // the process by its default action: stopping a watcher restores that
  // (or, with a signalfd, unblocks the signal), so the signals wait blocked
  // (no other thread takes them, see spawn_pool.h) and are ignored before
  // and after the stop, which also drops those pending.
  ev_signal *signals[] = {&app->sigint_watcher, &app->sigterm_watcher, &app->sighup_watcher};
  sigset_t shutdown_signals;
  sigemptyset(&shutdown_signals);
  for (ev_signal *w : signals) sigaddset(&shutdown_signals, w->signum);
  pthread_sigmask(SIG_BLOCK, &shutdown_signals, nullptr);
  for (ev_signal *w : signals) {
    ev_ref(app->loop);
    signal(w->signum, SIG_IGN);
    ev_signal_stop(app->loop, w);
    signal(w->signum, SIG_IGN);
  }
  ev_loop_destroy(app->loop);
  g_slice_free(bridge_app, app);
  return 0;
}
