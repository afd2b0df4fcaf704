// The -F/--form and --form-string argument parser building a tree of
// FormPart nodes, and its conversion into libcurl MIME structures.
#pragma once

#include <cstdint>

#include <curl/curl.h>

#include "foundation/easy_handle.h"

struct OptionGroup;
struct RateGate;
struct RunSettings;

enum FormPartKind {
  FORM_MULTIPART = 1,   // container of nested parts
  FORM_TEXT = 2,        // text value
  FORM_FILE = 3,        // file content sent as a file, with a file name
  FORM_FILE_DATA = 4,   // file content only, no file name ("<file")
  FORM_STDIN_FILE = 5,  // standard input sent as a file ("@-")
  FORM_STDIN_DATA = 6,  // standard input content only ("<-")
};

struct FormPart {
  int kind;          // FormPartKind
  FormPart *parent;  // enclosing multipart; none for the root
  FormPart *prev;    // the sibling added before this one
  // FORM_TEXT: the value. FORM_FILE, FORM_FILE_DATA: the local file name.
  // Standard input kinds: the whole input in memory, or none when it is
  // read on demand.
  char *data;
  char *name;         // field name; none for a part without a name
  char *filename;     // announced file name (filename=)
  char *type;         // content type (type=)
  char *encoder;      // transfer encoding (encoder=)
  curl_slist *headers;  // extra part headers (headers=)
  FormPart *children;   // FORM_MULTIPART: newest child; older ones follow through prev
  // Standard input kinds only:
  int64_t input_offset;   // position of standard input when the part was made
  int64_t size;           // bytes available, -1 when unknown
  int64_t position;       // bytes delivered so far
  RunSettings *settings;  // where the one read warning goes; cleared once issued
};

// Adds the part described by one form argument to the tree *root, into the
// container *current (creating the root when *current is none). `literal`
// is set for --form-string. 0 on success; non-zero on failure, after a
// warning; parts added so far stay in the tree.
int parse_form_option(OptionGroup *group, const char *argument, FormPart **root,
                      FormPart **current, bool literal);

// Reads a value and its ";name=" parameters from *cursor, which points into
// a writable copy of the argument; the results point into that copy. Stops
// at `separator` (0 for none) or the end and returns that character, or -1
// on a fatal error. A null out-pointer means the parameter is not allowed
// here (a warning when it is given anyway); headers are appended to
// *headers.
int parse_form_params(OptionGroup *group, char separator, char **cursor, char **value,
                      char **type, char **filename, char **encoder, curl_slist **headers);

// Reads one word, quoted or not, starting at *cursor; the word is
// terminated by the caller at *end. The cursor is left at the ';', the
// separator or the end that follows the word. Returns the start of the word.
char *read_form_word(RunSettings *settings, char **cursor, char **end, char separator);

// A zeroed node of `kind`, made the newest child of `parent` when given.
// None when out of memory.
FormPart *new_form_part(FormPart *parent, int kind);

// A part for the file `file_name` ("-" for standard input), sent as a file
// when `as_file` is set. Standard input that is a regular file is read on
// demand from its current position; anything else is read whole now.
// *result is 0; 27 when out of memory (no part); or 26 when reading
// standard input failed: the part then has no data and a size of -1 when
// nothing had been read (it streams on demand), or the count of the bytes
// that were read and lost.
FormPart *new_file_part(FormPart *parent, const char *file_name, bool as_file, int *result);

// Converts the tree into a MIME structure for `easy`. With a `gate` (the
// transfer's --limit-rate for sending; none without a limit) the contents
// of files and standard input are read through it. Returns a libcurl result
// code; on failure *mime is none.
int build_mime(EasyHandle *easy, FormPart *root, curl_mime **mime, RateGate *gate = nullptr);

// Frees a node, its children and the siblings before it, with every text
// and header list. None is allowed.
void free_form_tree(FormPart *node);
