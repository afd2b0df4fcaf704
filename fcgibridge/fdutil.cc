#include "fdutil.h"

#include <fcntl.h>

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
