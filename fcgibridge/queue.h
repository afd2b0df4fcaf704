// Buffer queue of the bridge: outgoing records of a connection and the
// request body on its way into a CGI program. Buffers are queued without
// copying; the queue owns them from then on.
#pragma once

#include <glib.h>

// Back-pressure threshold of the bridge: a queue holding this many bytes or
// more is full, and whatever fills it waits until it has drained below.
constexpr gsize FASTCGI_FLOW_LIMIT = 65536;

// Kinds of buffer a link holds.
enum fastcgi_queue_link_kind {
  FASTCGI_LINK_TEXT = 0,   // GString
  FASTCGI_LINK_BYTES = 1,  // GByteArray
};

// A queue node extended by the kind of its buffer.
struct fastcgi_queue_link {
  GList node;  // node.data is the buffer; must stay the first member
  int kind;    // fastcgi_queue_link_kind
};

struct fastcgi_queue {
  GQueue links;  // fastcgi_queue_link, oldest first
  gsize offset;  // bytes of the head link already written
  gsize length;  // bytes of all links still queued (a link counts whole
                 // until its last byte is written)
};

void fastcgi_queue_init(fastcgi_queue *queue);

// Take ownership of the buffer: an empty one is freed, any other is queued.
void queue_append_text(fastcgi_queue *queue, GString *text);
void queue_append_bytes(fastcgi_queue *queue, GByteArray *bytes);

// Bytes still to be written.
inline gsize queue_unwritten(const fastcgi_queue *queue) { return queue->length - queue->offset; }

// Drops and frees every link.
void fastcgi_queue_clear(fastcgi_queue *queue);

// Writes at most rem_write bytes from the head of the queue to fd.
// Returns 0 when everything was written or fd would block, -2 when the other
// end is gone (EPIPE, ECONNRESET), -1 on any other error (message printed).
int fastcgi_queue_write(int fd, fastcgi_queue *queue, gsize rem_write);
