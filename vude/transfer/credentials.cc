#include "transfer/credentials.h"

CURLcode complete_credentials(OptionGroup *, size_t) { return CURLE_OK; }

CURLcode prompt_password(const char *, size_t, bool, char **) { return CURLE_OK; }

char *read_password(const char *, char *buffer, size_t size) {
  if (size)
    buffer[0] = '\0';
  return buffer;
}
