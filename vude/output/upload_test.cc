/*
 * Tests the upload callbacks first by direct calls on pipes and a temporary file, then in a real
 * upload to a local capture server. The last test joins the parts: a slow writer thread makes
 * reads pause, and the progress callback has to resume them until the pipe closes.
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

// Owns both ends of a pipe. An end set to -1 counts as closed, so the destructor does not close
// the writer a second time after close_writer.
struct Pipe {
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
    write_end = -1;
  }
};

TEST(UploadRead, PausesWhenANonBlockingReadWouldBlock) {
  Pipe p;
  fcntl(p.read_end, F_SETFL, fcntl(p.read_end, F_GETFL) | O_NONBLOCK);
  UploadSource source{p.read_end, false};
  char buffer[16];

  // Starting from zero shows that the callback removes the EAGAIN left by the blocked read.
  errno = 0;
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), CURL_READFUNC_PAUSE);
  EXPECT_TRUE(source.would_block);
  EXPECT_EQ(errno, 0);

  ASSERT_EQ(write(p.write_end, "abc", 3), 3);
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), 3u);
  EXPECT_FALSE(source.would_block);
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // Without a writer, an empty pipe reports the end of input instead of "try again".
  p.close_writer();
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &source), 0u);

  // Any other read failure aborts the transfer rather than ending the
  // upload short.
  UploadSource broken{-1, true};
  // Descriptor -1 makes read fail with an error other than EAGAIN. The flag starts true to prove
  // that the failure clears it.
  EXPECT_EQ(on_upload_read(buffer, 1, sizeof buffer, &broken), CURL_READFUNC_ABORT);
  EXPECT_FALSE(broken.would_block);
}

TEST(UploadSeek, SeeksFilesButNotPipes) {
  char path[] = "/tmp/upload_seek_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the file usable, and nothing is left on disk after close.
  unlink(path);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  UploadSource file{fd, false};
  // The write left the offset at 10, so reading "3456" proves that the seek took effect.
  EXPECT_EQ(on_upload_seek(&file, 3, SEEK_SET), CURL_SEEKFUNC_OK);
  char buffer[4];
  EXPECT_EQ(on_upload_read(buffer, 1, 4, &file), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  close(fd);

  Pipe p;
  UploadSource pipe_source{p.read_end, false};
  EXPECT_EQ(on_upload_seek(&pipe_source, 0, SEEK_SET), CURL_SEEKFUNC_CANTSEEK);
}

TEST(UploadProgress, ResumesAPausedJobAndKeepsTheMeterChoice) {
  OptionGroup group{};
  TransferJob job{};
  job.group = &group;
  job.easy = curl_easy_init();
  job.upload.would_block = true;
  job.progress_off = true;
  EXPECT_EQ(on_upload_progress(&job, 0, 0, 0, 0), 0);
  EXPECT_FALSE(job.upload.would_block);
  job.progress_off = false;
  // The flag is already clear, so this call tests just the meter choice.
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
  // The pattern repeats every 53 bytes, which does not divide the 2500-byte chunks, so a lost or
  // repeated chunk changes the body.
  for (int i = 0; i < 20000; i++)
    sent += static_cast<char>('A' + i % 53);
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 2500) {
      // The pause gives the reader time to drain the pipe and meet an empty read before the next
      // of the eight chunks.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ssize_t n = write(p.write_end, sent.data() + at, std::min<size_t>(2500, sent.size() - at));
      EXPECT_GT(n, 0);
    }
    // Closing the pipe is what ends the upload; otherwise the reads would keep pausing.
    p.close_writer();
  });

  HttpCapture server;
  TransferJob job{};
  job.group = &group;
  job.easy = curl_easy_init();
  job.progress_off = true;
  job.upload = UploadSource{p.read_end, false};
  curl_easy_setopt(job.easy, CURLOPT_URL, server.url().c_str());
  curl_easy_setopt(job.easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(job.easy, CURLOPT_TIMEOUT, 60L);  // a lost resume must not hang the run
  curl_easy_setopt(job.easy, CURLOPT_READFUNCTION, on_upload_read);
  // The read callback must get the job's own record, since the progress callback looks for
  // would_block there.
  curl_easy_setopt(job.easy, CURLOPT_READDATA, &job.upload);
  // libcurl calls the progress callback only when this option is 0.
  curl_easy_setopt(job.easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(job.easy, CURLOPT_XFERINFOFUNCTION, on_upload_progress);
  curl_easy_setopt(job.easy, CURLOPT_XFERINFODATA, &job);
  // A header name with no value removes the header, so the upload does not wait for a 100 Continue
  // reply.
  curl_slist *no_expect = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(job.easy, CURLOPT_HTTPHEADER, no_expect);
  EXPECT_EQ(curl_easy_perform(job.easy), CURLE_OK);
  writer.join();
  curl_easy_cleanup(job.easy);
  // libcurl does not copy the list, so it must outlive the transfer.
  curl_slist_free_all(no_expect);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, sent);
}

}  // namespace
