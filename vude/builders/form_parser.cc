#include "builders/form_parser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <curl/mprintf.h>

#include "builders/form_readers.h"
#include "foundation/arg_status.h"
#include "foundation/ascii.h"
#include "foundation/easy_handle.h"
#include "foundation/file_readers.h"
#include "foundation/file_size.h"
#include "foundation/messages.h"
#include "foundation/rate_gate.h"
#include "foundation/records.h"

namespace {

// A header read from a header file keeps at most this many characters.
constexpr size_t kFormHeaderLimit = 998;

char *skip_spaces(char *p) {
  while (is_space_ascii(static_cast<unsigned char>(*p)))
    p++;
  return p;
}

// Moves `end` back over white space, but not before `start`.
char *trim_end(char *start, char *end) {
  // Testing the bounds first keeps end[-1] inside the word; a word of blanks alone shrinks to an
  // empty one.
  while (end > start && is_space_ascii(static_cast<unsigned char>(end[-1])))
    end--;
  return end;
}

// With a separator of 0 the last test equals the first, so a ',' is then ordinary text.
bool is_stop(char c, char separator) { return !c || c == ';' || c == separator; }

// Reads one word at *p and terminates it; unquoted words lose their
// trailing white space. Returns the word; *stop is the character that ended
// it (';', the separator or the end), *p points at that character.
char *take_word(RunSettings *settings, char **p, char separator, char *stop) {
  char *original = *p;
  char *end = nullptr;
  char *word = read_form_word(settings, p, &end, separator);
  // A quoted word starts after its quote, so an unchanged pointer means unquoted, and only then
  // may blanks be cut. The stop character must be saved before the terminator is written: for
  // "a;type=x/y" both are at the same ';'.
  if (word == original)
    end = trim_end(word, end);
  *stop = **p;
  *end = 0;
  return word;
}

// Ends a header collected from a header file: trailing white space goes,
// and a non-empty header is added to the list. False when out of memory.
bool complete_header(char *header, size_t *length, curl_slist **headers) {
  while (*length && is_space_ascii(static_cast<unsigned char>(header[*length - 1])))
    (*length)--;
  // The caller's buffer has one byte more than the limit, so this index is valid even for a header
  // of the full 998 characters.
  header[*length] = 0;
  bool ok = true;
  if (*length) {
    // libcurl copies the text, so the caller can fill the same buffer again. A failed append
    // leaves the old list intact, which is why *headers changes only on success.
    curl_slist *grown = curl_slist_append(*headers, header);
    if (grown)
      *headers = grown;
    else
      ok = false;
  }
  *length = 0;
  return ok;
}

// Adds the headers of the file `name` to *headers. 0, also when the file
// cannot be opened (after a warning); -1 on a read error or out of memory.
int read_header_file(RunSettings *settings, const char *name, curl_slist **headers) {
  // Characters are gathered in one buffer, and a header is complete only when a later line shows
  // that it is not continued. Both '\r' and '\n' are dropped while the white space that begins a
  // continuation stays: "A: x" followed by " y" gives "A: x y".
  FILE *file = fopen(name, "r");
  if (!file) {
    show_warning(settings, "Cannot read from %s: %s\n", name, strerror(errno));
    return 0;
  }
  char header[kFormHeaderLimit + 1];
  size_t length = 0;
  int line = 1;
  bool line_start = true;
  bool in_comment = false;
  bool truncated = false;
  bool ok = true;
  int c;
  while (ok && (c = getc(file)) != EOF) {
    if (c == '\r')
      continue;
    if (c == '\n') {
      line++;
      line_start = true;
      in_comment = false;
      continue;
    }
    if (line_start) {
      line_start = false;
      // A line that starts with white space continues the header before it. Any other first
      // character, '#' included, completes that header; blank lines never get here, so they
      // complete nothing.
      if (c == '#' || !is_space_ascii(c)) {
        ok = complete_header(header, &length, headers);
        truncated = false;
        if (c == '#') {
          in_comment = true;
          continue;
        }
      }
    }
    if (in_comment)
      continue;
    // Characters past the limit are dropped and the warning is given once per header, with the
    // line on which the limit was passed.
    if (length < kFormHeaderLimit) {
      header[length++] = static_cast<char>(c);
    } else if (!truncated) {
      show_warning(settings, "File %s line %d: header too long (truncated)\n", name, line);
      truncated = true;
    }
  }
  // The stream's error flag tells a read error from the normal end, as getc returns EOF for both.
  // The message is printed before fclose, which could change errno.
  if (ok && ferror(file)) {
    curl_mfprintf(settings->error_stream, "Header file %s read error: %s\n", name,
                  strerror(errno));
    fclose(file);
    return -1;
  }
  fclose(file);
  // The last header has no following line to complete it, so that is done here.
  if (ok)
    ok = complete_header(header, &length, headers);
  if (!ok) {
    curl_mfprintf(settings->error_stream, "Out of memory for field headers!\n");
    return -1;
  }
  return 0;
}

// Copies the text because the parsed words point into the argument copy, which is freed after
// parsing. A null value is no error and leaves the field as it was.
bool set_text(char **field, const char *value) {
  if (!value)
    return true;
  *field = strdup(value);
  return *field != nullptr;
}

// Standard input could not be read for a file part: with nothing read the
// part is kept and read on demand, otherwise the argument fails.
bool stdin_part_usable(RunSettings *settings, int result, const FormPart *part) {
  // A negative size means that the read failed before the first byte, so nothing is lost. A size
  // of 10 with the same error means that 10 bytes were consumed and cannot be sent again.
  if (result != CURLE_READ_ERROR || part->size < 0)
    return true;
  show_warning(settings, "error while reading standard input\n");
  return false;
}

// Gives a new part what parse_form_params found for it. False when out of
// memory.
bool fill_part(FormPart *part, RunSettings *settings, const char *name, const char *type,
               const char *filename, const char *encoder, curl_slist *headers) {
  // The list is attached before the texts are copied, so a failed copy still leaves it owned by
  // the part and freed with the tree.
  part->headers = headers;
  part->settings = settings;
  return set_text(&part->name, name) && set_text(&part->type, type) &&
         set_text(&part->filename, filename) && set_text(&part->encoder, encoder);
}

// Form failure sites; every one is distinct so a failure can be traced.
enum FormFailure {
  // Success must stay 0, because callers take any other value as a failure.
  FORM_OK = 0,
  FORM_NO_MEMORY_ROOT,
  FORM_NO_MEMORY_COPY,
  FORM_NO_EQUALS,
  FORM_BAD_MULTIPART_PARAMS,
  FORM_NO_MEMORY_MULTIPART,
  FORM_NOTHING_TO_CLOSE,
  FORM_BAD_FILE_PARAMS,
  FORM_NO_MEMORY_FILE_LIST,
  FORM_NO_MEMORY_FILE,
  FORM_STDIN_FILE_FAILED,
  FORM_BAD_CONTENT_PARAMS,
  FORM_NO_MEMORY_CONTENT,
  FORM_STDIN_CONTENT_FAILED,
  FORM_BAD_TEXT_PARAMS,
  FORM_NO_MEMORY_TEXT,
};

// Returns the site it was given, so that callers can warn and return in one statement.
int out_of_memory(RunSettings *settings, int site) {
  show_warning(settings, "out of memory!\n");
  return site;
}

// The failure sites reported by add_file_part for its caller.
struct FileFailures {
  int out_of_memory;
  int stdin_failed;
};

// Adds a part for `file_name` under `parent` with what parse_form_params
// found for it; `headers` belongs to the part (or is freed) from here on.
int add_file_part(RunSettings *settings, FormPart *parent, const char *file_name, bool as_file,
                  const char *name, const char *type, const char *filename,
                  const char *encoder, curl_slist *headers, FileFailures failures) {
  int result = 0;
  // Without a part nothing owns the headers yet, so they are freed here. Once the part exists it
  // is already in the tree, and the later failures leave it there.
  FormPart *part = new_file_part(parent, file_name, as_file, &result);
  if (!part) {
    curl_slist_free_all(headers);
    return out_of_memory(settings, failures.out_of_memory);
  }
  if (!fill_part(part, settings, name, type, filename, encoder, headers))
    return out_of_memory(settings, failures.out_of_memory);
  if (!stdin_part_usable(settings, result, part))
    return failures.stdin_failed;
  return FORM_OK;
}

// "name=@file1;params,file2;params...": one file part, or a container of
// several.
int add_file_list(OptionGroup *group, char *cursor, const char *name, FormPart *current) {
  RunSettings *settings = group->settings;
  FormPart *container = nullptr;
  int stop;
  do {
    cursor++;  // the '@', or the ',' before a later file
    char *value = nullptr, *type = nullptr, *filename = nullptr, *encoder = nullptr;
    curl_slist *headers = nullptr;
    // Each file has its own parameters: in "@a,b;type=x/y" the type belongs to b alone.
    stop = parse_form_params(group, ',', &cursor, &value, &type, &filename, &encoder, &headers);
    if (stop < 0) {
      curl_slist_free_all(headers);
      return FORM_BAD_FILE_PARAMS;
    }
    if (!container) {
      // The stop after the first file decides the shape. "@a,b" stops at ',' and gets a multipart
      // to hold both files; "@a" stops at the end and goes straight into `current`.
      container = stop == ',' ? new_form_part(current, FORM_MULTIPART) : current;
      if (!container) {
        curl_slist_free_all(headers);
        return out_of_memory(settings, FORM_NO_MEMORY_FILE_LIST);
      }
    }
    FileFailures failures = {FORM_NO_MEMORY_FILE, FORM_STDIN_FILE_FAILED};
    int failed = add_file_part(settings, container, value, true, nullptr, type, filename,
                               encoder, headers, failures);
    if (failed)
      return failed;
  } while (stop == ',');
  // The newest child of `current` is now the multipart or the single file part, so the field name
  // lands on the outermost part in both cases. Files inside a multipart stay without a name.
  if (!set_text(&current->children->name, name))
    return out_of_memory(settings, FORM_NO_MEMORY_FILE);
  return FORM_OK;
}

// Writes into `copy` while parsing, and name and value point into it. The first '=' divides them,
// so "a=b=c" is the field a with the value "b=c".
int parse_copied_option(OptionGroup *group, char *copy, FormPart *root, FormPart **current,
                        bool literal) {
  RunSettings *settings = group->settings;
  char *equals = strchr(copy, '=');
  if (!equals) {
    show_warning(settings, "Illegally formatted input field!\n");
    return FORM_NO_EQUALS;
  }
  *equals = 0;
  // An argument such as "=text" makes a part without a name.
  const char *name = *copy ? copy : nullptr;
  char *value = equals + 1;
  char *text = nullptr, *type = nullptr, *filename = nullptr, *encoder = nullptr;
  curl_slist *headers = nullptr;

  // Opens a nested multipart, which becomes *current, so that later arguments go into it until
  // "=)" closes it. Parameters are read from behind the '('.
  if (!literal && *value == '(') {
    char *cursor = value + 1;
    if (parse_form_params(group, 0, &cursor, &text, &type, nullptr, nullptr, &headers) < 0) {
      curl_slist_free_all(headers);
      return FORM_BAD_MULTIPART_PARAMS;
    }
    FormPart *part = new_form_part(*current, FORM_MULTIPART);
    if (!part) {
      curl_slist_free_all(headers);
      return out_of_memory(settings, FORM_NO_MEMORY_MULTIPART);
    }
    *current = part;
    if (!fill_part(part, settings, name, type, nullptr, nullptr, headers))
      return out_of_memory(settings, FORM_NO_MEMORY_MULTIPART);
    // The settings serve for warnings while input is read; a container reads none itself.
    part->settings = nullptr;
    return FORM_OK;
  }
  // Only an empty name with exactly ")" closes a container; "x=)" is a field with the text ")".
  if (!literal && !name && !strcmp(value, ")")) {
    // The root has no parent. Stepping out of it would clear *current, and the next argument would
    // then replace the whole tree with a new root.
    if (*current == root) {
      show_warning(settings, "no multipart to terminate!\n");
      return FORM_NOTHING_TO_CLOSE;
    }
    *current = (*current)->parent;
    return FORM_OK;
  }
  if (!literal && *value == '@')
    return add_file_list(group, value, name, *current);
  // A separator of 0 makes commas part of the file name: "<a,b" reads one file named "a,b", where
  // "@a,b" would name two. The null file name pointer makes filename= draw a warning.
  if (!literal && *value == '<') {
    char *cursor = value + 1;
    if (parse_form_params(group, 0, &cursor, &text, &type, nullptr, &encoder, &headers) < 0) {
      curl_slist_free_all(headers);
      return FORM_BAD_CONTENT_PARAMS;
    }
    FileFailures failures = {FORM_NO_MEMORY_CONTENT, FORM_STDIN_CONTENT_FAILED};
    return add_file_part(settings, *current, text, false, name, type, nullptr, encoder, headers,
                         failures);
  }
  // A literal value is taken whole, with its quotes, blanks and semicolons, and can have no
  // parameters.
  if (literal) {
    text = value;
  } else {
    char *cursor = value;
    if (parse_form_params(group, 0, &cursor, &text, &type, &filename, &encoder, &headers) < 0) {
      curl_slist_free_all(headers);
      return FORM_BAD_TEXT_PARAMS;
    }
  }
  FormPart *part = new_form_part(*current, FORM_TEXT);
  if (!part) {
    curl_slist_free_all(headers);
    return out_of_memory(settings, FORM_NO_MEMORY_TEXT);
  }
  if (!set_text(&part->data, text) ||
      !fill_part(part, settings, name, type, filename, encoder, headers))
    return out_of_memory(settings, FORM_NO_MEMORY_TEXT);
  part->settings = nullptr;
  return FORM_OK;
}

int add_mime_parts(EasyHandle *easy, FormPart *node, curl_mime *mime, RateGate *gate);

// A part read through the transfer's --limit-rate gate: libcurl reads a
// form itself, and would send the first 64 KiB of it at once.
struct GatedPart {
  RateGate *gate;
  curl_read_callback read;
  curl_seek_callback seek;
  curl_free_callback release;
  void *data;
};

size_t on_gated_part_read(char *buffer, size_t size, size_t count, void *arg) {
  GatedPart *gated = static_cast<GatedPart *>(arg);
  return rate_gate_read(gated->gate, buffer, size * count, gated->read, gated->data, clock_now());
}

int on_gated_part_seek(void *arg, curl_off_t offset, int origin) {
  GatedPart *gated = static_cast<GatedPart *>(arg);
  return gated->seek ? gated->seek(gated->data, offset, origin) : CURL_SEEKFUNC_CANTSEEK;
}

void release_gated_part(void *arg) {
  GatedPart *gated = static_cast<GatedPart *>(arg);
  if (gated->release)
    gated->release(gated->data);
  free(gated);
}

// curl_mime_data_cb, through `gate` when there is one. On failure `data`
// is not released.
CURLcode set_part_reader(curl_mimepart *part, curl_off_t size, curl_read_callback read,
                         curl_seek_callback seek, curl_free_callback release, void *data,
                         RateGate *gate) {
  if (!gate)
    return curl_mime_data_cb(part, size, read, seek, release, data);
  GatedPart *gated = static_cast<GatedPart *>(malloc(sizeof(GatedPart)));
  if (!gated)
    return CURLE_OUT_OF_MEMORY;
  *gated = GatedPart{gate, read, seek, release, data};
  CURLcode result = curl_mime_data_cb(part, size, on_gated_part_read, on_gated_part_seek,
                                      release_gated_part, gated);
  if (result)
    free(gated);
  return result;
}

// Whether libcurl finds a content type of its own for `name` (by its
// extension).
bool has_known_extension(const char *name) {
  static const char *const known[] = {".gif", ".jpg", ".jpeg", ".png", ".svg",
                                      ".txt", ".htm", ".html", ".pdf", ".xml"};
  size_t length = strlen(name);
  for (const char *extension : known) {
    size_t n = strlen(extension);
    if (length >= n && curl_strequal(name + length - n, extension))
      return true;
  }
  return false;
}

// The content of a file part (kinds 3 and 4). libcurl reads a file by its
// name and sends as many bytes as stat reported; a regular file that reports
// size 0 but has data (the files of /proc) is read here to its end as a part
// of unknown size instead. A directory would go out as an empty part: it
// fails the transfer with 26.
//
// With a `gate` (--limit-rate) a regular file is read here as well, through
// the gate, wherever the part goes out as libcurl would send it: libcurl
// takes the type of a file it reads from the file's own name (else
// application/octet-stream when the part has a file name), that of a part
// read here from the part's file name only. `type` is the part's type,
// given or made here.
CURLcode set_file_content(curl_mimepart *part, const FormPart *node, RateGate *gate,
                          const char **type) {
  const char *slash = strrchr(node->data, '/');
  const char *base = slash ? slash + 1 : node->data;
  bool own_name = node->kind == FORM_FILE && !node->filename;
  bool read_here = gate && (*type || own_name || !has_known_extension(base));
  struct stat info;
  bool found = stat(node->data, &info) == 0;
  if (!found || (S_ISREG(info.st_mode) && info.st_size > 0 && !read_here) ||
      (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)))
    return curl_mime_filedata(part, node->data);
  if (S_ISDIR(info.st_mode)) {
    if (node->settings)
      show_warning(node->settings, "Can't read '%s': %s\n", node->data, strerror(EISDIR));
    return CURLE_READ_ERROR;
  }
  FILE *file = fopen(node->data, "rb");
  bool known = file && fstat(fileno(file), &info) == 0;
  int64_t size = known ? known_file_size(fileno(file), info) : -1;
  if (!known || (size >= 0 && !read_here)) {
    if (file)
      fclose(file);
    return curl_mime_filedata(part, node->data);
  }
  CURLcode result = set_part_reader(part, size, on_file_part_read, on_file_part_seek,
                                    close_file_part, file, gate);
  if (result) {
    fclose(file);
    return result;
  }
  if (size >= 0 && !*type && own_name && !has_known_extension(base))
    *type = "application/octet-stream";
  // curl_mime_filedata would have announced the file's own name.
  return curl_mime_filename(part, base);
}

// A MIME structure of the children of `container`; 27 when out of memory.
int make_mime(EasyHandle *easy, FormPart *container, curl_mime **mime, RateGate *gate) {
  *mime = curl_mime_init(easy);
  if (!*mime)
    return CURLE_OUT_OF_MEMORY;
  int result = container->children ? add_mime_parts(easy, container->children, *mime, gate) : 0;
  if (result) {
    curl_mime_free(*mime);
    *mime = nullptr;
  }
  return result;
}

int add_mime_parts(EasyHandle *easy, FormPart *node, curl_mime *mime, RateGate *gate) {
  if (node->prev) {
    int result = add_mime_parts(easy, node->prev, mime, gate);
    if (result)
      return result;
  }
  curl_mimepart *part = curl_mime_addpart(mime);
  if (!part)
    return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  const char *filename = node->filename;
  const char *type = node->type;
  switch (node->kind) {
    case FORM_MULTIPART: {
      curl_mime *sub = nullptr;
      int made = make_mime(easy, node, &sub, gate);
      if (made)
        return made;
      result = curl_mime_subparts(part, sub);
      if (result)
        curl_mime_free(sub);
      break;
    }
    case FORM_TEXT:
      result = curl_mime_data(part, node->data, CURL_ZERO_TERMINATED);
      break;
    case FORM_FILE:
    case FORM_FILE_DATA:
      result = set_file_content(part, node, gate, &type);
      if (!result && node->kind == FORM_FILE_DATA && !filename)
        result = curl_mime_filename(part, nullptr);
      break;
    case FORM_STDIN_FILE:
    case FORM_STDIN_DATA:
      result = set_part_reader(part, node->size, on_stdin_part_read, on_stdin_part_seek,
                               nullptr, node, gate);
      if (node->kind == FORM_STDIN_FILE && !filename)
        filename = "-";
      break;
    default:
      break;
  }
  if (!result && filename)
    result = curl_mime_filename(part, filename);
  if (!result)
    result = curl_mime_type(part, type);
  if (!result)
    result = curl_mime_headers(part, node->headers, 0);
  if (!result)
    result = curl_mime_encoder(part, node->encoder);
  if (!result)
    result = curl_mime_name(part, node->name);
  return result;
}

}  // namespace

// A quoted word is unescaped in place, which works because the result is never longer than its
// source: "a\"b" inside quotes becomes a"b. A backslash before any other character stays.
char *read_form_word(RunSettings *settings, char **cursor, char **end, char separator) {
  char *start = *cursor;
  if (*start == '"') {
    char *r = start + 1;
    // This pass only looks for the closing quote and changes nothing. Without one the text is
    // still intact and is read below as an unquoted word, opening quote included.
    while (*r && *r != '"')
      r += (*r == '\\' && (r[1] == '"' || r[1] == '\\')) ? 2 : 1;
    if (*r == '"') {
      char *closing = r;
      char *w = start + 1;
      for (r = start + 1; r < closing; r++) {
        if (*r == '\\' && (r[1] == '"' || r[1] == '\\'))
          r++;
        *w++ = *r;
      }
      *end = w;
      // Stops are sought only behind the closing quote, so a ';' or ',' inside quotes is plain
      // text.
      char *q = closing + 1;
      bool trailing = false;
      while (!is_stop(*q, separator)) {
        if (!is_space_ascii(static_cast<unsigned char>(*q)))
          trailing = true;
        q++;
      }
      if (trailing)
        show_warning(settings, "Trailing data after quoted form parameter\n");
      *cursor = q;
      return start + 1;
    }
  }
  char *q = start;
  while (!is_stop(*q, separator))
    q++;
  *cursor = q;
  *end = q;
  return start;
}

// The value comes first, then each round of the loop handles one parameter. `stop` carries the
// character that ended the last word, because the text itself may already hold a terminator there.
// On -1 the list *headers may have entries, which the caller must free.
int parse_form_params(OptionGroup *group, char separator, char **cursor_io, char **value,
                      char **type, char **filename, char **encoder, curl_slist **headers) {
  RunSettings *settings = group->settings;
  char *p = skip_spaces(*cursor_io);
  char stop = 0;
  char *found_value = take_word(settings, &p, separator, &stop);
  char *found_type = nullptr, *found_filename = nullptr, *found_encoder = nullptr;
  char *type_end = nullptr;  // set while a type is being collected
  // Runs from `from` to the next ';', separator or end; returns its end
  // without trailing white space and leaves p at the stop.
  auto extend = [&](char *from) {
    char *q = from;
    while (!is_stop(*q, separator))
      q++;
    p = q;
    stop = *q;
    return trim_end(from, q);
  };
  auto end_type = [&]() {
    // The terminator is written late because a type may run across semicolons. In
    // "text/html;charset=utf-8;filename=p" an early one would cut off the charset; this way it
    // replaces the ';' before "filename=".
    if (type_end) {
      *type_end = 0;
      type_end = nullptr;
    }
  };
  while (stop == ';') {
    p = skip_spaces(p + 1);
    bool is_filename = curl_strnequal(p, "filename=", 9);
    bool is_encoder = curl_strnequal(p, "encoder=", 8);
    bool is_headers = curl_strnequal(p, "headers=", 8);
    // While a type is open, whatever is not one of these three keywords belongs to it, even
    // another "type=".
    if (type_end && !is_filename && !is_encoder && !is_headers) {
      // A charset or other parameter of the type; an empty one adds nothing.
      char *parameter = p;
      char *parameter_end = extend(parameter);
      // In "text/plain; ;" the parameter is blank, so the end stays behind "plain".
      if (parameter_end > parameter)
        type_end = parameter_end;
    } else if (curl_strnequal(p, "type=", 5)) {
      p = skip_spaces(p + 5);
      char main_type[128], sub_type[128];
      // This only checks for the form "main/sub"; the type itself is taken from the text as
      // written. The widths leave room for the terminator in each 128 byte buffer.
      if (sscanf(p, "%127[^/ ]/%127[^;, \n]", main_type, sub_type) != 2) {
        show_warning(settings, "Illegally formatted content-type field!\n");
        return -1;
      }
      found_type = p;
      type_end = extend(p);
    } else if (is_filename || is_encoder) {
      end_type();
      p = skip_spaces(p + (is_filename ? 9 : 8));
      char *word = take_word(settings, &p, separator, &stop);
      (is_filename ? found_filename : found_encoder) = word;
    } else if (is_headers) {
      end_type();
      p += 8;
      if (*p == '<' || *p == '@') {
        p = skip_spaces(p + 1);
        char *file_name = take_word(settings, &p, separator, &stop);
        // A file that could not be opened gives 0, and parsing goes on without its headers.
        if (read_header_file(settings, file_name, headers) < 0)
          return -1;
      } else {
        p = skip_spaces(p);
        char *header = take_word(settings, &p, separator, &stop);
        curl_slist *grown = curl_slist_append(*headers, header);
        if (!grown) {
          curl_mfprintf(settings->error_stream, "Out of memory for field header!\n");
          return -1;
        }
        *headers = grown;
      }
    } else {
      // An empty parameter, as in "a=b;;", is passed over in silence.
      char *word = take_word(settings, &p, separator, &stop);
      if (*word)
        show_warning(settings, "skip unknown form field: %s\n", word);
    }
  }
  // A type may still be open when the loop ends. In "a;type=x/y,b" its terminator overwrites the
  // ',' itself, so callers must rely on the returned character and not on the text at the cursor.
  end_type();
  if (found_filename && !filename)
    show_warning(settings, "Field file name not allowed here: %s\n", found_filename);
  if (found_encoder && !encoder)
    show_warning(settings, "Field encoder not allowed here: %s\n", found_encoder);
  *value = found_value;
  if (type)
    *type = found_type;
  if (filename)
    *filename = found_filename;
  if (encoder)
    *encoder = found_encoder;
  *cursor_io = p;
  // The cast keeps the result from being negative, as -1 stands for a fatal error.
  return static_cast<unsigned char>(stop);
}

int parse_form_option(OptionGroup *group, const char *argument, FormPart **root,
                      FormPart **current, bool literal) {
  if (!*current) {
    FormPart *made = new_form_part(nullptr, FORM_MULTIPART);
    if (!made)
      return out_of_memory(group->settings, FORM_NO_MEMORY_ROOT);
    *root = *current = made;
  }
  // Parsing writes terminators into the text, so it needs its own writable copy. The parts keep
  // duplicates of what they use, and the copy can go right after.
  char *copy = strdup(argument);
  if (!copy)
    return out_of_memory(group->settings, FORM_NO_MEMORY_COPY);
  int result = parse_copied_option(group, copy, *root, current, literal);
  free(copy);
  return result;
}

FormPart *new_form_part(FormPart *parent, int kind) {
  FormPart *part = static_cast<FormPart *>(calloc(1, sizeof(FormPart)));
  if (!part)
    return nullptr;
  part->kind = kind;
  if (parent) {
    part->parent = parent;
    // The new node goes in front of its older siblings, so parent->children is always the newest
    // one.
    part->prev = parent->children;
    parent->children = part;
  }
  return part;
}

FormPart *new_file_part(FormPart *parent, const char *file_name, bool as_file, int *result) {
  *result = CURLE_OK;
  if (strcmp(file_name, "-")) {
    char *copy = strdup(file_name);
    FormPart *part = copy ? new_form_part(parent, as_file ? FORM_FILE : FORM_FILE_DATA) : nullptr;
    if (!part) {
      free(copy);
      *result = CURLE_OUT_OF_MEMORY;
      return nullptr;
    }
    part->data = copy;
    return part;
  }
  int64_t input_offset = 0;
  int64_t size = 0;
  char *data = nullptr;
  int fd = fileno(stdin);
  off_t at = fd >= 0 ? ftello(stdin) : -1;
  struct stat info;
  // A regular file is read on demand with its size known; one that reports
  // size 0 but has data (a file of /proc) is read here to its end instead,
  // like a pipe.
  if (at >= 0 && fstat(fd, &info) == 0 && known_file_size(fd, info) >= 0) {
    input_offset = at;
    size = info.st_size > at ? info.st_size - at : 0;
  } else {
    size_t length = 0;
    if (read_binary_file(stdin, &data, &length) != ARG_OK) {
      *result = CURLE_OUT_OF_MEMORY;
      return nullptr;
    }
    if (ferror(stdin)) {
      // What was read is incomplete: -1 tells that nothing was read and the
      // part may still stream from standard input, otherwise data was lost.
      free(data);
      data = nullptr;
      size = length ? static_cast<int64_t>(length) : -1;
      *result = CURLE_READ_ERROR;
      if (!length)
        clearerr(stdin);  // the reads on demand start afresh
    } else {
      if (!data)
        data = strdup("");
      if (!data) {
        *result = CURLE_OUT_OF_MEMORY;
        return nullptr;
      }
      size = static_cast<int64_t>(length);
    }
  }
  FormPart *part = new_form_part(parent, as_file ? FORM_STDIN_FILE : FORM_STDIN_DATA);
  if (!part) {
    free(data);
    *result = CURLE_OUT_OF_MEMORY;
    return nullptr;
  }
  part->data = data;
  part->input_offset = input_offset;
  part->size = size;
  part->position = 0;
  return part;
}

int build_mime(EasyHandle *easy, FormPart *root, curl_mime **mime, RateGate *gate) {
  *mime = nullptr;
  if (!root)
    return CURLE_OK;
  return make_mime(easy, root, mime, gate);
}

void free_form_tree(FormPart *node) {
  while (node) {
    // The link is saved before the node is freed. Siblings are handled by the loop, so the
    // recursion goes only as deep as the nesting.
    FormPart *prev = node->prev;
    free_form_tree(node->children);
    free(node->data);
    free(node->name);
    free(node->filename);
    free(node->type);
    free(node->encoder);
    curl_slist_free_all(node->headers);
    free(node);
    node = prev;
  }
}
