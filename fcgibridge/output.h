// Outgoing FastCGI records: framing into the connection's output queue and
// the connection's write handler.
#pragma once

#include <glib.h>

#include "connection.h"
#include "queue.h"

// Queues the 8-byte header of one record as its own link; returns the
// padding length the content must be followed by.
guint queue_record_header(fastcgi_queue *queue, guint8 type, guint16 request_id,
                          guint16 content_length);

// Queue a buffer as records of `type`: buffers of 65536 bytes or more are cut
// into padded chunks of at most 65535 bytes (and freed), smaller ones get
// their padding appended and are queued as they are. Take ownership; an
// empty buffer is freed and queues nothing.
void queue_record_bytes(fastcgi_queue *queue, guint8 type, guint16 request_id, GByteArray *bytes);
void queue_record_text(fastcgi_queue *queue, guint8 type, guint16 request_id, GString *text);

// STDOUT or STDERR data of the connection's current request; nullptr queues
// the end of that stream. Starts the writer when the queue was empty.
void send_stream_text(bridge_conn *conn, guint8 type, GString *text);
void send_stream_bytes(bridge_conn *conn, guint8 type, GByteArray *bytes);

// Ends the current request (nothing without one) and frees its parameters.
void send_end_request(bridge_conn *conn, guint32 app_status, guint8 protocol_status);

// The record reader's answers; they leave the current request alone.
void send_cant_multiplex(bridge_conn *conn, guint16 request_id);
void send_get_values_result(bridge_conn *conn, const GByteArray *content);

// The hold: while the request's body is still arriving, its own output stays
// queued until the queue is full, as some web servers stop sending the body
// once the answer has begun. What was queued ahead of the request (the tail
// of the previous answer on a kept connection) is never held.
bool output_held(const bridge_conn *conn);

// Write handler: one pass of at most 256 KiB, within the hold.
void conn_write(bridge_conn *conn);

// The request's body has ended (or was aborted): held output goes out.
void conn_release_output(bridge_conn *conn);
