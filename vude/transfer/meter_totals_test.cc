// The parallel meter's sums over jobs whose counts pass 4 GiB: the ended
// jobs folded in by the runner and the running ones add up in 64 bits, also
// where long is 32 bits wide.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "output/parallel_meter.h"
#include "transfer/runners.h"
#include "transfer/transfer_list.h"

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

TEST(MeterTotals, SumsPast4GiBOfEndedAndRunningJobs) {
  RunSettings settings{};
  char *text = nullptr;
  size_t size = 0;
  settings.error_stream = open_memstream(&text, &size);
  meter_state = MeterState{};

  // One job of 5 GiB has ended; a second one of 5 GiB is half done.
  TransferJob ended{};
  ended.dl_total = ended.dl_now = 5 * kGiB;
  fold_meter_totals(&ended);
  TransferJob running{};
  running.in_multi = true;
  running.dl_total = 5 * kGiB;
  running.dl_now = 5 * kGiB / 2;
  transfer_head = transfer_tail = &running;
  jobs_created = 2;

  EXPECT_EQ(meter_state.done_dl_sum, 5 * kGiB);
  EXPECT_EQ(meter_state.dl_total_sum, 5 * kGiB);
  EXPECT_TRUE(print_parallel_meter(&settings, clock_now(), true));
  EXPECT_EQ(meter_state.dl_total_sum, 10 * kGiB);
  transfer_head = transfer_tail = nullptr;
  fclose(settings.error_stream);

  std::string line = strchr(text, '\r');
  free(text);
  // 7.5 of 10 GiB received: 75 percent, 7680 MiB; two jobs, one of them live.
  EXPECT_EQ(line.substr(0, 38), "\r 75 --  7680M     0     2     1     0");
}

}  // namespace
