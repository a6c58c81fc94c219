// What the filter answers when the platform refuses the events and threads it is built and run
// with: a filter that could not be stopped or commanded is never made, and a Pause that cannot have
// its threads fails and leaves the filter stopped, instead of reporting a pause in which nothing,
// not even the end of the stream, would ever be delivered.
#include <gtest/gtest.h>

#include "filter/pcm_stream_filter.h"
#include "module/module_entry.h"
#include "platform/hosted/hosted_platform.h"
#include "tests/reliability/filter_client.h"

namespace reliability {
namespace {

// Every event the filter is built with (its pump's three and its delivery's four): without any
// one of them the class factory answers E_OUTOFMEMORY and nothing is left alive.
TEST(RefusedResources, AFilterWithoutOneOfItsEventsIsNotMade) {
  for (uint64_t n = 1;; ++n) {
    hosted::FailNth(hosted::Fault::EventCreation, n);
    FilterClient client(StreamBytes(16));
    const HRESULT created = client.Create();
    const bool refused = hosted::FailedCallSite(hosted::Fault::EventCreation) != nullptr;
    hosted::ResetFaults();
    if (!refused) {
      EXPECT_EQ(S_OK, created);
      EXPECT_EQ(9u, n) << "the filter is built with eight events";
      break;
    }
    EXPECT_EQ(E_OUTOFMEMORY, created) << "event #" << n;
    EXPECT_FALSE(client.filter) << "event #" << n;
    EXPECT_EQ(S_OK, CanUnloadModule()) << "event #" << n;
  }
}

// The delivery thread is started first (when the output is activated), the pump's second.
TEST(RefusedResources, APauseWithoutItsDeliveryOrPumpThreadFailsAndStaysStopped) {
  for (uint64_t refused : {1u, 2u}) {
    FilterClient client(StreamBytes(3000));
    ASSERT_EQ(S_OK, client.Create());
    ASSERT_EQ(S_OK, client.FindPins());
    ASSERT_EQ(S_OK, client.ConnectInput());
    ASSERT_EQ(S_OK, client.ConnectOutput());
    hosted::FailNth(hosted::Fault::ThreadCreation, refused);
    EXPECT_EQ(E_OUTOFMEMORY, client.filter->Pause()) << "thread #" << refused;
    hosted::ResetFaults();
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, client.filter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state) << "thread #" << refused;
    EXPECT_TRUE(hosted::WaitForThreadsToFinish()) << "thread #" << refused;
    EXPECT_FALSE(client.outputAllocator->IsCommitted()) << "thread #" << refused;

    // Once the platform gives threads again, the stream plays whole.
    ASSERT_EQ(S_OK, client.filter->Run(0));
    ASSERT_TRUE(client.WaitForEndOfStream(1));
    EXPECT_TRUE(SameBytes(Swapped(StreamBytes(3000)), client.BytesFrom(0))) << "thread #" << refused;
  }
}

// A Pause that a pin refuses starts no pump; the next Pause that succeeds starts one that plays.
TEST(RefusedResources, APauseAfterARefusedPauseStillPlaysTheStream) {
  FilterClient client(StreamBytes(3000));
  ASSERT_EQ(S_OK, client.Create());
  ASSERT_EQ(S_OK, client.FindPins());
  ASSERT_EQ(S_OK, client.ConnectInput());
  ASSERT_EQ(S_OK, client.ConnectOutput());
  client.outputAllocator->commit.SetDefault(E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, client.filter->Pause());
  // A pump started here would play its segment into the refused output and then sit idle, and the
  // next Pause, finding it, would start none: nothing would ever flow.
  auto& parser = static_cast<PcmStreamFilter&>(*static_cast<FilterBase*>(client.filter.get()));
  EXPECT_FALSE(parser.Pump().HasThread());
  client.outputAllocator->commit.SetDefault(S_OK);
  ASSERT_EQ(S_OK, client.filter->Run(0));
  ASSERT_TRUE(client.WaitForEndOfStream(1));
  EXPECT_TRUE(SameBytes(Swapped(StreamBytes(3000)), client.BytesFrom(0)));
}

}  // namespace
}  // namespace reliability
