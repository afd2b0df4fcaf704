// Configuration of a job's easy handle: one fixed sequence of setopt calls
// from the job and its group, with the callbacks of the output code.
#pragma once

#include <curl/curl.h>

#include "foundation/records.h"

struct TransferJob;

// Configures job->easy, which must be a new or just reset handle: values
// equal to libcurl's defaults are not passed. Returns 0 or the libcurl
// result that ended the setup. `capath_from_env` tells that the group's
// --capath was read from SSL_CERT_DIR while creating this very job (it
// changes the warning given when libcurl has no CA-path support).
CURLcode configure_handle(RunSettings *settings, OptionGroup *group, TransferJob *job,
                          CURLSH *share, bool capath_from_env = false);

// True for the options of protocols this program leaves out (TFTP, TELNET,
// RTSP); they are never passed to libcurl.
bool is_skipped_option(CURLoption option);

// The CURLOPT_HTTP_VERSION value a handle of `group` gets: the version chosen
// on the command line, else HTTP/2 over TLS when libcurl has HTTP/2; 0 when
// the option is not set at all.
long chosen_http_version(const OptionGroup *group);
