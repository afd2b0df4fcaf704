/*
 * Checks the upload callbacks first by direct calls on pipes and a small temporary file, then in a
 * real HTTP upload. The direct tests follow the UploadSource record through pausing, seeking and
 * retrying, comparing both the returned codes and the bytes read. The last test joins the read and
 * progress callbacks through one TransferJob, with a slow writer thread on the other end of the
 * pipe.
 */
#include "output/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "builders/http_capture_testing.h"
#include "foundation/records.h"
#include "output/upload_source.h"
#include "transfer/transfer_list.h"

namespace {

struct Pipe {
  // An end holding -1 is closed or was never opened, and the destructor skips it.
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0)
      close(read_end);
    if (write_end >= 0)
      close(write_end);
  }
  void close_writer() {
    close(write_end);
    // Without this the destructor would close the same number again, which by then may belong to
    // another open descriptor.
    write_end = -1;
  }
};

// The remaining fields stay zero, so until note_upload_start runs, offsets count from the start of
// the file and the source is not rereadable.
UploadSource source_of(int descriptor, bool would_block) {
  UploadSource source{};
  source.descriptor = descriptor;
  source.would_block = would_block;
  return source;
}

// An unlinked file holding "0123456789", open at its end; -1 on failure.
int digits_file() {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
  // string literal.
  char path[] = "/tmp/upload_test_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return -1;
  // Removing the name at once leaves the data reachable through the descriptor, and the file
  // vanishes when that is closed, even if a test stops early.
  unlink(path);
  if (write(fd, "0123456789", 10) != 10) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(UploadRead, PausesWhenANonBlockingReadWouldBlock) {
  Pipe p;
  fcntl(p.read_end, F_SETFL, fcntl(p.read_end, F_GETFL) | O_NONBLOCK);
  UploadSource source = source_of(p.read_end, false);
  char buffer[16];

  errno = 0;
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), CURL_READFUNC_PAUSE);
  EXPECT_TRUE(source.would_block);
  // The empty read itself sets errno to EAGAIN, so a 0 here shows that the callback reset it.
  EXPECT_EQ(errno, 0);

  ASSERT_EQ(write(p.write_end, "abc", 3), 3);
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), 3u);
  EXPECT_FALSE(source.would_block);
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // With no writer left, an empty pipe reads as end of input (0) instead of "would block".
  p.close_writer();
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), 0u);

  // Any other read failure aborts the transfer rather than ending the
  // upload short.
  UploadSource broken = source_of(-1, true);
  // Descriptor -1 makes read fail with EBADF; the flag started out true, so the next check shows
  // that a failure clears it.
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &broken), CURL_READFUNC_ABORT);
  EXPECT_FALSE(broken.would_block);
}

TEST(UploadSeek, SeeksFilesButNotPipes) {
  int fd = digits_file();
  ASSERT_GE(fd, 0);
  UploadSource file = source_of(fd, false);
  EXPECT_EQ(on_upload_seek(&file, 3, SEEK_SET), CURL_SEEKFUNC_OK);
  char buffer[4];
  EXPECT_EQ(on_upload_read(buffer, 1, 4, &file), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // Once the upload began at offset 3, offsets from the start count from
  // there.
  ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
  note_upload_start(&file, false);
  // Offset 2 from a start at 3 is byte 5 of the file, hence "5678".
  EXPECT_EQ(on_upload_seek(&file, 2, SEEK_SET), CURL_SEEKFUNC_OK);
  EXPECT_EQ(on_upload_read(buffer, 1, 4, &file), 4u);
  EXPECT_EQ(std::string(buffer, 4), "5678");
  close(fd);

  Pipe p;
  UploadSource pipe_source = source_of(p.read_end, false);
  EXPECT_EQ(on_upload_seek(&pipe_source, 0, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
}

// A retry must send the body it sent before: a file is rewound to where the
// upload began (not to its start), a pipe that was read cannot be retried.
TEST(UploadRetry, SendsAgainOnlyWhatCanBeReadAgain) {
  int fd = digits_file();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
  UploadSource file = source_of(fd, false);
  note_upload_start(&file, false);
  char buffer[16];
  // The second round gets the same seven bytes only because the check at the end of the first one
  // moved the descriptor back to 3.
  for (int attempt = 0; attempt < 2; attempt++) {
    EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &file), 7u);
    EXPECT_EQ(std::string(buffer, 7), "3456789");
    EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &file), 0u);
    EXPECT_TRUE(upload_can_be_sent_again(&file));
  }
  close(fd);

  Pipe p;
  UploadSource pipe_source = source_of(p.read_end, false);
  note_upload_start(&pipe_source, false);
  EXPECT_TRUE(upload_can_be_sent_again(&pipe_source));  // nothing read yet
  ASSERT_EQ(write(p.write_end, "abc", 3), 3);
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &pipe_source), 3u);
  EXPECT_FALSE(upload_can_be_sent_again(&pipe_source));
  // A refused retry leaves the count alone, so asking again would be refused too.
  EXPECT_EQ(pipe_source.bytes_read, 3);
}

TEST(UploadProgress, ResumesAPausedJobAndKeepsTheMeterChoice) {
  OptionGroup group{};
  TransferJob job{};
  job.group = &group;
  // A real handle is needed because the progress callback passes it to curl_easy_pause.
  job.easy = curl_easy_init();
  job.upload.would_block = true;
  job.progress_off = true;
  EXPECT_EQ(on_upload_progress(&job, 0, 0, 0, 0), 0);
  EXPECT_FALSE(job.upload.would_block);
  job.progress_off = false;
  EXPECT_EQ(on_upload_progress(&job, 0, 0, 0, 0), CURL_PROGRESSFUNC_CONTINUE);
  curl_easy_cleanup(job.easy);
}

// The scheme of the upload name ".": a non-blocking pipe whose writer is
// slow pauses the transfer at every empty read and resumes it from the
// progress callback; every byte must arrive.
TEST(UploadRead, SlowPipeUploadsEveryByte) {
  OptionGroup group{};
  Pipe p;
  fcntl(p.read_end, F_SETFL, fcntl(p.read_end, F_GETFL) | O_NONBLOCK);
  std::string sent;
  // The pattern repeats every 53 characters, which does not divide the 2500-byte pieces, so
  // swapped pieces would show up in the comparison.
  for (int i = 0; i < 20000; i++)
    sent += static_cast<char>('A' + i % 53);
  // Sends 8 pieces with 30 ms before each, about a quarter of a second in all, which leaves the
  // reader facing an empty pipe many times.
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 2500) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ssize_t n = write(p.write_end, sent.data() + at, std::min<size_t>(2500, sent.size() - at));
      EXPECT_GT(n, 0);
    }
    // No upload size is set below, so the body ends only when a read returns 0, and that takes a
    // closed write end.
    p.close_writer();
  });

  HttpCapture server;
  TransferJob job{};
  job.group = &group;
  job.easy = curl_easy_init();
  job.progress_off = true;
  job.upload = source_of(p.read_end, false);
  curl_easy_setopt(job.easy, CURLOPT_URL, server.url().c_str());
  curl_easy_setopt(job.easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(job.easy, CURLOPT_TIMEOUT, 60L);  // a lost resume must not hang the run
  curl_easy_setopt(job.easy, CURLOPT_READFUNCTION, on_upload_read);
  // This must be the record inside the job: the progress callback looks for would_block there.
  curl_easy_setopt(job.easy, CURLOPT_READDATA, &job.upload);
  // Progress callbacks are off by default in libcurl, and without them nothing would resume a
  // paused upload.
  curl_easy_setopt(job.easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(job.easy, CURLOPT_XFERINFOFUNCTION, on_upload_progress);
  curl_easy_setopt(job.easy, CURLOPT_XFERINFODATA, &job);
  // A header name with nothing after the colon removes that header, so libcurl does not wait for a
  // "100 Continue" answer before sending the body.
  curl_slist *no_expect = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(job.easy, CURLOPT_HTTPHEADER, no_expect);
  EXPECT_EQ(curl_easy_perform(job.easy), CURLE_OK);
  writer.join();
  curl_easy_cleanup(job.easy);
  // libcurl does not copy the header list, so it is freed only once the handle is gone.
  curl_slist_free_all(no_expect);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, sent);
}

}  // namespace
