/*
 * Feeds an upload from a file descriptor and keeps it moving when input is slow. A read that would
 * block pauses the transfer and sets would_block; the progress callback later sees that flag and
 * resumes it.
 */
#include "output/upload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

#include "foundation/messages.h"
#include "foundation/records.h"
#include "output/transfer_job.h"
#include "output/upload_source.h"

size_t on_upload_read(char *buffer, size_t size, size_t count, void *data) {
  UploadSource *source = static_cast<UploadSource *>(data);
  ssize_t got = read(source->descriptor, buffer, size * count);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      errno = 0;
      source->would_block = true;
      return CURL_READFUNC_PAUSE;
    }
    // Any other failure aborts the transfer: ending the upload as if the
    // input had ended would store a short file and report success.
    source->would_block = false;
    return CURL_READFUNC_ABORT;
  }
  source->would_block = false;
  return static_cast<size_t>(got);
}

int on_upload_seek(void *data, curl_off_t offset, int origin) {
  UploadSource *source = static_cast<UploadSource *>(data);
  // Pipes cannot seek; this answer lets libcurl try another way instead of failing at once.
  if (lseek(source->descriptor, static_cast<off_t>(offset), origin) == static_cast<off_t>(-1))
    return CURL_SEEKFUNC_CANTSEEK;
  return CURL_SEEKFUNC_OK;
}

void resume_blocked_upload(TransferJob *job) {
  if (job->upload.would_block) {
    // Cleared before resuming, because libcurl may call the read callback inside curl_easy_pause
    // and set the flag again.
    job->upload.would_block = false;
    curl_easy_pause(job->easy, CURLPAUSE_CONT);
  }
}

int on_upload_progress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TransferJob *job = static_cast<TransferJob *>(data);
  resume_blocked_upload(job);
  // CURL_PROGRESSFUNC_CONTINUE keeps libcurl's built-in meter running, while 0 continues without
  // it.
  return job->progress_off ? 0 : CURL_PROGRESSFUNC_CONTINUE;
}
