#include "output.h"

#include "protocol.h"

namespace {

constexpr gsize kWritePass = 262144;
const guint8 kZeros[8] = {0};

// The outer remainder turns 8 into 0 for lengths already aligned: 13 gives 3, 16 gives 0.
guint padding_for(gsize length) { return (8 - length % 8) % 8; }

// Copies data into padded records of at most FCGI_MAX_CONTENT bytes.
void queue_chunks(fastcgi_queue *queue, guint8 type, guint16 request_id, const guint8 *data,
                  gsize length) {
  // 70000 bytes become a record of 65535 with 1 byte of padding and one of 4465 with 7.
  while (length > 0) {
    guint16 chunk = static_cast<guint16>(MIN(length, static_cast<gsize>(FCGI_MAX_CONTENT)));
    guint pad = queue_record_header(queue, type, request_id, chunk);
    GByteArray *b = g_byte_array_sized_new(chunk + pad);
    g_byte_array_append(b, data, chunk);
    g_byte_array_append(b, kZeros, pad);
    queue_append_bytes(queue, b);
    data += chunk;
    length -= chunk;
  }
}

void queue_end_request(fastcgi_queue *queue, guint16 request_id, guint32 app_status,
                       guint8 protocol_status) {
  // Eight bytes need no padding, so the returned length is ignored.
  queue_record_header(queue, FCGI_END_REQUEST, request_id, 8);
  // The status goes out high byte first: 258 becomes 0, 0, 1, 2.
  guint8 body[8] = {static_cast<guint8>(app_status >> 24), static_cast<guint8>(app_status >> 16),
                    static_cast<guint8>(app_status >> 8), static_cast<guint8>(app_status),
                    protocol_status, 0, 0, 0};
  GByteArray *b = g_byte_array_sized_new(8);
  g_byte_array_append(b, body, 8);
  queue_append_bytes(queue, b);
}

}  // namespace

guint queue_record_header(fastcgi_queue *queue, guint8 type, guint16 request_id,
                          guint16 content_length) {
  guint pad = padding_for(content_length);
  guint8 header[8] = {FCGI_VERSION_1,
                      type,
                      static_cast<guint8>(request_id >> 8),
                      static_cast<guint8>(request_id),
                      static_cast<guint8>(content_length >> 8),
                      static_cast<guint8>(content_length),
                      static_cast<guint8>(pad),
                      0};
  GByteArray *b = g_byte_array_sized_new(8);
  g_byte_array_append(b, header, 8);
  queue_append_bytes(queue, b);
  return pad;
}

void queue_record_bytes(fastcgi_queue *queue, guint8 type, guint16 request_id, GByteArray *bytes) {
  if (bytes->len > FCGI_MAX_CONTENT) {
    queue_chunks(queue, type, request_id, bytes->data, bytes->len);
    g_byte_array_free(bytes, TRUE);
  } else if (bytes->len > 0) {
    // The header must be built before the padding is appended, because that changes bytes->len.
    // Five bytes give a header with content length 5 and padding 3, followed by a link of 8 bytes.
    guint pad = queue_record_header(queue, type, request_id, static_cast<guint16>(bytes->len));
    g_byte_array_append(bytes, kZeros, pad);
    queue_append_bytes(queue, bytes);
  } else {
    // A record without content would end the stream, so an empty buffer must not produce one; the
    // send functions ask for the end with nullptr instead.
    g_byte_array_free(bytes, TRUE);
  }
}

void queue_record_text(fastcgi_queue *queue, guint8 type, guint16 request_id, GString *text) {
  if (text->len > FCGI_MAX_CONTENT) {
    queue_chunks(queue, type, request_id, reinterpret_cast<const guint8 *>(text->str), text->len);
    g_string_free(text, TRUE);
  } else if (text->len > 0) {
    guint pad = queue_record_header(queue, type, request_id, static_cast<guint16>(text->len));
    g_string_append_len(text, reinterpret_cast<const char *>(kZeros), pad);
    queue_append_text(queue, text);
  } else {
    g_string_free(text, TRUE);
  }
}

void send_stream_text(bridge_conn *conn, guint8 type, GString *text) {
  if (text != nullptr)
    queue_record_text(&conn->out_queue, type, conn->request.id, text);
  else
    queue_record_header(&conn->out_queue, type, conn->request.id, 0);
  conn_write_soon(conn);
}

void send_stream_bytes(bridge_conn *conn, guint8 type, GByteArray *bytes) {
  if (bytes != nullptr)
    queue_record_bytes(&conn->out_queue, type, conn->request.id, bytes);
  else
    queue_record_header(&conn->out_queue, type, conn->request.id, 0);
  conn_write_soon(conn);
}

void send_end_request(bridge_conn *conn, guint32 app_status, guint8 protocol_status) {
  if (conn->request.id == 0) return;
  queue_end_request(&conn->out_queue, conn->request.id, app_status, protocol_status);
  request_reset(conn);
  conn_release_request_slot(conn);
  conn_write_soon(conn);
}

void send_cant_multiplex(bridge_conn *conn, guint16 request_id) {
  queue_end_request(&conn->out_queue, request_id, 0, FCGI_CANT_MPX_CONN);
  // The peer may wait for this answer before it goes on: whatever was held
  // ahead of it goes out with it.
  conn->request.hold = false;
  conn_write_soon(conn);
}

// The answer echoes the asked names unchanged, without values: intended.
void send_get_values_result(bridge_conn *conn, const GByteArray *content) {
  GByteArray *copy = g_byte_array_sized_new(content->len + 8);
  g_byte_array_append(copy, content->data, content->len);
  if (copy->len > 0)
    queue_record_bytes(&conn->out_queue, FCGI_GET_VALUES_RESULT, 0, copy);
  else {
    g_byte_array_free(copy, TRUE);
    queue_record_header(&conn->out_queue, FCGI_GET_VALUES_RESULT, 0, 0);
  }
  conn->request.hold = false;
  conn_write_soon(conn);
}

bool output_held(const bridge_conn *conn) {
  const bridge_request &request = conn->request;
  return request.id != 0 && request.hold && !request.body_ended;
}

void conn_release_output(bridge_conn *conn) {
  bool held = output_held(conn);
  conn->request.body_ended = true;
  if (held && conn->out_queue.length > 0) conn_write_soon(conn);
}

void conn_write(bridge_conn *conn) {
  if (conn_closing(conn)) return;
  gsize pass = kWritePass;
  if (output_held(conn)) {
    if (conn->out_queue.length < FASTCGI_FLOW_LIMIT) {
      // Only what was queued ahead of the request goes out.
      pass = MIN(pass, conn->request.ahead);
    } else {
      // Full: holding more could stall the program for good.
      conn->request.hold = false;
    }
  }
  if (pass == 0) {
    conn->write_wanted = false;
    conn_update_events(conn);
    return;
  }
  gsize unwritten = queue_unwritten(&conn->out_queue);
  if (fastcgi_queue_write(conn->fd, &conn->out_queue, pass) < 0) {
    conn_close(conn);
    return;
  }
  gsize written = unwritten - queue_unwritten(&conn->out_queue);
  conn->request.ahead -= MIN(written, conn->request.ahead);
  bridge_listener *listener = conn->listener;
  if (listener->hooks.on_output_written) listener->hooks.on_output_written(conn);
  if (conn_closing(conn)) return;
  if (conn->out_queue.length > 0) {
    conn->write_wanted = true;
    conn_update_events(conn);
    return;
  }
  conn->write_wanted = false;
  conn_update_events(conn);
  if (conn->state == conn_state::request) return;
  // After the listener closed, no connection is kept for another request.
  if (conn->keep && !conn->listener->closed)
    conn_now_idle(conn);
  else
    conn_close(conn);
}
