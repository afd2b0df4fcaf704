// Runs one CGI program per request and relays its pipes.
#include "child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app.h"
#include "fdutil.h"
#include "guards.h"
#include "output.h"
#include "protocol.h"
#include "settings.h"

namespace {

constexpr gsize kFlowLimit = FASTCGI_FLOW_LIMIT;  // back-pressure threshold, both directions
constexpr gsize kStdinPass = 262144;     // most body bytes written per pass
constexpr ev_tstamp kKillSeconds = 60.0;  // run time before SIGKILL

// One read of program output; what arrived is copied into a buffer of its
// own size, so the output queue's memory follows its byte count.
guint8 g_pipe_buf[65536];

struct ev_loop *loop_of(bridge_child *child) { return child->app->loop; }

void unlink_conn(bridge_child *child) {
  if (child->conn == nullptr) return;
  child->conn->app_request = nullptr;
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
  ev_io_stop(loop_of(child), w);
  close(*fd);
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

void relay_output(bridge_child *child, bool is_stderr) {
  int fd = is_stderr ? child->stderr_fd : child->stdout_fd;
  ssize_t n = read(fd, g_pipe_buf, sizeof g_pipe_buf);
  if (n > 0) {
    bridge_conn *conn = child->conn;
    if (conn == nullptr) return;  // orphan: output is dropped
    GByteArray *bytes = g_byte_array_sized_new(static_cast<guint>(n) + 7);
    g_byte_array_append(bytes, g_pipe_buf, static_cast<guint>(n));
    send_stream_bytes(conn, is_stderr ? FCGI_STDERR : FCGI_STDOUT, bytes);
    child_flow_control(conn);
    return;
  }
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    g_printerr(is_stderr ? "scriptgate:238: read from fd=%d failed, %s\n"
                         : "scriptgate:202: read from fd=%d failed, %s\n",
               fd, g_strerror(errno));
  }
  if (is_stderr)
    child_close_stderr(child);
  else
    child_close_stdout(child);
}

void stdout_cb(struct ev_loop *, ev_io *w, int) { relay_output(static_cast<bridge_child *>(w->data), false); }
void stderr_cb(struct ev_loop *, ev_io *w, int) { relay_output(static_cast<bridge_child *>(w->data), true); }
void stdin_cb(struct ev_loop *, ev_io *w, int) { child_write_stdin(static_cast<bridge_child *>(w->data)); }

void exit_cb(struct ev_loop *loop, ev_child *w, int) {
  bridge_child *child = static_cast<bridge_child *>(w->data);
  ev_child_stop(loop, w);
  child->pid = -1;
  child->exit_status = w->rstatus;
  // Closing stdin runs the completion check itself (which may free the record).
  if (child->stdin_fd >= 0)
    child_close_stdin(child);
  else
    child_check_done(child);
}

void kill_cb(struct ev_loop *, ev_timer *w, int) {
  bridge_child *child = static_cast<bridge_child *>(w->data);
  if (child->pid > 0) kill(child->pid, SIGKILL);
}

bridge_child *child_new(bridge_conn *conn) {
  bridge_child *child = g_slice_new0(bridge_child);
  child->app = static_cast<bridge_app *>(conn->listener->data);
  child->conn = conn;
  conn->app_request = child;
  child->orphan_index = -1;
  child->pid = -1;
  child->stdin_fd = child->stdout_fd = child->stderr_fd = -1;
  ev_child_init(&child->child_watcher, exit_cb, 0, 0);
  child->child_watcher.data = child;
  ev_io_init(&child->stdin_watcher, stdin_cb, -1, EV_WRITE);
  child->stdin_watcher.data = child;
  ev_io_init(&child->stdout_watcher, stdout_cb, -1, EV_READ);
  child->stdout_watcher.data = child;
  ev_io_init(&child->stderr_watcher, stderr_cb, -1, EV_READ);
  child->stderr_watcher.data = child;
  ev_timer_init(&child->kill_timer, kill_cb, kKillSeconds, 0.0);
  child->kill_timer.data = child;
  fastcgi_queue_init(&child->stdin_queue);
  return child;
}

// In the new process: pipes onto 0, 1 and 2, working directory, environment,
// execve. Never returns.
[[noreturn]] void exec_program(bridge_conn *conn, const char *path, int in[2], int out[2], int err[2]) {
  close(in[1]);
  close(out[0]);
  close(err[0]);
  int ends[3] = {in[0], out[1], err[1]};
  // An end sitting on another end's target number is moved out of the way.
  for (int i = 0; i < 3; ++i)
    if (ends[i] < 3 && ends[i] != i) ends[i] = fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
  for (int i = 0; i < 3; ++i) {
    if (ends[i] == i) {
      fcntl(i, F_SETFD, 0);
      continue;
    }
    close(i);
    dup2(ends[i], i);
    close(ends[i]);
  }

  // The bridge ignores SIGPIPE and its loop may block signals; the program
  // starts with the defaults.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const char *slash = strrchr(path, '/');
  if (slash != nullptr) {
    char *dir = g_strndup(path, static_cast<gsize>(slash - path));
    if (chdir(dir) != 0) {
      // ignored: the program runs where the bridge runs
    }
    g_free(dir);
  } else if (chdir("/") != 0) {
    // ignored
  }

  GPtrArray *params = conn->params;
  guint count = params->len;
  char **env = g_new0(char *, count + 2);
  for (guint i = 0; i < count; ++i) env[i] = static_cast<char *>(g_ptr_array_index(params, i));
  for (guint i = 0; i < count;) {
    if (strncmp(env[i], "PATH=", 5) == 0)
      env[i] = env[--count];
    else
      ++i;
  }
  const char *own_path = getenv("PATH");
  if (own_path != nullptr) env[count++] = g_strconcat("PATH=", own_path, nullptr);
  env[count] = nullptr;

  char *argv[2] = {const_cast<char *>(path), nullptr};
  execve(path, argv, env);
  g_printerr("scriptgate:570: couldn't execve '%s': %s\n", path, g_strerror(errno));
  _exit(255);
}

void start_failed(bridge_child *child, int fds[6]) {
  for (int i = 0; i < 6; ++i)
    if (fds[i] >= 0) close(fds[i]);
  if (child->conn != nullptr) conn_close(child->conn);
}

void on_stdin(bridge_conn *conn, GByteArray *bytes) {
  bridge_child *child = conn->app_request;
  if (child == nullptr || child->stdin_closed) {
    if (bytes) g_byte_array_free(bytes, TRUE);
    return;
  }
  if (bytes != nullptr)
    queue_append_bytes(&child->stdin_queue, bytes);
  else
    child->stdin_closed = true;
  child_write_stdin(child);
}

void on_abort(bridge_conn *conn) {
  if (conn->app_request != nullptr) child_close_stdin(conn->app_request);
}

void on_reset(bridge_conn *conn) {
  bridge_child *child = conn->app_request;
  if (child == nullptr) return;
  unlink_conn(child);
  if (child->pid == -1 || (child->stdin_fd < 0 && child->stdout_fd < 0)) {
    child_release(child);
    return;
  }
  child_close_stdin(child);
  set_reading(child, true);
  GPtrArray *list = child->app->orphan_list;
  g_ptr_array_add(list, child);
  child->orphan_index = static_cast<gint>(list->len - 1);
}

}  // namespace

const bridge_hooks child_hooks = {
    nullptr,             // on_new_connection
    start_request,       // on_request_ready
    child_flow_control,  // on_output_written
    on_stdin,            // on_stdin
    nullptr,             // on_data
    on_abort,            // on_abort
    on_reset,            // on_reset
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
  if (conn->app_request != nullptr) return;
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
  if (!S_ISREG(st.st_mode)) {
    send_error_status(conn, 403);
    return;
  }

  bridge_child *child = child_new(conn);
  // in[0..1], out[0..1], err[0..1]. Created close-on-exec so that no other
  // program started meanwhile inherits them; the new process's copies on
  // 0, 1 and 2 lose the flag through dup2.
  int fds[6] = {-1, -1, -1, -1, -1, -1};
  static const char *const pipe_errors[3] = {
      "scriptgate:513: couldn't create pipe: %s\n",
      "scriptgate:518: couldn't create pipe: %s\n",
      "scriptgate:523: couldn't create pipe: %s\n",
  };
  for (int i = 0; i < 3; ++i) {
    if (pipe2(fds + 2 * i, O_CLOEXEC) != 0) {
      g_printerr(pipe_errors[i], g_strerror(errno));
      start_failed(child, fds);
      return;
    }
  }

  if (maxluciproc != 0) limit_webui_processes(maxluciproc);
  if (minlucimem != 0 && !check_free_memory(minlucimem)) {
    start_failed(child, fds);
    return;
  }

  pid_t pid = fork();
  if (pid < 0) {
    g_printerr("scriptgate:576: couldn't fork: %s\n", g_strerror(errno));
    start_failed(child, fds);
    return;
  }
  if (pid == 0) exec_program(conn, path, fds, fds + 2, fds + 4);

  struct ev_loop *loop = loop_of(child);
  child->pid = pid;
  ev_child_set(&child->child_watcher, pid, 0);
  ev_child_start(loop, &child->child_watcher);
  close(fds[0]);
  close(fds[3]);
  close(fds[5]);
  child->stdin_fd = fds[1];
  child->stdout_fd = fds[2];
  child->stderr_fd = fds[4];
  fd_setup(child->stdin_fd);
  fd_setup(child->stdout_fd);
  fd_setup(child->stderr_fd);
  ev_io_set(&child->stdin_watcher, child->stdin_fd, EV_WRITE);
  ev_io_set(&child->stdout_watcher, child->stdout_fd, EV_READ);
  ev_io_set(&child->stderr_watcher, child->stderr_fd, EV_READ);
  if (child->stdin_queue.length > 0) ev_io_start(loop, &child->stdin_watcher);
  ev_io_start(loop, &child->stdout_watcher);
  ev_io_start(loop, &child->stderr_watcher);
  ev_timer_start(loop, &child->kill_timer);
}

void child_flow_control(bridge_conn *conn) {
  bridge_child *child = conn->app_request;
  if (child == nullptr) return;
  set_reading(child, conn->out_queue.length < kFlowLimit);
}

void child_write_stdin(bridge_child *child) {
  if (child->stdin_fd < 0) return;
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
    if (child->pid == -1 && child->stdin_fd < 0 && child->stdout_fd < 0 && child->stderr_fd < 0) {
      send_end_request(child->conn, static_cast<guint32>(child->exit_status), FCGI_REQUEST_COMPLETE);
      child_release(child);
    }
    return;
  }
  if (child->orphan_index >= 0 &&
      (child->pid == -1 || (child->stdin_fd < 0 && child->stdout_fd < 0))) {
    orphan_remove(child);
    child_release(child);
  }
}

void child_release(bridge_child *child) {
  if (child->orphan_index >= 0) orphan_remove(child);
  unlink_conn(child);
  close_pipe(child, &child->stdin_fd, &child->stdin_watcher);
  close_pipe(child, &child->stdout_fd, &child->stdout_watcher);
  close_pipe(child, &child->stderr_fd, &child->stderr_watcher);
  fastcgi_queue_clear(&child->stdin_queue);
  struct ev_loop *loop = loop_of(child);
  ev_child_stop(loop, &child->child_watcher);
  ev_timer_stop(loop, &child->kill_timer);
  g_slice_free(bridge_child, child);
}
