// Output files: lazy creation, the body write callback with its guard against
// binary data on a terminal, parent directories and file times.
#include "output/output_sink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <curl/mprintf.h>

#include "foundation/messages.h"
#include "foundation/records.h"
#include "output/rate_limit.h"
#include "output/transfer_job.h"
#include "output/upload.h"

namespace {

// Body bytes after which binary data is no longer looked for.
constexpr int64_t kBinaryCheckLimit = 2000;

// Where a name taken from a server header goes: below --output-dir. False
// when out of memory; otherwise `joined` is none (use the name as it is) or
// a text to release with curl_free.
bool header_name_path(const char *name, OptionGroup *group, char **joined) {
  *joined = nullptr;
  // An empty --output-dir means the current directory, as it does for names
  // taken from the URL; joining it would put the file in the root directory.
  if (!group->output_dir || !group->output_dir[0])
    return true;
  *joined = curl_maprintf("%s/%s", group->output_dir, name);
  return *joined != nullptr;
}

// Opens a name taken from a server header: below --output-dir, and never
// over an existing file.
FILE *open_exclusive(const char *name, OptionGroup *group) {
  char *joined = nullptr;
  if (!header_name_path(name, group, &joined)) {
    show_error(group->settings, "out of memory\n");
    return nullptr;
  }
  if (joined)
    name = joined;
  FILE *stream = nullptr;
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd != -1) {
    stream = fdopen(fd, "wb");
    if (!stream) {
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
  int saved = errno;
  curl_free(joined);
  errno = saved;
  return stream;
}

const char *directory_error_format(int error) {
  switch (error) {
  case ENOSPC:
    return "No space left on the file system that will contain the directory %s.\n";
  case EROFS:
    return "%s resides on a read-only file system.\n";
  case ENAMETOOLONG:
    return "The directory name %s is too long.\n";
  case EDQUOT:
    return "Cannot create directory %s because you exceeded your quota.\n";
  default:
    return "Error creating directory %s.\n";
  }
}

}  // namespace

bool open_output_sink(OutputSink *sink, OptionGroup *group) {
  RunSettings *settings = group->settings;
  if (!sink->path || !sink->path[0]) {
    show_warning(settings, "Remote filename has no length!\n");
    return false;
  }
  FILE *stream;
  bool existed = true;
  if (sink->name_from_header) {
    stream = open_exclusive(sink->path, group);
    existed = false;
  } else {
    struct stat info;
    existed = stat(sink->path, &info) == 0;
    stream = fopen(sink->path, "wb");
  }
  if (!stream) {
    show_warning(settings, "Failed to create the file %s: %s\n", sink->path, strerror(errno));
    return false;
  }
  // libcurl hands over body data in pieces of up to 16 KiB; through the
  // default 4 KiB stdio buffer each piece cost two writes and a copy.
  // Unbuffered, each piece is one write.
  setvbuf(stream, nullptr, _IONBF, 0);
  sink->file_stream = stream;
  sink->is_regular_file = true;
  sink->opened_here = true;
  sink->created_here = !existed;
  sink->bytes_written = 0;
  sink->initial_size = 0;
  return true;
}

size_t on_body_data(char *data, size_t size, size_t count, void *userdata) {
  TransferJob *job = static_cast<TransferJob *>(userdata);
  OutputSink *sink = &job->body;
  OptionGroup *group = job->group;
  RunSettings *settings = group->settings;
  size_t total = size * count;
  size_t failure = total == 0 ? 1 : 0;

  if (!sink->file_stream && !open_output_sink(sink, group))
    return failure;

  // Only a body on standard output can reach the terminal: stdout_is_terminal
  // stays set for the rest of the run once one transfer wrote there, and a
  // file of its own takes any data. "--output -" is asked of this job itself.
  bool output_is_dash = job->output_name && !strcmp(job->output_name, "-");
  if (settings->stdout_is_terminal && !sink->is_regular_file &&
      sink->bytes_written < kBinaryCheckLimit && !output_is_dash && total > 0 &&
      memchr(data, 0, total)) {
    show_warning(settings,
                 "Binary output can mess up your terminal. Use \"--output -\" to tell vude to "
                 "output it to your terminal anyway, or consider \"--output <FILE>\" to save to "
                 "a file.\n");
    job->failure_explained = true;
    return failure;
  }

  // --max-filesize for bodies whose size was not announced, or grows when
  // decoded: nothing is written past the limit.
  int64_t limit = group->max_filesize;
  if (limit > 0 && total > 0 && static_cast<int64_t>(total) > limit - sink->bytes_written) {
    job->body_over_limit = true;
    return failure;
  }
  if (total > 0 && !received_data_may_pass(job, total))
    return CURL_WRITEFUNC_PAUSE;

  size_t written = fwrite(data, size, count, sink->file_stream);
  if (written == total)
    sink->bytes_written += static_cast<int64_t>(written);

  resume_blocked_upload(job);
  if (group->no_buffer && fflush(sink->file_stream))
    return failure;
  return written;
}

void remove_empty_created_file(OutputSink *sink, OptionGroup *group) {
  if (!sink->created_here || !sink->path)
    return;
  sink->created_here = false;
  char *joined = nullptr;
  if (sink->name_from_header && !header_name_path(sink->path, group, &joined))
    return;
  const char *name = joined ? joined : sink->path;
  struct stat info;
  if (stat(name, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    unlink(name);
  curl_free(joined);
}

CURLcode make_parent_dirs(const char *path, FILE *error_stream) {
  size_t length = strlen(path);
  char *copy = strdup(path);
  char *built = static_cast<char *>(malloc(length + 1));
  if (!copy || !built) {
    free(copy);
    free(built);
    return CURLE_OUT_OF_MEMORY;
  }
  built[0] = '\0';
  size_t used = 0;

  char *save = nullptr;
  char *component = strtok_r(copy, "/", &save);
  while (component) {
    char *following = strtok_r(nullptr, "/", &save);
    if (!following)
      break;  // the last component is the file itself
    int n;
    if (used == 0 && component == copy)
      n = curl_msnprintf(built, length + 1, "%s", component);
    else
      n = curl_msnprintf(built + used, length + 1 - used, "/%s", component);
    if (n > 0)
      used += static_cast<size_t>(n);
    if (used > length)
      used = length;
    if (mkdir(built, 0750) == -1 && errno != EEXIST && errno != EACCES) {
      curl_mfprintf(error_stream, directory_error_format(errno), built);
      free(copy);
      free(built);
      return CURLE_WRITE_ERROR;
    }
    component = following;
  }
  free(copy);
  free(built);
  return CURLE_OK;
}

int64_t get_file_mtime(const char *path, RunSettings *settings) {
  struct stat info;
  if (stat(path, &info) == 0)
    return static_cast<int64_t>(info.st_mtime);
  if (errno != ENOENT)
    show_warning(settings, "Failed to get filetime: %s\n", strerror(errno));
  return -1;
}

void set_file_times(int64_t seconds, const char *path, RunSettings *settings) {
  if (seconds < 0)
    return;
  struct timeval times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_usec = 0;
  times[1] = times[0];
  if (utimes(path, times))
    show_warning(settings, "Failed to set filetime %lld on '%s': %s\n",
                 static_cast<long long>(seconds), path, strerror(errno));
}
