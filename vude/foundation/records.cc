#include "foundation/records.h"

#include <cstdlib>
#include <cstring>

#include "builders/form_parser.h"
#include "builders/glob.h"

const char *const kRequestKindNames[5] = {
    "", "GET (-G, --get)", "HEAD (-I, --head)", "multipart formpost (-F, --form)",
    "POST (-d, --data)"};
const char *const kRequestKindMethods[5] = {"GET", "GET", "HEAD", "POST", "POST"};

namespace {
// Serial numbers of URL entries run over every group of the run.
int next_url_number = 0;
}  // namespace

void init_group(OptionGroup *group) {
  memset(group, 0, sizeof *group);
  group->post_data_size = -1;
  group->max_redirs = 50;
  group->allowed_protocols = ~0u;
  group->redirect_protocols = 0xf3fffbefu;
  group->tcp_nodelay = true;
  group->ftp_skip_pasv_ip = true;
  group->happy_eyeballs_timeout_ms = 200;
}

UrlSpec *new_url_spec(OptionGroup *group) {
  UrlSpec *url_entry = static_cast<UrlSpec *>(calloc(1, sizeof(UrlSpec)));
  if (!url_entry)
    return nullptr;
  url_entry->flags = group->default_url_flags;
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
    UrlSpec *next = url_entry->next;
    free(url_entry->url);
    free(url_entry->output_name);
    free(url_entry->upload_name);
    free(url_entry);
    url_entry = next;
  }
  group->urls = nullptr;
}

namespace {

void free_group_strings(OptionGroup *g) {
  char **strings[] = {
      &g->random_file, &g->egd_file, &g->user_agent, &g->cookie_jar, &g->alt_svc_file,
      &g->hsts_file, &g->default_protocol, &g->post_data, &g->referer, &g->output_dir,
      &g->header_dump_file, &g->ftp_port, &g->interface, &g->range, &g->dns_servers,
      &g->dns_interface, &g->dns_ipv4_addr, &g->dns_ipv6_addr, &g->user_password,
      &g->login_options, &g->tls_username, &g->tls_password, &g->tls_auth_type,
      &g->proxy_tls_username, &g->proxy_tls_password, &g->proxy_tls_auth_type,
      &g->proxy_user_password, &g->proxy, &g->no_proxy, &g->mail_from, &g->mail_auth,
      &g->sasl_authzid, &g->netrc_file, &g->doh_url, &g->ciphers, &g->proxy_ciphers,
      &g->tls13_ciphers, &g->proxy_tls13_ciphers, &g->cert, &g->proxy_cert, &g->cert_type,
      &g->proxy_cert_type, &g->cacert, &g->proxy_cacert, &g->capath, &g->proxy_capath,
      &g->crlfile, &g->proxy_crlfile, &g->pinned_pubkey, &g->proxy_pinned_pubkey, &g->key,
      &g->proxy_key, &g->key_type, &g->proxy_key_type, &g->key_password,
      &g->proxy_key_password, &g->ssh_pubkey, &g->ssh_host_md5, &g->engine,
      &g->etag_save_file, &g->etag_compare_file, &g->custom_request, &g->curves,
      &g->krb_level, &g->request_target, &g->write_out, &g->preproxy,
      &g->proxy_service_name, &g->service_name, &g->ftp_account,
      &g->ftp_alternative_to_user, &g->oauth_bearer, &g->unix_socket_path, &g->aws_sigv4,
      &g->output_template, &g->get_fields, &g->upload_name,
  };
  for (char **s : strings) {
    free(*s);
    *s = nullptr;
  }
}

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
