// Listening socket, accept loop, connection records and their release.
#include "connection.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fdutil.h"
#include "log_limit.h"
#include "messages.h"
#include "output.h"
#include "params.h"
#include "protocol.h"
#include "reader.h"

namespace {

// After EMFILE with no connection open, no release will resume accepting;
// try again after this many seconds.
constexpr ev_tstamp kAcceptRetrySeconds = 1.0;
// After the listener closed, the longest a closing connection waits for a
// peer that goes on sending, and how often that is checked.
constexpr ev_tstamp kLingerSeconds = 2.0;
constexpr ev_tstamp kLingerCheckSeconds = 0.5;

// Descriptors kept for the bridge itself, and for each request in flight.
constexpr guint64 kReservedFds = 16;
constexpr guint64 kFdsPerRequest = 6;
constexpr guint64 kMostConnections = 65536;

void accept_pause(bridge_listener *listener) { ev_io_stop(listener->loop, &listener->accept_watcher); }

void accept_resume(bridge_listener *listener) {
  if (!listener->closed) ev_io_start(listener->loop, &listener->accept_watcher);
}

// A kept connection waiting for its next request, with nothing of a request
// in flight: closing it loses nothing, and web servers reconnect.
bool conn_is_idle(const bridge_conn *conn) {
  return conn->state == conn_state::idle && conn->header_fill == 0 && !conn_has_input(conn) &&
         conn->out_queue.length == 0;
}

bridge_conn *longest_idle(bridge_listener *listener) {
  bridge_conn *found = nullptr;
  for (guint i = 0; i < listener->connections->len; ++i) {
    bridge_conn *conn = static_cast<bridge_conn *>(g_ptr_array_index(listener->connections, i));
    if (conn_is_idle(conn) && (found == nullptr || conn->idle_since < found->idle_since)) found = conn;
  }
  return found;
}

// Closes an idle connection at once; cleanup releases it before the loop
// waits again, and accepting resumes.
void conn_drop(bridge_conn *conn) {
  conn->state = conn_state::closing;
  conn_close_socket(conn);
}

void unlink_waiter(bridge_conn *conn) {
  if (conn->slot_link.data == nullptr) return;
  g_queue_unlink(&conn->listener->slot_waiters, &conn->slot_link);
  conn->slot_link.data = nullptr;
}

// The connection waits for a request slot, and it is not yet its turn.
bool waiting_for_slot(const bridge_conn *conn) {
  if (conn->slot_link.data == nullptr) return false;
  const bridge_listener *listener = conn->listener;
  return listener->requests_active >= listener->request_limit ||
         listener->slot_waiters.head != &conn->slot_link;
}

// Lets the longest-waiting connection read its BEGIN_REQUEST again when a
// slot is free for it.
void wake_first_waiter(bridge_listener *listener) {
  if (listener->requests_active >= listener->request_limit) return;
  GList *first = g_queue_peek_head_link(&listener->slot_waiters);
  if (first == nullptr) return;
  bridge_conn *conn = static_cast<bridge_conn *>(first->data);
  if (conn_closing(conn)) return;
  conn_update_events(conn);
  ev_feed_event(listener->loop, &conn->watcher, EV_READ);
}

// Nothing has arrived on the socket that is still to be read.
bool nothing_pending(int fd) {
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n <= 0;
}

void linger_cb(struct ev_loop *loop, ev_timer *w, int) {
  bridge_listener *listener = static_cast<bridge_listener *>(w->data);
  ev_tstamp now = ev_now(loop);
  for (guint i = 0; i < listener->connections->len; ++i) {
    bridge_conn *conn = static_cast<bridge_conn *>(g_ptr_array_index(listener->connections, i));
    if (conn->state == conn_state::closing && now - conn->closing_since >= kLingerSeconds)
      conn_close_socket(conn);
  }
}

// At the limit, the listening socket stays watched only while an idle kept
// connection could make room for a new one.
void accept_at_limit(bridge_listener *listener) {
  if (longest_idle(listener) == nullptr) accept_pause(listener);
}

bridge_conn *conn_create(bridge_listener *listener, int fd, bool tcp) {
  bridge_conn *conn = g_slice_new0(bridge_conn);
  conn->state = conn_state::open;
  conn->request.params = g_ptr_array_new_with_free_func(g_free);
  conn->listener = listener;
  conn->index = listener->connections->len;
  conn->record_buffer = g_byte_array_new();
  conn->param_buffer = g_byte_array_new();
  conn->fd = fd;
  fastcgi_queue_init(&conn->out_queue);
  // Records can go out in more than one write (an answer's first lines,
  // then its content); over TCP, Nagle's algorithm would hold the later
  // ones back until the web server acknowledges the first, which it delays
  // (40 ms per answer on a kept connection). A Unix socket has no such
  // option.
  if (tcp) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ev_io_init(&conn->watcher, conn_io_cb, fd, EV_READ);
  conn->watcher.data = conn;
  ev_io_start(listener->loop, &conn->watcher);
  g_ptr_array_add(listener->connections, conn);
  return conn;
}

void unlink_write_ready(bridge_conn *conn) {
  if (conn->write_link.data == nullptr) return;
  g_queue_unlink(&conn->listener->write_ready, &conn->write_link);
  conn->write_link.data = nullptr;
}

void conn_free(bridge_conn *conn) {
  ev_clear_pending(conn->listener->loop, &conn->watcher);
  unlink_write_ready(conn);
  conn_drop_input(conn);
  conn_release_request_slot(conn);
  unlink_waiter(conn);
  fastcgi_queue_clear(&conn->out_queue);
  g_ptr_array_free(conn->request.params, TRUE);
  g_byte_array_free(conn->record_buffer, TRUE);
  g_byte_array_free(conn->param_buffer, TRUE);
  g_slice_free(bridge_conn, conn);
}

void fastcgi_server_fd_cb(struct ev_loop *, ev_io *w, int) {
  bridge_listener *listener = static_cast<bridge_listener *>(w->data);
  if (listener->connections->len >= listener->limit) {
    // A connection waits to be accepted and there is no room for it.
    bridge_conn *idle = longest_idle(listener);
    if (idle != nullptr)
      conn_drop(idle);
    else
      accept_pause(listener);
    return;
  }
  for (;;) {
    // Non-blocking and close-on-exec from the start: no fcntl per connection.
    struct sockaddr_storage peer;
    socklen_t peer_len = sizeof peer;
    peer.ss_family = AF_UNSPEC;
    int fd = accept4(listener->fd, reinterpret_cast<struct sockaddr *>(&peer), &peer_len,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // Descriptors are to be had again: win back what EMFILE took, one
      // connection at a time.
      if (listener->limit < listener->max_limit) ++listener->limit;
      bridge_conn *conn = conn_create(listener, fd, peer.ss_family == AF_INET || peer.ss_family == AF_INET6);
      if (listener->hooks.on_new_connection) listener->hooks.on_new_connection(conn);
      if (listener->connections->len >= listener->limit) {
        accept_at_limit(listener);
        return;
      }
      if (listener->closed) return;
      continue;
    }
    switch (errno) {
      case EAGAIN:
      case EINTR:
      case ECONNABORTED:
        return;
      case EMFILE:
        listener->limit = MAX(listener->connections->len / 2, 1u);
        limited_printerr(kAcceptEmfile, listener->limit);
        accept_pause(listener);
        if (listener->connections->len == 0) {
          ev_timer_set(&listener->accept_retry, kAcceptRetrySeconds, 0.0);
          ev_timer_start(listener->loop, &listener->accept_retry);
        }
        return;
      default:
        g_printerr(kAcceptFailed, listener->fd, g_strerror(errno));
        listener_drain(listener);
        return;
    }
  }
}

void accept_retry_cb(struct ev_loop *, ev_timer *w, int) {
  bridge_listener *listener = static_cast<bridge_listener *>(w->data);
  if (listener->connections->len < listener->limit) accept_resume(listener);
}

// Write passes first: one may close its connection, which cleanup then
// releases. A pass may queue another (its hooks): taken in the same walk.
void before_wait_cb(struct ev_loop *, ev_prepare *w, int) {
  bridge_listener *listener = static_cast<bridge_listener *>(w->data);
  listener->past_prepare = true;
  while (GList *link = g_queue_pop_head_link(&listener->write_ready)) {
    bridge_conn *conn = static_cast<bridge_conn *>(link->data);
    link->data = nullptr;
    conn_write(conn);
  }
  conn_cleanup(listener);
}

void after_wait_cb(struct ev_loop *, ev_check *w, int) {
  static_cast<bridge_listener *>(w->data)->past_prepare = false;
}

// Work for before_wait: in this iteration if it has not run yet, else at
// once (a fed event runs within the same round of callbacks).
void before_wait_due(bridge_listener *listener) {
  if (listener->past_prepare)
    ev_feed_event(listener->loop, &listener->before_wait, EV_PREPARE);
  else
    ev_prepare_start(listener->loop, &listener->before_wait);
}

}  // namespace

guint connection_bound(guint request_limit, guint64 nofile) {
  guint64 reserved = kReservedFds + kFdsPerRequest * request_limit;
  guint64 bound = nofile > reserved ? MIN(nofile - reserved, kMostConnections) : 0;
  return static_cast<guint>(MAX(bound, static_cast<guint64>(request_limit)));
}

guint connection_bound_now(guint request_limit) {
  struct rlimit rl;
  guint64 nofile = kMostConnections;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) nofile = rl.rlim_cur;
  return connection_bound(request_limit, nofile);
}

bridge_listener *listener_create(struct ev_loop *loop, int fd, const bridge_hooks *hooks, guint request_limit,
                                 guint connection_limit) {
  bridge_listener *listener = g_slice_new0(bridge_listener);
  listener->hooks = *hooks;
  listener->request_limit = request_limit;
  g_queue_init(&listener->slot_waiters);
  guint limit = connection_limit;
  listener->limit = limit;
  listener->max_limit = limit;
  // Sized for the limit, within reason: a huge --max-connections must not
  // reserve memory up front.
  listener->connections = g_ptr_array_sized_new(MIN(limit, 4096u));
  listener->fd = fd;
  listener->loop = loop;
  fd_setup(fd);
  ev_io_init(&listener->accept_watcher, fastcgi_server_fd_cb, fd, EV_READ);
  listener->accept_watcher.data = listener;
  g_queue_init(&listener->write_ready);
  ev_prepare_init(&listener->before_wait, before_wait_cb);
  listener->before_wait.data = listener;
  ev_check_init(&listener->after_wait, after_wait_cb);
  listener->after_wait.data = listener;
  ev_check_start(loop, &listener->after_wait);
  ev_unref(loop);
  ev_timer_init(&listener->accept_retry, accept_retry_cb, kAcceptRetrySeconds, 0.0);
  listener->accept_retry.data = listener;
  ev_timer_init(&listener->linger_timer, linger_cb, kLingerCheckSeconds, kLingerCheckSeconds);
  listener->linger_timer.data = listener;
  ev_io_start(loop, &listener->accept_watcher);
  return listener;
}

void listener_stop(bridge_listener *listener) {
  if (listener->closed) return;
  listener->closed = true;
  ev_io_stop(listener->loop, &listener->accept_watcher);
  ev_timer_stop(listener->loop, &listener->accept_retry);
  close(listener->fd);
  listener->fd = -1;
}

void listener_drain(bridge_listener *listener) {
  if (listener->closed) return;
  listener_stop(listener);
  ev_timer_start(listener->loop, &listener->linger_timer);
  ev_unref(listener->loop);
  // Closing can move entries of the array (never during this walk: records
  // are released by cleanup only), so a plain walk sees each once.
  for (guint i = 0; i < listener->connections->len; ++i) {
    bridge_conn *conn = static_cast<bridge_conn *>(g_ptr_array_index(listener->connections, i));
    if (conn_closing(conn)) {
      // Its wait for the peer ends as soon as its input is drained.
      if (conn->state == conn_state::closing) ev_feed_event(listener->loop, &conn->watcher, EV_READ);
      continue;
    }
    // Records that arrived before the signal are read first: they may
    // begin a request, which is then served.
    if (conn_done_at_shutdown(conn) && conn->header_fill == 0 && !conn_has_input(conn) &&
        nothing_pending(conn->fd))
      conn_close(conn);
  }
}

void listener_release(bridge_listener *listener) {
  listener_stop(listener);
  if (ev_is_active(&listener->linger_timer)) {
    ev_ref(listener->loop);
    ev_timer_stop(listener->loop, &listener->linger_timer);
  }
  ev_prepare_stop(listener->loop, &listener->before_wait);
  ev_ref(listener->loop);
  ev_check_stop(listener->loop, &listener->after_wait);
  for (guint i = 0; i < listener->connections->len; ++i) {
    bridge_conn *conn = static_cast<bridge_conn *>(g_ptr_array_index(listener->connections, i));
    if (listener->hooks.on_abort) listener->hooks.on_abort(conn);
    if (conn->state != conn_state::closed) conn->state = conn_state::closing;
  }
  conn_cleanup(listener);
  // The process ends next; the connections still open are closed here so
  // that every record is freed on the way out.
  for (guint i = 0; i < listener->connections->len; ++i)
    conn_close_socket(static_cast<bridge_conn *>(g_ptr_array_index(listener->connections, i)));
  conn_cleanup(listener);
  g_ptr_array_free(listener->connections, TRUE);
  g_slice_free(bridge_listener, listener);
}

void request_begin(bridge_conn *conn, guint16 id, guint16 role, guint8 flags) {
  bridge_request &request = conn->request;
  request.id = id;
  request.role = role;
  request.flags = flags;
  request.body_ended = false;
  request.hold = true;
  request.ahead = queue_unwritten(&conn->out_queue);
  request.params_total = 0;
  conn->state = conn_state::request;
}

void request_reset(bridge_conn *conn) {
  bridge_request &request = conn->request;
  conn->keep = (request.flags & FCGI_KEEP_CONN) != 0;
  params_release(request.params, request.params_total);
  GPtrArray *params = request.params;
  request = bridge_request{};
  request.params = params;
  if (conn->state == conn_state::request) conn->state = conn_state::open;
}

const char *conn_param(bridge_conn *conn, const char *name, gsize name_len) {
  GPtrArray *params = conn->request.params;
  for (guint i = 0; i < params->len; ++i) {
    const char *text = static_cast<const char *>(g_ptr_array_index(params, i));
    if (strncmp(text, name, name_len) == 0 && text[name_len] == '=') return text + name_len + 1;
  }
  return nullptr;
}

void conn_update_events(bridge_conn *conn) {
  if (conn->fd < 0) {
    ev_io_stop(conn->listener->loop, &conn->watcher);
    return;
  }
  int events;
  if (conn_closing(conn))
    events = EV_READ;
  else
    events = (conn->read_paused || waiting_for_slot(conn) || conn->out_queue.length >= FASTCGI_FLOW_LIMIT
                  ? 0
                  : EV_READ) |
             (conn->write_wanted ? EV_WRITE : 0);
  io_set_events(conn->listener->loop, &conn->watcher, events);
  // What was read ahead is not announced by the socket again.
  if ((events & EV_READ) && !conn_closing(conn) && conn_has_input(conn))
    ev_feed_event(conn->listener->loop, &conn->watcher, EV_READ);
}


// The request keeps its id and on_abort is not called, as intended: on_reset follows.
void conn_close(bridge_conn *conn) {
  bridge_listener *listener = conn->listener;
  if (conn->state != conn_state::closed) conn->state = conn_state::closing;
  conn->closing_since = ev_now(listener->loop);
  conn_release_request_slot(conn);
  unlink_waiter(conn);
  if (conn->fd >= 0) shutdown(conn->fd, SHUT_WR);
  fastcgi_queue_clear(&conn->out_queue);
  conn_drop_input(conn);
  g_byte_array_set_size(conn->record_buffer, 0);
  g_byte_array_set_size(conn->param_buffer, 0);
  params_release(conn->request.params, conn->request.params_total);
  conn->request.params_total = 0;
  conn->write_wanted = false;
  conn_update_events(conn);
  if (conn->fd < 0)
    before_wait_due(listener);
  else if (listener->closed)
    // Shutting down: the drain closes the socket once nothing is left to read.
    ev_feed_event(listener->loop, &conn->watcher, EV_READ);
}

void conn_close_socket(bridge_conn *conn) {
  bridge_listener *listener = conn->listener;
  if (conn->fd >= 0) {
    io_close(listener->loop, &conn->watcher, conn->fd);
    conn->fd = -1;
  }
  conn->state = conn_state::closed;
  before_wait_due(listener);
}

void conn_write_soon(bridge_conn *conn) {
  if (conn->write_wanted || conn->write_link.data != nullptr) return;
  bridge_listener *listener = conn->listener;
  conn->write_link.data = conn;
  g_queue_push_tail_link(&listener->write_ready, &conn->write_link);
  before_wait_due(listener);
}

bool conn_take_request_slot(bridge_conn *conn) {
  bridge_listener *listener = conn->listener;
  if (conn->holds_slot) return true;
  GList *first = g_queue_peek_head_link(&listener->slot_waiters);
  bool first_in_line = first == nullptr || first == &conn->slot_link;
  if (listener->requests_active < listener->request_limit && first_in_line) {
    bool waited = conn->slot_link.data != nullptr;
    unlink_waiter(conn);
    conn->holds_slot = true;
    ++listener->requests_active;
    // Readability interest again, for the rest of the request's records.
    if (waited) conn_update_events(conn);
    wake_first_waiter(listener);
    return true;
  }
  if (conn->slot_link.data == nullptr) {
    conn->slot_link.data = conn;
    g_queue_push_tail_link(&listener->slot_waiters, &conn->slot_link);
  }
  conn_update_events(conn);
  return false;
}

void conn_release_request_slot(bridge_conn *conn) {
  if (!conn->holds_slot) return;
  conn->holds_slot = false;
  --conn->listener->requests_active;
  wake_first_waiter(conn->listener);
}

bool conn_done_at_shutdown(const bridge_conn *conn) {
  return conn->listener->closed && (conn->state == conn_state::open || conn->state == conn_state::idle) &&
         !conn->holds_slot && conn->out_queue.length == 0;
}

void conn_now_idle(bridge_conn *conn) {
  bridge_listener *listener = conn->listener;
  conn->state = conn_state::idle;
  conn->idle_since = ev_now(listener->loop);
  if (listener->connections->len >= listener->limit) accept_resume(listener);
}

void conn_pause_reading(bridge_conn *conn) {
  conn->read_paused = true;
  conn_update_events(conn);
}

void conn_resume_reading(bridge_conn *conn) {
  conn->read_paused = false;
  conn_update_events(conn);
}

void conn_cleanup(bridge_listener *listener) {
  if (listener->write_ready.length == 0) ev_prepare_stop(listener->loop, &listener->before_wait);
  GPtrArray *conns = listener->connections;
  guint i = 0;
  while (i < conns->len) {
    bridge_conn *conn = static_cast<bridge_conn *>(g_ptr_array_index(conns, i));
    if (conn->state != conn_state::closed) {
      ++i;
      continue;
    }
    g_ptr_array_remove_index_fast(conns, i);
    if (i < conns->len) static_cast<bridge_conn *>(g_ptr_array_index(conns, i))->index = i;
    if (listener->hooks.on_reset) listener->hooks.on_reset(conn);
    conn_free(conn);
  }
  if (conns->len < listener->limit && !listener->closed) accept_resume(listener);
}
