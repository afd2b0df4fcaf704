// Descriptor and watcher helpers shared by the listener, the connections and
// the CGI pipes.
#pragma once

#include <ev.h>

// Makes a descriptor close-on-exec and non-blocking (its other status flags
// are cleared).
void fd_setup(int fd);
// Makes a descriptor non-blocking alone (its other status flags are cleared).
void fd_set_nonblocking(int fd);

// Gives an I/O watcher the interest set `events` (EV_READ, EV_WRITE, both, or
// 0 to stop it). The watcher is stopped and restarted only when the set
// actually changes.
void io_set_events(struct ev_loop *loop, ev_io *w, int events);

// Stops the watcher and closes its descriptor, taking it out of the loop's
// epoll set first. libev leaves a closed descriptor in the set, where it
// stays while another process still holds the file (a program being
// started holds every descriptor until its execve); its events would then
// come for a descriptor libev no longer knows, and libev rebuilds the whole
// set each time.
void io_close(struct ev_loop *loop, ev_io *w, int fd);
