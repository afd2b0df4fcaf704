// The control interfaces of hostapd and wpa_supplicant: a unix datagram
// socket per interface in /var/run/hostapd and /var/run/wpa_supplicant,
// which answers each command datagram with one datagram.
#pragma once

#include <cstddef>
#include <cstring>

// How long an answer is waited for.
constexpr int kHostapdTimeoutMs = 3000;

// Sends command to hostapd's socket of interface ifname and stores the
// answer, NUL-terminated and cut to size - 1 bytes, in answer. Returns 0,
// or -1 when there is no such socket or no answer in kHostapdTimeoutMs.
int hostapd_request(const char *ifname, const char *command, char *answer, size_t size);

// The same with wpa_supplicant's socket of interface ifname.
int wpa_supplicant_request(const char *ifname, const char *command, char *answer, size_t size);

// A piece of an answer: size bytes at data, inside the answer, without a
// NUL of its own.
struct AnswerText {
  const char *data = "";
  size_t size = 0;

  bool empty() const { return size == 0; }
  bool operator==(const char *s) const { return std::strlen(s) == size && std::memcmp(data, s, size) == 0; }
  // Whether s occurs in the piece.
  bool contains(const char *s) const { return memmem(data, size, s, std::strlen(s)) != nullptr; }
};

// One line of an answer, which the daemons write as key=value lines: the
// text before its first '=' in *key and the rest in *value (for a line
// without '=', an empty key and the whole line). Moves line past it; false
// at the end of the answer.
bool next_answer_line(const char *&line, AnswerText *key, AnswerText *value);
