// The -F/--form argument parser and its conversion into libcurl MIME
// structures.
#pragma once

struct FormPart;

// Frees a form tree with every part, text and list it owns. None is allowed.
void free_form_tree(FormPart *root);
