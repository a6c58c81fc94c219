// Soak: many cycles of state changes with seeks (and, in one scenario, rate changes) on one
// connected filter made through the class factory. Every Stop leaves neither a pump nor a delivery
// thread, every flush passed downstream is ended, the platform objects the filter holds (events,
// threads, locks, task memory) are what they were after the first cycle, a run from the start still
// delivers every byte, swapped, with the stamps of its byte positions, and once the filter goes
// nothing of it is left and the module can unload.
//
// VELMORA_SOAK_CYCLES sets the number of cycles of the long scenario (default 10,000).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/pcm_stream_filter.h"
#include "module/module_entry.h"
#include "tests/reliability/filter_client.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"

namespace hosted {
// So that a leak check names the kind of object left.
inline void PrintTo(const ObjectCounts& c, std::ostream* out) {
  *out << "{events " << c.events << ", thread handles " << c.threadHandles << ", running threads "
       << c.runningThreads << ", critical sections " << c.criticalSections << ", task blocks " << c.taskBlocks
       << ", timer periods " << c.timerPeriods << "}";
}
}  // namespace hosted
#endif

namespace reliability {
namespace {

int SoakCycles() {
  const char* text = std::getenv("VELMORA_SOAK_CYCLES");
  const int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 10000;
}

// One cycle: Pause; Run on every `runEvery`th cycle; a seek; the next rate, if the scenario has
// rates; a Pause from running on every `pauseAgainEvery`th cycle (0: never); Stop.
struct CycleScenario {
  std::string name;
  size_t streamBytes;
  int cycles;
  int runEvery;
  std::vector<LONGLONG> seeks;  // cycle i seeks to seeks[i % size]
  std::vector<double> rates;    // cycle i sets rates[i % size]
  int pauseAgainEvery;
};

std::vector<LONGLONG> RandomPositions(size_t count, LONGLONG highest) {
  std::mt19937 random(5);
  std::uniform_int_distribution<LONGLONG> position(0, highest);
  std::vector<LONGLONG> positions(count);
  for (LONGLONG& p : positions) p = position(random);
  return positions;
}

std::vector<CycleScenario> Scenarios() {
  return {
      // Some cycles stop from paused, some from running, some pause again first; seeks all over.
      {"PausedAndRunningStops", 8192, 1000, 2, RandomPositions(1000, 500000), {}, 3},
      // Every cycle runs; seeks to the start, inside, at and past the end, and before it; rates.
      {"RunSeekRateStop", 5000, SoakCycles(), 1, {0, 100000, 283446, 10000000, -10000}, {1.0, 2.0, 0.5, 3.0}, 0},
  };
}

class SoakTest : public testing::TestWithParam<CycleScenario> {};

TEST_P(SoakTest, CyclesLeaveNothingBehindAndTheDataExact) {
  const CycleScenario& s = GetParam();
#if !PLATFORM_IS_WIN32
  const hosted::ObjectCounts beforeFilter = hosted::CurrentCounts();
#endif
  {
    FilterClient client(StreamBytes(s.streamBytes));
    ASSERT_EQ(S_OK, client.Create());
    ASSERT_EQ(S_OK, client.FindPins());
    ASSERT_EQ(S_OK, client.ConnectInput());
    ASSERT_EQ(S_OK, client.ConnectOutput());
    ASSERT_EQ(S_OK, client.QuerySeeking());
    IBaseFilter* filter = client.filter.get();
    IMediaSeeking* seeking = client.seeking.get();
    PcmStreamFilter& parser = static_cast<PcmStreamFilter&>(*static_cast<FilterBase*>(filter));

#if !PLATFORM_IS_WIN32
    // After one cycle, so that everything made once for good (queue storage) exists.
    ASSERT_EQ(S_OK, filter->Pause());
    ASSERT_EQ(S_OK, filter->Stop());
    ASSERT_TRUE(hosted::WaitForThreadsToFinish()) << "the module's threads never all ended";
    const hosted::ObjectCounts before = hosted::CurrentCounts();
#endif

    for (int i = 0; i < s.cycles; ++i) {
      ASSERT_EQ(S_OK, filter->Pause()) << "cycle " << i;
      if (i % s.runEvery == 0) {
        ASSERT_EQ(S_OK, filter->Run(i)) << "cycle " << i;
      }
      LONGLONG position = s.seeks[i % s.seeks.size()];
      ASSERT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning))
          << "cycle " << i;
      if (!s.rates.empty()) {
        ASSERT_EQ(S_OK, seeking->SetRate(s.rates[i % s.rates.size()])) << "cycle " << i;
      }
      if (s.pauseAgainEvery != 0 && i % s.pauseAgainEvery == 0) {
        ASSERT_EQ(S_OK, filter->Pause()) << "cycle " << i << ", from running back to paused";
      }
      ASSERT_EQ(S_OK, filter->Stop()) << "cycle " << i;
      ASSERT_FALSE(parser.Pump().HasThread()) << "cycle " << i << ": the pump is left";
      ASSERT_FALSE(parser.OutputPin()->Delivery().HasThread()) << "cycle " << i << ": the delivery thread is left";
    }
    EXPECT_FALSE(client.downstream->IsFlushing());
    EXPECT_EQ(client.log->Count("downstream", "BeginFlush"), client.log->Count("downstream", "EndFlush"));
    EXPECT_FALSE(client.outputAllocator->IsCommitted());
    EXPECT_EQ(0, client.outputAllocator->OutstandingSamples());

#if !PLATFORM_IS_WIN32
    ASSERT_TRUE(hosted::WaitForThreadsToFinish()) << "the module's threads never all ended";
    EXPECT_EQ(before, hosted::CurrentCounts());
#endif

    // The last run, from the start at the normal rate: the whole stream, exactly, each 1024-byte
    // piece stamped at its byte position's time (the default format moves 176400 bytes a second).
    LONGLONG start = 0;
    ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    ASSERT_EQ(S_OK, seeking->SetRate(1.0));
    const size_t first = client.SampleCount();
    const size_t endsBefore = client.log->Count("downstream", "EndOfStream");
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_TRUE(client.WaitForEndOfStream(endsBefore + 1));
    EXPECT_TRUE(SameBytes(Swapped(StreamBytes(s.streamBytes)), client.BytesFrom(first)));
    const std::vector<fakes::ReceivedSample> samples = client.downstream->Samples();
    const size_t pieces = (s.streamBytes + 1023) / 1024;
    ASSERT_EQ(first + pieces, samples.size());
    for (size_t k = 0; k < pieces; ++k) {
      const REFERENCE_TIME stamp = static_cast<REFERENCE_TIME>(k) * 1024 * 10000000 / 176400;
      EXPECT_EQ(stamp, samples[first + k].start) << "piece " << k;
      EXPECT_EQ(stamp + 1, samples[first + k].stop) << "piece " << k;
    }
    ASSERT_EQ(S_OK, filter->Stop());
    std::printf("soak %s: %d cycles\n", s.name.c_str(), s.cycles);
  }
  EXPECT_EQ(S_OK, DllCanUnloadNow());
#if !PLATFORM_IS_WIN32
  ASSERT_TRUE(hosted::WaitForThreadsToFinish()) << "the module's threads never all ended";
  EXPECT_EQ(beforeFilter, hosted::CurrentCounts()) << "the filter left platform objects behind";
#endif
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SoakTest, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<CycleScenario>& info) { return info.param.name; });

}  // namespace
}  // namespace reliability
