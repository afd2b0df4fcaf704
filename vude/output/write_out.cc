/*
 * Expands a --write-out format after a transfer. print_write_out walks the format once, copying
 * plain text, translating escapes and looking up each %{name} in a table whose rows say where the
 * value comes from and how it is printed. Control variables switch the output stream, stop the
 * output or print the whole table as JSON. The same value writers serve both forms: as_json adds
 * the key and turns a missing value into null, where the plain form prints nothing.
 */
#include "output/write_out.h"

#include <cstring>
#include <strings.h>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "output/transfer_job.h"

namespace {

// How a variable's value is printed; WRITER_NONE for the control variables.
enum WriteOutWriter { WRITER_NONE, WRITER_TIME, WRITER_SIZE, WRITER_NUMBER, WRITER_TEXT };

// The writer must suit the type libcurl returns for info_code: times and sizes are read into a
// curl_off_t, numbers into a long and text into a char pointer. http_version is the exception, a
// long shown as text, and has its own case in write_text.
struct WriteOutEntry {
  const char *name;      // variable name between the braces
  int variable_id;       // identifies the variable (http_code and response_code share one)
  CURLINFO info_code;    // what to ask libcurl; CURLINFO_NONE when we supply the value
  WriteOutWriter writer; // how the value is printed
};

// Variables whose value we supply rather than libcurl, and the control
// variables.
enum VariableId {
  VAR_CONTENT_TYPE,
  VAR_ERRORMSG,
  VAR_EXITCODE,
  VAR_FILENAME_EFFECTIVE,
  VAR_FTP_ENTRY_PATH,
  VAR_HTTP_CODE,
  VAR_HTTP_CONNECT,
  VAR_HTTP_VERSION,
  VAR_JSON,
  VAR_LOCAL_IP,
  VAR_LOCAL_PORT,
  VAR_METHOD,
  VAR_NUM_CONNECTS,
  VAR_NUM_HEADERS,
  VAR_NUM_REDIRECTS,
  VAR_ONERROR,
  VAR_PROXY_SSL_VERIFY_RESULT,
  VAR_REDIRECT_URL,
  VAR_REFERER,
  VAR_REMOTE_IP,
  VAR_REMOTE_PORT,
  VAR_SCHEME,
  VAR_SIZE_DOWNLOAD,
  VAR_SIZE_HEADER,
  VAR_SIZE_REQUEST,
  VAR_SIZE_UPLOAD,
  VAR_SPEED_DOWNLOAD,
  VAR_SPEED_UPLOAD,
  VAR_SSL_VERIFY_RESULT,
  VAR_STDERR,
  VAR_STDOUT,
  VAR_TIME_APPCONNECT,
  VAR_TIME_CONNECT,
  VAR_TIME_NAMELOOKUP,
  VAR_TIME_PRETRANSFER,
  VAR_TIME_REDIRECT,
  VAR_TIME_STARTTRANSFER,
  VAR_TIME_TOTAL,
  VAR_URL,
  VAR_URL_EFFECTIVE,
  VAR_URLNUM,
};

// The variables, sorted by name, ended by a row with a null name.
const WriteOutEntry kWriteOutVariables[] = {
    {"content_type", VAR_CONTENT_TYPE, CURLINFO_CONTENT_TYPE, WRITER_TEXT},
    {"errormsg", VAR_ERRORMSG, CURLINFO_NONE, WRITER_TEXT},
    {"exitcode", VAR_EXITCODE, CURLINFO_NONE, WRITER_NUMBER},
    {"filename_effective", VAR_FILENAME_EFFECTIVE, CURLINFO_NONE, WRITER_TEXT},
    {"ftp_entry_path", VAR_FTP_ENTRY_PATH, CURLINFO_FTP_ENTRY_PATH, WRITER_TEXT},
    {"http_code", VAR_HTTP_CODE, CURLINFO_RESPONSE_CODE, WRITER_NUMBER},
    {"http_connect", VAR_HTTP_CONNECT, CURLINFO_HTTP_CONNECTCODE, WRITER_NUMBER},
    {"http_version", VAR_HTTP_VERSION, CURLINFO_HTTP_VERSION, WRITER_TEXT},
    {"json", VAR_JSON, CURLINFO_NONE, WRITER_NONE},
    {"local_ip", VAR_LOCAL_IP, CURLINFO_LOCAL_IP, WRITER_TEXT},
    {"local_port", VAR_LOCAL_PORT, CURLINFO_LOCAL_PORT, WRITER_NUMBER},
    {"method", VAR_METHOD, CURLINFO_EFFECTIVE_METHOD, WRITER_TEXT},
    {"num_connects", VAR_NUM_CONNECTS, CURLINFO_NUM_CONNECTS, WRITER_NUMBER},
    {"num_headers", VAR_NUM_HEADERS, CURLINFO_NONE, WRITER_NUMBER},
    {"num_redirects", VAR_NUM_REDIRECTS, CURLINFO_REDIRECT_COUNT, WRITER_NUMBER},
    {"onerror", VAR_ONERROR, CURLINFO_NONE, WRITER_NONE},
    {"proxy_ssl_verify_result", VAR_PROXY_SSL_VERIFY_RESULT, CURLINFO_PROXY_SSL_VERIFYRESULT,
     WRITER_NUMBER},
    {"redirect_url", VAR_REDIRECT_URL, CURLINFO_REDIRECT_URL, WRITER_TEXT},
    {"referer", VAR_REFERER, CURLINFO_REFERER, WRITER_TEXT},
    {"remote_ip", VAR_REMOTE_IP, CURLINFO_PRIMARY_IP, WRITER_TEXT},
    {"remote_port", VAR_REMOTE_PORT, CURLINFO_PRIMARY_PORT, WRITER_NUMBER},
    {"response_code", VAR_HTTP_CODE, CURLINFO_RESPONSE_CODE, WRITER_NUMBER},
    {"scheme", VAR_SCHEME, CURLINFO_SCHEME, WRITER_TEXT},
    {"size_download", VAR_SIZE_DOWNLOAD, CURLINFO_SIZE_DOWNLOAD_T, WRITER_SIZE},
    {"size_header", VAR_SIZE_HEADER, CURLINFO_HEADER_SIZE, WRITER_NUMBER},
    {"size_request", VAR_SIZE_REQUEST, CURLINFO_REQUEST_SIZE, WRITER_NUMBER},
    {"size_upload", VAR_SIZE_UPLOAD, CURLINFO_SIZE_UPLOAD_T, WRITER_SIZE},
    {"speed_download", VAR_SPEED_DOWNLOAD, CURLINFO_SPEED_DOWNLOAD_T, WRITER_SIZE},
    {"speed_upload", VAR_SPEED_UPLOAD, CURLINFO_SPEED_UPLOAD_T, WRITER_SIZE},
    {"ssl_verify_result", VAR_SSL_VERIFY_RESULT, CURLINFO_SSL_VERIFYRESULT, WRITER_NUMBER},
    {"stderr", VAR_STDERR, CURLINFO_NONE, WRITER_NONE},
    {"stdout", VAR_STDOUT, CURLINFO_NONE, WRITER_NONE},
    {"time_appconnect", VAR_TIME_APPCONNECT, CURLINFO_APPCONNECT_TIME_T, WRITER_TIME},
    {"time_connect", VAR_TIME_CONNECT, CURLINFO_CONNECT_TIME_T, WRITER_TIME},
    {"time_namelookup", VAR_TIME_NAMELOOKUP, CURLINFO_NAMELOOKUP_TIME_T, WRITER_TIME},
    {"time_pretransfer", VAR_TIME_PRETRANSFER, CURLINFO_PRETRANSFER_TIME_T, WRITER_TIME},
    {"time_redirect", VAR_TIME_REDIRECT, CURLINFO_REDIRECT_TIME_T, WRITER_TIME},
    {"time_starttransfer", VAR_TIME_STARTTRANSFER, CURLINFO_STARTTRANSFER_TIME_T, WRITER_TIME},
    {"time_total", VAR_TIME_TOTAL, CURLINFO_TOTAL_TIME_T, WRITER_TIME},
    {"url", VAR_URL, CURLINFO_NONE, WRITER_TEXT},
    {"url_effective", VAR_URL_EFFECTIVE, CURLINFO_EFFECTIVE_URL, WRITER_TEXT},
    {"urlnum", VAR_URLNUM, CURLINFO_NONE, WRITER_NUMBER},
    {nullptr, 0, CURLINFO_NONE, WRITER_NONE},
};

// Printing null keeps the key in the JSON object, and the comma that follows it stays valid. In
// plain output the variable simply vanishes.
void write_missing(FILE *stream, const WriteOutEntry *entry, bool as_json) {
  if (as_json)
    curl_mfprintf(stream, "\"%s\":null", entry->name);
}

void write_time(FILE *stream, const WriteOutEntry *entry, TransferJob *job, bool as_json) {
  curl_off_t us;
  if (curl_easy_getinfo(job->easy, entry->info_code, &us) != CURLE_OK) {
    write_missing(stream, entry, as_json);
    return;
  }
  if (as_json)
    curl_mfprintf(stream, "\"%s\":", entry->name);
  // The value is in microseconds, and the remainder is padded to six digits: 1234567 prints
  // 1.234567 and 5000 prints 0.005000.
  curl_mfprintf(stream, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                static_cast<unsigned long long>(us % 1000000));
}

// Serves the byte counts and the transfer speeds, which libcurl delivers as 64-bit integers.
void write_size(FILE *stream, const WriteOutEntry *entry, TransferJob *job, bool as_json) {
  curl_off_t value;
  if (curl_easy_getinfo(job->easy, entry->info_code, &value) != CURLE_OK) {
    write_missing(stream, entry, as_json);
    return;
  }
  if (as_json)
    curl_mfprintf(stream, "\"%s\":", entry->name);
  curl_mfprintf(stream, "%lld", static_cast<long long>(value));
}

void write_number(FILE *stream, const WriteOutEntry *entry, TransferJob *job, int result,
                  bool as_json) {
  long value = 0;
  bool known = true;
  switch (entry->variable_id) {
    case VAR_EXITCODE:
      value = result;
      break;
    case VAR_NUM_HEADERS:
      value = job->header_count;
      break;
    case VAR_URLNUM:
      value = job->url_number;
      // A negative number means that the job has none.
      known = job->url_number >= 0;
      break;
    default:
      known = curl_easy_getinfo(job->easy, entry->info_code, &value) == CURLE_OK;
      break;
  }
  if (!known) {
    write_missing(stream, entry, as_json);
  } else if (as_json) {
    // JSON numbers may not have leading zeros, so the three-digit padding below applies to plain
    // output only. Without a response, the code 0 prints as 0 here and as 000 there.
    curl_mfprintf(stream, "\"%s\":%ld", entry->name, value);
  } else if (entry->variable_id == VAR_HTTP_CODE || entry->variable_id == VAR_HTTP_CONNECT) {
    curl_mfprintf(stream, "%03ld", value);
  } else {
    curl_mfprintf(stream, "%ld", value);
  }
}

// Maps libcurl's version constants to text. A constant not listed gives null, which write_text
// treats as a missing value.
const char *http_version_text(long version) {
  switch (version) {
    case 0:
      return "0";
    case CURL_HTTP_VERSION_1_0:
      return "1";
    case CURL_HTTP_VERSION_1_1:
      return "1.1";
    case CURL_HTTP_VERSION_2_0:
      return "2";
    case CURL_HTTP_VERSION_3:
      return "3";
    default:
      return nullptr;
  }
}

void write_text(FILE *stream, const WriteOutEntry *entry, TransferJob *job, int result,
                bool as_json) {
  const char *text = nullptr;
  switch (entry->variable_id) {
    case VAR_ERRORMSG:
      // A successful transfer has no message. On failure, the detailed text in the job's error
      // buffer is preferred, and libcurl's general text for the code is used when the buffer is
      // empty.
      if (result)
        text = job->error_text[0] ? job->error_text
                                  : curl_easy_strerror(static_cast<CURLcode>(result));
      break;
    case VAR_URL:
      text = job->url;
      break;
    case VAR_FILENAME_EFFECTIVE:
      text = job->body.path;
      break;
    // libcurl stores a long for this item, so it must not reach the default case, which passes a
    // char pointer.
    case VAR_HTTP_VERSION: {
      long version;
      if (curl_easy_getinfo(job->easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK)
        text = http_version_text(version);
      break;
    }
    default: {
      char *value = nullptr;
      // libcurl can succeed and still hand back null, for instance when there was no redirect. The
      // string belongs to the handle and is not freed here.
      if (curl_easy_getinfo(job->easy, entry->info_code, &value) == CURLE_OK)
        text = value;
      break;
    }
  }
  if (!text) {
    write_missing(stream, entry, as_json);
  } else if (as_json) {
    // Text is escaped inside the JSON quotes but printed unchanged in the plain form.
    curl_mfprintf(stream, "\"%s\":\"", entry->name);
    write_json_text(stream, text);
    fputc('"', stream);
  } else {
    fputs(text, stream);
  }
}

// Picks the value writer from the table row. A control variable has none and prints nothing here.
void write_variable(FILE *stream, const WriteOutEntry *entry, TransferJob *job, int result,
                    bool as_json) {
  switch (entry->writer) {
    case WRITER_TIME:
      write_time(stream, entry, job, as_json);
      break;
    case WRITER_SIZE:
      write_size(stream, entry, job, as_json);
      break;
    case WRITER_NUMBER:
      write_number(stream, entry, job, result, as_json);
      break;
    case WRITER_TEXT:
      write_text(stream, entry, job, result, as_json);
      break;
    case WRITER_NONE:
      break;
  }
}

// The name is a slice of the format that ends at the brace, not at a null, so the lengths are
// compared first. This also keeps "url" from matching "url_effective" and makes an empty name
// unknown. Case is ignored.
const WriteOutEntry *find_variable(const char *name, size_t length) {
  for (const WriteOutEntry *e = kWriteOutVariables; e->name; e++) {
    if (strlen(e->name) == length && strncasecmp(e->name, name, length) == 0)
      return e;
  }
  return nullptr;
}

}  // namespace

// Writes the text with JSON escapes but without the surrounding quotes, which the caller adds.
// Reading the bytes as unsigned keeps those from 0x80 up out of the control-character test, so
// UTF-8 passes through unchanged.
void write_json_text(FILE *stream, const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    switch (*p) {
      case '\b':
        fputs("\\b", stream);
        break;
      case '\t':
        fputs("\\t", stream);
        break;
      case '\n':
        fputs("\\n", stream);
        break;
      case '\f':
        fputs("\\f", stream);
        break;
      case '\r':
        fputs("\\r", stream);
        break;
      case '"':
        fputs("\\\"", stream);
        break;
      case '\\':
        fputs("\\\\", stream);
        break;
      default:
        if (*p < 0x20)
          curl_mfprintf(stream, "\\u%04x", *p);
        else
          fputc(*p, stream);
        break;
    }
  }
}

namespace {

// The `json` variable: every variable as one JSON object.
void write_json_object(FILE *stream, TransferJob *job, int result) {
  fputc('{', stream);
  for (const WriteOutEntry *e = kWriteOutVariables; e->name; e++) {
    // Skipping the control rows here also avoids a comma with no member before it.
    if (e->writer == WRITER_NONE)
      continue;
    write_variable(stream, e, job, result, true);
    // A comma may follow every member because the version member below closes the object.
    fputc(',', stream);
  }
  fputs("\"vude_version\":\"", stream);
  write_json_text(stream, curl_version());
  fputs("\"}", stream);
}

}  // namespace

// Expands the format from left to right in one pass. A stream chosen by %{stderr} or %{stdout}
// holds for the rest of this format, and each call starts again on stdout.
void print_write_out(const char *format, TransferJob *job, int result) {
  FILE *stream = stdout;
  const char *p = format;
  while (*p) {
    // This test comes before the brace test, so "%%{url}" prints a literal "%{url}".
    if (p[0] == '%' && p[1] == '%') {
      fputc('%', stream);
      p += 2;
    } else if (p[0] == '%' && p[1] == '{') {
      const char *close = strchr(p + 2, '}');
      // Without a closing brace, the two characters are printed as they are and the rest is read
      // as ordinary format text.
      if (!close) {
        fputs("%{", stream);
        p += 2;
        continue;
      }
      const char *name = p + 2;
      size_t length = static_cast<size_t>(close - name);
      // Moving on before the lookup means that an unknown name is skipped whole when the loop
      // continues.
      p = close + 1;
      const WriteOutEntry *entry = find_variable(name, length);
      if (!entry) {
        // The message goes to stderr whichever stream is selected, and the remaining format is
        // still processed.
        curl_mfprintf(stderr, "vude: unknown --write-out variable: '%.*s'\n",
                      static_cast<int>(length), name);
        continue;
      }
      switch (entry->variable_id) {
        case VAR_JSON:
          write_json_object(stream, job, result);
          break;
        case VAR_ONERROR:
          // On success, everything after %{onerror} is dropped. "done%{onerror} failed" prints
          // "done" for result 0 and "done failed" for any other.
          if (result == 0)
            return;
          break;
        case VAR_STDERR:
          stream = stderr;
          break;
        case VAR_STDOUT:
          stream = stdout;
          break;
        default:
          write_variable(stream, entry, job, result, false);
          break;
      }
    } else if (p[0] == '%') {
      fputc('%', stream);
      // An unknown pair such as "%x" is copied unchanged. A lone percent sign at the end advances
      // by one, so the terminator is not skipped.
      if (p[1]) {
        fputc(p[1], stream);
        p += 2;
      } else {
        p += 1;
      }
    } else if (p[0] == '\\') {
      switch (p[1]) {
        case 'r':
          fputc('\r', stream);
          break;
        case 't':
          fputc('\t', stream);
          break;
        case 'n':
          fputc('\n', stream);
          break;
        case 0:
          fputc('\\', stream);
          // A backslash ends the format here; the shared step of two below would pass the
          // terminator.
          return;
        default:
          // Unknown escapes keep their backslash. A doubled backslash also lands here, so both
          // characters are printed and the character after them is read on its own.
          fputc('\\', stream);
          fputc(p[1], stream);
          break;
      }
      p += 2;
    } else {
      fputc(*p++, stream);
    }
  }
}
