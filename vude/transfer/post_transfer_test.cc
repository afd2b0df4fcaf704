/*
 * Checks the retry rules first as plain functions on made-up facts, then post_transfer as a whole
 * on a job whose handle never ran a transfer. In the second part each test shapes the job, the
 * group or the settings, passes in a result code through finish(), and compares the returned code,
 * the retry flag and delay, the captured messages and sometimes the file on disk. A call that ends
 * the job frees its handle and texts, while one that asks for a retry leaves them in place, so
 * teardown has to cope with both.
 */
#include "transfer/post_transfer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/easy_handle.h"
#include "foundation/records.h"
#include "transfer/job_fixture.h"

namespace {

// Rows next to each other mostly differ in one fact, which shows what tips the decision. On Linux
// errno 111 is ECONNREFUSED and 113 is EHOSTUNREACH, so only the former counts as a refused
// connection. Result 22 with answer 408 is an HTTP retry only when the fail flag is set, and
// answer 503 means nothing for a successful FTP transfer.
TEST(RetryReason, FromResultProtocolAndAnswer) {
  const long http = CURLPROTO_HTTP, https = CURLPROTO_HTTPS, ftp = CURLPROTO_FTP;
  struct Case {
    RetryFacts facts;
    RetryReason reason;
  } cases[] = {
      // result, protocol, response, errno, --fail, --retry-connrefused, --retry-all-errors
      {{28, http, 0, 0, false, false, false}, RETRY_TIMEOUT},
      {{6, 0, 0, 0, false, false, false}, RETRY_TIMEOUT},
      {{5, 0, 0, 0, false, false, false}, RETRY_TIMEOUT},
      {{12, ftp, 0, 0, false, false, false}, RETRY_TIMEOUT},
      {{7, http, 0, 111, false, true, false}, RETRY_CONNREFUSED},
      {{7, http, 0, 113, false, true, false}, RETRY_NONE},
      {{7, http, 0, 111, false, false, false}, RETRY_NONE},
      {{7, http, 0, 111, false, false, true}, RETRY_ALL_ERRORS},
      {{0, http, 503, 0, false, false, false}, RETRY_HTTP},
      {{0, https, 429, 0, false, false, false}, RETRY_HTTP},
      {{0, http, 404, 0, false, false, false}, RETRY_NONE},
      {{0, http, 501, 0, false, false, true}, RETRY_NONE},  // success is never "all errors"
      {{22, http, 408, 0, true, false, false}, RETRY_HTTP},
      {{22, http, 408, 0, false, false, false}, RETRY_NONE},
      {{0, ftp, 503, 0, false, false, false}, RETRY_NONE},
      {{9, ftp, 450, 0, false, false, false}, RETRY_FTP},
      {{9, CURLPROTO_FTPS, 499, 0, false, false, false}, RETRY_FTP},
      {{9, ftp, 550, 0, false, false, false}, RETRY_NONE},
      {{18, http, 200, 0, false, false, true}, RETRY_ALL_ERRORS},
  };
  for (const Case &c : cases)
    EXPECT_EQ(choose_retry_reason(c.facts), c.reason)
        << "result " << c.facts.result << " code " << c.facts.response_code;
}

TEST(RetryReason, WaitsDoubleUpToTenMinutes) {
  long wait = 1000;
  const long expected[] = {2000, 4000, 8000, 16000};
  for (long e : expected) {
    wait = next_retry_delay(wait);
    EXPECT_EQ(wait, e);
  }
  // 300000 is exactly half the cap and is still doubled; from 300001 on the cap is returned
  // without multiplying.
  EXPECT_EQ(next_retry_delay(300000), 600000);
  EXPECT_EQ(next_retry_delay(300001), 600000);
  EXPECT_EQ(next_retry_delay(600000), 600000);
}

// A job with an easy handle that was never performed (no protocol, no
// response code), its messages caught in memory.
class PostTransfer : public JobFixture {
 protected:
  // The base SetUp must run first: it zeroes the whole job and would wipe anything set before it.
  // The texts are heap copies because post_transfer frees them. With stdout as the body stream, a
  // successful result does not try to create an output file, and since opened_here stays false
  // nobody closes stdout.
  void SetUp() override {
    JobFixture::SetUp();
    job.easy = curl_easy_init();
    job.url = strdup("http://127.0.0.1/x");
    job.output_name = strdup("name");
    job.retry_delay_ms = job.retry_delay_default_ms = 1000;
    job.retry_start = clock_now();
    job.body.file_stream = stdout;
  }
  // After a final result these pointers are already null; after a retry they are still live and
  // are released here.
  void TearDown() override {
    if (job.easy)
      curl_easy_cleanup(job.easy);
    free(job.url);
    free(job.output_name);
    JobFixture::TearDown();
  }
  // Starts both outputs at values post_transfer must overwrite, so a test notices if it leaves
  // them untouched.
  CURLcode finish(CURLcode result) {
    retry = true;
    delay = -1;
    return post_transfer(&settings, &job, result, &retry, &delay);
  }
  // Body file holding `kept` bytes from before and `fresh` bytes of this
  // attempt.
  void partial_file(const std::string &kept, const std::string &fresh) {
    // The path points into file_name and owns_path stays false, so releasing the job only clears
    // the pointer and does not free the string's memory.
    file_name = dir + "/partial";
    FILE *f = fopen(file_name.c_str(), "wb");
    fputs((kept + fresh).c_str(), f);
    job.body.path = file_name.data();
    job.body.file_stream = f;
    job.body.is_regular_file = true;
    job.body.opened_here = true;
    job.body.initial_size = static_cast<int64_t>(kept.size());
    job.body.bytes_written = static_cast<int64_t>(fresh.size());
  }
  // Gives -1 for a file that does not exist, to tell it from an empty one.
  off_t file_size() {
    struct stat info;
    return stat(file_name.c_str(), &info) == 0 ? info.st_size : -1;
  }

  std::string file_name;
  bool retry = false;
  long delay = 0;
};

// retries_left is 0 from the fixture, so the failure is final. With error_text empty the line
// falls back to libcurl's own text for the code.
TEST_F(PostTransfer, FailureLines) {
  EXPECT_EQ(finish(CURLE_COULDNT_CONNECT), CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(retry);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(output(), std::string("vude: (7) ") + curl_easy_strerror(CURLE_COULDNT_CONNECT) + "\n");
  // Everything the job owned is gone.
  EXPECT_EQ(job.easy, nullptr);
  EXPECT_EQ(job.url, nullptr);
  EXPECT_EQ(job.output_name, nullptr);
}

TEST_F(PostTransfer, ErrorBufferTextWins) {
  strcpy(job.error_text, "Failed to connect to 127.0.0.1 port 9: Connection refused");
  finish(CURLE_COULDNT_CONNECT);
  EXPECT_EQ(output(), "vude: (7) Failed to connect to 127.0.0.1 port 9: Connection refused\n");
}

TEST_F(PostTransfer, CertificateHelp) {
  strcpy(job.error_text, "SSL certificate problem: unable to get local issuer certificate");
  finish(CURLE_PEER_FAILED_VERIFICATION);
  std::string text = output();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // check. The help page's path between prefix and tail is left unchecked.
  EXPECT_EQ(text.rfind("vude: (60) SSL certificate problem: unable to get local issuer "
                       "certificate\nMore details here: ",
                       0),
            0u)
      << text;
  std::string tail = "\n\nvude failed to verify the legitimacy of the server and therefore could not\n"
                     "establish a secure connection to it. To learn more about this situation and\n"
                     "how to fix it, please visit the web page mentioned above.\n";
  // Keeps the subtraction below from wrapping around when the text is too short.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(PostTransfer, SilencedOrExplainedFailuresPrintNothing) {
  settings.show_errors = 0;
  EXPECT_EQ(finish(CURLE_OPERATION_TIMEDOUT), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(output(), "");
}

TEST_F(PostTransfer, ExplanationCoversOneTransferOnly) {
  job.failure_explained = true;
  EXPECT_EQ(finish(CURLE_WRITE_ERROR), CURLE_WRITE_ERROR);
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(job.failure_explained);
}

// The file holds 7 + 8 = 15 bytes and initial_size is 7, so 8 are thrown away. The warning is
// printed before the counter drops, hence 3 in the text and 2 in the job. Likewise this retry
// waits the current 1000 ms, and the doubled 2000 is for the one after it.
TEST_F(PostTransfer, TimeoutIsRetriedAfterCuttingTheFileBack) {
  partial_file("resumed", "partial!");
  job.retries_left = 3;
  EXPECT_EQ(finish(CURLE_OPERATION_TIMEDOUT), CURLE_OK);
  EXPECT_TRUE(retry);
  EXPECT_EQ(delay, 1000);
  EXPECT_EQ(output(), "vude: (28) Timeout was reached\n"
                      "Warning: Problem : timeout. Will retry in 1 seconds. 3 retries left.\n"
                      "Throwing away 8 bytes\n");
  EXPECT_EQ(file_size(), 7);
  EXPECT_EQ(job.body.bytes_written, 0);
  EXPECT_EQ(job.retries_left, 2);
  EXPECT_EQ(job.retry_delay_ms, 2000);
  // The stream writes on at the end of what was kept.
  fputs("more", job.body.file_stream);
  // Without the seek to the end after truncating, the stream would write on at offset 15 and leave
  // a 19-byte file with a gap, not 7 + 4 = 11.
  fflush(job.body.file_stream);
  EXPECT_EQ(file_size(), 11);
  ASSERT_NE(job.easy, nullptr);
}

TEST_F(PostTransfer, FixedDelayAndSilentRetry) {
  partial_file("", "xyz");
  // A nonzero retry_delay turns the doubling off, so the wait is still 5000 ms afterwards.
  group.retry_delay = 5;
  job.retry_delay_ms = 5000;
  job.retries_left = 1;
  settings.mute = true;
  EXPECT_EQ(finish(CURLE_COULDNT_RESOLVE_HOST), CURLE_OK);
  EXPECT_TRUE(retry);
  EXPECT_EQ(delay, 5000);
  EXPECT_EQ(job.retry_delay_ms, 5000);
  EXPECT_EQ(file_size(), 0);
  // The failure line is still printed: --silent alone does not hide it.
  EXPECT_EQ(output(), std::string("vude: (6) ") +
                          curl_easy_strerror(CURLE_COULDNT_RESOLVE_HOST) + "\n");
  // The last retry is used up: the next failure is final.
  EXPECT_EQ(finish(CURLE_COULDNT_RESOLVE_HOST), CURLE_COULDNT_RESOLVE_HOST);
  // retries_left is now 0, so the retry decision is skipped and the job is closed and released.
  EXPECT_FALSE(retry);
}

TEST_F(PostTransfer, NoRetryOnceTheMaximumTimeHasPassed) {
  job.retries_left = 3;
  group.retry_max_time = 10;
  // Moving the start back 12 seconds puts the elapsed time past the limit of 10 without sleeping;
  // the three retries left no longer matter.
  job.retry_start.seconds -= 12;
  EXPECT_EQ(finish(CURLE_OPERATION_TIMEDOUT), CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(retry);
}

TEST_F(PostTransfer, EmptySuccessLeavesAnEmptyFile) {
  file_name = dir + "/empty";
  // A null stream with no bytes written is what makes post_transfer create the file on success;
  // the stdout from SetUp would prevent it.
  job.body.file_stream = nullptr;
  job.body.path = file_name.data();
  job.body.is_regular_file = true;
  EXPECT_EQ(finish(CURLE_OK), CURLE_OK);
  EXPECT_EQ(file_size(), 0);
  EXPECT_EQ(job.body.file_stream, nullptr);
}

// The parent directory does not exist, so opening the output fails and turns the success into
// result 23.
TEST_F(PostTransfer, EmptySuccessFailsWhenTheFileCannotBeMade) {
  file_name = dir + "/no/such/dir";
  job.body.file_stream = nullptr;
  job.body.path = file_name.data();
  job.body.is_regular_file = true;
  EXPECT_EQ(finish(CURLE_OK), CURLE_WRITE_ERROR);
}

// Without a handle post_transfer returns the result at once, printing and freeing nothing. The
// handle is set aside and put back so that TearDown can clean it up.
TEST_F(PostTransfer, HalfCreatedJobIsLeftAlone) {
  EasyHandle *easy = job.easy;
  job.easy = nullptr;
  EXPECT_EQ(finish(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY);
  EXPECT_EQ(output(), "");
  EXPECT_NE(job.url, nullptr);
  job.easy = easy;
}

}  // namespace
