/*
 * Feeds an upload body from a descriptor to libcurl and keeps what is needed to pause, rewind and
 * repeat it. A read that finds no input yet sets would_block and pauses the transfer; the progress
 * callback clears the flag and unpauses, so libcurl asks again. Seeks and retries rely on the
 * start recorded by note_upload_start, which therefore has to run before the first read.
 */
#include "output/upload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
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
  source->bytes_read += got;
  return static_cast<size_t>(got);
}

void note_upload_start(UploadSource *source, bool reopened) {
  struct stat info;
  bool file = fstat(source->descriptor, &info) == 0 &&
              (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
  // Moving by 0 from SEEK_CUR only reports the position: standard input already read up to byte 3
  // gives 3, and a retry starts there.
  off_t at = file ? lseek(source->descriptor, 0, SEEK_CUR) : static_cast<off_t>(-1);
  source->rereadable = at != static_cast<off_t>(-1);
  source->reopened = reopened;
  source->start_offset = source->rereadable ? static_cast<int64_t>(at) : 0;
  source->bytes_read = 0;
}

bool upload_can_be_sent_again(UploadSource *source) {
  if (source->bytes_read == 0)
    return true;
  if (!source->rereadable)
    return false;
  // A reopened file starts afresh by itself, so only a descriptor kept across attempts is moved
  // back.
  if (!source->reopened &&
      lseek(source->descriptor, static_cast<off_t>(source->start_offset), SEEK_SET) ==
          static_cast<off_t>(-1))
    return false;
  source->bytes_read = 0;
  return true;
}

int on_upload_seek(void *data, curl_off_t offset, int origin) {
  UploadSource *source = static_cast<UploadSource *>(data);
  // libcurl counts from the start of the upload, which on standard input
  // is where it stood when the upload began.
  if (origin == SEEK_SET)
    offset += static_cast<curl_off_t>(source->start_offset);
  if (lseek(source->descriptor, static_cast<off_t>(offset), origin) == static_cast<off_t>(-1))
    return CURL_SEEKFUNC_CANTSEEK;
  return CURL_SEEKFUNC_OK;
}

void resume_blocked_upload(TransferJob *job) {
  if (job->upload.would_block) {
    // Cleared first because curl_easy_pause can run callbacks before it returns; clearing
    // afterwards could wipe out a flag just set by another empty read and leave the upload paused.
    job->upload.would_block = false;
    curl_easy_pause(job->easy, CURLPAUSE_CONT);
  }
}

int on_upload_progress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TransferJob *job = static_cast<TransferJob *>(data);
  resume_blocked_upload(job);
  // CURL_PROGRESSFUNC_CONTINUE lets libcurl go on to draw its built-in meter, while 0 continues
  // the transfer without it.
  return job->progress_off ? 0 : CURL_PROGRESSFUNC_CONTINUE;
}
