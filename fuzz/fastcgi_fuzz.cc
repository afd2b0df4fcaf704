// The FastCGI record reader through the real connection code: a client
// connects to the listener over a local socket, sends the input, and ends
// its side; the loop runs until the connection is released. A request that
// gets complete parameters is answered with STDOUT and END_REQUEST, as the
// CGI side does, so the record writer runs too.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "connection.h"
#include "fuzz_support.h"
#include "output.h"
#include "protocol.h"

namespace {

// Loop passes after the client's end before a connection that is still
// there counts as a hang.
constexpr int kPassLimit = 2000;

void on_ready(bridge_conn *conn) {
  const char *names[] = {"SCRIPT_FILENAME", "INTERPRETER", "CONTENT_LENGTH", "", "A"};
  GString *answer = g_string_new("Status: 200\r\n\r\n");
  for (const char *name : names) {
    const char *value = conn_param(conn, name, strlen(name));
    if (value)
      g_string_append(answer, value);
  }
  send_stream_text(conn, FCGI_STDOUT, answer);
  send_stream_text(conn, FCGI_STDOUT, nullptr);
  send_end_request(conn, 0, FCGI_REQUEST_COMPLETE);
}
void on_bytes(bridge_conn *, GByteArray *bytes) {
  if (bytes)
    g_byte_array_free(bytes, TRUE);
}

const bridge_hooks kHooks = {nullptr, on_ready, nullptr, on_bytes, on_bytes, nullptr, nullptr};

struct Server {
  struct ev_loop *loop;
  bridge_listener *listener;
  sockaddr_un address;
  socklen_t address_length;
};

Server *server() {
  static Server *made = [] {
    signal(SIGPIPE, SIG_IGN);
    Server *s = new Server{};
    s->loop = ev_loop_new(EVFLAG_AUTO);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un any{};
    any.sun_family = AF_UNIX;
    // An abstract address chosen by the kernel: nothing in the file system.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof(sa_family_t)) != 0 ||
        listen(fd, 16) != 0)
      abort();
    s->address_length = sizeof s->address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&s->address), &s->address_length);
    s->listener = listener_create(s->loop, fd, &kHooks, 16, 16);
    return s;
  }();
  return made;
}

// Reads what the bridge answered; false once it has closed its side.
bool drain_client(int fd) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0)
      continue;
    return !(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  Server *s = server();
  int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (client < 0 ||
      connect(client, reinterpret_cast<sockaddr *>(&s->address), s->address_length) != 0)
    abort();
  size_t sent = 0;
  int passes = 0;
  bool open = true;
  while (sent < size && open) {
    ssize_t n = send(client, data + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
      break;  // the bridge closed on a protocol error
    ev_run(s->loop, EVRUN_NOWAIT);
    open = drain_client(client);
    if (++passes > kPassLimit * 100)
      abort();  // the bridge stopped reading for good
  }
  shutdown(client, SHUT_WR);
  for (passes = 0; s->listener->connections->len > 0; passes++) {
    if (passes > kPassLimit)
      abort();  // a connection outlives its peer
    ev_run(s->loop, EVRUN_NOWAIT);
    drain_client(client);
  }
  close(client);
  return 0;
}
