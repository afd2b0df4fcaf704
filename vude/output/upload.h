// Upload reading: the read and seek callbacks of an upload from a file or
// standard input (with pause and resume for non-blocking standard input,
// the upload name ".").
#pragma once

#include <cstddef>

#include <curl/curl.h>

struct TransferJob;
struct UploadSource;

// CURLOPT_READFUNCTION with an UploadSource as data: bytes read, 0 at the
// end of the input (or on a read error), CURL_READFUNC_PAUSE when a
// non-blocking read would block (the source's would_block is set).
size_t on_upload_read(char *buffer, size_t size, size_t count, void *source);

// Takes note of where the upload of `source->descriptor` begins and whether
// its bytes can be read a second time: only from a regular file or a block
// device, never from a pipe, socket or terminal. `reopened` tells that every
// attempt opens the upload file again (so it starts at its beginning);
// otherwise (standard input) a retry seeks back to where it stands now.
void note_upload_start(UploadSource *source, bool reopened);

// Before a retry: true when the next attempt sends the same body as the last
// one, because the last one read nothing or what it read can be read again
// (standard input is then rewound). False when the bytes read are gone.
bool upload_can_be_sent_again(UploadSource *source);

// CURLOPT_SEEKFUNCTION with an UploadSource as data; an offset from the
// start counts from where the upload began.
int on_upload_seek(void *source, curl_off_t offset, int origin);

// Resumes the transfer of `job` when a read of its upload paused it because
// no input was ready, and clears the source's would_block.
void resume_blocked_upload(TransferJob *job);

// CURLOPT_XFERINFOFUNCTION with a TransferJob as data, for the upload name
// "." without the progress bar: resumes the transfer paused by a read that
// would have blocked.
int on_upload_progress(void *job, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                       curl_off_t ul_now);
