/*
 * Checks two pieces of job handling without any network traffic: how an ended job is added to the
 * parallel meter's sums, and what happens just before a job starts. The PrepareJob fixture
 * collects messages in a memory stream, so a test can compare the exact text, and it creates a
 * fresh easy handle for each test. Its teardown closes the upload descriptor only if the job is
 * marked as having opened one.
 */
#include "transfer/runners.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "output/parallel_meter.h"
#include "transfer/transfer_list.h"

namespace {

TEST(FoldMeterTotals, CountsEachJobsTotalsOnce) {
  MeterState meter{};
  TransferJob job{};
  job.dl_total = 100;
  job.dl_now = 60;
  job.ul_total = 10;
  job.ul_now = 10;
  job.ul_total_counted = true;  // the meter already saw the upload total
  fold_meter_totals(&meter, &job);
  // Bytes moved are added from dl_now and ul_now, giving 60 and 10. The download total of 100 is
  // new to the meter, while the upload total is already flagged as counted, so its sum stays 0.
  EXPECT_EQ(meter.done_dl_sum, 60);
  EXPECT_EQ(meter.done_ul_sum, 10);
  EXPECT_EQ(meter.dl_total_sum, 100);
  EXPECT_EQ(meter.ul_total_sum, 0);
  EXPECT_TRUE(job.dl_total_counted);
  // A retried job ends again: its bytes count again, its totals do not.
  fold_meter_totals(&meter, &job);
  EXPECT_EQ(meter.done_dl_sum, 120);
  EXPECT_EQ(meter.dl_total_sum, 100);
}

class PrepareJob : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&settings, 0, sizeof settings);
    settings.error_stream = open_memstream(&messages, &messages_size);
    memset(&job, 0, sizeof job);
    job.easy = curl_easy_init();
  }
  void TearDown() override {
    if (job.upload_fd_opened)
      close(job.upload_fd);
    // The stream is closed before its buffer is freed, because fclose may still write to that
    // buffer.
    curl_easy_cleanup(job.easy);
    fclose(settings.error_stream);
    free(messages);
  }
  std::string output() {
    // open_memstream brings messages and messages_size up to date only on a flush or close.
    fflush(settings.error_stream);
    return std::string(messages, messages_size);
  }
  RunSettings settings;
  TransferJob job;
  char *messages = nullptr;
  size_t messages_size = 0;
};

TEST_F(PrepareJob, MissingUploadFileIsAUsageError) {
  char name[] = "/nonexistent/upload.bin";
  char line[] = "\n[1/2]: http://h/ --> <stdout>";
  job.upload_name = name;
  job.progress_line = line;
  EXPECT_EQ(prepare_job_start(&settings, &job), CURLE_READ_ERROR);
  EXPECT_FALSE(job.upload_fd_opened);
  EXPECT_EQ(job.upload_fd, 0);
  EXPECT_EQ(output(), "\n[1/2]: http://h/ --> <stdout>\n"
                      "vude: Can't open '/nonexistent/upload.bin'!\n"
                      "vude: try 'vude --help' for more information\n");
  // The names point at arrays local to this test, so the fixture's job must not keep them.
  job.upload_name = nullptr;
  job.progress_line = nullptr;
}

TEST_F(PrepareJob, OpensTheUploadFileOrLeavesStandardInput) {
  char dash[] = "-";
  job.upload_name = dash;
  EXPECT_EQ(prepare_job_start(&settings, &job), CURLE_OK);
  EXPECT_FALSE(job.upload_fd_opened);
  EXPECT_EQ(job.upload.descriptor, 0);

  char name[] = "/tmp/upload.XXXXXX";
  int fd = mkstemp(name);
  ASSERT_NE(fd, -1);
  ASSERT_EQ(write(fd, "12345", 5), 5);
  close(fd);
  job.upload_name = name;
  EXPECT_EQ(prepare_job_start(&settings, &job), CURLE_OK);
  EXPECT_TRUE(job.upload_fd_opened);
  EXPECT_GT(job.upload_fd, 2);
  EXPECT_EQ(job.upload.descriptor, job.upload_fd);
  unlink(name);
  job.upload_name = nullptr;
}

}  // namespace
