#include "queue.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include "log_limit.h"
#include "messages.h"

namespace {

// Most links one writev takes.
constexpr int kGatherLinks = 64;

struct LinkData {
  const guint8 *data;
  gsize size;
};

LinkData link_data(fastcgi_queue_link *link) {
  switch (link->kind) {
    case FASTCGI_LINK_TEXT: {
      GString *s = static_cast<GString *>(link->node.data);
      return {reinterpret_cast<const guint8 *>(s->str), s->len};
    }
    case FASTCGI_LINK_BYTES: {
      GByteArray *b = static_cast<GByteArray *>(link->node.data);
      return {b->data, b->len};
    }
    // g_error aborts the process, so no value has to be returned here.
    default:
      g_error(kInvalidLinkKind);
  }
}

void link_free(fastcgi_queue_link *link) {
  switch (link->kind) {
    case FASTCGI_LINK_TEXT:
      g_string_free(static_cast<GString *>(link->node.data), TRUE);
      break;
    case FASTCGI_LINK_BYTES:
      g_byte_array_free(static_cast<GByteArray *>(link->node.data), TRUE);
      break;
    default:
      g_error(kInvalidLinkKind);
  }
  g_slice_free(fastcgi_queue_link, link);
}

void append_link(fastcgi_queue *queue, void *buffer, int kind, gsize size) {
  fastcgi_queue_link *link = g_slice_new0(fastcgi_queue_link);
  link->node.data = buffer;
  link->kind = kind;
  g_queue_push_tail_link(&queue->links, &link->node);
  queue->length += size;
}

// Removes the head link and frees it with its buffer.
void drop_head(fastcgi_queue *queue) {
  fastcgi_queue_link *link = reinterpret_cast<fastcgi_queue_link *>(g_queue_pop_head_link(&queue->links));
  // Must come before link_free, which releases the buffer the size is read from.
  queue->length -= link_data(link).size;
  link_free(link);
}

}  // namespace

void fastcgi_queue_init(fastcgi_queue *queue) {
  g_queue_init(&queue->links);
  queue->offset = 0;
  queue->length = 0;
}

void queue_append_text(fastcgi_queue *queue, GString *text) {
  // An empty link would add nothing to length, and the write loop stops at length 0, so one left
  // alone would never be dropped.
  if (text->len == 0) {
    g_string_free(text, TRUE);
    return;
  }
  append_link(queue, text, FASTCGI_LINK_TEXT, text->len);
}

void queue_append_bytes(fastcgi_queue *queue, GByteArray *bytes) {
  if (bytes->len == 0) {
    g_byte_array_free(bytes, TRUE);
    return;
  }
  append_link(queue, bytes, FASTCGI_LINK_BYTES, bytes->len);
}

void fastcgi_queue_clear(fastcgi_queue *queue) {
  // drop_head leaves offset alone, so a partly written head would otherwise make the next buffer
  // start too far in.
  queue->offset = 0;
  while (!g_queue_is_empty(&queue->links)) drop_head(queue);
  g_assert(0 == queue->length);
}

int fastcgi_queue_write(int fd, fastcgi_queue *queue, gsize rem_write) {
  g_assert(rem_write <= G_MAXSSIZE);
  while (rem_write > 0 && queue->length > 0) {
    // The links of a pass go out in one writev: a small answer (record
    // headers, content, the end record) costs one system call, not one per
    // link.
    struct iovec iov[kGatherLinks];
    int count = 0;
    gsize want = 0;
    gsize skip = queue->offset;
    for (GList *l = queue->links.head; l != nullptr && count < kGatherLinks && want < rem_write; l = l->next) {
      LinkData d = link_data(reinterpret_cast<fastcgi_queue_link *>(l));
      gsize take = MIN(rem_write - want, d.size - skip);
      iov[count].iov_base = const_cast<guint8 *>(d.data + skip);
      iov[count].iov_len = take;
      ++count;
      want += take;
      skip = 0;
    }
    ssize_t n = writev(fd, iov, count);
    if (n < 0) {
      switch (errno) {
        case EAGAIN:
        case EINTR:
          return 0;
        case EPIPE:
        case ECONNRESET:
          return -2;
        default:
          limited_printerr(kQueueWriteFailed, fd, g_strerror(errno));
          return -1;
      }
    }
    gsize done = static_cast<gsize>(n);
    rem_write -= done;
    // Drops the links written whole; the offset marks the rest of the head.
    while (done > 0) {
      gsize left = link_data(reinterpret_cast<fastcgi_queue_link *>(g_queue_peek_head_link(&queue->links))).size -
                   queue->offset;
      if (done < left) {
        queue->offset += done;
        break;
      }
      done -= left;
      queue->offset = 0;
      drop_head(queue);
    }
    // Short: the descriptor takes no more now.
    if (static_cast<gsize>(n) < want) return 0;
  }
  return 0;
}
