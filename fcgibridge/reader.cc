// Connection I/O handler and the incremental FastCGI record reader.
#include "reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "log_limit.h"
#include "messages.h"
#include "output.h"
#include "params.h"
#include "protocol.h"

namespace {

// Scratch space for one read of a record's content and padding.
guint8 g_scratch[65535 + 255];
// What a small read brings in, for the one connection being read; what is
// left of it when reading stops is copied (keep_input).
guint8 g_input[kConnInputChunk];

enum class Step { Go, Stop };

// Takes at most `want` bytes of what was read ahead.
gsize take_input(bridge_conn *conn, void *buf, gsize want) {
  gsize n = MIN(want, static_cast<gsize>(conn->input_len - conn->input_pos));
  memcpy(buf, conn->input + conn->input_pos, n);
  conn->input_pos += static_cast<guint>(n);
  if (!conn_has_input(conn)) conn_drop_input(conn);
  return n;
}

// Reads at most `want` bytes: what was read ahead first; a small want reads
// ahead up to a chunk, a large one reads into `buf` directly. After a short
// read the socket is known empty (EAGAIN without a call) until the loop
// reports it readable. End of stream counts as ECONNRESET.
ssize_t conn_read(bridge_conn *conn, void *buf, gsize want) {
  if (conn_has_input(conn)) return static_cast<ssize_t>(take_input(conn, buf, want));
  if (conn->socket_drained) {
    errno = EAGAIN;
    return -1;
  }
  bool ahead = want < kConnInputChunk;
  if (ahead) conn->input = g_input;
  gsize asked = ahead ? kConnInputChunk : want;
  ssize_t n = read(conn->fd, ahead ? conn->input : buf, asked);
  if (n <= 0) {
    int err = n == 0 ? ECONNRESET : errno;
    if (ahead) conn_drop_input(conn);
    errno = err;
    return -1;
  }
  conn->socket_drained = static_cast<gsize>(n) < asked;
  if (!ahead) return n;
  conn->input_pos = 0;
  conn->input_len = static_cast<guint>(n);
  return static_cast<ssize_t>(take_input(conn, buf, want));
}

void conn_abort(bridge_conn *conn) {
  if (conn->request.id != 0 && conn->listener->hooks.on_abort) conn->listener->hooks.on_abort(conn);
  conn_close(conn);
}

// Error end of the record loop after a failed read.
Step read_failed(bridge_conn *conn, int err) {
  if (err == EAGAIN || err == EINTR) return Step::Stop;
  if (err != ECONNRESET)
    limited_printerr(kConnReadFailed, conn->fd, g_strerror(err));
  conn_abort(conn);
  return Step::Stop;
}

// Counts n freshly read bytes against the content first, then the padding;
// returns how many of them are content.
guint consume(bridge_conn *conn, gsize n) {
  guint content = static_cast<guint>(MIN(n, static_cast<gsize>(conn->content_left)));
  conn->content_left -= content;
  conn->padding_left -= static_cast<guint>(n - content);
  return content;
}

// Reads content and padding in one call and appends the content bytes to
// `dst`. The read goes through the scratch area so that `dst` grows by what
// arrived, not by what the record announced.
Step read_content(bridge_conn *conn, GByteArray *dst) {
  gsize want = conn->content_left + conn->padding_left;
  ssize_t n = conn_read(conn, g_scratch, want);
  if (n < 0) return read_failed(conn, errno);
  g_byte_array_append(dst, g_scratch, consume(conn, static_cast<gsize>(n)));
  return Step::Go;
}

// Reads content and padding of the current record and drops them.
Step skip_content(bridge_conn *conn) {
  gsize want = MIN(static_cast<gsize>(conn->content_left) + conn->padding_left, sizeof g_scratch);
  if (want == 0) return Step::Go;
  ssize_t n = conn_read(conn, g_scratch, want);
  if (n < 0) return read_failed(conn, errno);
  consume(conn, static_cast<gsize>(n));
  return Step::Go;
}

Step protocol_error(bridge_conn *conn) {
  conn_abort(conn);
  return Step::Stop;
}

// Decodes the complete pairs of param_buffer into params.
void decode_params(bridge_conn *conn) {
  gssize used = params_decode(conn->param_buffer->data, conn->param_buffer->len, conn->request.params,
                              &conn->request.params_total);
  if (used < 0) {
    conn_close(conn);
    return;
  }
  if (used > 0) g_byte_array_remove_range(conn->param_buffer, 0, static_cast<guint>(used));
}

void begin_request(bridge_conn *conn) {
  const guint8 *b = conn->record_buffer->data;
  if (conn->request.id != 0) {
    send_cant_multiplex(conn, conn->record_id);
    return;
  }
  request_begin(conn, conn->record_id, static_cast<guint16>((b[0] << 8) | b[1]), b[2]);
  g_byte_array_set_size(conn->param_buffer, 0);
}

// Acts on the current record (one pass; content may arrive in several).
Step dispatch(bridge_conn *conn) {
  const bridge_hooks &hooks = conn->listener->hooks;
  bool management = conn->record_id == 0;
  switch (conn->type) {
    case FCGI_BEGIN_REQUEST:
      if (conn->content_length != 8 || management) return protocol_error(conn);
      if (conn->content_left > 0 && read_content(conn, conn->record_buffer) == Step::Stop)
        return Step::Stop;
      if (conn->content_left == 0) begin_request(conn);
      return Step::Go;
    case FCGI_ABORT_REQUEST:
      if (conn->content_length != 0 || management) return protocol_error(conn);
      if (hooks.on_abort) hooks.on_abort(conn);
      conn_release_output(conn);
      return Step::Go;
    case FCGI_PARAMS:
      if (management) return protocol_error(conn);
      if (conn->content_length == 0) {
        if (hooks.on_request_ready) hooks.on_request_ready(conn);
        // A partial pair left over is dropped here, as intended.
        g_byte_array_set_size(conn->param_buffer, 0);
        return Step::Go;
      }
      if (read_content(conn, conn->param_buffer) == Step::Stop) return Step::Stop;
      decode_params(conn);
      return Step::Go;
    case FCGI_STDIN:
    case FCGI_DATA: {
      if (management) return protocol_error(conn);
      void (*hook)(bridge_conn *, GByteArray *) =
          conn->type == FCGI_STDIN ? hooks.on_stdin : hooks.on_data;
      GByteArray *piece = nullptr;
      if (conn->content_left > 0) {
        piece = g_byte_array_new();
        if (read_content(conn, piece) == Step::Stop) {
          g_byte_array_free(piece, TRUE);
          return Step::Stop;
        }
      }
      bool body_ended = piece == nullptr && conn->type == FCGI_STDIN;
      if (hook)
        hook(conn, piece);
      else if (piece)
        g_byte_array_free(piece, TRUE);
      if (body_ended) conn_release_output(conn);
      return Step::Go;
    }
    case FCGI_GET_VALUES:
      if (!management) return protocol_error(conn);
      if (conn->content_left > 0 && read_content(conn, conn->record_buffer) == Step::Stop)
        return Step::Stop;
      if (conn->content_left == 0) {
        send_get_values_result(conn, conn->record_buffer);
        g_byte_array_set_size(conn->record_buffer, 0);
      }
      return Step::Go;
    case FCGI_END_REQUEST:
    case FCGI_STDOUT:
    case FCGI_STDERR:
    case FCGI_GET_VALUES_RESULT:
    case FCGI_UNKNOWN_TYPE:
      return protocol_error(conn);
    default:
      return skip_content(conn);
  }
}

// The current record is done. After the listener closed, a connection left
// without a request is closed, its keep flag notwithstanding.
void end_record(bridge_conn *conn) {
  conn->header_fill = 0;
  if (conn_done_at_shutdown(conn)) conn_close(conn);
}

// A valid BEGIN_REQUEST that would start a request waits, unread, while
// the requests in flight are at their limit.
bool begin_must_wait(bridge_conn *conn) {
  return conn->new_record && conn->type == FCGI_BEGIN_REQUEST && conn->record_id != 0 &&
         conn->content_length == 8 && conn->request.id == 0 && !conn_take_request_slot(conn);
}

void record_loop(bridge_conn *conn) {
  for (;;) {
    if (conn_closing(conn) || conn->read_paused) return;
    // Answers pile up while the peer does not read them: read on once they
    // have drained (conn_write restores the interest).
    if (conn->out_queue.length >= FASTCGI_FLOW_LIMIT) {
      conn_update_events(conn);
      return;
    }

    if (conn->header_fill < FCGI_HEADER_LEN) {
      ssize_t n = conn_read(conn, conn->header + conn->header_fill, FCGI_HEADER_LEN - conn->header_fill);
      if (n < 0) {
        read_failed(conn, errno);
        return;
      }
      conn->header_fill += static_cast<guint>(n);
      if (conn->header_fill < FCGI_HEADER_LEN) return;
      const guint8 *h = conn->header;
      conn->version = h[0];
      conn->type = h[1];
      conn->record_id = static_cast<guint16>((h[2] << 8) | h[3]);
      conn->content_length = static_cast<guint16>((h[4] << 8) | h[5]);
      conn->padding_length = h[6];
      conn->content_left = conn->content_length;
      conn->padding_left = conn->padding_length;
      conn->new_record = true;
      g_byte_array_set_size(conn->record_buffer, 0);
      // Closed without on_abort, as intended: on_reset tells the request side.
      if (conn->version != FCGI_VERSION_1) {
        conn_close(conn);
        return;
      }
    }

    // Records of another request are skipped whole.
    if (conn->type != FCGI_BEGIN_REQUEST && conn->record_id != 0 &&
        conn->record_id != conn->request.id) {
      if (skip_content(conn) == Step::Stop) return;
      if (conn->content_left == 0 && conn->padding_left == 0) end_record(conn);
      continue;
    }

    if (begin_must_wait(conn)) return;

    if (conn->new_record || conn->content_left > 0) {
      conn->new_record = false;
      if (dispatch(conn) == Step::Stop) return;
      if (conn->content_left > 0) continue;
      if (conn_closing(conn)) return;
    }

    if (conn->padding_left == 0) {
      end_record(conn);
      continue;
    }
    ssize_t n = conn_read(conn, g_scratch, conn->padding_left);
    if (n < 0) {
      read_failed(conn, errno);
      return;
    }
    conn->padding_left -= static_cast<guint>(n);
    if (conn->padding_left == 0) end_record(conn);
  }
}

// Reads and drops input of a closing connection until the peer closes. After
// the listener closed, the peer is not waited for: the socket is closed as
// soon as nothing is left to read (closing with unread input would reset the
// connection), what was written before still reaches the peer.
void drain(bridge_conn *conn) {
  conn_drop_input(conn);
  constexpr int kReadsPerEvent = 64;
  for (int i = 0; i < kReadsPerEvent; ++i) {
    ssize_t n = read(conn->fd, g_scratch, sizeof g_scratch);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n < 0 && errno == EAGAIN && !conn->listener->closed) return;
    conn_close_socket(conn);
    return;
  }
}

// Reading stops: what is left of the shared buffer moves into a copy of the
// connection's own.
void keep_input(bridge_conn *conn) {
  if (conn->input != g_input) return;
  if (!conn_has_input(conn)) {
    conn_drop_input(conn);
    return;
  }
  guint left = conn->input_len - conn->input_pos;
  guint8 *copy = static_cast<guint8 *>(g_malloc(left));
  memcpy(copy, g_input + conn->input_pos, left);
  conn->input = copy;
  conn->input_pos = 0;
  conn->input_len = left;
}

}  // namespace

void conn_drop_input(bridge_conn *conn) {
  if (conn->input != g_input) g_free(conn->input);
  conn->input = nullptr;
  conn->input_pos = conn->input_len = 0;
}

void conn_io_cb(struct ev_loop *, ev_io *w, int revents) {
  bridge_conn *conn = static_cast<bridge_conn *>(w->data);
  if (conn_closing(conn)) {
    drain(conn);
    return;
  }
  if (revents & EV_READ) {
    conn->socket_drained = false;
    record_loop(conn);
    keep_input(conn);
  }
  if (revents & EV_WRITE) conn_write(conn);
}
