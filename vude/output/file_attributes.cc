/*
 * Asks libcurl for three facts about a transfer and writes those it has to the open file as
 * extended attributes. A missing value or a URL that can't be processed is skipped, while the
 * first failing write ends the loop and leaves earlier attributes in place.
 */
#include "output/file_attributes.h"

#include <sys/xattr.h>

#include <cstring>

#include <curl/curl.h>

int store_file_attributes(EasyHandle *handle, int descriptor) {
  struct {
    const char *attribute;
    CURLINFO info;
  } const rows[] = {
      {"user.xdg.referrer.url", CURLINFO_REFERER},
      {"user.xdg.origin.url", CURLINFO_EFFECTIVE_URL},
      {"user.mime_type", CURLINFO_CONTENT_TYPE},
  };
  for (const auto &row : rows) {
    char *value = nullptr;
    if (curl_easy_getinfo(handle, row.info, &value) != CURLE_OK || !value)
      continue;
    char *cleaned = nullptr;
    if (row.info == CURLINFO_EFFECTIVE_URL) {
      // Never store credentials that were part of the URL.
      CURLU *url = curl_url();
      // Setting a part to null removes it. A failure at any step skips the attribute instead of
      // storing the URL unstripped.
      bool ok = url && curl_url_set(url, CURLUPART_URL, value, 0) == CURLUE_OK &&
                curl_url_set(url, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
                curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
                curl_url_get(url, CURLUPART_URL, &cleaned, 0) == CURLUE_OK;
      curl_url_cleanup(url);
      if (!ok) {
        curl_free(cleaned);
        continue;
      }
      value = cleaned;
    }
    int err = fsetxattr(descriptor, row.attribute, value, strlen(value), 0);
    // Null for the other two rows, whose value belongs to the handle and must not be freed here.
    curl_free(cleaned);
    if (err)
      return err;
  }
  return 0;
}
