// The spawn workers: a GLib thread pool that runs the slow part of a start
// (guards and spawn) off the event loop and hands each finished job back to
// the loop thread through an ev_async watcher.
#pragma once

#include <ev.h>
#include <glib.h>
#include <pthread.h>

// The workers never take the loop thread's signals: they are created with
// SIGINT, SIGTERM, SIGHUP and SIGCHLD blocked. The jobs travel through
// queues of the pool's own under a POSIX mutex (GLib's mutexes are futexes
// that ThreadSanitizer cannot see); each push into `threads` makes one
// worker take one job from `pending`.
struct spawn_pool {
  struct ev_loop *loop;                 // the loop the results go back to
  GThreadPool *threads;                 // the workers
  pthread_mutex_t lock;                 // guards pending, finished and unsent
  pthread_cond_t all_sent;              // signalled when unsent drops to 0
  guint unsent;                         // jobs submitted whose worker has not yet woken the loop
  GQueue pending;                       // jobs handed over, not yet taken by a worker
  GQueue finished;                      // jobs run, waiting for the loop thread
  ev_async wakeup;                      // sent by a worker after each job
  gint cancelled;                       // atomic; set: jobs not yet run skip their work
  bool caller_blocks_signals;           // the loop thread keeps the loop's signals blocked
                                        // (libev reads them from a signalfd), so a push,
                                        // which may make a thread, needs no change of mask
  void (*run)(void *job, bool cancelled);  // on a worker; touches only the job
  void (*done)(void *job);              // on the loop thread, once per job
};

// The number of workers when none is configured: the processors, at least
// 2; with a guard on, at least the connection limit.
guint spawn_pool_default_size();

// Creates the pool on the loop thread.
spawn_pool *spawn_pool_new(struct ev_loop *loop, guint workers, void (*run)(void *job, bool cancelled),
                           void (*done)(void *job));
// Hands a job to a worker; the loop stays alive until the job is done.
// Returns 0, or EAGAIN or ENOMEM when no worker could be created for it:
// then the job was not taken and `done` is not called for it.
int spawn_pool_submit(spawn_pool *pool, void *job);
// Shuts the pool down: with `cancel`, the jobs not yet begun run with
// cancelled set; waits for every worker, then calls `done` for each job
// still unfinished on the calling (loop) thread and frees the pool.
void spawn_pool_free(spawn_pool *pool, bool cancel);
