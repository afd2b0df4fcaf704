// Reader of the UCI configuration store: packages are files under the
// configuration directory (/etc/config, or $UCI_CONFDIR when set), holding
// typed sections with plain options and list options.
//
//   uci_context *ctx = uci_alloc_context();
//   uci_package *pkg;
//   if (uci_load(ctx, "misc", &pkg) == UCI_OK) {
//     uci_element *e;
//     uci_foreach_element(&pkg->sections, e) { ... uci_to_section(e) ... }
//     uci_unload(ctx, pkg);
//   }
//   uci_free_context(ctx);
#pragma once

#include <stddef.h>

// Result codes of the calls below.
enum {
  UCI_OK = 0,
  UCI_ERR_MEM,        // out of memory
  UCI_ERR_INVAL,      // bad argument (for example a package name with '/')
  UCI_ERR_NOTFOUND,   // no such element
  UCI_ERR_IO,         // the file could not be read
  UCI_ERR_PARSE,      // the file is not valid UCI syntax
  UCI_ERR_DUPLICATE,  // the package is already loaded in this context
};

// Kinds of element.
enum uci_type {
  UCI_TYPE_PACKAGE = 0,
  UCI_TYPE_SECTION = 1,
  UCI_TYPE_OPTION = 2,
};

// Kinds of option value.
enum uci_option_type {
  UCI_TYPE_STRING = 0,  // `option NAME 'value'`
  UCI_TYPE_LIST = 1,    // one or more `list NAME 'value'` lines
};

// Intrusive circular doubly linked list; an empty list points at itself.
struct uci_list {
  uci_list *next;
  uci_list *prev;
};

// Common head of packages, sections, options and list items.
struct uci_element {
  uci_list list;  // link in the owner's list; must stay the first member
  int type;       // uci_type (list items of an option use UCI_TYPE_OPTION)
  char *name;     // package, section or option name; list items: the value
};

struct uci_package;
struct uci_section;

struct uci_option {
  uci_element e;         // e.name is the option name; must stay first
  uci_section *section;  // owner
  int type;              // uci_option_type
  char *string;          // UCI_TYPE_STRING: the value; else nullptr
  uci_list items;        // UCI_TYPE_LIST: uci_element per value, in file order
};

struct uci_section {
  uci_element e;         // e.name is the section name; must stay first
  uci_package *package;  // owner
  char *type;            // section type, the word after `config`
  bool anonymous;        // no name was given; e.name is generated ("cfgNNNNNN")
  uci_list options;      // uci_option, in file order
};

struct uci_package {
  uci_element e;    // e.name is the package name; must stay first
  char *path;       // file the package was read from
  uci_list sections;  // uci_section, in file order
};

struct uci_context {
  char *confdir;       // directory of the package files
  uci_list packages;   // loaded uci_package records
  int err;             // code of the last failure, UCI_OK after a success
  int err_line;        // line of the last parse failure, 0 if none
  char err_text[128];  // description of the last failure, "" if none
};

uci_context *uci_alloc_context();
void uci_free_context(uci_context *ctx);

// Reads package `name` from the configuration directory. On success stores
// the package in *package and returns UCI_OK; on failure returns the code,
// leaves *package untouched and nothing is added to the context.
int uci_load(uci_context *ctx, const char *name, uci_package **package);

// Frees a loaded package and everything in it.
int uci_unload(uci_context *ctx, uci_package *package);

// Finds the element called `name` in `list` (sections of a package or
// options of a section). Stores it in *element and returns UCI_OK, or
// returns UCI_ERR_NOTFOUND.
int uci_lookup_next(uci_context *ctx, uci_element **element, uci_list *list, const char *name);

inline uci_element *uci_list_element(uci_list *l) { return reinterpret_cast<uci_element *>(l); }
inline uci_section *uci_to_section(uci_element *e) { return reinterpret_cast<uci_section *>(e); }
inline uci_option *uci_to_option(uci_element *e) { return reinterpret_cast<uci_option *>(e); }

#define uci_foreach_element(head, e)                                   \
  for ((e) = uci_list_element((head)->next); &(e)->list != (head);     \
       (e) = uci_list_element((e)->list.next))
