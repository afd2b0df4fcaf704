// After every transfer: report the failure, decide on a retry, and either
// rewind the output for the next attempt or close everything the job owns.
#include "transfer/post_transfer.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <curl/mprintf.h>

#include "foundation/clock.h"
#include "foundation/easy_handle.h"
#include "foundation/messages.h"
#include "foundation/records.h"
#include "output/file_attributes.h"
#include "output/header_callback.h"
#include "output/output_sink.h"
#include "output/upload.h"
#include "output/write_out.h"
#include "transfer/transfer_list.h"
#include "transfer/url_helpers.h"

const char *const kRetryReasonTexts[6] = {
    "", "(retrying all errors)", ": timeout", ": connection refused", ": HTTP error", ": FTP error",
};

namespace {

constexpr long kMaxRetryDelayMs = 600000;
// Retry-After values above kMaxSeconds count as the largest wait.
constexpr long kMaxRetryAfterMs = 2147483647L;

// Where users of the router find out about certificate verification.
constexpr char kCertificateHelpPage[] = "/usr/share/doc/vude/ssl-certificates.md";

void print_failure(RunSettings *settings, TransferJob *job, CURLcode result) {
  FILE *err = settings->error_stream;
  curl_mfprintf(err, "vude: (%d) %s\n", static_cast<int>(result),
                job->error_text[0] ? job->error_text : curl_easy_strerror(result));
  if (result == CURLE_PEER_FAILED_VERIFICATION)
    curl_mfprintf(err,
                  "More details here: %s\n\n"
                  "vude failed to verify the legitimacy of the server and therefore could not\n"
                  "establish a secure connection to it. To learn more about this situation and\n"
                  "how to fix it, please visit the web page mentioned above.\n",
                  kCertificateHelpPage);
}

bool is_http(long protocol) { return protocol == CURLPROTO_HTTP || protocol == CURLPROTO_HTTPS; }

long response_code(EasyHandle *easy) {
  long code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
    code = 0;
  return code;
}

// The wait of a retry for an HTTP answer: the server's Retry-After when it
// gave one. False when that wait would run past --retry-max-time.
bool apply_retry_after(RunSettings *settings, TransferJob *job, long *wait) {
  curl_off_t seconds = 0;
  // libcurl reports a date in the past as a negative number of seconds; it
  // asks for no wait, just like zero or a value it could not read.
  if (curl_easy_getinfo(job->easy, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds <= 0)
    return true;
  // In 64 bits: a long has 32 on the router, and the largest value below
  // the cap still fits there once multiplied.
  *wait = seconds > kMaxSeconds ? kMaxRetryAfterMs : static_cast<long>(seconds * 1000);
  int max_time = job->group->retry_max_time;
  if (max_time) {
    curl_off_t elapsed = clock_diff_ms(clock_now(), job->retry_start) / 1000;
    if (seconds > static_cast<curl_off_t>(INT_MAX) || elapsed + seconds > max_time) {
      show_warning(settings, "The Retry-After: time would make this command line exceed the "
                             "maximum allowed time for retries.");
      return false;
    }
  }
  return true;
}

// False when body bytes of this attempt went where they cannot be removed
// again: standard output, or a named output that is not a regular file.
bool can_cut_back(OutputSink *body) {
  if (body->bytes_written == 0)
    return true;
  if (!body->path || !body->file_stream)
    return false;
  struct stat info;
  return fstat(fileno(body->file_stream), &info) != 0 || S_ISREG(info.st_mode);
}

// Cuts the output file back to what it held before this attempt. 0, or 23
// after the message when that fails.
CURLcode discard_partial_output(RunSettings *settings, OutputSink *body, bool shown) {
  if (!body->path || !body->file_stream)
    return CURLE_OK;
  fflush(body->file_stream);
  int fd = fileno(body->file_stream);
  // Only a regular file can be cut back. What went to a device or a pipe
  // named as the output (-o /dev/null) is gone, as with standard output, and
  // the retry simply writes after it.
  struct stat info;
  bool measured = fstat(fd, &info) == 0;
  if (measured && !S_ISREG(info.st_mode))
    return CURLE_OK;
  // Headers copied in by --include are not counted in bytes_written but are
  // thrown away all the same, so measure the file itself where possible.
  int64_t excess = measured ? static_cast<int64_t>(info.st_size) - body->initial_size
                            : body->bytes_written;
  if (excess <= 0 && body->bytes_written == 0)
    return CURLE_OK;
  if (!settings->mute)
    curl_mfprintf(settings->error_stream, "Throwing away %lld bytes\n",
                  static_cast<long long>(excess > 0 ? excess : body->bytes_written));
  if (ftruncate(fd, static_cast<off_t>(body->initial_size))) {
    if (shown)
      curl_mfprintf(settings->error_stream, "vude: (23) Failed to truncate file\n");
    return CURLE_WRITE_ERROR;
  }
  if (fseek(body->file_stream, 0, SEEK_END)) {
    if (shown)
      curl_mfprintf(settings->error_stream, "vude: (23) Failed seeking to end of file\n");
    return CURLE_WRITE_ERROR;
  }
  body->bytes_written = 0;
  return CURLE_OK;
}

void release_sink_path(OutputSink *sink) {
  if (sink->owns_path)
    free(sink->path);
  sink->path = nullptr;
  sink->owns_path = false;
}

void close_owned_stream(OutputSink *sink) {
  if (sink->opened_here && sink->file_stream)
    fclose(sink->file_stream);
  sink->file_stream = nullptr;
  sink->opened_here = false;
}

void release_text(char **text) {
  free(*text);
  *text = nullptr;
}

// Closes the header-dump and ETag streams, releases the sinks' names, the
// handle and the job's texts.
void release_job_resources(TransferJob *job) {
  close_owned_stream(&job->header_dump);
  close_owned_stream(&job->etag_sink);
  release_sink_path(&job->body);
  release_sink_path(&job->header_dump);
  release_sink_path(&job->etag_sink);
  release_easy_handle(job->run, job->easy, job->group);
  job->easy = nullptr;
  release_text(&job->url);
  release_text(&job->progress_line);
  release_text(&job->separator_line);
  release_text(&job->output_name);
  release_text(&job->upload_name);
}

}  // namespace

RetryReason choose_retry_reason(const RetryFacts &facts) {
  RetryReason reason = RETRY_NONE;
  switch (facts.result) {
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_FTP_ACCEPT_TIMEOUT:
  case CURLE_OPERATION_TIMEDOUT:
    reason = RETRY_TIMEOUT;
    break;
  default:
    if (facts.result == CURLE_COULDNT_CONNECT && facts.retry_connrefused) {
      if (facts.os_errno == ECONNREFUSED)
        reason = RETRY_CONNREFUSED;
    } else if (facts.result == CURLE_OK ||
               (facts.result == CURLE_HTTP_RETURNED_ERROR && facts.fail)) {
      if (is_http(facts.protocol)) {
        switch (facts.response_code) {
        case 408: case 429: case 500: case 502: case 503: case 504:
          reason = RETRY_HTTP;
          break;
        default:
          break;
        }
      }
    } else if ((facts.protocol == CURLPROTO_FTP || facts.protocol == CURLPROTO_FTPS) &&
               facts.response_code >= 400 && facts.response_code <= 499) {
      reason = RETRY_FTP;
    }
    break;
  }
  if (reason == RETRY_NONE && facts.result != CURLE_OK && facts.retry_all_errors)
    reason = RETRY_ALL_ERRORS;
  return reason;
}

long next_retry_delay(long current_ms) {
  if (current_ms > kMaxRetryDelayMs / 2)
    return kMaxRetryDelayMs;
  return current_ms * 2;
}

CURLcode post_transfer(RunSettings *settings, TransferJob *job, CURLcode result, bool *retry,
                       long *delay_ms) {
  *retry = false;
  *delay_ms = 0;
  if (!job->group || !job->easy)
    return result;
  OptionGroup *group = job->group;
  EasyHandle *easy = job->easy;
  OutputSink *body = &job->body;
  bool shown = settings->show_errors != 0;

  if (job->upload_fd_opened) {
    close(job->upload_fd);
    job->upload_fd_opened = false;
    job->upload_fd = 0;
  }

  // The write callback stopped a body at --max-filesize; libcurl only saw
  // a failed write.
  if (job->body_over_limit) {
    job->body_over_limit = false;
    if (result == CURLE_WRITE_ERROR) {
      result = CURLE_FILESIZE_EXCEEDED;
      job->error_text[0] = '\0';
    }
  }

  bool explained = job->failure_explained;
  // The explanation covers this one failure only; a later one (of a retry)
  // must still be reported.
  job->failure_explained = false;
  if (result != CURLE_OK && !explained && shown) {
    print_failure(settings, job, result);
  } else {
    // An error answer turns into a failure only for a transfer that worked;
    // a transfer that already failed keeps its own result.
    if (group->fail_with_body && result == CURLE_OK) {
      long code = response_code(easy);
      if (code >= 400) {
        if (shown)
          curl_mfprintf(settings->error_stream,
                        "vude: (%d) The requested URL returned error: %ld\n",
                        static_cast<int>(CURLE_HTTP_RETURNED_ERROR), code);
        result = CURLE_HTTP_RETURNED_ERROR;
      }
    }
    if (result == CURLE_OK) {
      if (group->xattr && body->opened_here && body->file_stream &&
          store_file_attributes(easy, fileno(body->file_stream)))
        show_warning(settings, "Error setting extended attributes on '%s': %s\n",
                     body->path ? body->path : "", strerror(errno));
      if (!body->file_stream && body->bytes_written == 0) {
        long unmet = 0;
        if (curl_easy_getinfo(easy, CURLINFO_CONDITION_UNMET, &unmet) != CURLE_OK)
          unmet = 0;
        if (!unmet && !open_output_sink(body, group))
          result = CURLE_WRITE_ERROR;
      }
    }
  }

  if (!body->is_regular_file && body->file_stream && fflush(body->file_stream) &&
      result == CURLE_OK) {
    if (shown)
      curl_mfprintf(settings->error_stream, "vude: (%d) Failed writing body\n",
                    static_cast<int>(CURLE_WRITE_ERROR));
    result = CURLE_WRITE_ERROR;
  }

  bool retry_allowed = job->retries_left != 0;
  if (retry_allowed && group->retry_max_time &&
      clock_diff_ms(clock_now(), job->retry_start) >=
          static_cast<int64_t>(group->retry_max_time) * 1000)
    retry_allowed = false;
  if (retry_allowed) {
    RetryFacts facts{};
    facts.result = result;
    facts.protocol = transfer_protocol(easy);
    facts.response_code = response_code(easy);
    long os_errno = 0;
    if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) != CURLE_OK)
      os_errno = 0;
    facts.os_errno = os_errno;
    // --fail-with-body turns error answers into 22 just like --fail does.
    facts.fail = group->fail || group->fail_with_body;
    facts.retry_connrefused = group->retry_connrefused;
    facts.retry_all_errors = group->retry_all_errors;
    RetryReason reason = choose_retry_reason(facts);
    long wait = job->retry_delay_ms;
    if (reason == RETRY_HTTP && !apply_retry_after(settings, job, &wait))
      reason = RETRY_NONE;
    // A failed attempt that already wrote to an output that cannot be cut
    // back would have its start written a second time by the retry.
    if (reason != RETRY_NONE && result != CURLE_OK && !can_cut_back(body)) {
      show_warning(settings,
                   "Not retrying: %lld bytes already went to %s and cannot be taken back.\n",
                   static_cast<long long>(body->bytes_written),
                   body->path ? body->path : "standard output");
      reason = RETRY_NONE;
    }
    // Upload bytes read from a pipe are gone: the retry would send an empty
    // or short body and could well be told it succeeded.
    if (reason != RETRY_NONE && !upload_can_be_sent_again(&job->upload)) {
      show_warning(settings,
                   "Not retrying: %lld bytes of the upload were already read from %s and "
                   "cannot be read again.\n",
                   static_cast<long long>(job->upload.bytes_read),
                   is_stdin_name(job->upload_name) ? "standard input" : job->upload_name);
      reason = RETRY_NONE;
    }
    if (reason != RETRY_NONE) {
      show_warning(settings, "Problem %s. Will retry in %ld seconds. %ld retries left.\n",
                   kRetryReasonTexts[reason], wait / 1000, job->retries_left);
      job->retries_left--;
      if (group->retry_delay == 0)
        job->retry_delay_ms = next_retry_delay(job->retry_delay_ms);
      CURLcode discarded = discard_partial_output(settings, body, shown);
      if (discarded != CURLE_OK)
        return discarded;
      *retry = true;
      *delay_ms = wait;
      return CURLE_OK;
    }
  }

  if (settings->progress_mode == 1 && job->progress_bar.calls && job->progress_bar.out)
    fputc('\n', job->progress_bar.out);

  bool close_failed = false;
  if (body->opened_here && body->file_stream) {
    int closed = fclose(body->file_stream);
    body->file_stream = nullptr;
    body->opened_here = false;
    if (closed && result == CURLE_OK) {
      if (shown)
        curl_mfprintf(settings->error_stream, "vude: (%d) Failed writing body\n",
                      static_cast<int>(CURLE_WRITE_ERROR));
      result = CURLE_WRITE_ERROR;
      close_failed = true;
    }
    // An empty file that the failed transfer made itself would look like
    // an empty download.
    if (result != CURLE_OK)
      remove_empty_created_file(body, group);
  }
  if (!close_failed && result == CURLE_OK && group->remote_time && body->is_regular_file &&
      body->path) {
    curl_off_t filetime = -1;
    if (curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &filetime) != CURLE_OK)
      filetime = -1;
    set_file_times(filetime, body->path, settings);
  }
  if (group->write_out)
    print_write_out(group->write_out, job, result);

  release_job_resources(job);
  return result;
}

void discard_unstarted_job(TransferJob *job) {
  if (!job->easy)
    return;
  close_owned_stream(&job->body);  // a file opened for resuming stays as it was
  release_job_resources(job);
}
