/*
 * Turns libcurl's debug events into trace text. on_trace builds an optional time stamp, finds the
 * destination stream and hands the block to the plain writer or the dump writer, depending on the
 * trace kind. The plain writer carries state from one call to the next, so that partial lines join
 * up and a run of data blocks gives one summary; the dump writer formats each block by itself. The
 * chosen stream is kept in the run settings and used again by later calls.
 */
#include "output/trace.h"

#include <ctime>
#include <cstring>

#include <curl/mprintf.h>

#include "foundation/clock.h"
#include "foundation/easy_handle.h"
#include "foundation/messages.h"
#include "foundation/records.h"

namespace {

// Shared by every transfer of the run, so plain-mode lines of parallel
// transfers continue each other's open lines.
struct TraceState {
  time_t clock_offset;      // wall clock minus monotonic clock, taken once
  bool clock_offset_known;  // clock_offset has been taken
  bool line_open;           // plain mode: the last output did not end with a line feed
  bool data_shown;          // plain mode: a data summary was printed since other output
};
TraceState trace_state;

// Indexed by curl_infotype. The text type has no label because trace_dump returns before looking
// one up.
const char *const kDumpLabels[] = {nullptr,          "<= Recv header",   "=> Send header",
                                   "<= Recv data",   "=> Send data",     "<= Recv SSL data",
                                   "=> Send SSL data"};
const char *const kPlainPrefixes[] = {"*", "<", ">", "{", "}", "{", "}"};

// "HH:MM:SS.uuuuuu " of the monotonic clock shifted to the time of day, so
// the stamps never jump when the wall clock is changed.
void make_stamp(char stamp[20]) {
  TimeStamp now = clock_now();
  if (!trace_state.clock_offset_known) {
    // Just whole seconds are shifted; the printed fraction is the monotonic clock's own.
    trace_state.clock_offset = time(nullptr) - now.seconds;
    trace_state.clock_offset_known = true;
  }
  time_t seconds = now.seconds + trace_state.clock_offset;
  struct tm local;
  if (!localtime_r(&seconds, &local)) {
    // An empty stamp lets the line be printed without a time.
    stamp[0] = 0;
    return;
  }
  curl_msnprintf(stamp, 20, "%02d:%02d:%02d.%06ld ", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<long>(now.microseconds));
}

// The open trace destination, creating the trace file on first use. None
// only when there is neither a destination nor an error stream.
FILE *trace_destination(RunSettings *settings) {
  if (!settings->trace_stream) {
    const char *name = settings->trace_file_name;
    if (name && strcmp(name, "-") == 0) {
      settings->trace_stream = stdout;
    } else if (name && strcmp(name, "%") == 0) {
      settings->trace_stream = settings->error_stream;
    } else if (name) {
      settings->trace_stream = fopen(name, "w");
      // This flag marks a stream opened here, as opposed to a borrowed stdout or error stream.
      // When fopen fails, trace_stream stays null, so this call falls back to the error stream and
      // the next one tries the file again.
      if (settings->trace_stream)
        settings->trace_stream_opened = true;
    }
  }
  return settings->trace_stream ? settings->trace_stream : settings->error_stream;
}

void trace_plain(FILE *out, RunSettings *settings, const char *stamp, int type,
                 const char *data, size_t size) {
  TraceState &s = trace_state;
  switch (type) {
    case CURLINFO_TEXT:
    case CURLINFO_HEADER_IN:
      // A block that continues an open line gets neither stamp nor prefix.
      if (!s.line_open)
        curl_mfprintf(out, "%s%s ", stamp, kPlainPrefixes[type]);
      fwrite(data, 1, size, out);
      s.line_open = size > 0 && data[size - 1] != '\n';
      s.data_shown = false;
      break;
    case CURLINFO_HEADER_OUT: {
      // The code below reads data[size - 1], which an empty block does not have.
      if (size == 0) {
        s.line_open = false;
        break;
      }
      size_t start = 0;
      // One block can hold the whole request head, so it is split and each line gets its own
      // prefix. "GET / HTTP/1.1\r\nHost: x\r\n\r\n" gives three prefixed lines, the last one
      // blank.
      for (size_t i = 0; i < size; i++) {
        if (data[i] != '\n')
          continue;
        if (!s.line_open)
          curl_mfprintf(out, "%s> ", stamp);
        fwrite(data + start, 1, i + 1 - start, out);
        s.line_open = false;
        start = i + 1;
      }
      // What follows the last line feed is written without one, and line_open then lets the next
      // block continue it.
      if (start < size) {
        if (!s.line_open)
          curl_mfprintf(out, "%s> ", stamp);
        fwrite(data + start, 1, size - start, out);
      }
      s.line_open = data[size - 1] != '\n';
      s.data_shown = false;
      break;
    }
    case CURLINFO_DATA_IN:
    case CURLINFO_DATA_OUT:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
      if (s.data_shown)
        break;
      // Trace and body would share the terminal, so the summary is left out and the state stays as
      // it was.
      if (settings->stdout_is_terminal && (out == stdout || out == stderr))
        break;
      if (!s.line_open)
        curl_mfprintf(out, "%s%s ", stamp, kPlainPrefixes[type]);
      curl_mfprintf(out, "[%zu bytes data]\n", size);
      s.line_open = false;
      s.data_shown = true;
      break;
    default:
      s.line_open = false;
      s.data_shown = false;
      break;
  }
}

// The bounds test comes first, so callers may ask about a position at or past the end and get
// false.
bool is_crlf(const unsigned char *data, size_t size, size_t at) {
  return at + 1 < size && data[at] == '\r' && data[at + 1] == '\n';
}

void trace_dump(FILE *out, bool ascii, const char *stamp, int type, const unsigned char *data,
                size_t size) {
  if (type == CURLINFO_TEXT) {
    // The block is not null-terminated, so its size is passed as the precision. The line feed
    // comes from the text itself.
    curl_mfprintf(out, "%s== Info: %.*s", stamp, static_cast<int>(size), data);
    return;
  }
  if (type >= CURLINFO_HEADER_IN && type <= CURLINFO_SSL_DATA_OUT)
    curl_mfprintf(out, "%s%s, %zu bytes (0x%zx)\n", stamp, kDumpLabels[type], size, size);
  size_t width = ascii ? 64 : 16;
  size_t i = 0;
  while (i < size) {
    curl_mfprintf(out, "%04zx: ", i);
    if (!ascii) {
      for (size_t c = 0; c < width; c++) {
        // Absent bytes take three blanks each, which keeps the character column aligned in a short
        // last row.
        if (i + c < size)
          curl_mfprintf(out, "%02x ", data[i + c]);
        else
          fputs("   ", out);
      }
    }
    size_t next = i + width < size ? i + width : size;
    for (size_t c = i; c < i + width && c < size; c++) {
      // This catches a CR LF at the very start of a row, such as a blank header line, and gives an
      // empty row. Later ones are caught by the look-ahead below.
      if (ascii && is_crlf(data, size, c)) {
        next = c + 2;
        break;
      }
      fputc(data[c] >= 0x20 && data[c] <= 0x7f ? data[c] : '.', out);
      // The row ends before the CR LF, and the next row starts after it. With 'x' at 0x16 followed
      // by CR LF, next becomes 0x19.
      if (ascii && is_crlf(data, size, c + 1)) {
        next = c + 3;
        break;
      }
    }
    fputc('\n', out);
    i = next;
  }
  fflush(out);
}

}  // namespace

int on_trace(EasyHandle *, curl_infotype type, char *data, size_t size, void *user) {
  OptionGroup *group = static_cast<OptionGroup *>(user);
  RunSettings *settings = group->settings;
  char stamp[20] = "";
  if (settings->trace_time)
    make_stamp(stamp);
  FILE *out = trace_destination(settings);
  if (!out) {
    show_warning(settings, "Failed to create/open output");
    return 0;
  }
  if (settings->trace_kind == TRACE_PLAIN)
    trace_plain(out, settings, stamp, type, data, size);
  else
    trace_dump(out, settings->trace_kind == TRACE_ASCII, stamp, type,
               reinterpret_cast<const unsigned char *>(data), size);
  return 0;
}
