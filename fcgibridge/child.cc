// Runs one CGI program per request and relays its pipes.
#include "child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <type_traits>

#include "app.h"
#include "fdutil.h"
#include "guards.h"
#include "log_limit.h"
#include "messages.h"
#include "output.h"
#include "protocol.h"
#include "settings.h"
#include "spawn_pool.h"

namespace {

constexpr gsize kFlowLimit = FASTCGI_FLOW_LIMIT;  // back-pressure threshold, both directions
constexpr gsize kStdinPass = 262144;     // most body bytes written per pass
constexpr ev_tstamp kKillSeconds = 60.0;  // run time before SIGKILL

// One read of program output; what arrived is copied into a buffer of its
// own size, so the output queue's memory follows its byte count. Loop
// thread only: the spawn workers never read pipes.
guint8 g_pipe_buf[65536];

struct ev_loop *loop_of(bridge_child *child) { return child->app->loop; }

// The record a spawn worker's job belongs to.
static_assert(std::is_standard_layout_v<bridge_child>);
bridge_child *child_of(child_start *start) {
  return reinterpret_cast<bridge_child *>(reinterpret_cast<char *>(start) - offsetof(bridge_child, start));
}

void unlink_conn(bridge_child *child) {
  if (child->conn == nullptr) return;
  child->conn->child = nullptr;
  child->conn = nullptr;
}

void orphan_remove(bridge_child *child) {
  GPtrArray *list = child->app->orphan_list;
  guint i = static_cast<guint>(child->orphan_index);
  g_ptr_array_remove_index_fast(list, i);
  if (i < list->len) static_cast<bridge_child *>(g_ptr_array_index(list, i))->orphan_index = static_cast<gint>(i);
  child->orphan_index = -1;
}

// Closes one of the parent's pipe ends (no end record, no completion check).
void close_pipe(bridge_child *child, int *fd, ev_io *w) {
  if (*fd < 0) return;
  io_close(loop_of(child), w, *fd);
  *fd = -1;
}

void set_reading(bridge_child *child, bool on) {
  if (child->stdout_fd >= 0) {
    if (on)
      ev_io_start(loop_of(child), &child->stdout_watcher);
    else
      ev_io_stop(loop_of(child), &child->stdout_watcher);
  }
  if (child->stderr_fd >= 0) {
    if (on)
      ev_io_start(loop_of(child), &child->stderr_watcher);
    else
      ev_io_stop(loop_of(child), &child->stderr_watcher);
  }
}

// The output pipes' read ends are watched for writability too, which a read
// end never reports: libev then tells a hang-up (every writer gone) as
// EV_READ | EV_WRITE, where for a watcher of readability alone it would
// first re-register the descriptor. A hang-up and a read that did not fill
// the buffer mean the pipe is drained for good: its end, without a read of
// its own.
constexpr int kPipeReadEvents = EV_READ | EV_WRITE;

void relay_output(bridge_child *child, bool is_stderr, int revents) {
  int fd = is_stderr ? child->stderr_fd : child->stdout_fd;
  ssize_t n = read(fd, g_pipe_buf, sizeof g_pipe_buf);
  if (n > 0) {
    bridge_conn *conn = child->conn;
    // An orphan's output is dropped.
    if (conn != nullptr) {
      GByteArray *bytes = g_byte_array_sized_new(static_cast<guint>(n) + 7);
      g_byte_array_append(bytes, g_pipe_buf, static_cast<guint>(n));
      send_stream_bytes(conn, is_stderr ? FCGI_STDERR : FCGI_STDOUT, bytes);
      child_flow_control(conn);
    }
    bool hung_up = (revents & EV_WRITE) != 0;
    if (!hung_up || static_cast<gsize>(n) == sizeof g_pipe_buf) return;
  } else if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    limited_printerr(is_stderr ? kStderrReadFailed : kStdoutReadFailed, fd, g_strerror(errno));
  }
  if (is_stderr)
    child_close_stderr(child);
  else
    child_close_stdout(child);
}

void stdout_cb(struct ev_loop *, ev_io *w, int revents) {
  relay_output(static_cast<bridge_child *>(w->data), false, revents);
}
void stderr_cb(struct ev_loop *, ev_io *w, int revents) {
  relay_output(static_cast<bridge_child *>(w->data), true, revents);
}
void stdin_cb(struct ev_loop *, ev_io *w, int) { child_write_stdin(static_cast<bridge_child *>(w->data)); }

// Below: a connection's program left without it becomes an orphan.
void orphan_or_release(bridge_child *child);

void kill_cb(struct ev_loop *, ev_timer *w, int) {
  bridge_child *child = static_cast<bridge_child *>(w->data);
  if (child->pid <= 0 || !(child->state == child_state::running || child->stdout_fd >= 0 || child->stderr_fd >= 0))
    return;
  // The whole process group: children the program left behind holding a
  // pipe die with it. The group outlives its leader, so this also works
  // after the program itself ended; the leader stays unreaped until the
  // record is released, so the group's id cannot have been reused.
  kill(-child->pid, SIGKILL);
  bridge_conn *conn = child->conn;
  if (conn == nullptr) return;
  // Its output is cut: the connection ends without END_REQUEST, so that the
  // web server aborts the answer instead of ending it as complete. The
  // program's remains are read and dropped like an orphan's.
  unlink_conn(child);
  conn_close(conn);
  orphan_or_release(child);
}

bridge_child *child_new(bridge_conn *conn) {
  bridge_child *child = g_slice_new0(bridge_child);
  child->app = static_cast<bridge_app *>(conn->listener->data);
  child->conn = conn;
  conn->child = child;
  child->orphan_index = -1;
  child->state = child_state::failed;
  child->pid = -1;
  child->stdin_fd = child->stdout_fd = child->stderr_fd = -1;
  for (int &fd : child->start.plan.child_ends) fd = -1;
  ev_io_init(&child->stdin_watcher, stdin_cb, -1, EV_WRITE);
  child->stdin_watcher.data = child;
  ev_io_init(&child->stdout_watcher, stdout_cb, -1, kPipeReadEvents);
  child->stdout_watcher.data = child;
  ev_io_init(&child->stderr_watcher, stderr_cb, -1, kPipeReadEvents);
  child->stderr_watcher.data = child;
  ev_timer_init(&child->kill_timer, kill_cb, kKillSeconds, 0.0);
  child->kill_timer.data = child;
  fastcgi_queue_init(&child->stdin_queue);
  return child;
}

// Frees a record that never got a program, answering its request with
// `status` when it still has its connection.
void answer_without_program(bridge_child *child, int status) {
  bridge_conn *conn = child->conn;
  child_release(child);
  if (conn != nullptr) send_error_status(conn, status);
}

// A connection that went away leaves its running program behind as an
// orphan: stdin closed, output read and dropped until it ends.
void orphan_or_release(bridge_child *child) {
  if (child->state != child_state::running || (child->stdin_fd < 0 && child->stdout_fd < 0)) {
    child_release(child);
    return;
  }
  child_close_stdin(child);
  set_reading(child, true);
  GPtrArray *list = child->app->orphan_list;
  g_ptr_array_add(list, child);
  child->orphan_index = static_cast<gint>(list->len - 1);
}

void on_stdin(bridge_conn *conn, GByteArray *bytes) {
  bridge_child *child = conn->child;
  if (child == nullptr || child->stdin_closed) {
    if (bytes) g_byte_array_free(bytes, TRUE);
    return;
  }
  if (bytes != nullptr)
    queue_append_bytes(&child->stdin_queue, bytes);
  else
    child->stdin_closed = true;
  if (child->state == child_state::starting) {
    // No pipe yet: hold the body, and no more than the flow limit of it.
    if (child->stdin_queue.length > kFlowLimit) conn_pause_reading(conn);
    return;
  }
  child_write_stdin(child);
}

// Only the body stops: the program is not signalled, its output still goes
// out and the request ends normally, as intended.
void on_abort(bridge_conn *conn) {
  bridge_child *child = conn->child;
  if (child == nullptr) return;
  if (child->state == child_state::starting) {
    // The stdin pipe is closed as soon as it exists.
    fastcgi_queue_clear(&child->stdin_queue);
    child->stdin_closed = true;
    return;
  }
  child_close_stdin(child);
}

void on_reset(bridge_conn *conn) {
  bridge_child *child = conn->child;
  if (child == nullptr) return;
  unlink_conn(child);
  // A start in flight finishes first; its completion sees no connection.
  if (child->state == child_state::starting) return;
  orphan_or_release(child);
}

// The program's ends are the parent's no longer; the parent keeps its own.
void attach_pipes(bridge_child *child, const int parent_ends[3]) {
  child->stdin_fd = parent_ends[0];
  child->stdout_fd = parent_ends[1];
  child->stderr_fd = parent_ends[2];
  ev_io_set(&child->stdin_watcher, child->stdin_fd, EV_WRITE);
  ev_io_set(&child->stdout_watcher, child->stdout_fd, kPipeReadEvents);
  ev_io_set(&child->stderr_watcher, child->stderr_fd, kPipeReadEvents);
}

}  // namespace

const bridge_hooks child_hooks = {
    .on_new_connection = nullptr,
    .on_request_ready = start_request,
    .on_output_written = child_flow_control,
    .on_stdin = on_stdin,
    .on_data = nullptr,
    .on_abort = on_abort,
    .on_reset = on_reset,
};

// Reason phrases of the statuses the bridge answers with itself.
const char *status_reason(int status) {
  switch (status) {
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

void send_error_status(bridge_conn *conn, int status) {
  // With the reason phrase, since some web servers build their status line
  // from this header alone, and a body for the browser to show.
  const char *reason = status_reason(status);
  GString *text = g_string_new(nullptr);
  g_string_printf(text, "Status: %i %s\r\nContent-Type: text/plain\r\n\r\n%i %s\n", status,
                  reason, status, reason);
  send_stream_text(conn, FCGI_STDOUT, text);
  send_stream_text(conn, FCGI_STDOUT, nullptr);
  send_stream_text(conn, FCGI_STDERR, nullptr);
  send_end_request(conn, 0, 0);
}

void start_request(bridge_conn *conn) {
  if (conn->child != nullptr) return;
  const char *path = conn_param(conn, "INTERPRETER", 11);
  if (path == nullptr) path = conn_param(conn, "SCRIPT_FILENAME", 15);
  if (path == nullptr) {
    send_error_status(conn, 500);
    return;
  }
  struct stat st;
  if (stat(path, &st) != 0) {
    int e = errno;
    send_error_status(conn, e == ENOENT ? 404 : (e == EACCES || e == ENOTDIR) ? 403 : 500);
    return;
  }
  // A file that cannot be executed is refused here, as a directory is.
  if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0) {
    send_error_status(conn, 403);
    return;
  }

  bridge_child *child = child_new(conn);
  // The pipes are made on the worker, right before the spawn.
  spawn_plan_prepare(&child->start.plan, path, conn->request.params);
  child->state = child_state::starting;
  int e = spawn_pool_submit(child->app->pool, &child->start);
  if (e != 0) {
    // No thread to start it on: passing, like a failed fork.
    limited_printerr(kNoSpawnWorker, g_strerror(e));
    child->state = child_state::failed;
    spawn_plan_clear(&child->start.plan);
    answer_without_program(child, 503);
  }
}

// On a spawn worker: the guards in their order, then the start. The job is
// the start record alone; the worker reads the process-wide settings too.
void child_start_run(void *job, bool cancelled) {
  child_start *start = static_cast<child_start *>(job);
  if (cancelled) {
    start->outcome = start_outcome::cancelled;
    return;
  }
  if (maxluciproc != 0) limit_webui_processes(maxluciproc);
  if (minlucimem != 0 && !check_free_memory(minlucimem, &start->free_kb)) {
    start->outcome = start_outcome::refused;
    return;
  }
  start->error = spawn_plan_pipes(&start->plan, start->parent_ends, &start->failed_pipe);
  if (start->error != 0) {
    start->outcome = start_outcome::pipe_failed;
    return;
  }
  guint64 ticket = maxluciproc != 0 ? start_begin() : 0;
  start->error = spawn_program(&start->plan, &start->pid);
  if (ticket != 0) start_end(ticket, start->error == 0 ? start->pid : 0);
  // The program has its copies (or there is no program).
  spawn_plan_close_ends(&start->plan);
  if (start->error != 0)
    for (int fd : start->parent_ends) close(fd);
  start->outcome = start->error == 0 ? start_outcome::spawned : start_outcome::fork_failed;
}

// On the loop thread, once the worker is done with the record.
void child_start_done(void *job) {
  child_start *start = static_cast<child_start *>(job);
  bridge_child *child = child_of(start);
  struct ev_loop *loop = loop_of(child);
  if (start->outcome == start_outcome::fork_failed)
    limited_printerr(kForkFailed, g_strerror(start->error));
  spawn_plan_clear(&start->plan);
  if (start->outcome == start_outcome::pipe_failed) {
    child->state = child_state::failed;
    static const char *const pipe_errors[3] = {kStdinPipeFailed, kStdoutPipeFailed, kStderrPipeFailed};
    int e = start->error;
    if (start->failed_pipe < 3) limited_printerr(pipe_errors[start->failed_pipe], g_strerror(e));
    // Out of descriptors is passing: the web server hears so at once.
    if (e == EMFILE || e == ENFILE) {
      answer_without_program(child, 503);
      return;
    }
    bridge_conn *conn = child->conn;
    child_release(child);
    if (conn != nullptr) conn_close(conn);
    return;
  }

  switch (start->outcome) {
    case start_outcome::spawned:
      child->state = child_state::running;
      child->pid = start->pid;
      attach_pipes(child, start->parent_ends);
      reaper_watch(&child->app->reaper, child->pid, child);
      break;
    case start_outcome::fork_failed:
    case start_outcome::pipe_failed:
    case start_outcome::refused:
    case start_outcome::cancelled:
      child->state = child_state::failed;
      break;
  }

  if (start->outcome == start_outcome::refused) {
    bridge_conn *conn = child->conn;
    if (conn != nullptr) {
      GString *text = g_string_new(nullptr);
      g_string_printf(text, kLowFreeMemory, start->free_kb);
      send_stream_text(conn, FCGI_STDERR, text);
    }
    answer_without_program(child, 503);
    return;
  }
  if (start->outcome == start_outcome::cancelled) {
    // The bridge is shutting down.
    child_release(child);
    return;
  }
  if (start->outcome == start_outcome::fork_failed) {
    // Out of processes or memory for now: the web server hears so at once.
    answer_without_program(child, 503);
    return;
  }
  // 60 s after the start, however busy the program is: intended.
  ev_timer_start(loop, &child->kill_timer);
  if (child->conn == nullptr) {
    orphan_or_release(child);
    return;
  }
  ev_io_start(loop, &child->stdout_watcher);
  ev_io_start(loop, &child->stderr_watcher);
  // Body that arrived during the start, or its end.
  child_write_stdin(child);
  child_flow_control(child->conn);
}

void child_process_ended(void *owner, int wait_status) {
  bridge_child *child = static_cast<bridge_child *>(owner);
  child->state = child_state::ended;
  child->exit_status = wait_status;
  // Closing stdin runs the completion check itself (which may free the record).
  if (child->stdin_fd >= 0)
    child_close_stdin(child);
  else
    child_check_done(child);
}

void child_flow_control(bridge_conn *conn) {
  bridge_child *child = conn->child;
  if (child == nullptr || child->state == child_state::starting) return;
  set_reading(child, conn->out_queue.length < kFlowLimit);
}

void child_write_stdin(bridge_child *child) {
  if (child->stdin_fd < 0 || child->state == child_state::starting) return;
  if (fastcgi_queue_write(child->stdin_fd, &child->stdin_queue, kStdinPass) < 0) {
    child_close_stdin(child);
    return;
  }
  struct ev_loop *loop = loop_of(child);
  bridge_conn *conn = child->conn;
  if (child->stdin_queue.length > 0) {
    ev_io_start(loop, &child->stdin_watcher);
    if (conn != nullptr) {
      if (child->stdin_queue.length > kFlowLimit)
        conn_pause_reading(conn);
      else
        conn_resume_reading(conn);
    }
    return;
  }
  if (child->stdin_closed) {
    child_close_stdin(child);
    return;
  }
  ev_io_stop(loop, &child->stdin_watcher);
  if (conn != nullptr) conn_resume_reading(conn);
}

void child_close_stdin(bridge_child *child) {
  if (child->stdin_fd < 0) return;
  close_pipe(child, &child->stdin_fd, &child->stdin_watcher);
  fastcgi_queue_clear(&child->stdin_queue);
  child->stdin_closed = true;
  // Reading may have been paused for the body; the rest of it is dropped now.
  if (child->conn != nullptr && child->conn->read_paused) conn_resume_reading(child->conn);
  child_check_done(child);
}

void child_close_stdout(bridge_child *child) {
  if (child->stdout_fd < 0) return;
  close_pipe(child, &child->stdout_fd, &child->stdout_watcher);
  if (child->conn != nullptr) send_stream_bytes(child->conn, FCGI_STDOUT, nullptr);
  child_check_done(child);
}

void child_close_stderr(bridge_child *child) {
  if (child->stderr_fd < 0) return;
  close_pipe(child, &child->stderr_fd, &child->stderr_watcher);
  if (child->conn != nullptr) send_stream_bytes(child->conn, FCGI_STDERR, nullptr);
  child_check_done(child);
}

void child_check_done(bridge_child *child) {
  if (child->conn != nullptr) {
    if (child->state == child_state::ended && child->stdin_fd < 0 && child->stdout_fd < 0 && child->stderr_fd < 0) {
      send_end_request(child->conn, static_cast<guint32>(child->exit_status), FCGI_REQUEST_COMPLETE);
      child_release(child);
    }
    return;
  }
  if (child->orphan_index >= 0 &&
      (child->state == child_state::ended || (child->stdin_fd < 0 && child->stdout_fd < 0))) {
    orphan_remove(child);
    child_release(child);
  }
}

void child_release(bridge_child *child) {
  g_assert(child->state != child_state::starting);
  if (child->orphan_index >= 0) orphan_remove(child);
  if (child->state == child_state::running) reaper_forget(&child->app->reaper, child->pid);
  // Kept unreaped until now (see kill_cb).
  if (child->state == child_state::ended) reaper_collect(child->pid);
  unlink_conn(child);
  close_pipe(child, &child->stdin_fd, &child->stdin_watcher);
  close_pipe(child, &child->stdout_fd, &child->stdout_watcher);
  close_pipe(child, &child->stderr_fd, &child->stderr_watcher);
  fastcgi_queue_clear(&child->stdin_queue);
  struct ev_loop *loop = loop_of(child);
  ev_timer_stop(loop, &child->kill_timer);
  g_slice_free(bridge_child, child);
}
