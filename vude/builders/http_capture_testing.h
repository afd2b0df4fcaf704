// For unit tests only: a one-thread HTTP server on 127.0.0.1 that answers
// every request with an empty 200 and records what it received, so a test
// can check the exact bytes libcurl sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The head keeps the line break of its last header line, so a test can search for a whole line
// with its "\r\n" even when that line comes last. A record exists only for a request whose body
// arrived in full.
struct CapturedRequest {
  std::string head;  // request line and header lines, up to the empty line
  std::string body;  // the body, with any chunked encoding removed
};

// The constructor starts the server thread and the destructor joins it. Connections are handled
// one after another, one request each, and requests() returns a copy taken under the mutex, so a
// test can look at it while the server still runs.
class HttpCapture {
 public:
  HttpCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the kernel pick a free one; getsockname below reads
    // back which one it chose.
    bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, in the constructor's body: by now the socket is listening and the mutex and
    // the list, declared after the thread, are constructed.
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpCapture() {
    stopping_ = true;
    // On Linux this wakes a thread blocked in accept, which then fails and ends serve(). The join
    // still waits for a request that is being read.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<CapturedRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0)
        return;
      handle(connection);
      close(connection);
    }
  }
  // Reads until `buffer` holds at least `count` bytes; false at the end.
  static bool fill(int fd, std::string &buffer, size_t count) {
    char chunk[4096];
    while (buffer.size() < count) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0)
        return false;
      buffer.append(chunk, static_cast<size_t>(got));
    }
    return true;
  }
  static bool fill_line(int fd, std::string &buffer, size_t from, size_t *end) {
    for (;;) {
      // Searching from the same place after each read also finds a line break whose two bytes
      // arrived in separate reads.
      size_t found = buffer.find("\r\n", from);
      if (found != std::string::npos) {
        *end = found;
        return true;
      }
      // Asking for one byte more than is held forces at least one read. Bytes read beyond the
      // request stay in the buffer for later steps.
      if (!fill(fd, buffer, buffer.size() + 1))
        return false;
    }
  }
  // `name` must be in lower case, and the value comes back in lower case too. A missing header
  // gives "".
  static std::string header_value(const std::string &head, const std::string &name) {
    std::string lower;
    for (char c : head)
      lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a header line, so the name is not
    // found inside another header's value.
    size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos)
      return "";
    at += name.size() + 3;
    size_t end = lower.find("\r\n", at);
    std::string value = lower.substr(at, end - at);
    size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? "" : value.substr(first);
  }
  void handle(int fd) {
    std::string buffer;
    size_t head_end;
    for (;;) {
      head_end = buffer.find("\r\n\r\n");
      if (head_end != std::string::npos)
        break;
      if (!fill(fd, buffer, buffer.size() + 1))
        return;
    }
    CapturedRequest request;
    // For "GET / HTTP/1.1\r\n\r\n" the empty line is found at 14: the head is 16 bytes and the
    // body starts at 18.
    request.head = buffer.substr(0, head_end + 2);
    size_t at = head_end + 4;
    if (header_value(request.head, "transfer-encoding").find("chunked") != std::string::npos) {
      for (;;) {
        size_t line_end;
        if (!fill_line(fd, buffer, at, &line_end))
          return;
        // Chunk sizes are hexadecimal, and strtoul stops at the first other character: "1a;x"
        // gives 26.
        size_t size = strtoul(buffer.substr(at, line_end - at).c_str(), nullptr, 16);
        at = line_end + 2;
        // The two extra bytes are the line break after the chunk's data. In
        // "5\r\nhello\r\n0\r\n\r\n" the data starts at 3, the next size line at 10, and the last
        // chunk ends at 15.
        if (!fill(fd, buffer, at + size + 2))
          return;
        request.body += buffer.substr(at, size);
        at += size + 2;
        if (size == 0)
          break;
      }
    } else {
      // Without a Content-Length the text is "", which strtoul turns into 0, so the body is empty.
      size_t length = strtoul(header_value(request.head, "content-length").c_str(), nullptr, 10);
      if (!fill(fd, buffer, at + length))
        return;
      request.body = buffer.substr(at, length);
    }
    {
      // Stored before the answer is written, so a client that has its response will find the
      // request in requests().
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ssize_t ignored = write(fd, answer, sizeof answer - 1);
    (void)ignored;
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<CapturedRequest> requests_;
};
