// The record reader against a real socket: a client writes records, the
// loop runs, and the hooks record what the reader made of them.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "output.h"
#include "protocol.h"

namespace {

// Builds one FastCGI record: an 8-byte header, the content and the padding. A negative padding
// stands for the amount that rounds the content up to a multiple of 8: 3 bytes get (8 - 3) % 8 =
// 5, 8 bytes get 0. The length field has two bytes, so content over 65535 bytes has to be split by
// the caller, and explicit padding must fit in one byte.
std::string rec(int type, int id, const std::string &content, int padding = -1, int version = 1) {
  if (padding < 0) padding = static_cast<int>((8 - content.size() % 8) % 8);
  std::string h(8, '\0');
  h[0] = static_cast<char>(version);
  h[1] = static_cast<char>(type);
  h[2] = static_cast<char>(id >> 8);
  h[3] = static_cast<char>(id);
  h[4] = static_cast<char>(content.size() >> 8);
  h[5] = static_cast<char>(content.size());
  h[6] = static_cast<char>(padding);
  return h + content + std::string(static_cast<size_t>(padding), '\0');
}

// The body is 8 bytes: the role as two bytes (0, 1), the flags and five zeros. The explicit length
// 2 is needed because a plain C string would end at the first zero byte.
std::string begin(int id, int flags = 0) {
  return rec(FCGI_BEGIN_REQUEST, id, std::string("\0\1", 2) + static_cast<char>(flags) + std::string(5, '\0'));
}

// Encodes a name or value length: one byte below 128, otherwise four bytes, high byte first, with
// the top bit set as the mark of the long form. 300 becomes 80 00 01 2c in hex. `four` forces the
// long form on a length that would fit in one byte.
std::string len_bytes(size_t n, bool four) {
  if (!four && n < 128) return std::string(1, static_cast<char>(n));
  std::string s(4, '\0');
  s[0] = static_cast<char>(0x80 | (n >> 24));
  s[1] = static_cast<char>(n >> 16);
  s[2] = static_cast<char>(n >> 8);
  s[3] = static_cast<char>(n);
  return s;
}

std::string pair(const std::string &name, const std::string &value, bool four = false) {
  return len_bytes(name.size(), four) + len_bytes(value.size(), four) + name + value;
}

// What the hooks saw, in call order. The events accumulate until a test clears them, while params
// and first_a are replaced at each on_request_ready.
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::string> params;  // at the last on_request_ready
  std::string first_a;              // conn_param(conn, "A") at that time
  bool pause_when_ready = false;    // on_request_ready pauses reading
};
// The hooks receive just the connection, so they find the running test's recorder through this
// global; SetUp points it at the fixture's rec_.
Recorder *g_rec;

void on_new(bridge_conn *) { g_rec->events.push_back("new"); }
void on_ready(bridge_conn *conn) {
  g_rec->events.push_back("ready");
  // The parameters are copied as strings, since the request's own array is emptied when the
  // request ends.
  g_rec->params.clear();
  for (guint i = 0; i < conn->request.params->len; ++i)
    g_rec->params.push_back(static_cast<const char *>(g_ptr_array_index(conn->request.params, i)));
  const char *a = conn_param(conn, "A", 1);
  g_rec->first_a = a ? a : "(none)";
  // Pausing from inside the hook stops the reader in the middle of what it has already read, which
  // is the case RecordsReadWithOthersAreTakenOnceReadingResumes needs.
  if (g_rec->pause_when_ready) conn_pause_reading(conn);
}
// A null array marks the end of the body. Any other array belongs to the hook, which frees it
// after copying the bytes.
void on_stdin(bridge_conn *, GByteArray *b) {
  if (b == nullptr) {
    g_rec->events.push_back("stdin:end");
    return;
  }
  g_rec->events.push_back("stdin:" + std::string(reinterpret_cast<char *>(b->data), b->len));
  g_byte_array_free(b, TRUE);
}
void on_abort(bridge_conn *) { g_rec->events.push_back("abort"); }
void on_reset(bridge_conn *) { g_rec->events.push_back("reset"); }

// The initialiser goes by position, so the functions must stay in the field order of bridge_hooks;
// the two null slots are events these tests do not record.
const bridge_hooks kHooks = {on_new, on_ready, nullptr, on_stdin, nullptr, on_abort, on_reset};

// Runs a listener and its clients in one thread. The loop advances only inside pump(), so whatever
// a client does has no effect on the bridge until the loop is pumped; client() and send() do that
// themselves, while a direct close() or a call into the bridge needs a pump() after it.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, a write to a socket whose peer has closed would kill the whole test program
    // instead of failing with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    g_rec = &rec_;
    loop_ = ev_loop_new(EVFLAG_AUTO);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Given just the address family, Linux picks a free abstract name, so no socket file is left
    // behind and parallel runs do not collide.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(sa_family_t)), 0);  // autobind
    addr_len_ = sizeof addr_;
    // Fetches the chosen name for client(). Its exact length must be kept too, because an abstract
    // name is not ended by a zero byte.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr_), &addr_len_), 0);
    ASSERT_EQ(listen(fd, 16), 0);
    start(fd, 16);
  }
  void start(int fd, guint limit, guint requests = 16) {
    // listener_create takes the request limit before the connection limit, the reverse of the
    // order in start().
    listener_ = listener_create(loop_, fd, &kHooks, requests, limit);
  }
  // A new listener in place of the fixture's.
  void relisten(guint limit, guint requests) {
    listener_release(listener_);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(sa_family_t)), 0);
    // addr_ and addr_len_ now name the new socket, so clients made from here on reach the new
    // listener.
    addr_len_ = sizeof addr_;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&addr_), &addr_len_), 0);
    ASSERT_EQ(listen(fd, 16), 0);
    start(fd, limit, requests);
  }
  bridge_conn *conn_at(guint i) { return static_cast<bridge_conn *>(g_ptr_array_index(listener_->connections, i)); }
  void TearDown() override {
    // Closing the clients and pumping first lets the connections see the end of their streams
    // while the listener and loop still exist. A test that closes a client itself must also take
    // it out of clients_, or the descriptor would be closed twice.
    for (int c : clients_) close(c);
    pump();
    listener_release(listener_);
    ev_loop_destroy(loop_);
  }

  int client() {
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    // connect succeeds as soon as the socket is in the listen backlog, even if the bridge does not
    // accept it; the pump below gives the listener the chance to.
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr *>(&addr_), addr_len_), 0);
    clients_.push_back(c);
    pump();
    return c;
  }
  void pump() {
    // One event can lead to another, such as accepting, then reading, then writing, so several
    // passes are made. EVRUN_NOWAIT keeps a pass from blocking when nothing is ready.
    for (int i = 0; i < 10; ++i) ev_run(loop_, EVRUN_NOWAIT);
  }
  void send(int c, const std::string &bytes) {
    // The write blocks and the reading loop runs in this same thread, so the bytes must fit into
    // the socket buffers or the test would hang.
    ASSERT_EQ(write(c, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pump();
  }
  // What the bridge sent so far; *eof tells whether it half-closed.
  std::string received(int c, bool *eof = nullptr) {
    std::string out;
    char buf[65536];
    bool closed = false;
    for (;;) {
      ssize_t n = recv(c, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
        continue;
      }
      // A result of 0 is the end of the stream; a negative one, normally EAGAIN, means no more
      // data for now and leaves the stream counted as open.
      closed = n == 0;
      break;
    }
    if (eof) *eof = closed;
    return out;
  }
  bridge_conn *only_conn() {
    EXPECT_EQ(listener_->connections->len, 1u);
    return static_cast<bridge_conn *>(g_ptr_array_index(listener_->connections, 0));
  }

  Recorder rec_;
  struct ev_loop *loop_ = nullptr;
  bridge_listener *listener_ = nullptr;
  sockaddr_un addr_{};
  socklen_t addr_len_ = 0;
  std::vector<int> clients_;
};

using Events = std::vector<std::string>;

TEST_F(ReaderTest, AssemblesRecordsFromAnyFragmentation) {
  int c = client();
  std::string b = begin(1, FCGI_KEEP_CONN);
  // One byte per write and pump, so the 16-byte record reaches the reader in 16 pieces and both
  // header and body have to be assembled.
  for (char ch : b) send(c, std::string(1, ch));
  EXPECT_EQ(only_conn()->request.id, 1);
  EXPECT_EQ(only_conn()->request.flags, FCGI_KEEP_CONN);

  std::string pairs = pair("A", "first") + pair("LONG", std::string(300, 'v')) + pair("A", "second");
  // The first pair takes 1 + 1 + 1 + 5 = 8 bytes, so the cut at 10 leaves the second pair's name
  // length and the first of its four value length bytes. The reader must keep these two bytes
  // until the next record.
  send(c, rec(FCGI_PARAMS, 1, pairs.substr(0, 10)));  // the second pair is cut
  EXPECT_EQ(only_conn()->request.params->len, 1u);
  send(c, rec(FCGI_PARAMS, 1, pairs.substr(10)) + rec(FCGI_PARAMS, 1, ""));
  send(c, rec(FCGI_STDIN, 1, "abc", 5) + rec(FCGI_STDIN, 1, ""));
  EXPECT_EQ(rec_.events, (Events{"new", "ready", "stdin:abc", "stdin:end"}));
  // A repeated name is kept as a second entry in arrival order, and conn_param finds the first.
  EXPECT_EQ(rec_.params, (Events{"A=first", "LONG=" + std::string(300, 'v'), "A=second"}));
  EXPECT_EQ(rec_.first_a, "first");
}

TEST_F(ReaderTest, SkipsRecordsOfOtherRequestsAndUnknownTypes) {
  int c = client();
  // The 200 padding bytes check that a skipped record's padding is skipped with it; a miscount
  // would make the reader take later bytes for a header and lose the parameter A of request 1.
  send(c, begin(1) + rec(FCGI_PARAMS, 9, pair("X", "other"), 200) + rec(0, 1, "zero type") +
              rec(200, 1, "type 200", 3) + rec(FCGI_GET_VALUES, 5, pair("FCGI_MAX_CONNS", "")) +
              rec(FCGI_ABORT_REQUEST, 9, "") + rec(FCGI_STDIN, 9, "no") +
              rec(FCGI_PARAMS, 1, pair("A", "mine")) + rec(FCGI_PARAMS, 1, ""));
  EXPECT_EQ(rec_.events, (Events{"new", "ready"}));
  EXPECT_EQ(rec_.params, (Events{"A=mine"}));
  // Skipped records get no answer, neither the unknown types nor GET_VALUES with a non-zero id.
  EXPECT_EQ(received(c), "");
}

TEST_F(ReaderTest, ProtocolErrorsCloseTheConnection) {
  struct Case {
    const char *what;
    std::string bytes;  // sent after BEGIN_REQUEST of id 1
    bool abort;         // on_abort is expected
  };
  const Case cases[] = {
      {"version 2", rec(FCGI_PARAMS, 1, "", -1, 2), false},
      {"BEGIN_REQUEST of 7 bytes", rec(FCGI_BEGIN_REQUEST, 2, std::string(7, '\0')), true},
      {"BEGIN_REQUEST with id 0", rec(FCGI_BEGIN_REQUEST, 0, std::string(8, '\0')), true},
      {"ABORT_REQUEST with content", rec(FCGI_ABORT_REQUEST, 1, "x"), true},
      {"PARAMS with id 0", rec(FCGI_PARAMS, 0, ""), true},
      {"STDIN with id 0", rec(FCGI_STDIN, 0, "x"), true},
      {"GET_VALUES of the active request", rec(FCGI_GET_VALUES, 1, ""), true},
      {"END_REQUEST", rec(FCGI_END_REQUEST, 1, std::string(8, '\0')), true},
      {"STDOUT", rec(FCGI_STDOUT, 1, "x"), true},
      {"STDERR", rec(FCGI_STDERR, 1, "x"), true},
      {"GET_VALUES_RESULT", rec(FCGI_GET_VALUES_RESULT, 0, ""), true},
      {"UNKNOWN_TYPE", rec(FCGI_UNKNOWN_TYPE, 0, std::string(8, '\0')), true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    rec_.events.clear();
    int c = client();
    // The closing empty PARAMS record would make the request ready if the reader went on past the
    // bad record, so a missing "ready" shows that it stopped there.
    send(c, begin(1) + k.bytes + rec(FCGI_PARAMS, 1, ""));
    bool eof = false;
    EXPECT_EQ(received(c, &eof), "");
    EXPECT_TRUE(eof);
    EXPECT_EQ(rec_.events, k.abort ? (Events{"new", "abort"}) : (Events{"new"}));
    close(c);
    clients_.pop_back();
    pump();
    EXPECT_EQ(listener_->connections->len, 0u);
    // The reset comes after the client has closed: the events compared above, with the bridge's
    // side already half-closed, do not contain it yet.
    EXPECT_EQ(rec_.events.back(), "reset");
  }
}

TEST_F(ReaderTest, PeerClosingMidRequestAborts) {
  int c = client();
  send(c, begin(1));
  close(c);
  clients_.pop_back();
  pump();
  EXPECT_EQ(rec_.events, (Events{"new", "abort", "reset"}));
}

TEST_F(ReaderTest, GetValuesIsEchoedAndAFreshConnectionThenCloses) {
  int c = client();
  std::string ask = pair("FCGI_MPXS_CONNS", "");
  send(c, rec(FCGI_GET_VALUES, 0, ask));
  bool eof = false;
  // The reply repeats the asked pairs unchanged, under id 0 and padded to 8 as rec() does: 17
  // bytes of content and 7 of padding.
  EXPECT_EQ(received(c, &eof), rec(FCGI_GET_VALUES_RESULT, 0, ask));
  EXPECT_TRUE(eof);
}

TEST_F(ReaderTest, SecondBeginRequestIsRefusedAndTheFirstGoesOn) {
  int c = client();
  send(c, begin(1) + begin(2) + rec(FCGI_GET_VALUES, 0, "") + rec(FCGI_PARAMS, 1, pair("A", "1")) +
              rec(FCGI_PARAMS, 1, ""));
  // The refusal carries the id of the second request, application status 0 and protocol status 1,
  // which is FCGI_CANT_MPX_CONN.
  std::string refuse = rec(FCGI_END_REQUEST, 2, std::string("\0\0\0\0\1\0\0\0", 8));
  // Starts as true so that the check below passes only if received() really found the stream open.
  bool eof = true;
  EXPECT_EQ(received(c, &eof), refuse + rec(FCGI_GET_VALUES_RESULT, 0, ""));
  EXPECT_FALSE(eof);
  EXPECT_EQ(rec_.events, (Events{"new", "ready"}));
  bridge_conn *conn = only_conn();
  EXPECT_EQ(conn->request.id, 1);

  // Ending the request writes END_REQUEST and, without keep-conn, closes.
  send_end_request(conn, 768, FCGI_REQUEST_COMPLETE);
  send_end_request(conn, 1, FCGI_REQUEST_COMPLETE);  // no request any more: nothing
  pump();
  // The application status is four bytes, high byte first: 768 is 0x300, hence 0 0 3 0. A single
  // record here also shows that the second send_end_request wrote nothing.
  EXPECT_EQ(received(c, &eof), rec(FCGI_END_REQUEST, 1, std::string("\0\0\3\0\0\0\0\0", 8)));
  EXPECT_TRUE(eof);
  EXPECT_EQ(conn->request.params->len, 0u);
}

TEST_F(ReaderTest, KeepConnCarriesTheNextRequest) {
  int c = client();
  send(c, begin(1, FCGI_KEEP_CONN) + rec(FCGI_PARAMS, 1, pair("A", "1")) + rec(FCGI_PARAMS, 1, ""));
  send_end_request(only_conn(), 0, 0);
  pump();
  bool eof = true;
  // One END_REQUEST record: 8 bytes of header and 8 of body.
  EXPECT_EQ(received(c, &eof).size(), 16u);
  EXPECT_FALSE(eof);
  send(c, begin(3) + rec(FCGI_PARAMS, 3, pair("A", "2")) + rec(FCGI_PARAMS, 3, ""));
  // A parameter left over from request 1 would show up here beside A=2.
  EXPECT_EQ(rec_.params, (Events{"A=2"}));
}

TEST_F(ReaderTest, ParameterLengthLimits) {
  struct Case {
    size_t name, value;
    bool accepted;
  };
  const Case cases[] = {{1024, 65536, true}, {1025, 1, false}, {1, 65537, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << "/" << k.value);
    rec_.events.clear();
    int c = client();
    std::string body = pair(std::string(k.name, 'N'), std::string(k.value, 'v'));
    std::string records = begin(1);
    // A record holds at most 65535 bytes of content. The largest accepted pair is 4 + 4 + 1024 +
    // 65536 = 66568 bytes long, so it travels as records of 65535 and 1033 bytes.
    for (size_t i = 0; i < body.size(); i += 65535) records += rec(FCGI_PARAMS, 1, body.substr(i, 65535));
    send(c, records + rec(FCGI_PARAMS, 1, ""));
    bool eof = false;
    received(c, &eof);
    EXPECT_EQ(eof, !k.accepted);
    if (k.accepted) {
      ASSERT_EQ(rec_.params.size(), 1u);
      // The stored form is name=value, hence the one extra byte.
      EXPECT_EQ(rec_.params[0].size(), k.name + 1 + k.value);
    } else {
      EXPECT_EQ(rec_.events, (Events{"new"}));  // closed without on_abort
    }
    close(c);
    clients_.pop_back();
    pump();
  }
}

TEST_F(ReaderTest, FourByteLengthsWaitForOneHundredBytes) {
  int c = client();
  // Long enough behind it: decoded. Short and last: never decoded.
  std::string long_pair = pair("B", std::string(120, 'x'), true);
  std::string short_pair = pair("C", "y", true);
  // The record holds 4 + 129 + 10 bytes. At B 139 bytes remain, enough for its four-byte lengths
  // to be decoded; at C just 10 remain, so it is left out, and the request still becomes ready
  // without it.
  send(c, begin(1) + rec(FCGI_PARAMS, 1, pair("A", "1") + long_pair + short_pair) + rec(FCGI_PARAMS, 1, ""));
  EXPECT_EQ(rec_.params, (Events{"A=1", "B=" + std::string(120, 'x')}));
}

TEST_F(ReaderTest, PausedReadingLeavesRecordsInTheSocket) {
  int c = client();
  send(c, begin(1));
  conn_pause_reading(only_conn());
  send(c, rec(FCGI_STDIN, 1, "later"));
  EXPECT_EQ(rec_.events, (Events{"new"}));
  // Resuming is followed by a pump, because the loop has to run for the waiting record to be read
  // from the socket.
  conn_resume_reading(only_conn());
  pump();
  EXPECT_EQ(rec_.events, (Events{"new", "stdin:later"}));
}

// A whole request arrives in one write and is read at once; the body's
// records, read with it while reading was paused, are taken on resuming,
// though the socket has nothing more to announce.
TEST_F(ReaderTest, RecordsReadWithOthersAreTakenOnceReadingResumes) {
  rec_.pause_when_ready = true;
  int c = client();
  send(c, begin(1) + rec(FCGI_PARAMS, 1, pair("A", "x")) + rec(FCGI_PARAMS, 1, "") +
              rec(FCGI_STDIN, 1, "body") + rec(FCGI_STDIN, 1, ""));
  EXPECT_EQ(rec_.events, (Events{"new", "ready"}));
  rec_.pause_when_ready = false;
  conn_resume_reading(only_conn());
  pump();
  EXPECT_EQ(rec_.events, (Events{"new", "ready", "stdin:body", "stdin:end"}));
}

TEST_F(ReaderTest, OutputWaitsForTheEndOfTheBodyOrAFullQueue) {
  struct Case {
    const char *what;
    size_t output;      // bytes of STDOUT queued while the body is arriving
    std::string after;  // then sent by the peer
    bool written;       // the output has reached the peer
  };
  const Case cases[] = {
      {"body still arriving", 100, rec(FCGI_STDIN, 1, "part"), false},
      {"empty STDIN record", 100, rec(FCGI_STDIN, 1, ""), true},
      {"ABORT_REQUEST", 100, rec(FCGI_ABORT_REQUEST, 1, ""), true},
      {"a full queue", 65536, rec(FCGI_STDIN, 1, "part"), true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    int c = client();
    send(c, begin(1) + rec(FCGI_PARAMS, 1, "") + rec(FCGI_STDIN, 1, "body"));
    // The answer starts before the body has ended, so it is held back. 65536 bytes count as a full
    // queue, which is sent without waiting for the rest of the body.
    send_stream_text(only_conn(), FCGI_STDOUT, g_string_new(std::string(k.output, 'o').c_str()));
    pump();
    send(c, k.after);
    EXPECT_EQ(received(c).size() > 0, k.written);
    // The end of the request sends whatever is still held.
    send_end_request(only_conn(), 0, 0);
    pump();
    bool eof = false;
    // Held output arrives together with record headers and END_REQUEST, so the total must exceed
    // the output itself. If it had been written before, at least END_REQUEST is still to come.
    EXPECT_GT(received(c, &eof).size(), k.written ? 0u : k.output);
    EXPECT_TRUE(eof);
    close(c);
    clients_.pop_back();
    // The connection must be gone before the next case, since only_conn() expects exactly one.
    pump();
  }
}

// The hold covers only the request's own output: the tail of the previous
// answer on a kept connection, still queued when the next request begins,
// goes out while that request's body is arriving.
TEST_F(ReaderTest, TheNextRequestsHoldLeavesThePreviousAnswersTailAlone) {
  int c = client();
  int small = 4096;  // the socket takes little, so that the answer's tail stays queued
  ASSERT_EQ(setsockopt(only_conn()->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  send(c, begin(1, FCGI_KEEP_CONN) + rec(FCGI_PARAMS, 1, "") + rec(FCGI_STDIN, 1, ""));
  const size_t answer = 40000;
  send_stream_text(only_conn(), FCGI_STDOUT, g_string_new(std::string(answer, 'o').c_str()));
  send_end_request(only_conn(), 0, 0);
  pump();
  // If the socket had taken the whole answer there would be no tail, and the rest of the test
  // would prove nothing.
  ASSERT_GT(only_conn()->out_queue.length, 0u);
  send(c, begin(2, FCGI_KEEP_CONN) + rec(FCGI_PARAMS, 2, "") + rec(FCGI_STDIN, 2, "part"));
  std::string got;
  // Reading makes room in the socket and pumping refills it, until a round brings nothing new.
  // SIZE_MAX differs from the initial size 0, so the first round is sure to run.
  for (size_t before = SIZE_MAX; got.size() != before;) {
    before = got.size();
    got += received(c);
    pump();
  }
  const std::string end1 = rec(FCGI_END_REQUEST, 1, std::string(8, '\0'));
  ASSERT_GE(got.size(), end1.size());
  // The stream must end exactly with request 1's END_REQUEST: the whole tail got through, and
  // nothing of request 2 followed it.
  EXPECT_EQ(got.substr(got.size() - end1.size()), end1);
  // Request 2's own output is still held.
  send_stream_text(only_conn(), FCGI_STDOUT, g_string_new("two"));
  pump();
  EXPECT_EQ(received(c), "");
  // The empty STDIN record ends the body, which releases the held output.
  send(c, rec(FCGI_STDIN, 2, ""));
  EXPECT_EQ(received(c), rec(FCGI_STDOUT, 2, "two"));
}

TEST_F(ReaderTest, AcceptingStopsAtTheLimitAndResumesOnRelease) {
  relisten(2, 16);
  int first = client();
  client();
  client();
  // The third client is connected but still waits in the listen backlog.
  EXPECT_EQ(listener_->connections->len, 2u);
  close(first);
  clients_.erase(clients_.begin());
  pump();
  EXPECT_EQ(listener_->connections->len, 2u);  // the waiting one was accepted
  // Releasing a connection must leave every remaining one's index equal to its place in the array.
  for (guint i = 0; i < listener_->connections->len; ++i)
    EXPECT_EQ(static_cast<bridge_conn *>(g_ptr_array_index(listener_->connections, i))->index, i);
}

TEST_F(ReaderTest, RequestsBeyondTheLimitWaitInTheOrderTheyBegan) {
  relisten(16, 1);
  std::string requests[3];
  int c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = client();
    std::string a(1, static_cast<char>('0' + i));
    // All three use request id 1, as ids count per connection. Keep-conn leaves the connections
    // open, so what is freed below is a request's place and not a connection's.
    requests[i] = begin(1, FCGI_KEEP_CONN) + rec(FCGI_PARAMS, 1, pair("A", a)) + rec(FCGI_PARAMS, 1, "");
  }
  send(c[0], requests[0]);
  send(c[2], requests[2]);
  // Of the last, only the BEGIN_REQUEST header so far.
  send(c[1], requests[1].substr(0, 8));
  // Only the first runs; the others' records stay unread.
  EXPECT_EQ(rec_.first_a, "0");
  // An id of 0 means that no request has begun on the connection, though its BEGIN_REQUEST is
  // already waiting.
  EXPECT_EQ(conn_at(2)->request.id, 0);
  EXPECT_EQ(conn_at(1)->request.id, 0);

  send_end_request(conn_at(0), 0, 0);
  pump();
  EXPECT_EQ(rec_.first_a, "2");  // it began before the other
  EXPECT_EQ(conn_at(1)->request.id, 0);
  // Frees the single place for the client that has sent just a header; its request holds the place
  // while the rest is still to come.
  send_end_request(conn_at(2), 0, 0);
  pump();
  // Its turn came before the rest of its records.
  send(c[1], requests[1].substr(8));
  EXPECT_EQ(rec_.first_a, "1");
  EXPECT_EQ(listener_->requests_active, 1u);
  // Kept connections stay open whatever their number.
  EXPECT_EQ(listener_->connections->len, 3u);
}

}  // namespace
