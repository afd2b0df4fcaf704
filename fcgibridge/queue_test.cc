#include "queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output.h"
#include "protocol.h"

namespace {

// Copies s into a new array for a queue function to take over; the tests never free it themselves.
GByteArray *bytes_of(const std::string &s) {
  GByteArray *b = g_byte_array_new();
  g_byte_array_append(b, reinterpret_cast<const guint8 *>(s.data()), static_cast<guint>(s.size()));
  return b;
}

// A file descriptor that never blocks, with everything written to it.
struct Sink {
  Sink() : fd(memfd_create("queue_test", 0)) {}
  ~Sink() { close(fd); }
  std::string contents() const {
    std::string out;
    // Seeking to the end gives the size and leaves the position there, so later writes still
    // append. pread uses its own offset and does not move it.
    off_t size = lseek(fd, 0, SEEK_END);
    out.resize(static_cast<size_t>(size));
    EXPECT_EQ(pread(fd, out.data(), out.size(), 0), size);
    return out;
  }
  int fd;
};

// Ties init and clear to the scope, so links still queued are released even when a failed ASSERT
// returns early.
struct Queue {
  Queue() { fastcgi_queue_init(&q); }
  ~Queue() { fastcgi_queue_clear(&q); }
  fastcgi_queue q;
};

TEST(FastcgiQueue, WritesInOrderWithinTheByteLimit) {
  Queue queue;
  queue_append_text(&queue.q, g_string_new("hello "));
  queue_append_bytes(&queue.q, bytes_of(""));   // freed, not queued
  queue_append_text(&queue.q, g_string_new(""));
  queue_append_bytes(&queue.q, bytes_of("world"));
  EXPECT_EQ(queue.q.length, 11u);
  EXPECT_EQ(g_queue_get_length(&queue.q.links), 2u);

  Sink sink;
  ASSERT_EQ(fastcgi_queue_write(sink.fd, &queue.q, 4), 0);
  EXPECT_EQ(sink.contents(), "hell");
  EXPECT_EQ(queue.q.offset, 4u);
  EXPECT_EQ(queue.q.length, 11u);  // the head link counts whole until written
  // The second pass writes "o " to finish the first link and then "wo" of the next. Only now does
  // length drop by the 6 bytes of "hello ", from 11 to 5, and offset restarts at 2 within "world".
  ASSERT_EQ(fastcgi_queue_write(sink.fd, &queue.q, 4), 0);
  EXPECT_EQ(sink.contents(), "hello wo");
  EXPECT_EQ(queue.q.length, 5u);
  EXPECT_EQ(queue.q.offset, 2u);
  ASSERT_EQ(fastcgi_queue_write(sink.fd, &queue.q, 262144), 0);
  EXPECT_EQ(sink.contents(), "hello world");
  EXPECT_EQ(queue.q.length, 0u);
  EXPECT_EQ(queue.q.offset, 0u);
}

TEST(FastcgiQueue, OnePassWritesAtMostTheLimit) {
  Queue queue;
  for (int i = 0; i < 3; ++i) queue_append_bytes(&queue.q, bytes_of(std::string(100 * 1024, 'a' + i)));
  Sink sink;
  ASSERT_EQ(fastcgi_queue_write(sink.fd, &queue.q, 262144), 0);
  EXPECT_EQ(sink.contents().size(), 262144u);
  // The limit falls 57344 bytes into the third link (262144 - 2 * 102400). Only the two finished
  // links have left the count, so the third still counts whole.
  EXPECT_EQ(queue.q.length, 100u * 1024);
  ASSERT_EQ(fastcgi_queue_write(sink.fd, &queue.q, 262144), 0);
  std::string all = sink.contents();
  ASSERT_EQ(all.size(), 300u * 1024);
  EXPECT_EQ(all, std::string(100 * 1024, 'a') + std::string(100 * 1024, 'b') + std::string(100 * 1024, 'c'));
}

TEST(FastcgiQueue, ReportsWouldBlockGoneAndFailed) {
  // Without this, writing after the read end is closed would kill the test process instead of
  // returning an error.
  signal(SIGPIPE, SIG_IGN);
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  Queue queue;
  // 1 MiB is more than a pipe holds by default, so the write stops inside this single link.
  queue_append_bytes(&queue.q, bytes_of(std::string(1 << 20, 'x')));
  EXPECT_EQ(fastcgi_queue_write(p[1], &queue.q, 1 << 20), 0);  // the pipe filled up
  EXPECT_EQ(queue.q.length, 1u << 20);
  EXPECT_GT(queue.q.offset, 0u);
  EXPECT_LT(queue.q.offset, 1u << 20);
  close(p[0]);
  EXPECT_EQ(fastcgi_queue_write(p[1], &queue.q, 1 << 20), -2);
  close(p[1]);

  // Writing to a read-only descriptor fails with EBADF, which is neither "would block" nor "peer
  // gone", so it yields -1 and a message.
  int ro = open("/dev/null", O_RDONLY);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fastcgi_queue_write(ro, &queue.q, 10), -1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "fastcgi:160: write to fd=" + std::to_string(ro) + " failed, Bad file descriptor\n");
  close(ro);

  // The head link is partly written here, so clearing has to reset offset as well as length. The
  // destructor then clears the empty queue once more.
  fastcgi_queue_clear(&queue.q);
  EXPECT_EQ(queue.q.length, 0u);
  EXPECT_EQ(queue.q.offset, 0u);
}

// A pass gathers the queued links into one write; when the descriptor takes
// only part of them, the next pass goes on at the first byte not written,
// also in the middle of a link.
TEST(FastcgiQueue, GathersLinksAndResumesAfterAShortWrite) {
  int sp[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sp), 0);
  {
    Queue queue;
    for (const char *s : {"head", "er", "", "body", "end"}) queue_append_bytes(&queue.q, bytes_of(s));
    ASSERT_EQ(fastcgi_queue_write(sp[0], &queue.q, 262144), 0);
    char buf[64];
    EXPECT_EQ(recv(sp[1], buf, sizeof buf, MSG_DONTWAIT), 13);  // one message
    EXPECT_EQ(std::string(buf, 13), "headerbodyend");
    EXPECT_LT(recv(sp[1], buf, sizeof buf, MSG_DONTWAIT), 0);
  }
  close(sp[0]);
  close(sp[1]);

  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
  Queue queue;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string link(1000 + i, static_cast<char>('A' + i % 26));
    expected += link;
    queue_append_bytes(&queue.q, bytes_of(link));
  }
  std::string got;
  int passes = 0;
  while (queue.q.length > 0 && passes++ < 100) {
    ASSERT_EQ(fastcgi_queue_write(p[1], &queue.q, 262144), 0);
    char buf[65536];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_GT(passes, 5);  // the pipe did cut the passes short
  EXPECT_EQ(got, expected);
  EXPECT_EQ(queue.q.offset, 0u);
  close(p[0]);
  close(p[1]);
}

struct WireRecord {
  int type, id;
  std::string content;
  int padding;
};

// Walks the wire record by record: an 8-byte header with big-endian id and content length, then
// content, then padding. The last check on p catches stray bytes too few to form a header.
std::vector<WireRecord> parse(const std::string &wire) {
  std::vector<WireRecord> out;
  size_t p = 0;
  while (p + 8 <= wire.size()) {
    const unsigned char *h = reinterpret_cast<const unsigned char *>(wire.data() + p);
    EXPECT_EQ(h[0], 1);
    size_t len = (h[4] << 8) | h[5];
    int pad = h[6];
    EXPECT_EQ((8 + len + pad) % 8, 0u);
    EXPECT_EQ(wire.substr(p + 8 + len, pad), std::string(pad, '\0'));
    out.push_back({h[1], (h[2] << 8) | h[3], wire.substr(p + 8, len), pad});
    p += 8 + len + pad;
  }
  EXPECT_EQ(p, wire.size());
  return out;
}

// Repeats because one pass stops at its limit. It ends only because a Sink takes bytes on each
// pass; on a full pipe, 0 without progress would loop forever.
std::string write_all(fastcgi_queue *q) {
  Sink sink;
  while (q->length > 0) EXPECT_EQ(fastcgi_queue_write(sink.fd, q, 262144), 0);
  return sink.contents();
}

TEST(RecordFraming, SplitsAt65535AndPadsToEightBytes) {
  struct Case {
    size_t size;
    std::vector<std::pair<size_t, int>> records;  // content size, padding
  };
  // 65535 is the largest content the two-byte length field can express. Padding rounds the whole
  // record up to eight: 8 + 65535 + 1 = 65544 = 8 * 8193, and a 1-byte rest needs 7.
  const Case cases[] = {
      {1, {{1, 7}}},
      {8, {{8, 0}}},
      {65535, {{65535, 1}}},
      {65536, {{65535, 1}, {1, 7}}},
      {3 * 65535 + 2, {{65535, 1}, {65535, 1}, {65535, 1}, {2, 6}}},
  };
  for (const Case &c : cases) {
    for (bool text : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.size << (text ? " text" : " bytes"));
      std::string data(c.size, '\0');
      // A running alphabet instead of one letter makes swapped or lost chunks visible in the
      // joined result.
      for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<char>('a' + i % 26);
      Queue queue;
      if (text)
        queue_record_text(&queue.q, FCGI_STDERR, 7, g_string_new_len(data.data(), static_cast<gssize>(data.size())));
      else
        queue_record_bytes(&queue.q, FCGI_STDOUT, 7, bytes_of(data));
      std::vector<WireRecord> recs = parse(write_all(&queue.q));
      ASSERT_EQ(recs.size(), c.records.size());
      std::string joined;
      for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].type, text ? FCGI_STDERR : FCGI_STDOUT);
        EXPECT_EQ(recs[i].id, 7);
        EXPECT_EQ(recs[i].content.size(), c.records[i].first);
        EXPECT_EQ(recs[i].padding, c.records[i].second);
        joined += recs[i].content;
      }
      EXPECT_EQ(joined, data);
    }
  }
}

TEST(RecordFraming, EmptyBufferQueuesNothingAndHeaderAloneEndsAStream) {
  Queue queue;
  queue_record_bytes(&queue.q, FCGI_STDOUT, 1, g_byte_array_new());
  EXPECT_EQ(queue.q.length, 0u);
  EXPECT_EQ(queue_record_header(&queue.q, FCGI_STDOUT, 258, 0), 0u);
  std::string wire = write_all(&queue.q);
  // Id 258 is 0x0102, which shows that the high byte goes first. The explicit length 8 keeps the
  // zero bytes in the string.
  EXPECT_EQ(wire, std::string("\x01\x06\x01\x02\x00\x00\x00\x00", 8));
}

}  // namespace
