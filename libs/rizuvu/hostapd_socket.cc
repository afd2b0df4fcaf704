// Requests to hostapd's control sockets.
#include "hostapd_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_descriptor.h"

namespace {

// Sends command to the socket of interface ifname in directory dir.
int control_request(const char *dir, const char *ifname, const char *command, char *answer,
                    size_t size) {
  if (std::strchr(ifname, '/') != nullptr) return -1;
  sockaddr_un peer{};
  peer.sun_family = AF_UNIX;
  int n = std::snprintf(peer.sun_path, sizeof peer.sun_path, "%s/%s", dir, ifname);
  if (n < 0 || static_cast<size_t>(n) >= sizeof peer.sun_path || size == 0) return -1;
  FileDescriptor s{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return -1;
  // The daemon answers to the sender's address: the kernel gives this socket
  // an abstract one of its own (an address of the family alone).
  sockaddr_un own{};
  own.sun_family = AF_UNIX;
  if (bind(s.fd, reinterpret_cast<sockaddr *>(&own), sizeof own.sun_family) != 0) return -1;
  if (connect(s.fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) return -1;
  if (send(s.fd, command, std::strlen(command), 0) < 0) return -1;
  pollfd p{s.fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kHostapdTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return -1;
  ssize_t got = recv(s.fd, answer, size - 1, 0);
  if (got < 0) return -1;
  answer[got] = '\0';
  return 0;
}

}  // namespace

int hostapd_request(const char *ifname, const char *command, char *answer, size_t size) {
  return control_request("/var/run/hostapd", ifname, command, answer, size);
}

int wpa_supplicant_request(const char *ifname, const char *command, char *answer, size_t size) {
  return control_request("/var/run/wpa_supplicant", ifname, command, answer, size);
}

bool next_answer_line(const char *&line, AnswerText *key, AnswerText *value) {
  if (*line == '\0') return false;
  size_t len = std::strcspn(line, "\n");
  const char *eq = static_cast<const char *>(std::memchr(line, '=', len));
  if (eq == nullptr) {
    *key = AnswerText{};
    *value = AnswerText{line, len};
  } else {
    *key = AnswerText{line, static_cast<size_t>(eq - line)};
    *value = AnswerText{eq + 1, len - static_cast<size_t>(eq + 1 - line)};
  }
  line += len + (line[len] == '\n' ? 1 : 0);
  return true;
}
