#include "output/write_out.h"

// Placeholders until the formatter lands.
const WriteOutEntry kWriteOutVariables[] = {{nullptr, 0, CURLINFO_NONE, WRITER_NONE}};
void print_write_out(const char *, TransferJob *, int) {}
void write_json_object(FILE *, const WriteOutEntry *, TransferJob *, int) {}
void write_json_text(FILE *, const char *) {}
int store_file_attributes(CURL *, int) { return 0; }
