#include "builders/form_parser.h"

// Placeholder until the form parser lands: nothing can build a tree yet.
void free_form_tree(FormPart *) {}
