#include "builders/form_parser.h"

int parse_form_option(OptionGroup *, const char *, FormPart **, FormPart **, bool) { return 1; }
int parse_form_params(OptionGroup *, char, char **, char **, char **, char **, char **,
                      curl_slist **) {
  return -1;
}
char *read_form_word(RunSettings *, char **cursor, char **end, char) {
  *end = *cursor;
  return *cursor;
}
FormPart *new_form_part(FormPart *, int) { return nullptr; }
FormPart *new_file_part(FormPart *, const char *, bool, int *result) {
  *result = 27;
  return nullptr;
}
int build_mime(CURL *, FormPart *, curl_mime **mime) {
  *mime = nullptr;
  return 27;
}
void free_form_tree(FormPart *) {}
