#include "spawn_pool.h"

namespace {

void worker(gpointer job, gpointer data) {
  spawn_pool *pool = static_cast<spawn_pool *>(data);
  pool->run(job, g_atomic_int_get(&pool->cancelled) != 0);
  g_async_queue_push(pool->finished, job);
  ev_async_send(pool->loop, &pool->wakeup);
}

void finish_all(spawn_pool *pool) {
  while (void *job = g_async_queue_try_pop(pool->finished)) {
    ev_unref(pool->loop);
    pool->done(job);
  }
}

void wakeup_cb(struct ev_loop *, ev_async *w, int) { finish_all(static_cast<spawn_pool *>(w->data)); }

}  // namespace

guint spawn_pool_default_size() { return MAX(2u, g_get_num_processors()); }

spawn_pool *spawn_pool_new(struct ev_loop *loop, guint workers, void (*run)(void *job, bool cancelled),
                           void (*done)(void *job)) {
  spawn_pool *pool = g_new0(spawn_pool, 1);
  pool->loop = loop;
  pool->run = run;
  pool->done = done;
  pool->finished = g_async_queue_new();
  ev_async_init(&pool->wakeup, wakeup_cb);
  pool->wakeup.data = pool;
  ev_async_start(loop, &pool->wakeup);
  // Only jobs in flight keep the loop alive (spawn_pool_submit).
  ev_unref(loop);
  // Not exclusive: idle workers are given back, so a quiet bridge holds no
  // threads beyond GLib's few spare ones.
  pool->threads = g_thread_pool_new(worker, pool, static_cast<gint>(workers), FALSE, nullptr);
  return pool;
}

void spawn_pool_submit(spawn_pool *pool, void *job) {
  ev_ref(pool->loop);
  g_thread_pool_push(pool->threads, job, nullptr);
}

void spawn_pool_free(spawn_pool *pool, bool cancel) {
  if (cancel) g_atomic_int_set(&pool->cancelled, 1);
  // Runs the jobs still queued (cancelled ones return at once) and waits.
  g_thread_pool_free(pool->threads, FALSE, TRUE);
  finish_all(pool);
  ev_ref(pool->loop);
  ev_async_stop(pool->loop, &pool->wakeup);
  g_async_queue_unref(pool->finished);
  g_free(pool);
}
