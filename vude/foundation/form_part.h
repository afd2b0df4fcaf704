// The nodes of a -F/--form tree, held by the option group of
// foundation/records.h; builders/form_parser.h builds them and turns them
// into libcurl MIME structures.
#pragma once

#include <cstdint>

#include <curl/curl.h>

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
