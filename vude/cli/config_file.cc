#include "cli/config_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "cli/dispatch.h"
#include "foundation/ascii.h"
#include "foundation/messages.h"
#include "foundation/text_buffer.h"

namespace {

constexpr size_t kPieceSize = 4096;  // fgets reads up to 4095 bytes at a time

// Files read through -K lines inside files: a file that names itself, or a
// cycle of files, would otherwise recurse until the stack runs out.
constexpr int kMaxNesting = 100;
int nesting = 0;

// The files being read, outermost first. A file that is already among them
// is refused: a file naming itself twice would otherwise be read 2^100
// times before the nesting limit stops it.
struct OpenFile {
  dev_t device;
  ino_t inode;
};
OpenFile open_files[kMaxNesting];

bool already_open(const OpenFile &file) {
  for (int i = 0; i < nesting; i++)
    if (open_files[i].device == file.device && open_files[i].inode == file.inode)
      return true;
  return false;
}

bool is_space(char c) { return is_space_ascii(static_cast<unsigned char>(c)); }

// An environment variable as a malloc'ed copy, or none.
char *env_copy(const char *name) {
  char *value = curl_getenv(name);
  if (!value)
    return nullptr;
  char *copy = strdup(value);
  curl_free(value);
  return copy;
}

bool file_readable(const char *dir, const char *file_name) {
  char *path = curl_maprintf("%s/%s", dir, file_name);
  if (!path)
    return false;
  FILE *file = fopen(path, "r");
  curl_free(path);
  if (!file)
    return false;
  fclose(file);
  return true;
}

// Reads one line, line feed included, into `line`. 1 at the end of the file,
// 0 for a line, -1 when the line does not fit, memory runs out or reading
// fails (a directory, for one).
int read_line(FILE *file, TextBuffer *line) {
  char piece[kPieceSize];
  bool got = false;
  while (fgets(piece, sizeof piece, file)) {
    got = true;
    size_t length = strlen(piece);
    if (text_add(line, piece, length) != 0)
      return -1;
    if (length && piece[length - 1] == '\n')
      return 0;
  }
  if (ferror(file))
    return -1;
  return got ? 0 : 1;
}

// The quoted value starting after the opening quote, with its escapes
// resolved, up to the closing quote or the end of the line. Malloc'ed; none
// when memory runs out.
char *unquote(const char *p) {
  char *value = static_cast<char *>(malloc(strlen(p) + 1));
  if (!value)
    return nullptr;
  char *out = value;
  while (*p && *p != '"') {
    if (*p != '\\') {
      *out++ = *p++;
      continue;
    }
    p++;
    switch (*p) {
    case '\0': continue;  // a backslash at the very end is dropped
    case 't': *out++ = '\t'; break;
    case 'n': *out++ = '\n'; break;
    case 'r': *out++ = '\r'; break;
    case 'v': *out++ = '\v'; break;
    default: *out++ = *p; break;
    }
    p++;
  }
  *out = '\0';
  return value;
}

struct ConfigSource {
  FILE *file;
  bool is_stdin;
  const char *shown_name;  // the name in warnings
  int line_number;
};

// Handles one line (modified in place). 0, or 1 when reading must stop.
int handle_line(ConfigSource *source, char *line, RunSettings *settings) {
  char *p = line;
  while (*p && is_space(*p))
    p++;
  if (!*p || *p == '#' || *p == '/' || *p == '*' || *p == '\r' || *p == '\n')
    return 0;

  // Lines written with a dash end the name at white space only, so
  // "--data=foo" is the name "data=foo"; bare names also end at '=' or ':'.
  char *option = p;
  bool dashed = *option == '-';
  while (*p && !is_space(*p) && (dashed || (*p != '=' && *p != ':')))
    p++;
  if (*p)
    *p++ = '\0';
  while (*p && (is_space(*p) || (!dashed && (*p == '=' || *p == ':'))))
    p++;

  char *quoted = nullptr;
  const char *value = nullptr;
  if (*p == '"') {
    quoted = unquote(p + 1);
    if (!quoted)
      return 1;
    value = quoted;
  } else if (*p) {
    value = p;
    while (*p && !is_space(*p))
      p++;
    if (*p) {
      *p++ = '\0';
      while (*p && is_space(*p))
        p++;
      if (*p && *p != '#')
        show_warning(settings,
                     "%s:%d: warning: '%s' uses unquoted whitespace in the line that may "
                     "cause side-effects!\n",
                     source->shown_name, source->line_number, option);
    }
  }

  bool used_next = false;
  ArgStatus status = dispatch_option(option, value, &used_next, settings, settings->last_group);
  if (status == ARG_OK && value && *value && !used_next)
    status = ARG_TRAILING_GARBAGE;
  else if (status == ARG_NEXT_REQUESTED)
    status = start_next_group(settings);
  if (status != ARG_OK && status != ARG_HELP_REQUESTED && status != ARG_VERSION_REQUESTED &&
      status != ARG_ENGINES_REQUESTED) {
    if (source->is_stdin)
      source->shown_name = "<stdin>";
    show_warning(settings, "%s:%d: warning: '%s' %s\n", source->shown_name,
                 source->line_number, option, option_error_text(status));
  }
  free(quoted);
  return 0;
}

}  // namespace

char *find_home_dir(const char *file_name) {
  char *dir = env_copy("VUDE_HOME");
  if (dir)
    return dir;
  dir = env_copy("XDG_CONFIG_HOME");
  if (dir) {
    if (file_readable(dir, file_name))
      return dir;
    free(dir);
  }
  dir = env_copy("HOME");
  if (dir)
    return dir;
  const passwd *entry = getpwuid(geteuid());
  if (entry && entry->pw_dir && entry->pw_dir[0])
    return strdup(entry->pw_dir);
  return nullptr;
}

int read_config_file(const char *name, RunSettings *settings) {
  if (nesting >= kMaxNesting)
    return 1;
  char *default_path = nullptr;
  if (!name || !*name) {
    char *home = find_home_dir(".vuderc");
    if (!home)
      return 1;
    default_path = curl_maprintf("%s%s.vuderc", home, "/");
    free(home);
    if (!default_path)
      return 1;
    name = default_path;
  }

  ConfigSource source = {nullptr, strcmp(name, "-") == 0, name, 0};
  source.file = source.is_stdin ? stdin : fopen(name, "r");
  if (!source.file) {
    curl_free(default_path);
    return 1;
  }
  OpenFile identity = {0, 0};
  struct stat info;
  if (!source.is_stdin && fstat(fileno(source.file), &info) == 0) {
    identity = {info.st_dev, info.st_ino};
    if (already_open(identity)) {
      fclose(source.file);
      curl_free(default_path);
      return 1;
    }
  }

  TextBuffer line;
  text_init(&line, kConfigLineLimit);
  int result = 0;
  open_files[nesting++] = identity;
  for (;;) {
    int got = read_line(source.file, &line);
    if (got != 0) {
      result = got < 0 ? 1 : 0;
      break;
    }
    source.line_number++;
    if (handle_line(&source, text_data(&line), settings)) {
      result = 1;
      break;
    }
    text_reset(&line);
  }
  nesting--;
  text_free(&line);
  if (!source.is_stdin)
    fclose(source.file);
  curl_free(default_path);
  return result;
}
