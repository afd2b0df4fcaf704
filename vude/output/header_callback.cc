// The header callback: every received header line (status line and the
// blank line included) passes through here once per transfer.
#include "output/header_callback.h"

#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "foundation/ascii.h"
#include "foundation/easy_handle.h"
#include "foundation/messages.h"
#include "foundation/records.h"
#include "output/output_sink.h"
#include "output/transfer_job.h"

namespace {

constexpr char kDispositionName[] = "Content-disposition:";
constexpr size_t kDispositionLength = sizeof(kDispositionName) - 1;  // 20
constexpr char kFilenameKey[] = "filename=";
constexpr size_t kFilenameKeyLength = sizeof(kFilenameKey) - 1;  // 9

bool starts_with_nocase(const char *line, size_t length, const char *prefix, size_t prefix_len) {
  return length >= prefix_len && curl_strnequal(line, prefix, prefix_len);
}

// Writes the ETag value of an "etag:" line, as received, with a line feed.
void save_etag(const char *line, size_t total, FILE *stream) {
  if (total < 6 || line[total - 1] != '\n')
    return;
  size_t last = total - 1;
  size_t start = 5;
  while (start < last && is_space_ascii(static_cast<unsigned char>(line[start])))
    start++;
  size_t end = last;
  while (end > start && is_space_ascii(static_cast<unsigned char>(line[end])))
    end--;
  if (is_space_ascii(static_cast<unsigned char>(line[end])))
    return;  // nothing but whitespace
  fwrite(line + start, 1, end - start + 1, stream);
  fputc('\n', stream);
  fflush(stream);
}

// Drops everything up to the last `separator`; false when nothing follows it.
bool keep_last_element(char **name, char separator) {
  char *found = strrchr(*name, separator);
  if (!found)
    return true;
  if (!found[1])
    return false;
  *name = found + 1;
  return true;
}

// The length of the well-formed UTF-8 character at `p` (lead byte 0x80 or
// more), or 0 when the bytes there are not one.
size_t utf8_length(const unsigned char *p) {
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (*p >= 0xc2 && *p <= 0xdf) {
    length = 2;
  } else if (*p >= 0xe0 && *p <= 0xef) {
    length = 3;
    if (*p == 0xe0)
      low = 0xa0;  // no overlong forms
    else if (*p == 0xed)
      high = 0x9f;  // no surrogates
  } else if (*p >= 0xf0 && *p <= 0xf4) {
    length = 4;
    if (*p == 0xf0)
      low = 0x90;
    else if (*p == 0xf4)
      high = 0x8f;
  } else {
    return 0;
  }
  if (p[1] < low || p[1] > high)
    return 0;
  for (size_t i = 2; i < length; i++)
    if (p[i] < 0x80 || p[i] > 0xbf)
      return 0;
  return length;
}

// A name with a control character would put terminal commands, tabs or
// bells into directory listings and scripts: the bytes 0x01 to 0x1F and
// 0x7F, and the C1 controls 0x80 to 0x9F, which a terminal obeys both as
// bare bytes and as the UTF-8 characters U+0080 to U+009F (0x9B starts a
// command like ESC [ does). The same bytes inside other UTF-8 characters
// are letters.
bool has_control_bytes(const char *name) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p;) {
    if (*p < 0x20 || *p == 0x7f)
      return true;
    if (*p < 0x80) {
      p++;
      continue;
    }
    size_t length = utf8_length(p);
    if (length == 0) {
      if (*p <= 0x9f)
        return true;
      p++;  // a Latin-1 letter
      continue;
    }
    if (p[0] == 0xc2 && p[1] <= 0x9f)
      return true;
    p += length;
  }
  return false;
}

// Takes the Content-Disposition name for the body output; false fails the
// transfer.
bool take_header_name(TransferJob *job, const char *line, size_t total) {
  OutputSink *body = &job->body;
  char *name = disposition_file_name(line, total);
  if (name) {
    if (body->file_stream) {
      free(name);
      return false;
    }
    if (has_control_bytes(name)) {
      free(name);
      show_warning(job->group->settings, "Remote filename has control characters!\n");
      return false;
    }
    if (body->owns_path)
      free(body->path);
    body->path = name;
    body->owns_path = true;
    body->name_from_header = true;
    body->is_regular_file = true;
    body->opened_here = false;
    job->use_header_name = false;
    if (!open_output_sink(body, job->group))
      return false;
  }
  if (!body->file_stream && !open_output_sink(body, job->group))
    return false;
  return true;
}

void count_header(TransferJob *job, const char *line, size_t total) {
  if (memchr(line, ':', total)) {
    if (job->last_header_blank)
      job->header_count = 0;
    job->last_header_blank = false;
    job->header_count++;
  } else if (total > 0 && (line[0] == '\n' || line[0] == '\r')) {
    job->last_header_blank = true;
  }
}

void include_header(TransferJob *job, const char *line, size_t total, RunSettings *settings) {
  FILE *out = job->body.file_stream;
  const char *colon = static_cast<const char *>(memchr(line, ':', total));
  // Bold names are for the terminal only, not for a file of its own written
  // after another transfer went to the terminal.
  if (settings->stdout_is_terminal && !job->body.is_regular_file && settings->styled_output &&
      colon) {
    int name_length = static_cast<int>(colon - line);
    curl_mfprintf(out, "\033[1m%.*s\033[0m:", name_length, line);
    fwrite(colon + 1, 1, total - (name_length + 1), out);
  } else {
    fwrite(line, 1, total, out);
  }
}

}  // namespace

long transfer_protocol(EasyHandle *easy) {
  long protocol = 0;
  // The protocol bit is what the checks here compare with; the scheme text
  // that newer libcurl versions prefer would only be mapped back to it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (curl_easy_getinfo(easy, CURLINFO_PROTOCOL, &protocol) != CURLE_OK)
    protocol = 0;
#pragma GCC diagnostic pop
  return protocol;
}

char *disposition_file_name(const char *line, size_t length) {
  if (length <= kDispositionLength)
    return nullptr;
  size_t pos = kDispositionLength;
  for (;;) {
    while (pos < length && line[pos] && !is_alpha_ascii(static_cast<unsigned char>(line[pos])))
      pos++;
    if (pos >= length || !line[pos] || length - pos < kFilenameKeyLength)
      return nullptr;
    if (memcmp(line + pos, kFilenameKey, kFilenameKeyLength) == 0)
      break;
    while (pos < length && line[pos] != ';')
      pos++;
  }
  pos += kFilenameKeyLength;
  char *copy = static_cast<char *>(malloc(length - pos + 1));
  if (!copy)
    return nullptr;
  memcpy(copy, line + pos, length - pos);
  copy[length - pos] = '\0';

  char *name = copy;
  if (name[0] == '"' || name[0] == '\'') {
    char quote = name[0];
    name++;
    char *close = strchr(name, quote);
    if (close)
      *close = '\0';
  } else {
    char *semicolon = strchr(name, ';');
    if (semicolon)
      *semicolon = '\0';
  }
  if (!keep_last_element(&name, '/') || !keep_last_element(&name, '\\')) {
    free(copy);
    return nullptr;
  }
  name[strcspn(name, "\r")] = '\0';
  name[strcspn(name, "\n")] = '\0';
  if (name != copy)
    memmove(copy, name, strlen(name) + 1);
  return copy;
}

size_t on_header_line(char *data, size_t size, size_t count, void *userdata) {
  TransferJob *job = static_cast<TransferJob *>(userdata);
  OptionGroup *group = job->group;
  RunSettings *settings = job->settings ? job->settings : group->settings;
  size_t total = size * count;
  size_t failure = (size == 0 || count == 0) ? 1 : 0;

  if (group->header_dump_file && job->header_dump.file_stream) {
    size_t written = fwrite(data, size, count, job->header_dump.file_stream);
    if (written != total)
      return written;
    // A dump that cannot reach its file is as lost as a short write.
    if (fflush(job->header_dump.file_stream))
      return failure;
  }

  if (group->etag_save_file && job->etag_sink.file_stream &&
      starts_with_nocase(data, total, "etag:", 5))
    save_etag(data, total, job->etag_sink.file_stream);

  // The protocol is asked only where it decides something: most transfers
  // neither name their output from the headers nor include them.
  bool wants_name = total > kDispositionLength && job->use_header_name;
  long protocol = wants_name || group->include_headers ? transfer_protocol(job->easy) : 0;
  bool http = protocol == CURLPROTO_HTTP || protocol == CURLPROTO_HTTPS;

  if (wants_name && http && starts_with_nocase(data, total, kDispositionName, kDispositionLength) &&
      !take_header_name(job, data, total))
    return failure;

  if (group->write_out)
    count_header(job, data, total);

  if (!group->include_headers ||
      !(http || protocol == CURLPROTO_FILE || protocol == CURLPROTO_RTSP))
    return total;
  if (!job->body.file_stream && !open_output_sink(&job->body, group))
    return failure;
  include_header(job, data, total, settings);
  return total;
}
