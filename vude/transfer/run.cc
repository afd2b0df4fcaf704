#include "transfer/run.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "builders/form_parser.h"
#include "builders/glob.h"
#include "cli/config_file.h"
#include "cli/dispatch.h"
#include "cli/help.h"
#include "cli/option_table.h"
#include "foundation/library_info.h"
#include "foundation/messages.h"
#include "output/transfer_run.h"
#include "transfer/credentials.h"
#include "transfer/post_transfer.h"
#include "transfer/runners.h"
#include "transfer/transfer_list.h"

namespace {

// The strings that rows of the option table store are freed by the table;
// these are the ones the handlers and the transfer list fill.
void free_group_strings(OptionGroup *g) {
  free_stored_strings(g);
  char **strings[] = {
      &g->alt_svc_file, &g->hsts_file, &g->default_protocol, &g->post_data, &g->referer, &g->range,
      &g->tls_username, &g->tls_password, &g->tls_auth_type, &g->proxy_tls_username,
      &g->proxy_tls_password, &g->proxy_tls_auth_type, &g->proxy, &g->cert, &g->proxy_cert,
      &g->ssh_host_md5, &g->engine, &g->krb_level, &g->write_out, &g->oauth_bearer,
      &g->unix_socket_path, &g->aws_sigv4, &g->output_template, &g->get_fields, &g->upload_name,
  };
  for (char **s : strings) {
    free(*s);
    *s = nullptr;
  }
}

// curl_slist_free_all frees the nodes with their texts and accepts null for an empty list. That
// covers an If-None-Match header which job set-up has appended to the headers list.
void free_group_lists(OptionGroup *g) {
  curl_slist **lists[] = {&g->cookie_strings, &g->cookie_files, &g->mail_recipients,
                          &g->quote, &g->post_quote, &g->pre_quote, &g->headers,
                          &g->proxy_headers, &g->telnet_options, &g->resolve,
                          &g->connect_to};
  for (curl_slist **l : lists) {
    curl_slist_free_all(*l);
    *l = nullptr;
  }
}

// Occupies closed standard descriptors 0 to 2 with the read end of a pipe
// whose write end is closed, so nothing opened later becomes standard input,
// output or error: reading them sees the end of the file at once and
// writing them fails.
void guard_standard_descriptors() {
  int fds[2];
  // The pipe takes the lowest free numbers, so its own ends may land on 0 to 2. With all three
  // closed, reader is 0 and writer 1; the loop fills 2, and the dup2 below replaces the writer on
  // 1.
  if (pipe(fds) != 0)
    return;
  int reader = fds[0];
  int writer = fds[1];
  for (int fd = 0; fd <= 2; fd++) {
    // F_GETFD fails on a closed descriptor, so open ones are left as they are.
    if (fd != reader && fd != writer && fcntl(fd, F_GETFD) == -1)
      dup2(reader, fd);
  }
  if (writer <= 2)
    dup2(reader, writer);  // no write end may stay open, or reads would block
  else
    close(writer);
  // A reader at 0 to 2 is itself the placeholder and has to stay open.
  if (reader > 2)
    close(reader);
}

// The default configuration file is skipped when the first argument starts
// with "-q" (letters keep their case, so "-Q" is still a quote command) or
// is "--disable" in any case, as long names are.
bool wants_default_config(int argc, char **argv) {
  if (argc <= 1)
    return true;
  // Only two characters are compared, so "-q" with more letters behind it, such as "-qs", counts
  // too.
  return strncmp(argv[1], "-q", 2) != 0 && !curl_strequal(argv[1], "--disable");
}

bool group_has_url(const OptionGroup *group) { return group->urls && group->urls->url; }

// One share object for the whole run; only this thread uses it, so it needs
// no lock functions.
CURLSH *create_share() {
  CURLSH *share = curl_share_init();
  if (!share)
    return nullptr;
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_PSL);
  return share;
}

// 0 when `path` can be opened and read as a file, else the reason (errno).
int read_problem(const char *path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return errno;
  struct stat info;
  int problem = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  close(fd);
  return problem;
}

// 0 when libcurl can write the cookie jar `path` at the end of the run, else
// the reason (errno). It replaces a regular file through a new file beside
// it, so the directory must take new files; anything else it opens for
// writing.
int jar_write_problem(const char *path) {
  struct stat info;
  bool exists = stat(path, &info) == 0;
  if (exists && S_ISDIR(info.st_mode))
    return EISDIR;
  if (exists && !S_ISREG(info.st_mode))
    return access(path, W_OK) == 0 ? 0 : errno;
  const char *slash = strrchr(path, '/');
  char *directory = slash ? strndup(path, slash == path ? 1 : static_cast<size_t>(slash - path))
                          : strdup(".");
  if (!directory)
    return ENOMEM;
  int problem = access(directory, W_OK | X_OK) == 0 ? 0 : errno;
  free(directory);
  return problem;
}

// libcurl passes over a netrc file it cannot read and a cookie jar it cannot
// write without a word: say so once per group, before its transfers run.
void warn_about_unusable_files(RunSettings *settings, const OptionGroup *group) {
  if (!group_has_url(group))
    return;
  int problem;
  if (group->netrc_file && (problem = read_problem(group->netrc_file)))
    show_warning(settings, "Cannot read the netrc file '%s': %s\n", group->netrc_file,
                 strerror(problem));
  if (group->cookie_jar && strcmp(group->cookie_jar, "-") &&
      (problem = jar_write_problem(group->cookie_jar)))
    show_warning(settings, "Cannot write the cookie jar '%s': %s\n", group->cookie_jar,
                 strerror(problem));
}

int run_transfers(RunSettings *settings) {
  CURLSH *share = create_share();
  if (!share)
    return CURLE_OUT_OF_MEMORY;
  int result = 0;
  size_t position = 0;
  for (OptionGroup *group = settings->first_group; group; group = group->next_group) {
    result = complete_credentials(group, position++);
    if (result != 0)
      break;
    warn_about_unusable_files(settings, group);
  }
  settings->current_group = settings->first_group;
  bool progress_off_to_restore = settings->progress_off;
  bool stdout_is_terminal_to_restore = settings->stdout_is_terminal;
  TransferRun run;
  memset(&run, 0, sizeof run);
  if (result == 0)
    result = settings->parallel ? run_parallel(settings, &run, share)
                                : run_serial(settings, &run, share);

  // Jobs the runner did not finish, such as one whose set-up failed.
  TransferJob *job = run.head;
  while (job) {
    bool retry = false;
    long delay_ms = 0;
    int step = post_transfer(settings, job, static_cast<CURLcode>(result), &retry, &delay_ms);
    if (result == 0)
      result = step;
    free_url_list(job->group);
    job = release_job(&run, job);
  }
  release_run_state(&run);
  settings->progress_off = progress_off_to_restore;
  settings->stdout_is_terminal = stdout_is_terminal_to_restore;
  curl_share_cleanup(share);
  return result;
}

// Write-out texts, help and other output may still wait in the buffer of
// standard output; a run whose output is lost there has failed.
int flush_standard_output(RunSettings *settings, int result) {
  // ferror also catches a write that failed earlier, when the buffer is empty by now and fflush
  // succeeds.
  if (fflush(stdout) == 0 && !ferror(stdout))
    return result;
  if (result != 0)
    return result;
  if (settings->show_errors && settings->error_stream)
    curl_mfprintf(settings->error_stream, "vude: (%d) Failed writing to standard output\n",
                  static_cast<int>(CURLE_WRITE_ERROR));
  return CURLE_WRITE_ERROR;
}

}  // namespace

void free_groups(OptionGroup *last) {
  while (last) {
    OptionGroup *prev = last->prev_group;
    free_group_strings(last);
    free_group_lists(last);
    curl_mime_free(last->mime);
    free_form_tree(last->form_root);
    free_url_glob(last->url_glob);  // walk state of a run that stopped early
    free_url_glob(last->upload_glob);
    free_url_list(last);
    free(last);
    last = prev;
  }
}

int run_command_line(RunSettings *settings, int argc, char **argv) {
  setlocale(LC_ALL, "");
  // Read before the arguments are checked, so a URL in the file lets a call without arguments run.
  if (wants_default_config(argc, argv))
    read_config_file(nullptr, settings);
  if (argc <= 1 && !group_has_url(settings->first_group)) {
    show_usage_error(settings->error_stream, nullptr);
    return CURLE_FAILED_INIT;
  }
  ArgStatus status = parse_arguments(settings, argc, argv);
  switch (status) {
  case ARG_OK:
    break;
  case ARG_HELP_REQUESTED:
    show_help(settings->help_category);
    settings->help_category = nullptr;
    return 0;
  case ARG_VERSION_REQUESTED:
    show_version();
    return 0;
  case ARG_ENGINES_REQUESTED:
    show_engines();
    return 0;
  case ARG_PROTOCOL_UNSUPPORTED:
    return CURLE_UNSUPPORTED_PROTOCOL;
  default:
    return CURLE_FAILED_INIT;
  }
  return run_transfers(settings);
}

int vude_main(int argc, char **argv) {
  RunSettings settings;
  memset(&settings, 0, sizeof settings);
  // Has to come before anything opens a descriptor, which could otherwise get number 0, 1 or 2.
  guard_standard_descriptors();
  signal(SIGPIPE, SIG_IGN);
  settings.show_errors = -1;
  settings.error_stream = stderr;
  settings.styled_output = true;
  settings.parallel_max = 50;

  OptionGroup *first = static_cast<OptionGroup *>(calloc(1, sizeof(OptionGroup)));
  if (!first) {
    show_error(&settings, "error initializing vude\n");
    return CURLE_FAILED_INIT;
  }
  settings.first_group = settings.last_group = first;

  CURLcode init = curl_global_init(CURL_GLOBAL_ALL);
  if (init != CURLE_OK) {
    show_error(&settings, "error initializing vude library\n");
    // init_group has not run yet, so the group is still all zero and owns nothing else.
    free(first);
    return init;
  }
  int result = fetch_library_info();
  if (result != 0) {
    show_error(&settings, "error retrieving vude library information\n");
    free(first);
    curl_global_cleanup();
    return result;
  }
  init_group(first);
  first->settings = &settings;

  result = run_command_line(&settings, argc, argv);
  // Needs the error stream for its message, so it runs before that stream is closed.
  result = flush_standard_output(&settings, result);

  curl_global_cleanup();
  free(settings.trace_file_name);
  settings.trace_file_name = nullptr;
  free(settings.help_category);
  settings.help_category = nullptr;
  // The flag separates a file opened for messages from stderr, which is not closed here.
  if (settings.error_stream_opened) {
    fclose(settings.error_stream);
    settings.error_stream = nullptr;
  }
  if (settings.trace_stream_opened) {
    fclose(settings.trace_stream);
    settings.trace_stream = nullptr;
  }
  free_groups(settings.last_group);
  return result;
}
