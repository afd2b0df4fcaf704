// Pieces shared by the files of the UCI reader; not part of its interface.
#pragma once

#include "uci.h"

void uci_list_init(uci_list *l);
void uci_list_append(uci_list *head, uci_list *item);
void uci_list_remove(uci_list *item);

// Frees a section (or an option) and everything it holds; unlinks it first.
void uci_free_section(uci_section *s);
void uci_free_option(uci_option *o);

// Records a failure in the context and returns its code.
int uci_set_error(uci_context *ctx, int code, int line, const char *text);

// Parses `len` bytes of UCI text into the (empty) package. Returns UCI_OK or
// UCI_ERR_PARSE with the line recorded in the context; on failure the
// package may hold the sections read before the bad line.
int uci_parse_text(uci_context *ctx, uci_package *pkg, const char *text, size_t len);
