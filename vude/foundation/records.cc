/*
 * Sets up option groups and manages their lists of URL entries, which are appended at the tail and
 * released together.
 */
#include "foundation/records.h"

#include <cstdlib>
#include <cstring>

// The order must follow RequestKind, as in the table below.
const char *const kRequestKindNames[5] = {
    "", "GET (-G, --get)", "HEAD (-I, --head)", "multipart formpost (-F, --form)",
    "POST (-d, --data)"};
const char *const kRequestKindMethods[5] = {"GET", "GET", "HEAD", "POST", "POST"};

namespace {
// Serial numbers of URL entries run over every group of the run.
int next_url_number = 0;
}  // namespace

void init_group(OptionGroup *group) {
  // Overwrites pointers without freeing them, so the record must not own anything yet.
  memset(group, 0, sizeof *group);
  group->post_data_size = -1;
  group->max_redirs = 50;
  group->allowed_protocols = ~0u;
  group->redirect_protocols =
      ~static_cast<unsigned int>(CURLPROTO_FILE | CURLPROTO_SCP | CURLPROTO_SMB | CURLPROTO_SMBS);
  group->tcp_nodelay = true;
  group->ftp_skip_pasv_ip = true;
  group->happy_eyeballs_timeout_ms = 200;
}

UrlSpec *new_url_spec(OptionGroup *group) {
  UrlSpec *url_entry = static_cast<UrlSpec *>(calloc(1, sizeof(UrlSpec)));
  if (!url_entry)
    return nullptr;
  // Copied at creation, so a later change of the default leaves existing entries alone.
  url_entry->flags = group->default_url_flags;
  // Taken after the allocation succeeded, so a failure uses up no number.
  url_entry->number = next_url_number++;
  if (group->urls_last)
    group->urls_last->next = url_entry;
  else
    group->urls = url_entry;
  group->urls_last = url_entry;
  return url_entry;
}

void free_url_list(OptionGroup *group) {
  UrlSpec *url_entry = group->urls;
  while (url_entry) {
    // Read before the entry is freed.
    UrlSpec *next = url_entry->next;
    free(url_entry->url);
    free(url_entry->output_name);
    free(url_entry->upload_name);
    free(url_entry);
    url_entry = next;
  }
  group->urls = nullptr;
}
