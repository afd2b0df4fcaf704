// The parallel meter's sums of ended jobs (folded in by the runner) and
// running ones: they add up in 64 bits, also where long is 32 bits wide, and
// jobs of unknown size keep the percentage right.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "output/parallel_meter.h"
#include "output/transfer_run.h"
#include "transfer/runners.h"
#include "transfer/transfer_list.h"

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

// A fresh meter printing into memory.
class MeterTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.error_stream = open_memstream(&text, &size);
    run = TransferRun{};
  }
  // What the meter printed, from its first line on.
  std::string printed() {
    fclose(settings.error_stream);
    std::string lines = strchr(text, '\r');
    free(text);
    return lines;
  }
  RunSettings settings{};
  TransferRun run{};
  char *text = nullptr;
  size_t size = 0;
};

TEST_F(MeterTotals, SumsPast4GiBOfEndedAndRunningJobs) {
  // One job of 5 GiB has ended; a second one of 5 GiB is half done.
  TransferJob ended{};
  ended.dl_total = ended.dl_now = 5 * kGiB;
  fold_meter_totals(&run.meter, &ended);
  TransferJob running{};
  running.phase = JOB_RUNNING;
  running.dl_total = 5 * kGiB;
  running.dl_now = 5 * kGiB / 2;
  run.head = run.tail = &running;
  run.jobs_created = 2;

  EXPECT_EQ(run.meter.done_dl_sum, 5 * kGiB);
  EXPECT_EQ(run.meter.dl_total_sum, 5 * kGiB);
  EXPECT_TRUE(print_parallel_meter(&settings, &run, clock_now(), true));
  EXPECT_EQ(run.meter.dl_total_sum, 10 * kGiB);
  std::string line = printed();
  // 7.5 of 10 GiB received: 75 percent, 7680 MiB; two jobs, one of them live.
  EXPECT_EQ(line.substr(0, 38), "\r 75 --  7680M     0     2     1     0");
}

// A job of unknown size (a chunked answer) that has ended adds what it
// received to the total: the percentage never passes 100 afterwards, and the
// run that ends at 100 percent shows 100.
TEST_F(MeterTotals, EndedJobOfUnknownSizeCountsWhatItReceived) {
  TransferJob chunked{};
  chunked.dl_now = 3000;
  fold_meter_totals(&run.meter, &chunked);
  TransferJob running{};
  running.phase = JOB_RUNNING;
  running.dl_total = 3000;
  running.dl_now = 1000;
  run.head = run.tail = &running;
  run.jobs_created = 2;
  EXPECT_TRUE(print_parallel_meter(&settings, &run, clock_now(), true));
  running.dl_now = 3000;
  fold_meter_totals(&run.meter, &running);
  run.head = run.tail = nullptr;
  EXPECT_TRUE(print_parallel_meter(&settings, &run, clock_now(), true));
  std::string lines = printed();
  // 4000 of 6000 bytes while the second one runs, then all of them.
  EXPECT_EQ(lines.substr(0, 38), "\r 66 --   4000     0     2     1     0");
  std::string last = lines.substr(lines.rfind('\r'));
  EXPECT_EQ(last.substr(0, 38), "\r100 --   6000     0     2     0     0");
}

}  // namespace
