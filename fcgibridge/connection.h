// FastCGI connections: the listening socket with its accept loop and
// connection bound, the limit on requests in flight, the per-connection
// record, and the closing and release of connections (connection.cc). The record reader that fills the record
// is reader.h. The layer knows nothing about CGI; a request is served
// through the hooks of bridge_hooks.
#pragma once

#include <ev.h>
#include <glib.h>

#include "queue.h"

struct bridge_conn;
struct bridge_child;

// Callbacks of the request side; an empty slot is skipped. A hook that
// receives a byte buffer owns it (none = end of that stream).
struct bridge_hooks {
  void (*on_new_connection)(bridge_conn *conn);              // after accept
  void (*on_request_ready)(bridge_conn *conn);               // at the empty PARAMS record
  void (*on_output_written)(bridge_conn *conn);              // after each write pass
  void (*on_stdin)(bridge_conn *conn, GByteArray *bytes);    // STDIN content
  void (*on_data)(bridge_conn *conn, GByteArray *bytes);     // DATA content
  void (*on_abort)(bridge_conn *conn);                       // ABORT_REQUEST, failure, shutdown
  void (*on_reset)(bridge_conn *conn);                       // before the record is freed
};

// The listening socket (one per process).
struct bridge_listener {
  void *data;                  // user data (the bridge_app)
  bool closed;                 // the listening socket was closed for good
  bridge_hooks hooks;          // request side
  guint limit;                 // connection bound: halved after EMFILE, raised by one
                               // per accepted connection back up to max_limit
  guint max_limit;             // the connection bound from the descriptor limit
  guint request_limit;         // requests in flight at most (--max-connections)
  guint requests_active;       // connections holding a request slot
  GQueue slot_waiters;         // connections whose BEGIN_REQUEST waits for a slot, oldest first
  GPtrArray *connections;      // bridge_conn records, each knowing its index
  int fd;                      // listening descriptor, -1 once closed
  struct ev_loop *loop;        // the loop everything runs in
  ev_io accept_watcher;        // readability of fd, stopped while not accepting
  ev_prepare before_wait;      // before the loop waits: writes the records the connections
                               // queued since it last waited, one pass each, then releases
                               // closed connections; active only while there is work
  ev_check after_wait;         // after the loop waited: clears past_prepare; out of the
                               // loop's reference count
  bool past_prepare;           // before_wait has run and the loop has not waited yet: work
                               // found now is fed to before_wait, which runs again at once
  GQueue write_ready;          // connections with records queued and their write pass due
                               // before the loop waits, in the order they queued them
  ev_timer accept_retry;       // restarts accepting after EMFILE with no connection open
  ev_timer linger_timer;       // after the listener closed: ends the wait for peers that
                               // go on sending to a closing connection; out of the loop's
                               // reference count
};

// The request a connection carries, from its BEGIN_REQUEST to its
// END_REQUEST, where it is reset as one unit (request_reset); a connection
// closed in the middle of it drops its parameters and keeps its id.
struct bridge_request {
  guint16 id;                  // the request, 0 = none
  guint16 role;                // role from BEGIN_REQUEST (recorded only)
  guint8 flags;                // flags from BEGIN_REQUEST; FCGI_KEEP_CONN bit
  bool body_ended;             // the empty STDIN record or ABORT_REQUEST arrived
  bool hold;                   // its output may be held while the body arrives (output.h);
                               // cleared for good once the queue filled or an answer
                               // of the reader's own had to go out
  gsize ahead;                 // bytes of earlier output (the previous answer's tail)
                               // still queued ahead of this request's own: never held
  GPtrArray *params;           // "NAME=value" texts from PARAMS, in arrival order; owned
                               // by the connection, allocated once
  gsize params_total;          // cost of the parameters so far (params.h)
};

// Where a connection stands.
enum class conn_state : guint8 {
  open,     // no request in flight: newly accepted, or its last answer is still going out
  request,  // a request is in flight (conn->request)
  idle,     // kept: its last answer is written and it waits for the next request
  closing,  // half-closed: its input is read and dropped until the peer closes
  closed,   // its socket is closed (fd -1); cleanup frees the record
};

// Small reads of a connection (a record's header, short records) take up to
// this many bytes at once, so that a request's records arrive in one read;
// larger contents are read straight into place.
constexpr guint kConnInputChunk = 8192;

// One accepted connection.
struct bridge_conn {
  conn_state state;            // see conn_state
  bridge_child *child;         // the current request's CGI program and pipes, or nullptr
  bridge_request request;      // the current request
  bool keep;                   // the last request ended asked to keep the connection
  bridge_listener *listener;   // owner
  guint index;                 // position in listener->connections
  guint8 *input;               // bytes read from the socket ahead of the record reader:
                               // the reader's shared buffer while it reads this connection,
                               // a copy of what is left when it stops; nullptr when none
  guint input_pos;             // next of them to be taken
  guint input_len;             // how many were read
  bool socket_drained;         // the last read took less than it asked for: the socket is
                               // not read again until it is reported readable
  guint8 header[8];            // raw header of the record being received
  guint header_fill;           // header bytes received so far (0 to 8)
  bool new_record;             // the current record has not been dispatched yet
  guint8 version;              // decoded header of the current record ...
  guint8 type;
  guint16 record_id;
  guint16 content_length;
  guint8 padding_length;       // ... end of the decoded header
  guint content_left;          // content bytes of the current record still to read
  guint padding_left;          // padding bytes still to read
  GByteArray *record_buffer;   // content of BEGIN_REQUEST and GET_VALUES
  GByteArray *param_buffer;    // PARAMS content not yet decoded
  int fd;                      // socket, -1 once closed
  ev_io watcher;               // readability, plus writability while output is queued
  bool read_paused;            // record reading paused (CGI stdin back-pressure)
  bool write_wanted;           // output is waiting for writability
  GList write_link;            // node in listener->write_ready while a write pass is due;
                               // data = this
  ev_tstamp idle_since;        // when it last became idle
  ev_tstamp closing_since;     // when closing began
  bool holds_slot;             // counted in listener->requests_active
  GList slot_link;             // node in listener->slot_waiters while waiting; data = this
  fastcgi_queue out_queue;     // outgoing records; record reading stops while it is full
};

// Connections kept open at most, for a request limit, under the process's
// descriptor limit `nofile`: what is left after 16 descriptors for the
// bridge itself and 6 for each request in flight (its program's three pipes
// and, during the start, the program's ends of them), at most 65536 and at
// least the request limit.
guint connection_bound(guint request_limit, guint64 nofile);
// The same under the current soft descriptor limit.
guint connection_bound_now(guint request_limit);

// Sets up the listening descriptor and starts accepting on it, with at most
// `request_limit` requests in flight and `connection_limit` connections.
bridge_listener *listener_create(struct ev_loop *loop, int fd, const bridge_hooks *hooks,
                                 guint request_limit, guint connection_limit);
// Closes the listening socket for good (no-op when already closed).
void listener_stop(bridge_listener *listener);
// Shutdown without losing a request: closes the listening socket, closes at
// once every connection without a request in flight and each other one as
// soon as its request has ended, whatever its keep flag. A closing
// connection no longer waits for its peer to close: it is closed once its
// input is drained, after 2 seconds at the latest.
void listener_drain(bridge_listener *listener);
// Shutdown: aborts every connection, closes and frees them and the listener.
void listener_release(bridge_listener *listener);

// At a BEGIN_REQUEST: the request begins on the connection.
void request_begin(bridge_conn *conn, guint16 id, guint16 role, guint8 flags);
// At its END_REQUEST: the request is gone; its keep flag stays in conn->keep.
void request_reset(bridge_conn *conn);

// Bytes read ahead and not yet taken by the record reader.
inline bool conn_has_input(const bridge_conn *conn) { return conn->input_pos < conn->input_len; }
// Drops them (reader.cc).
void conn_drop_input(bridge_conn *conn);

// Closing or closed.
inline bool conn_closing(const bridge_conn *conn) {
  return conn->state == conn_state::closing || conn->state == conn_state::closed;
}

// Value of the first parameter called exactly `name`, or nullptr.
const char *conn_param(bridge_conn *conn, const char *name, gsize name_len);

// Starts closing: half-close, drop queued output and parameters, drain input.
// Gives back the connection's request slot.
void conn_close(bridge_conn *conn);
// Closes the socket of a closing connection; cleanup releases the record
// before the loop waits again.
void conn_close_socket(bridge_conn *conn);

// At a BEGIN_REQUEST: takes a request slot, or queues the connection, whose
// reading stops until a slot is free for it, and returns false.
bool conn_take_request_slot(bridge_conn *conn);
// The connection's request has ended (or gone): its slot goes to the
// connection that has waited longest.
void conn_release_request_slot(bridge_conn *conn);

// After the listener closed, a connection with nothing of a request left
// is to be closed.
bool conn_done_at_shutdown(const bridge_conn *conn);

// A kept connection has written its last request's answer and waits for the
// next request. At the connection bound, the longest-idle such connection is
// closed when another connection waits to be accepted.
void conn_now_idle(bridge_conn *conn);

void conn_pause_reading(bridge_conn *conn);
void conn_resume_reading(bridge_conn *conn);

// Records were queued: the connection's write pass runs before the loop
// waits again, so that everything a loop iteration queues for one
// connection goes out in one write. Nothing happens while the connection
// waits for writability (its watcher runs the pass).
void conn_write_soon(bridge_conn *conn);

// Gives the connection's watcher the interest its state asks for.
void conn_update_events(bridge_conn *conn);

// Frees the connections that are closing and whose socket is closed.
void conn_cleanup(bridge_listener *listener);
