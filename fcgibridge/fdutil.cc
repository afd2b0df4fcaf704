#include "fdutil.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <unistd.h>

void fd_setup(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fd_set_nonblocking(fd);
}

void fd_set_nonblocking(int fd) {
  // The status flags become O_NONBLOCK alone; the access mode is not a
  // status flag and cannot be changed here.
  fcntl(fd, F_SETFL, O_NONBLOCK);
}

void io_set_events(struct ev_loop *loop, ev_io *w, int events) {
  int current = ev_is_active(w) ? (w->events & (EV_READ | EV_WRITE)) : 0;
  if (current == events) return;
  if (ev_is_active(w)) ev_io_stop(loop, w);
  if (events == 0) return;
  ev_io_set(w, w->fd, events);
  ev_io_start(loop, w);
}

namespace {

// The loop's epoll descriptor as last found: -2 not looked for yet, -1 none
// (another backend, or no /proc).
int g_epoll_fd = -2;

// libev keeps its epoll descriptor to itself: the one descriptor of the
// process that is an epoll instance.
int find_epoll_fd() {
  GDir *dir = g_dir_open("/proc/self/fd", 0, nullptr);
  if (dir == nullptr) return -1;
  int found = -1;
  while (const char *name = g_dir_read_name(dir)) {
    char path[64];
    char target[64];
    g_snprintf(path, sizeof path, "/proc/self/fd/%s", name);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (strcmp(target, "anon_inode:[eventpoll]") == 0) {
      found = atoi(name);
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

bool epoll_forget(int fd, bool looked_again) {
  if (g_epoll_fd == -2) g_epoll_fd = find_epoll_fd();
  if (g_epoll_fd < 0) return false;
  struct epoll_event unused = {};
  if (epoll_ctl(g_epoll_fd, EPOLL_CTL_DEL, fd, &unused) == 0) return true;
  // libev renews its epoll instance now and then (after a fork, after an
  // error): its number may have changed.
  if ((errno == EBADF || errno == EINVAL) && !looked_again) {
    g_epoll_fd = find_epoll_fd();
    return epoll_forget(fd, true);
  }
  return false;
}

}  // namespace

void io_close(struct ev_loop *loop, ev_io *w, int fd) {
  ev_io_stop(loop, w);
  // ENOENT when libev never added it (or the kernel dropped it already).
  if (ev_backend(loop) == EVBACKEND_EPOLL) epoll_forget(fd, false);
  close(fd);
}
