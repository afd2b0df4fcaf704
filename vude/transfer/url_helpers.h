// Small URL and descriptor operations used while transfers are created.
#pragma once

#include <curl/curl.h>

// True when the transfer is expected to produce output: always without an
// upload, and for uploads only to http:// and https:// URLs.
bool expects_output(const char *url, const char *upload_name);

// True when a transfer of `url` with `http_version` (a CURL_HTTP_VERSION_*
// value, 0 when none is set) can end up on a multiplexed connection: HTTPS
// offering HTTP/2 or HTTP/3, or HTTP with --http2 (upgrade). A URL without a
// scheme has `default_protocol` (--proto-default), else HTTP.
bool can_multiplex(const char *url, const char *default_protocol, long http_version);

// True when a transfer of `url` must have a connection of its own, used for
// nothing else: cleartext HTTP/2 with prior knowledge (--http2-prior-knowledge
// on an http:// URL). The libcurl in use fails every later transfer on such
// a connection with "Error in the HTTP2 framing layer", one after another
// as well as multiplexed.
bool needs_own_connection(const char *url, const char *default_protocol, long http_version);

// True for the upload names that mean standard input: "-" and ".".
bool is_stdin_name(const char *name);

// When `url` does not already name a file, appends the percent-encoded own
// name of `upload_name` to it and releases the old URL. Returns the URL to
// use from now on (possibly `url` unchanged), or none when memory ran out
// (`url` is then still owned by the caller).
char *append_upload_name(char *url, const char *upload_name);

// Sets *name to a new copy of the last path part of `url` (possibly empty).
// Returns 0 or 27.
CURLcode remote_file_name(char **name, const char *url);

// Switches O_NONBLOCK on or off; returns the result of the final fcntl.
int set_nonblocking(int descriptor, bool on);
