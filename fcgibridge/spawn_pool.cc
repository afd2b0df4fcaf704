#include "spawn_pool.h"

#include <errno.h>
#include <signal.h>

#include "settings.h"

namespace {

// The signals the loop thread handles (shutdown and SIGCHLD).
const int kLoopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGCHLD};

sigset_t loop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signum : kLoopSignals) sigaddset(&set, signum);
  return set;
}

// The loop's signals are blocked while threads are made, so that the
// workers inherit the mask: a process signal then always reaches the loop
// thread, never a worker, also after the loop has ended. Where the calling
// thread blocks them already (libev reads them from a signalfd), nothing
// needs to change.
struct loop_signals_blocked {
  sigset_t old;
  bool changed;
  explicit loop_signals_blocked(bool already) : changed(!already) {
    if (!changed) return;
    sigset_t set = loop_signals();
    pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~loop_signals_blocked() {
    if (changed) pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  loop_signals_blocked(const loop_signals_blocked &) = delete;
  loop_signals_blocked &operator=(const loop_signals_blocked &) = delete;
};

// Whether the calling thread blocks every one of the loop's signals.
bool caller_blocks_loop_signals() {
  sigset_t now;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
  for (int signum : kLoopSignals)
    if (!sigismember(&now, signum)) return false;
  return true;
}

void *pop(spawn_pool *pool, GQueue *queue) {
  pthread_mutex_lock(&pool->lock);
  void *job = g_queue_pop_head(queue);
  pthread_mutex_unlock(&pool->lock);
  return job;
}

void worker(gpointer, gpointer data) {
  spawn_pool *pool = static_cast<spawn_pool *>(data);
  void *job = pop(pool, &pool->pending);
  // The item of a push whose worker could not be created: its job was
  // taken back (spawn_pool_submit).
  if (job == nullptr) return;
  pool->run(job, g_atomic_int_get(&pool->cancelled) != 0);
  pthread_mutex_lock(&pool->lock);
  g_queue_push_tail(&pool->finished, job);
  // Under the lock: once unsent is 0 no worker touches the pool any more.
  ev_async_send(pool->loop, &pool->wakeup);
  if (--pool->unsent == 0) pthread_cond_broadcast(&pool->all_sent);
  pthread_mutex_unlock(&pool->lock);
}

// Takes every finished job at once: one lock per wake-up, not per job.
void finish_all(spawn_pool *pool) {
  for (;;) {
    pthread_mutex_lock(&pool->lock);
    GQueue batch = pool->finished;
    g_queue_init(&pool->finished);
    pthread_mutex_unlock(&pool->lock);
    if (batch.length == 0) return;
    while (void *job = g_queue_pop_head(&batch)) {
      ev_unref(pool->loop);
      pool->done(job);
    }
  }
}

void wakeup_cb(struct ev_loop *, ev_async *w, int) { finish_all(static_cast<spawn_pool *>(w->data)); }

}  // namespace

guint spawn_pool_default_size() {
  guint workers = MAX(2u, g_get_num_processors());
  // With a guard on, a start spends most of its time waiting for the next
  // run of a guard command, which it shares with every start waiting too
  // (guards.h): a worker for each request that can be in flight lets all
  // of them wait for the same run.
  if (maxluciproc != 0 || minlucimem != 0) workers = MAX(workers, static_cast<guint>(connection_limit));
  return workers;
}

spawn_pool *spawn_pool_new(struct ev_loop *loop, guint workers, void (*run)(void *job, bool cancelled),
                           void (*done)(void *job)) {
  spawn_pool *pool = g_new0(spawn_pool, 1);
  pool->loop = loop;
  pool->run = run;
  pool->done = done;
  pthread_mutex_init(&pool->lock, nullptr);
  pthread_cond_init(&pool->all_sent, nullptr);
  g_queue_init(&pool->pending);
  g_queue_init(&pool->finished);
  ev_async_init(&pool->wakeup, wakeup_cb);
  pool->wakeup.data = pool;
  ev_async_start(loop, &pool->wakeup);
  // Only jobs in flight keep the loop alive (spawn_pool_submit).
  ev_unref(loop);
  // Not exclusive: idle workers are given back, so a quiet bridge holds no
  // threads beyond GLib's few spare ones.
  pool->caller_blocks_signals = caller_blocks_loop_signals();
  loop_signals_blocked blocked(pool->caller_blocks_signals);
  pool->threads = g_thread_pool_new(worker, pool, static_cast<gint>(workers), FALSE, nullptr);
  return pool;
}

int spawn_pool_submit(spawn_pool *pool, void *job) {
  ev_ref(pool->loop);
  pthread_mutex_lock(&pool->lock);
  g_queue_push_tail(&pool->pending, job);
  ++pool->unsent;
  pthread_mutex_unlock(&pool->lock);
  // Any non-null data: the worker takes its job from `pending`.
  GError *error = nullptr;
  bool pushed;
  {
    loop_signals_blocked blocked(pool->caller_blocks_signals);
    pushed = g_thread_pool_push(pool->threads, pool, &error);
  }
  if (pushed) return 0;
  // No new worker (out of threads or memory). The item stays queued in the
  // pool all the same, so a worker still running may have taken the job:
  // then it runs as usual. Otherwise the job is taken back, and the item
  // finds `pending` without it.
  int err = error->code == G_THREAD_ERROR_AGAIN ? EAGAIN : ENOMEM;
  g_error_free(error);
  pthread_mutex_lock(&pool->lock);
  bool taken_back = g_queue_remove(&pool->pending, job);
  if (taken_back) --pool->unsent;
  pthread_mutex_unlock(&pool->lock);
  if (!taken_back) return 0;
  ev_unref(pool->loop);
  return err;
}

void spawn_pool_free(spawn_pool *pool, bool cancel) {
  if (cancel) g_atomic_int_set(&pool->cancelled, 1);
  // Runs the jobs still queued (cancelled ones return at once) and waits.
  g_thread_pool_free(pool->threads, FALSE, TRUE);
  pthread_mutex_lock(&pool->lock);
  while (pool->unsent > 0) pthread_cond_wait(&pool->all_sent, &pool->lock);
  pthread_mutex_unlock(&pool->lock);
  finish_all(pool);
  ev_ref(pool->loop);
  ev_async_stop(pool->loop, &pool->wakeup);
  pthread_cond_destroy(&pool->all_sent);
  pthread_mutex_destroy(&pool->lock);
  g_free(pool);
}
