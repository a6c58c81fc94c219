// Soak: many cycles of Pause, Run, a seek, a rate change and Stop on one connected filter. After
// the last cycle the platform objects the filter holds (events, threads, locks, task memory) are
// what they were after the first, and a run from the start still delivers every byte, swapped,
// with the stamps of its byte positions.
//
// VELMORA_SOAK_CYCLES sets the number of cycles (default 10,000).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "module/module_entry.h"
#include "tests/reliability/filter_client.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace reliability {
namespace {

int SoakCycles() {
  const char* text = std::getenv("VELMORA_SOAK_CYCLES");
  const int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 10000;
}

constexpr size_t kStreamBytes = 5000;
// Positions of the seek in each cycle: the start, inside, at and past the end, and before it.
constexpr LONGLONG kSeeks[] = {0, 100000, 283446, 10000000, -10000};
constexpr double kRates[] = {1.0, 2.0, 0.5, 3.0};

TEST(Soak, CyclesOfPauseRunSeekRateStopLeaveNothingBehindAndDataExact) {
  FilterClient client(StreamBytes(kStreamBytes));
  ASSERT_EQ(S_OK, client.Create());
  ASSERT_EQ(S_OK, client.FindPins());
  ASSERT_EQ(S_OK, client.ConnectInput());
  ASSERT_EQ(S_OK, client.ConnectOutput());
  ASSERT_EQ(S_OK, client.QuerySeeking());
  IBaseFilter* filter = client.filter.get();
  IMediaSeeking* seeking = client.seeking.get();

#if !PLATFORM_IS_WIN32
  // After one cycle, so that everything made once for good (queue storage) exists.
  ASSERT_EQ(S_OK, filter->Pause());
  ASSERT_EQ(S_OK, filter->Stop());
  ASSERT_TRUE(hosted::WaitForThreadsToFinish());
  const hosted::ObjectCounts before = hosted::CurrentCounts();
#endif

  const int cycles = SoakCycles();
  for (int i = 0; i < cycles; ++i) {
    ASSERT_EQ(S_OK, filter->Pause()) << "cycle " << i;
    ASSERT_EQ(S_OK, filter->Run(i)) << "cycle " << i;
    LONGLONG position = kSeeks[i % 5];
    ASSERT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning))
        << "cycle " << i;
    ASSERT_EQ(S_OK, seeking->SetRate(kRates[i % 4])) << "cycle " << i;
    ASSERT_EQ(S_OK, filter->Stop()) << "cycle " << i;
  }

#if !PLATFORM_IS_WIN32
  ASSERT_TRUE(hosted::WaitForThreadsToFinish());
  const hosted::ObjectCounts after = hosted::CurrentCounts();
  EXPECT_EQ(before.events, after.events);
  EXPECT_EQ(before.threadHandles, after.threadHandles);
  EXPECT_EQ(before.runningThreads, after.runningThreads);
  EXPECT_EQ(before.criticalSections, after.criticalSections);
  EXPECT_EQ(before.taskBlocks, after.taskBlocks);
  EXPECT_EQ(before.timerPeriods, after.timerPeriods) << "every cycle ends its timer resolution request";
#endif

  // The last run, from the start at the normal rate: the whole stream, exactly.
  LONGLONG start = 0;
  ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  ASSERT_EQ(S_OK, seeking->SetRate(1.0));
  const size_t first = client.SampleCount();
  const size_t endsBefore = client.log->Count("downstream", "EndOfStream");
  ASSERT_EQ(S_OK, filter->Run(0));
  ASSERT_TRUE(client.WaitForEndOfStream(endsBefore + 1));
  EXPECT_EQ(Swapped(StreamBytes(kStreamBytes)), client.BytesFrom(first));
  const std::vector<fakes::ReceivedSample> samples = client.downstream->Samples();
  const REFERENCE_TIME stamps[] = {0, 58049, 116099, 174149, 232199};
  ASSERT_EQ(first + 5, samples.size());
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(stamps[k], samples[first + k].start) << k;
    EXPECT_EQ(stamps[k] + 1, samples[first + k].stop) << k;
  }
  ASSERT_EQ(S_OK, filter->Stop());
  std::printf("soak: %d cycles of Pause, Run, seek, SetRate, Stop\n", cycles);

  client.Teardown();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

}  // namespace
}  // namespace reliability
