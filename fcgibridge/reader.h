// The connection's I/O handler and the incremental FastCGI record reader
// behind it (reader.cc).
#pragma once

#include <ev.h>

#include "connection.h"

// I/O handler of a connection: drains a closing connection, otherwise reads
// records when readable and writes queued output when writable.
void conn_io_cb(struct ev_loop *loop, ev_io *w, int revents);
