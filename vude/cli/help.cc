#include "cli/help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "cli/option_table.h"
#include "foundation/easy_handle.h"
#include "foundation/library_info.h"

const HelpCategory kHelpCategories[] = {
    {"auth", "Different types of authentication methods", HELP_AUTH},
    {"connection", "Low level networking operations", HELP_CONNECTION},
    {"vude", "The command line tool itself", HELP_VUDE},
    {"dns", "General DNS options", HELP_DNS},
    {"file", "FILE protocol options", HELP_FILE},
    {"ftp", "FTP protocol options", HELP_FTP},
    {"http", "HTTP and HTTPS protocol options", HELP_HTTP},
    {"imap", "IMAP protocol options", HELP_IMAP},
    {"misc", "Options that don't fit into any other category", HELP_MISC},
    {"output", "Filesystem output", HELP_OUTPUT},
    {"pop3", "POP3 protocol options", HELP_POP3},
    {"post", "HTTP Post specific options", HELP_POST},
    {"proxy", "All options related to proxies", HELP_PROXY},
    {"scp", "SCP protocol options", HELP_SCP},
    {"sftp", "SFTP protocol options", HELP_SFTP},
    {"smtp", "SMTP protocol options", HELP_SMTP},
    {"ssh", "SSH protocol options", HELP_SSH},
    {"telnet", "TELNET protocol options", HELP_TELNET},
    {"tftp", "TFTP protocol options", HELP_TFTP},
    {"tls", "All TLS/SSL related options", HELP_TLS},
    {"upload", "All options for uploads", HELP_UPLOAD},
    {"verbose", "Options related to any kind of command line output of vude", HELP_VERBOSE},
};
// Counted here because the header declares the array without a size, so other files cannot use
// sizeof on it.
const size_t kHelpCategoryCount = sizeof kHelpCategories / sizeof kHelpCategories[0];

namespace {

// Compared as a whole string with libcurl's version in show_version, so even a different patch
// level brings the mismatch warning.
constexpr const char kToolVersion[] = "7.79.1";
constexpr const char kReleaseDate[] = "2021-09-22";

struct FeatureName {
  const char *name;
  int bit;  // CURL_VERSION_* bit of library_info->features
};

// The order here is free, since the names are sorted before printing. A feature bit without a row
// is silently left out.
const FeatureName kFeatureNames[] = {
    {"AsynchDNS", CURL_VERSION_ASYNCHDNS},
    {"Debug", CURL_VERSION_DEBUG},
    {"TrackMemory", CURL_VERSION_CURLDEBUG},
    {"IDN", CURL_VERSION_IDN},
    {"IPv6", CURL_VERSION_IPV6},
    {"Largefile", CURL_VERSION_LARGEFILE},
    {"Unicode", CURL_VERSION_UNICODE},
    {"SSPI", CURL_VERSION_SSPI},
    {"GSS-API", CURL_VERSION_GSSAPI},
    {"Kerberos", CURL_VERSION_KERBEROS5},
    {"SPNEGO", CURL_VERSION_SPNEGO},
    {"NTLM", CURL_VERSION_NTLM},
    {"NTLM_WB", CURL_VERSION_NTLM_WB},
    {"SSL", CURL_VERSION_SSL},
    {"libz", CURL_VERSION_LIBZ},
    {"brotli", CURL_VERSION_BROTLI},
    {"zstd", CURL_VERSION_ZSTD},
    {"CharConv", CURL_VERSION_CONV},
    {"TLS-SRP", CURL_VERSION_TLSAUTH_SRP},
    {"HTTP2", CURL_VERSION_HTTP2},
    {"HTTP3", CURL_VERSION_HTTP3},
    {"UnixSockets", CURL_VERSION_UNIX_SOCKETS},
    {"HTTPS-proxy", CURL_VERSION_HTTPS_PROXY},
    {"MultiSSL", CURL_VERSION_MULTI_SSL},
    {"PSL", CURL_VERSION_PSL},
    {"alt-svc", CURL_VERSION_ALTSVC},
    {"HSTS", CURL_VERSION_HSTS},
    {"gsasl", CURL_VERSION_GSASL},
};
constexpr size_t kFeatureCount = sizeof kFeatureNames / sizeof kFeatureNames[0];

// Room for the longest name and synopsis of the table.
constexpr size_t kHelpNameSize = 64;
constexpr size_t kSynopsisSize = 128;

// Rows whose categories share a bit with `mask`.
void print_rows(unsigned int mask) {
  for (const OptionRow *row = next_help_row(nullptr); row; row = next_help_row(row)) {
    if (!(row->help_categories & mask))
      continue;
    char synopsis[kSynopsisSize];
    help_synopsis(row, synopsis, sizeof synopsis);
    curl_mprintf(" %-18s  %s\n", synopsis, row->help_text);
  }
}

void print_categories() {
  for (size_t i = 0; i < kHelpCategoryCount; i++)
    curl_mprintf(" %-11s %s\n", kHelpCategories[i].name, kHelpCategories[i].description);
}

// qsort passes pointers to the array elements, so each argument points to a string pointer and not
// to the text. Ignoring case puts "alt-svc" before "AsynchDNS"; a plain byte comparison would put
// all capitals first.
int compare_names(const void *a, const void *b) {
  return strcasecmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

// Compares the names two rows are listed by, as strcmp does.
int compare_help_names(const OptionRow *a, const OptionRow *b) {
  char name_a[kHelpNameSize], name_b[kHelpNameSize];
  help_name(a, name_a, sizeof name_a);
  help_name(b, name_b, sizeof name_b);
  return strcmp(name_a, name_b);
}

}  // namespace

const OptionRow *next_help_row(const OptionRow *row) {
  // The table is in no particular order and the help is printed rarely: the
  // next row is looked for anew each time, which needs no memory.
  const OptionRow *next = nullptr;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow *candidate = &kOptionTable[i];
    if (!candidate->help_text || (row && compare_help_names(candidate, row) <= 0))
      continue;
    if (!next || compare_help_names(candidate, next) < 0)
      next = candidate;
  }
  return next;
}

void help_name(const OptionRow *row, char *out, size_t size) {
  curl_msnprintf(out, size, "%s%s", (row->help_categories & HELP_AS_NO) ? "no-" : "",
                 row->long_name);
}

void help_synopsis(const OptionRow *row, char *out, size_t size) {
  char name[kHelpNameSize];
  help_name(row, name, sizeof name);
  char letter[5] = "    ";
  if (row->letter)
    curl_msnprintf(letter, sizeof letter, "-%c, ", row->letter);
  curl_msnprintf(out, size, "%s--%s%s%s", letter, name, row->help_arg ? " " : "",
                 row->help_arg ? row->help_arg : "");
}

// Takes ownership of `category`. Each branch runs on to the free at the end, so an early return
// added here would leak it.
void show_help(char *category) {
  puts("Usage: vude [options...] <url>");
  if (!category) {
    print_rows(HELP_SHORT);
    puts("\nThis is not the full help, this menu is stripped into categories.\n"
         "Use \"--help category\" to get an overview of all categories.\n"
         "For all options use the manual or \"--help all\".");
  } else if (curl_strequal(category, "all")) {
    // Bit 0 belongs to no category, so this mask accepts a row with any HELP_* bit.
    print_rows(~1u);
  } else if (curl_strequal(category, "category")) {
    print_categories();
  } else {
    // An unknown name leaves this null, and the user gets the category list instead of an error
    // status.
    const HelpCategory *found = nullptr;
    for (size_t i = 0; i < kHelpCategoryCount && !found; i++)
      if (curl_strequal(category, kHelpCategories[i].name))
        found = &kHelpCategories[i];
    if (found) {
      curl_mprintf("%s: %s\n", found->name, found->description);
      print_rows(found->bit);
    } else {
      puts("Invalid category provided, here is a list of all categories:\n");
      print_categories();
    }
  }
  free(category);
}

void show_version() {
  curl_mprintf("vude %s (arm-openwrt-linux-gnu) %s\n", kToolVersion, curl_version());
  curl_mprintf("Release-Date: %s\n", kReleaseDate);
  // Without library information there is nothing to compare either, so the mismatch warning is
  // skipped too.
  if (!library_info)
    return;
  if (library_info->protocols) {
    // Each protocol is followed by a space, so the line ends in one; the feature line puts the
    // space before each name and does not.
    fputs("Protocols: ", stdout);
    for (const char *const *protocol = library_info->protocols; *protocol; protocol++)
      curl_mprintf("%s ", *protocol);
    fputs("\n", stdout);
  }
  if (library_info->features) {
    // One slot for each table row, so the names cannot overrun the array even when every feature
    // bit is set.
    const char *names[kFeatureCount];
    size_t count = 0;
    for (const FeatureName &feature : kFeatureNames)
      if (library_info->features & feature.bit)
        names[count++] = feature.name;
    qsort(names, count, sizeof names[0], compare_names);
    fputs("Features:", stdout);
    for (size_t i = 0; i < count; i++)
      curl_mprintf(" %s", names[i]);
    fputs("\n", stdout);
  }
  // A missing version string counts as a mismatch; testing it first also keeps null away from
  // strcmp.
  if (!library_info->version || strcmp(library_info->version, kToolVersion) != 0)
    puts("WARNING: vude and libcurl versions do not match. Functionality may be affected.");
}

void show_engines() {
  // If no handle can be made, the list stays null and the output is the same as for a library
  // without engines.
  EasyHandle *handle = curl_easy_init();
  curl_slist *engines = nullptr;
  if (handle)
    curl_easy_getinfo(handle, CURLINFO_SSL_ENGINES, &engines);
  puts("Build-time engines:");
  if (!engines)
    puts("  <none>");
  for (curl_slist *engine = engines; engine; engine = engine->next)
    curl_mprintf("  %s\n", engine->data);
  // libcurl hands this list over to the caller, so it is freed separately from the handle. A null
  // list is accepted.
  curl_slist_free_all(engines);
  if (handle)
    curl_easy_cleanup(handle);
}
