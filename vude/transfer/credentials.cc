/*
 * Completes a group's user and proxy credentials by asking on the terminal for a missing password,
 * and supplies the default user agent. complete_credentials decides which settings need work,
 * prompt_password builds the new user:password text, and read_password does the terminal exchange
 * with echo switched off. The setting strings are heap memory held by the group: a completed text
 * replaces the old one, which is freed.
 */
#include "transfer/credentials.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <curl/mprintf.h>

#include "foundation/messages.h"
#include "foundation/text_buffer.h"

namespace {

constexpr size_t kPasswordSize = 2048;
constexpr size_t kPromptSize = 256;
constexpr size_t kUserPasswordLimit = 102400;

void write_all(int fd, const char *text, size_t length) {
  while (length) {
    ssize_t written = write(fd, text, length);
    if (written <= 0)
      return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// Reads one line into `buffer` without its line feed, keeping at most
// size - 1 characters and dropping the rest of a longer line. Bytes are
// taken one at a time so that input after the line (a second password, an
// upload from standard input) is left unread.
void read_line(int fd, char *buffer, size_t size) {
  if (!size)
    return;
  size_t kept = 0;
  char byte;
  for (;;) {
    ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR)
      continue;
    if (got != 1 || byte == '\n')
      break;
    // One byte stays reserved for the terminator: with a size of 2048, at most 2047 characters are
    // stored. Later ones are still read, so the whole line is consumed.
    if (kept + 1 < size)
      buffer[kept++] = byte;
  }
  buffer[kept] = '\0';
}

}  // namespace

char *read_password(const char *prompt, char *buffer, size_t size) {
  int fd = open("/dev/tty", O_RDONLY);
  if (fd < 0)
    fd = 0;

  termios saved;
  bool have_saved = tcgetattr(fd, &saved) == 0;
  if (have_saved) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSANOW, &quiet);
  }

  write_all(STDERR_FILENO, prompt, strlen(prompt));
  read_line(fd, buffer, size);
  write_all(STDERR_FILENO, "\n", 1);

  // TCSAFLUSH brings the echo back and also discards terminal input that was typed but not yet
  // read.
  if (have_saved)
    tcsetattr(fd, TCSAFLUSH, &saved);
  // Descriptor 0 is the fallback and stays open, since standard input may still hold an upload.
  if (fd != 0)
    close(fd);
  return buffer;
}

CURLcode prompt_password(const char *kind, size_t position, bool is_last_group,
                         char **user_text) {
  char *text = *user_text;
  if (strchr(text, ':') || text[0] == ';')
    return CURLE_OK;

  char password[kPasswordSize];
  memset(password, 0, sizeof password);
  TextBuffer joined;
  text_init(&joined, kUserPasswordLimit);

  // The options are cut off for the prompt only and put back before joining: "carol;AUTH=NTLM"
  // asks for user 'carol' and becomes "carol;AUTH=NTLM:x".
  char *options = strchr(text, ';');
  if (options)
    *options = '\0';
  char prompt[kPromptSize];
  if (position == 0 && is_last_group)
    curl_msnprintf(prompt, sizeof prompt, "Enter %s password for user '%s':", kind, text);
  else
    curl_msnprintf(prompt, sizeof prompt, "Enter %s password for user '%s' on URL #%zu:", kind,
                   text, position + 1);
  read_password(prompt, password, sizeof password);
  if (options)
    *options = ';';

  CURLcode result = static_cast<CURLcode>(text_add_format(&joined, "%s:%s", text, password));
  memset(password, 0, sizeof password);
  if (result != CURLE_OK || !text_data(&joined)) {
    text_free(&joined);
    return CURLE_OUT_OF_MEMORY;
  }
  // The old text is an input of the joined one, so it can be freed only now. The joined buffer
  // passes to *user_text and is therefore not freed here.
  free(text);
  *user_text = text_data(&joined);
  return CURLE_OK;
}

CURLcode complete_credentials(OptionGroup *group, size_t position) {
  bool is_last_group = group->next_group == nullptr;
  CURLcode result;
  // With a bearer token no host password is asked for; the proxy password below does not depend on
  // it.
  if (group->user_password && !group->oauth_bearer) {
    result = prompt_password("host", position, is_last_group, &group->user_password);
    if (result != CURLE_OK)
      return result;
  }
  if (group->proxy_user_password) {
    result = prompt_password("proxy", position, is_last_group, &group->proxy_user_password);
    if (result != CURLE_OK)
      return result;
  }
  if (!group->user_agent) {
    group->user_agent = strdup(kDefaultUserAgent);
    if (!group->user_agent) {
      show_error(group->settings, "out of memory\n");
      return CURLE_OUT_OF_MEMORY;
    }
  }
  return CURLE_OK;
}
