/*
 * Turns the option groups into transfer jobs, one per call. create_next_transfer runs walk_group
 * on the current group, which resumes from the position stored in the group itself, and create_job
 * builds the job and then advances that position. URLs vary fastest, then upload names, then
 * entries, then groups. A job joins the run's list early, so a failure halfway leaves it there for
 * the run driver to finish. The If-None-Match header being reused is remembered in file-level
 * variables without locking, so calls must not overlap.
 */
#include "transfer/transfer_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <curl/mprintf.h>

#include "builders/glob.h"
#include "cli/value_parsers.h"
#include "foundation/easy_handle.h"
#include "foundation/file_readers.h"
#include "foundation/messages.h"
#include "output/output_sink.h"
#include "output/transfer_run.h"
#include "output/upload.h"
#include "transfer/handle_setup.h"
#include "transfer/url_helpers.h"

namespace {

// Standard output stays what it is for the whole run, so whether it is a
// terminal is asked once, not once per transfer.
bool is_terminal(FILE *stream) {
  // -1 means not asked yet; isatty answers 0 or 1, so an answer cannot be mistaken for it.
  static int stdout_answer = -1;
  if (stream != stdout)
    return isatty(fileno(stream));
  if (stdout_answer < 0)
    stdout_answer = isatty(STDOUT_FILENO);
  return stdout_answer;
}

constexpr const char kSeparator[] = "--_vude_--";

// Hands ownership to the caller and empties the slot first, so two jobs cannot end up sharing one
// handle. The result is null when no spare exists and curl_easy_init fails.
EasyHandle *take_easy_handle(TransferRun *run) {
  EasyHandle *easy = run->spare_handle;
  run->spare_handle = nullptr;
  return easy ? easy : curl_easy_init();
}

// libcurl keeps these in the easy handle beyond one transfer (and writes
// some of them back only when the handle is cleaned up), so a fresh handle
// and a reset one would not behave alike.
bool keeps_state_in_handle(const OptionGroup *group) {
  return group->hsts_file || group->alt_svc_file || group->cookie_files || group->cookie_jar ||
         group->resolve;
}

// The If-None-Match header added to a group's --header list. Later jobs of
// the same group replace its text instead of adding another header.
OptionGroup *etag_header_group = nullptr;
// Borrowed: the node belongs to the group's header list. set_etag_header looks for it in that list
// before touching it, and release_walk_state drops both pointers.
curl_slist *etag_header_node = nullptr;

// A malloc'ed copy of a libcurl-formatted text.
char *format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *format_text(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *formatted = curl_mvaprintf(format, args);
  va_end(args);
  if (!formatted)
    return nullptr;
  // Text from curl_mvaprintf has to be released with curl_free, but the job's texts are released
  // with free, hence the second copy.
  char *copy = strdup(formatted);
  curl_free(formatted);
  return copy;
}

// Replaces *text by a malloc'ed copy of the environment variable `name`.
// Returns false only when the variable is set and could not be copied.
bool take_env(const char *name, char **text, bool *found) {
  char *value = curl_getenv(name);
  *found = value != nullptr;
  if (!value)
    return true;
  char *copy = strdup(value);
  curl_free(value);
  if (!copy)
    return false;
  // The old text goes only once the copy exists, so a failed copy leaves *text as it was. An unset
  // variable leaves it alone too.
  free(*text);
  *text = copy;
  return true;
}

// CA locations from the environment, for a group without --cacert and
// --capath. *capath_from_env tells that SSL_CERT_DIR was used.
CURLcode ca_from_environment(RunSettings *settings, OptionGroup *group, bool *capath_from_env) {
  if (group->cacert || group->capath)
    return CURLE_OK;
  // With --insecure the CA locations matter only for a DoH server that is still verified. So
  // insecure alone stops here, while insecure with doh_url set and doh_insecure unset goes on to
  // read the environment.
  if (group->insecure && !(group->doh_url && !group->doh_insecure))
    return CURLE_OK;

  // This handle performs no transfer; it exists to ask libcurl which TLS backend is in use, and
  // each path below cleans it up.
  EasyHandle *probe = curl_easy_init();
  if (!probe)
    return CURLE_OUT_OF_MEMORY;
  curl_tlssessioninfo *tls = nullptr;
  CURLcode result = curl_easy_getinfo(probe, CURLINFO_TLS_SSL_PTR, &tls);
  if (result != CURLE_OK) {
    curl_easy_cleanup(probe);
    return result;
  }
  // Schannel relies on the Windows certificate store by default, so the variables are left unread
  // there.
  if (tls && tls->backend == CURLSSLBACKEND_SCHANNEL) {
    curl_easy_cleanup(probe);
    return CURLE_OK;
  }

  bool found = false;
  // The first variable found wins: VUDE_CA_BUNDLE, then SSL_CERT_DIR, then SSL_CERT_FILE. The
  // value is stored in the group, so later passes over the same group return at the first check
  // above.
  if (!take_env("VUDE_CA_BUNDLE", &group->cacert, &found)) {
    show_error(settings, "out of memory\n");
    result = CURLE_OUT_OF_MEMORY;
  } else if (!found) {
    if (!take_env("SSL_CERT_DIR", &group->capath, &found)) {
      show_usage_error(settings->error_stream, "out of memory\n");
      result = CURLE_OUT_OF_MEMORY;
    } else if (found) {
      *capath_from_env = true;
    } else if (!take_env("SSL_CERT_FILE", &group->cacert, &found)) {
      show_error(settings, "out of memory\n");
      result = CURLE_OUT_OF_MEMORY;
    }
  }
  curl_easy_cleanup(probe);
  return result;
}

// --data turned into a request: moved to the URL with --get, a POST
// otherwise.
CURLcode choose_request_data(OptionGroup *group) {
  if (!group->post_data)
    return CURLE_OK;
  RequestKind kind;
  if (group->use_get) {
    if (group->get_fields)
      return CURLE_OK;
    // The text changes owner here. With post_data empty, the next pass over the group returns at
    // the top, and release_walk_state frees the text as get_fields.
    group->get_fields = group->post_data;
    group->post_data = nullptr;
    kind = group->no_body ? REQUEST_HEAD : REQUEST_GET;
  } else {
    kind = REQUEST_POST;
  }
  if (set_request_kind(group, kind, &group->request_kind))
    return CURLE_FAILED_INIT;
  return CURLE_OK;
}

// Forgets the names an entry's URL left unclaimed or has used up.
void retire_entry(UrlSpec *url_entry) {
  // The URL itself stays in the entry. Clearing the pointers makes it harmless to retire an entry
  // twice.
  free(url_entry->output_name);
  url_entry->output_name = nullptr;
  free(url_entry->upload_name);
  url_entry->upload_name = nullptr;
  url_entry->flags = 0;
}

// Releases the patterns and names of the entry being walked.
void release_entry_state(OptionGroup *group) {
  free_url_glob(group->url_glob);
  group->url_glob = nullptr;
  free(group->output_template);
  group->output_template = nullptr;
  free(group->upload_name);
  group->upload_name = nullptr;
  free_url_glob(group->upload_glob);
  group->upload_glob = nullptr;
}

// Moves the walk to the entry after the current one.
void next_spec(OptionGroup *group) {
  // Needs a current entry. After the last one walk_spec becomes null, which ends the loop in
  // walk_group.
  group->walk_spec = group->walk_spec->next;
  group->upload_index = 0;
  // Each entry counts its own upload names.
  group->upload_count = 1;
}

FILE *message_stream(RunSettings *settings) {
  return settings->show_errors == 0 ? nullptr : settings->error_stream;
}

// From here on the list holds the job, so later failures in create_job return without freeing it.
// jobs_created counts jobs ever appended; release_job does not lower it.
void append_job(TransferRun *run, TransferJob *job) {
  job->run = run;
  job->prev = run->tail;
  if (run->tail)
    run->tail->next = job;
  else
    run->head = job;
  run->tail = job;
  ++run->jobs_created;
}

void use_stdout(OutputSink *sink) {
  // Clearing the whole sink also leaves opened_here false, which separates the shared standard
  // output from files opened for one job.
  memset(sink, 0, sizeof *sink);
  sink->file_stream = stdout;
}

// Opens a named file for a header-dump or ETag sink.
bool open_named_sink(OutputSink *sink, const char *path, const char *mode) {
  FILE *stream = fopen(path, mode);
  if (!stream)
    return false;
  // The path is borrowed from the caller, not copied, so the group's text must outlive the sink.
  sink->path = const_cast<char *>(path);
  sink->file_stream = stream;
  sink->is_regular_file = true;
  sink->opened_here = true;
  return true;
}

CURLcode open_header_dump(RunSettings *settings, OptionGroup *group, TransferJob *job) {
  const char *path = group->header_dump_file;
  if (!path || !strcmp(path, "-"))
    return CURLE_OK;
  bool seen = false;
  // The first transfer of the run that writes to a file truncates it, later
  // ones (of any group) append.
  TransferRun *run = job->run;
  for (const curl_slist *name = run->dump_files_opened; name; name = name->next)
    seen = seen || !strcmp(name->data, path);
  if (!open_named_sink(&job->header_dump, path, seen ? "ab" : "wb")) {
    show_warning(settings, "Failed to open %s\n", path);
    return CURLE_WRITE_ERROR;
  }
  // The name is recorded only after the open succeeded, so a failed open does not make a later job
  // append. curl_slist_append returns null on failure and leaves the old list intact, which is why
  // the result is checked before it replaces the list head.
  if (!seen) {
    curl_slist *grown = curl_slist_append(run->dump_files_opened, path);
    if (!grown)
      return CURLE_OUT_OF_MEMORY;
    run->dump_files_opened = grown;
  }
  return CURLE_OK;
}

// Puts the If-None-Match header into the group's --header list, replacing
// the one an earlier job of the group added.
bool set_etag_header(OptionGroup *group, const char *header) {
  curl_slist *fresh = curl_slist_append(nullptr, header);
  if (!fresh)
    return false;
  bool replace = false;
  // The remembered node is compared by address and not read until it has been found in the list,
  // so a stale pointer would just lead to a new header being appended.
  if (etag_header_group == group)
    for (curl_slist *entry = group->headers; entry && !replace; entry = entry->next)
      replace = entry == etag_header_node;
  if (replace) {
    // The texts are swapped, not overwritten: the old one moves into the temporary node and is
    // freed with it. The list keeps its nodes and their order.
    char *old = etag_header_node->data;
    etag_header_node->data = fresh->data;
    fresh->data = old;
    curl_slist_free_all(fresh);
    return true;
  }
  curl_slist *tail = group->headers;
  while (tail && tail->next)
    tail = tail->next;
  if (tail)
    tail->next = fresh;
  else
    group->headers = fresh;
  etag_header_group = group;
  etag_header_node = fresh;
  return true;
}

CURLcode add_etag_compare(RunSettings *settings, OptionGroup *group) {
  const char *path = group->etag_compare_file;
  FILE *file = fopen(path, "r");
  // A missing file is an error only without --etag-save. With it, this may be the first run,
  // before any ETag was stored, and the request goes out with an empty quoted ETag instead.
  if (!file && !group->etag_save_file) {
    show_error(settings, "Failed to open %s\n", path);
    return CURLE_READ_ERROR;
  }
  char *etag = nullptr;
  if (file && read_text_file(file, &etag) != ARG_OK)
    etag = nullptr;
  // libcurl drops a header whose value is empty unless it is written with
  // ';' in place of the ':'.
  char *header;
  // No readable file gives an empty quoted tag, an empty file gives the form with ';', and
  // otherwise the file's text is inserted as it stands. All three are malloc'ed, so one free below
  // fits each.
  if (!etag)
    header = strdup("If-None-Match: \"\"");
  else if (!etag[0])
    header = strdup("If-None-Match;");
  else
    header = format_text("If-None-Match: %s", etag);
  free(etag);
  bool stored = header && set_etag_header(group, header);
  free(header);
  if (file)
    fclose(file);
  if (!stored) {
    show_error(settings, "Failed to allocate memory for custom etag header\n");
    return CURLE_OUT_OF_MEMORY;
  }
  return CURLE_OK;
}

CURLcode open_etag_save(RunSettings *settings, OptionGroup *group, TransferJob *job) {
  const char *path = group->etag_save_file;
  if (!path || !strcmp(path, "-"))
    return CURLE_OK;
  if (!open_named_sink(&job->etag_sink, path, "wb")) {
    show_warning(settings, "Failed to open %s\n", path);
    return CURLE_WRITE_ERROR;
  }
  return CURLE_OK;
}

// Names the output file of the job and prepares resuming into it.
CURLcode name_output_file(RunSettings *settings, OptionGroup *group, TransferJob *job) {
  // The steps build on each other: choose a name, fill in glob matches, prefix the directory,
  // create the parents of that final path, and only then look at the file's size for resuming.
  CURLcode result;
  if (!job->output_name) {
    result = remote_file_name(&job->output_name, job->url);
    if (result != CURLE_OK) {
      show_error(settings,
                 "Failed to extract a sensible file name from the URL to use for storage!\n");
      return result;
    }
    // An empty name is accepted with remote_header_name, where the name can still come from a
    // response header.
    if (!job->output_name[0] && !group->remote_header_name) {
      show_error(settings, "Remote file name has no length!\n");
      return CURLE_WRITE_ERROR;
    }
  }
  if (group->url_glob) {
    char *filled = nullptr;
    // create_job has already expanded this job's URL, so the glob stands at the match the name
    // refers to.
    int filled_result = fill_output_name(&filled, job->output_name, group->url_glob);
    if (filled_result != CURLE_OK) {
      show_warning(settings, "bad output glob!\n");
      // Say which limit it was rather than "Out of memory".
      if (group->url_glob->error_text)
        curl_msnprintf(job->error_text, CURL_ERROR_SIZE, "%s", group->url_glob->error_text);
      return static_cast<CURLcode>(filled_result);
    }
    free(job->output_name);
    job->output_name = filled;
  }
  // With output_dir "out" and the name "a.txt" the result is "out/a.txt". An empty directory text
  // counts as none, as it would otherwise turn the name into a path from the root.
  if (group->output_dir && group->output_dir[0]) {
    char *joined = format_text("%s/%s", group->output_dir, job->output_name);
    if (!joined)
      return CURLE_WRITE_ERROR;
    free(job->output_name);
    job->output_name = joined;
  }
  if (group->create_dirs) {
    result = make_parent_dirs(job->output_name, settings->error_stream);
    if (result != CURLE_OK)
      return result;
  }
  // Worked out anew for each job, because the offset lives in the group and would otherwise carry
  // over from the previous file. An existing file of 500 bytes gives 500; a missing one gives 0
  // and is created on the first data.
  if (group->resume_from_size) {
    struct stat info;
    group->resume_offset = stat(job->output_name, &info) == 0 ? info.st_size : 0;
  }
  job->body.file_stream = nullptr;  // created on the first data
  if (group->resume_offset) {
    // Append mode keeps the bytes already there. initial_size records how many of them came from
    // before this transfer.
    FILE *stream = fopen(job->output_name, "ab");
    if (!stream) {
      show_error(settings, "Can't open '%s'!\n", job->output_name);
      return CURLE_WRITE_ERROR;
    }
    job->body.file_stream = stream;
    job->body.opened_here = true;
    job->body.initial_size = group->resume_offset;
  }
  // Borrowed from the job, and set last because the steps above free and replace output_name.
  job->body.path = job->output_name;
  job->body.is_regular_file = true;
  return CURLE_OK;
}

unsigned popcount(unsigned bits) {
  unsigned count = 0;
  // Each round clears the lowest set bit: 12 (binary 1100) becomes 8, then 0, which counts 2.
  for (; bits; bits &= bits - 1)
    ++count;
  return count;
}

CURLcode prepare_upload(RunSettings *settings, OptionGroup *group, TransferJob *job) {
  if (!is_stdin_name(job->upload_name)) {
    char *url = append_upload_name(job->url, job->upload_name);
    if (!url)
      return CURLE_OUT_OF_MEMORY;
    job->url = url;
  } else {
    // Trying several authentication methods can mean sending the request again, and standard input
    // cannot be rewound for a second attempt.
    if (popcount(group->auth_methods) > 1 || group->proxy_anyauth)
      show_warning(settings,
                   "Using --anyauth or --proxy-anyauth with upload from stdin involves a big "
                   "risk of it not working. Use a temporary file or a fixed auth type "
                   "instead!\n");
    if (!strcmp(job->upload_name, ".") && set_nonblocking(job->upload_fd, true) < 0)
      show_warning(settings, "fcntl failed on fd=%d: %s\n", job->upload_fd, strerror(errno));
    // The job was zeroed when created, so upload_fd is 0, standard input. A named upload file is
    // opened later, in prepare_job_start, so waiting jobs hold no descriptor for it.
    job->upload.descriptor = job->upload_fd;
    note_upload_start(&job->upload, false);
  }
  // In libcurl's resume options -1 asks it to find out the size of the remote file. This replaces
  // a local size that name_output_file may have stored, so it has to run after that method.
  if (group->resume_from_size)
    group->resume_offset = -1;
  return CURLE_OK;
}

// Appends the --get fields to the URL as its query, or to the query it
// already has.
CURLcode append_get_fields(OptionGroup *group, TransferJob *job) {
  // Skips the scheme so that its slashes are not taken for the start of a path. With the fields
  // "a=1", "h" becomes "h/?a=1", "h/p" becomes "h/p?a=1" and "h/p?x=2" becomes "h/p?x=2&a=1".
  const char *mark = strstr(job->url, "://");
  const char *rest = mark ? mark + 3 : job->url;
  char *url;
  if (strchr(rest, '?'))
    url = format_text("%s&%s", job->url, group->get_fields);
  else if (strchr(rest, '/'))
    url = format_text("%s?%s", job->url, group->get_fields);
  else
    url = format_text("%s/?%s", job->url, group->get_fields);
  if (!url)
    return CURLE_OUT_OF_MEMORY;
  free(job->url);
  job->url = url;
  return CURLE_OK;
}

struct WalkPoint {
  uint32_t url_count;   // URLs of the current entry (1 with --globoff)
  bool want_separator;  // several URLs go to standard output
};

// Builds one job for the current entry, upload name and URL of the walk.
CURLcode create_job(RunSettings *settings, TransferRun *run, CURLSH *share, OptionGroup *group,
                    const WalkPoint &point, bool capath_from_env, bool progress_off_before_job,
                    bool stdout_is_terminal_before_job, bool *added) {
  UrlSpec *url_entry = group->walk_spec;
  EasyHandle *easy = take_easy_handle(run);
  TransferJob *job = static_cast<TransferJob *>(calloc(1, sizeof(TransferJob)));
  // Either allocation may have succeeded alone, so both are released. The job is not on the list
  // yet and nobody else would free it.
  if (!easy || !job) {
    if (easy)
      curl_easy_cleanup(easy);
    free(job);
    return CURLE_OUT_OF_MEMORY;
  }
  use_stdout(&job->header_dump);
  use_stdout(&job->body);
  use_stdout(&job->etag_sink);
  append_job(run, job);
  // The group first: the run driver finishes a half-made job and releases its
  // group's URL list.
  job->group = group;
  if (group->upload_name) {
    job->upload_name = strdup(group->upload_name);
    if (!job->upload_name) {
      // The job does not hold the handle yet, so it is cleaned up here. Once job->easy is set,
      // failures below simply return.
      curl_easy_cleanup(easy);
      return CURLE_OUT_OF_MEMORY;
    }
  }
  job->easy = easy;
  job->url_number = url_entry->number;
  *added = true;

  CURLcode result = open_header_dump(settings, group, job);
  if (result != CURLE_OK)
    return result;
  // The old ETag is read before open_etag_save runs, since that truncates its file and both
  // options may name the same one.
  if (group->etag_compare_file) {
    result = add_etag_compare(settings, group);
    if (result != CURLE_OK)
      return result;
  }
  result = open_etag_save(settings, group, job);
  if (result != CURLE_OK)
    return result;

  // Without a glob (--globoff) the entry's URL is copied literally. Either way the job gets a URL
  // of its own, which later steps may replace.
  if (group->url_glob) {
    int expanded = expand_next_url(&job->url, group->url_glob);
    if (expanded != CURLE_OK)
      return static_cast<CURLcode>(expanded);
    if (!job->url)
      return CURLE_OUT_OF_MEMORY;  // the pattern yielded fewer URLs than it counted
  } else {
    job->url = strdup(url_entry->url);
    if (!job->url)
      return CURLE_OUT_OF_MEMORY;
  }
  if (group->output_template) {
    job->output_name = strdup(group->output_template);
    if (!job->output_name)
      return CURLE_OUT_OF_MEMORY;
  }

  // No name at all, or the name "-", leaves the body on standard output as set above, unless the
  // entry asks for the remote name.
  if ((url_entry->flags & URL_USE_REMOTE_NAME) || (job->output_name && strcmp(job->output_name, "-"))) {
    result = name_output_file(settings, group, job);
    if (result != CURLE_OK)
      return result;
  }
  if (job->upload_name) {
    result = prepare_upload(settings, group, job);
    if (result != CURLE_OK)
      return result;
  }

  // name_output_file leaves file_stream null for a file not yet created, so this concerns standard
  // output or a file opened for resuming. On a terminal the progress display is turned off so it
  // does not mix with the data; otherwise the values walk_group read at its start are written
  // back.
  if (expects_output(job->url, job->upload_name) && job->body.file_stream &&
      is_terminal(job->body.file_stream)) {
    settings->stdout_is_terminal = true;
    settings->progress_off = true;
    job->progress_off = true;
  } else {
    settings->progress_off = progress_off_before_job;
    job->progress_off = progress_off_before_job;
    settings->stdout_is_terminal = stdout_is_terminal_before_job;
  }

  if (point.url_count > 1 && !settings->mute) {
    // url_index counts from 0 and is shown from 1: index 0 of 2 URLs prints "[1/2]".
    job->progress_line =
        format_text("\n[%lu/%lu]: %s --> %s", static_cast<unsigned long>(group->url_index) + 1,
                    static_cast<unsigned long>(point.url_count), job->url,
                    job->output_name ? job->output_name : "<stdout>");
    if (!job->progress_line)
      return CURLE_OUT_OF_MEMORY;
    if (point.want_separator) {
      job->separator_line = format_text("%s%s", kSeparator, job->url);
      if (!job->separator_line)
        return CURLE_OUT_OF_MEMORY;
    }
  }

  // Done after the file name and progress line are made, so neither contains the query fields, and
  // before configure_handle, so the handle can be given the complete URL.
  if (group->get_fields) {
    result = append_get_fields(group, job);
    if (result != CURLE_OK)
      return result;
  }
  if (!settings->error_stream)
    settings->error_stream = stderr;

  result = configure_handle(settings, group, job, share, capath_from_env);
  if (result != CURLE_OK)
    return result;

  // The delay option is in seconds and the job keeps milliseconds: 3 gives 3000, and 0 gives the
  // default of 1000.
  job->retries_left = group->retry_count;
  job->retry_delay_default_ms = group->retry_delay ? group->retry_delay * 1000L : 1000L;
  job->retry_delay_ms = job->retry_delay_default_ms;
  job->retry_start = clock_now();
  job->phase = JOB_READY;

  // The position moves only after the job is complete. With 3 URLs and 2 upload names, url_index
  // runs 0, 1, 2 for the first name, then returns to 0 while upload_index becomes 1, giving 6
  // jobs. Dropping the glob and zeroing url_count makes the next pass parse the pattern again from
  // its first URL.
  if (static_cast<uint32_t>(group->url_index) + 1 < point.url_count) {
    ++group->url_index;
  } else {
    group->url_index = 0;
    group->url_count = 0;
    free_url_glob(group->url_glob);
    group->url_glob = nullptr;
    ++group->upload_index;
    free(group->upload_name);
    group->upload_name = nullptr;
  }
  return CURLE_OK;
}

// One pass over the current group: creates the next job of its walk, or
// finds that its entries are used up (*added stays false).
CURLcode walk_group(RunSettings *settings, TransferRun *run, CURLSH *share, OptionGroup *group,
                    bool *added) {
  if (!group->urls || !group->urls->url) {
    show_usage_error(settings->error_stream, "no URL specified!\n");
    return CURLE_FAILED_INIT;
  }
  bool capath_from_env = false;
  CURLcode result = ca_from_environment(settings, group, &capath_from_env);
  if (result != CURLE_OK)
    return result;

  // Saved before create_job can change the shared settings for a job that writes to a terminal.
  bool progress_off_before_job = settings->progress_off;
  bool stdout_is_terminal_before_job = settings->stdout_is_terminal;

  result = choose_request_data(group);
  if (result != CURLE_OK)
    return result;

  // A null walk_spec means the walk has not begun. It is also null after the last entry, so
  // create_next_transfer has to move on to the next group then, or the walk would start over.
  if (!group->walk_spec) {
    group->walk_spec = group->urls;
    group->upload_count = 1;
  }

  while (UrlSpec *url_entry = group->walk_spec) {
    if (!url_entry->url) {
      retire_entry(url_entry);
      next_spec(group);
      continue;
    }
    // A copy, because release_entry_state frees the template separately from the entry's own name.
    // It is made once and serves each job of the entry.
    if (url_entry->output_name && !group->output_template) {
      group->output_template = strdup(url_entry->output_name);
      if (!group->output_template)
        return CURLE_OUT_OF_MEMORY;
    }
    if (url_entry->upload_name && !group->upload_glob && !group->globoff) {
      uint32_t count = 0;
      int parsed =
          parse_url_glob(&group->upload_glob, url_entry->upload_name, &count, message_stream(settings));
      if (parsed != CURLE_OK)
        return static_cast<CURLcode>(parsed);
      group->upload_count = static_cast<int>(count);
    }
    // upload_name is empty at the start of an entry and after each full round of URLs, so a new
    // name is fetched once per round. After the last name the glob is asked once more; only a
    // result of CURLE_OK lets the walk reach the next entry.
    if ((url_entry->upload_name || group->upload_index) && !group->upload_name) {
      if (group->upload_glob) {
        int expanded = expand_next_url(&group->upload_name, group->upload_glob);
        if (expanded == CURLE_OUT_OF_MEMORY)
          show_error(settings, "out of memory\n");
        if (expanded != CURLE_OK)
          return static_cast<CURLcode>(expanded);
      } else if (group->upload_index == 0) {
        group->upload_name = strdup(url_entry->upload_name);
        if (!group->upload_name)
          return CURLE_OUT_OF_MEMORY;
      }
    }
    WalkPoint point;
    point.url_count = static_cast<uint32_t>(group->url_count);
    // Zero means the pattern has not been counted for this round; otherwise the glob from an
    // earlier pass is still in use. With --globoff the group's count stays 0 and each pass arrives
    // here again.
    if (point.url_count == 0) {
      if (group->globoff) {
        point.url_count = 1;
      } else {
        int parsed =
            parse_url_glob(&group->url_glob, url_entry->url, &point.url_count, message_stream(settings));
        if (parsed != CURLE_OK)
          return static_cast<CURLcode>(parsed);
        group->url_count = static_cast<int>(point.url_count);
      }
    }
    point.want_separator =
        (!group->output_template || !strcmp(group->output_template, "-")) && point.url_count > 1;

    // Without uploads upload_count is 1, so one round of URLs is made. The following call finds
    // upload_index 1 and falls through to retire the entry.
    if (static_cast<uint32_t>(group->upload_index) < static_cast<uint32_t>(group->upload_count))
      return create_job(settings, run, share, group, point, capath_from_env,
                        progress_off_before_job, stdout_is_terminal_before_job, added);

    // The entry is used up.
    retire_entry(url_entry);
    release_entry_state(group);
    group->url_count = 0;
    next_spec(group);
  }
  return CURLE_OK;
}

}  // namespace

CURLcode create_next_transfer(RunSettings *settings, TransferRun *run, CURLSH *share, bool *added) {
  // Loops so that a group that has run out leads straight to the next one within the same call.
  // The caller sees added false with CURLE_OK only when no group is left.
  for (;;) {
    OptionGroup *group = settings->current_group;
    *added = false;
    if (!group)
      return CURLE_OK;
    CURLcode result = walk_group(settings, run, share, group, added);
    // A job that failed halfway is reported as not added, although it is still on the run's list.
    // The walk state is released both then and when a group is used up.
    if (*added && result == CURLE_OK)
      return CURLE_OK;
    *added = false;
    release_walk_state(group);
    if (result != CURLE_OK)
      return result;
    settings->current_group = group->next_group;
  }
}

TransferJob *release_job(TransferRun *run, TransferJob *job) {
  // Read before the record is freed, so a caller can go on through the list while releasing jobs.
  TransferJob *next = job->next;
  if (job->prev)
    job->prev->next = job->next;
  else
    run->head = job->next;
  if (job->next)
    job->next->prev = job->prev;
  else
    run->tail = job->prev;
  curl_mime_free(job->mime);
  free(job);
  return next;
}

void release_walk_state(OptionGroup *group) {
  release_entry_state(group);
  free(group->get_fields);
  group->get_fields = nullptr;
  // The header stays in the group's list; only the borrowed pointers are forgotten. Another
  // group's remembered header is left alone.
  if (etag_header_group == group) {
    etag_header_group = nullptr;
    etag_header_node = nullptr;
  }
}

void release_easy_handle(TransferRun *run, EasyHandle *easy, const OptionGroup *group) {
  if (!easy)
    return;
  // One spare is kept at most, so when several parallel jobs end, the further handles are cleaned
  // up. The group's options are read here, so the group must still exist.
  if (!run || run->spare_handle || !group || keeps_state_in_handle(group)) {
    curl_easy_cleanup(easy);
    return;
  }
  // A reset restores default options but keeps connections, cookies and caches, which is why
  // groups relying on such state were excluded above.
  curl_easy_reset(easy);
  run->spare_handle = easy;
}

void release_run_state(TransferRun *run) {
  curl_slist_free_all(run->dump_files_opened);
  run->dump_files_opened = nullptr;
  // A share set on the handle survives curl_easy_reset, so the spare must go before the share
  // does. Both cleanup calls accept null, and clearing the pointers makes a second call harmless.
  curl_easy_cleanup(run->spare_handle);
  run->spare_handle = nullptr;
}
