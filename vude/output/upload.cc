#include "output/upload.h"

size_t on_upload_read(char *, size_t, size_t, void *) { return 0; }
int on_upload_seek(void *, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }
int on_upload_progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }
size_t on_stdin_part_read(char *, size_t, size_t, void *) { return CURL_READFUNC_ABORT; }
int on_stdin_part_seek(void *, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }
