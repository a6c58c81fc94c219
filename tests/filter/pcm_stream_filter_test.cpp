// The parser filter object: its interfaces, its two pins, its property page, the state changes
// that start and end the pump, the stream it delivers, and its teardown, also without a Stop.
#include <gtest/gtest.h>

#include "audio/audio_format.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

using Strings = std::vector<std::string>;

struct InterfaceCase {
  const char* name;
  const IID* iid;
};

class PcmStreamFilterQueryTest : public testing::TestWithParam<InterfaceCase> {};

TEST_P(PcmStreamFilterQueryTest, HandsOutEachInterfaceOfTheFilter) {
  ParserRig rig;
  void* face = nullptr;
  ASSERT_EQ(S_OK, rig.Base()->QueryInterface(*GetParam().iid, &face));
  ASSERT_NE(nullptr, face);
  // Every face is the same object: it answers IUnknown with the one identity.
  ComRef<IUnknown> identity;
  ASSERT_EQ(S_OK, static_cast<IUnknown*>(face)->QueryInterface(IID_IUnknown, identity.put_void()));
  EXPECT_EQ(rig.Filter().NonDelegatingUnknown(), identity.get());
  static_cast<IUnknown*>(face)->Release();
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PcmStreamFilterQueryTest,
                         testing::Values(InterfaceCase{"IMediaSeeking", &IID_IMediaSeeking},
                                         InterfaceCase{"IPcmFormatSettings", &IID_IPcmFormatSettings},
                                         InterfaceCase{"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages},
                                         InterfaceCase{"IPersistStream", &IID_IPersistStream},
                                         InterfaceCase{"IBaseFilter", &IID_IBaseFilter},
                                         InterfaceCase{"IMediaFilter", &IID_IMediaFilter},
                                         InterfaceCase{"IPersist", &IID_IPersist},
                                         InterfaceCase{"IAMovieSetup", &IID_IAMovieSetup},
                                         InterfaceCase{"IUnknown", &IID_IUnknown}),
                         [](const testing::TestParamInfo<InterfaceCase>& info) { return info.param.name; });

TEST(PcmStreamFilterTest, RefusesOtherInterfacesAndANullOutParameter) {
  ParserRig rig;
  void* face = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, rig.Base()->QueryInterface(IID_IPin, &face));
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(E_POINTER, rig.Base()->QueryInterface(IID_IMediaSeeking, nullptr));
}

TEST(PcmStreamFilterTest, AggregatedItsFacesSpeakForTheOuterObject) {
  CountingUnknown outer;
  HRESULT result = S_OK;
  IUnknown* inner = CreatePcmStreamFilter(&outer, &result);
  ASSERT_NE(nullptr, inner);
  ASSERT_EQ(S_OK, result);
  inner->AddRef();
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  EXPECT_EQ(2u, outer.refs.load());  // the reference went to the outer object
  IBaseFilter* base = nullptr;
  EXPECT_EQ(E_NOINTERFACE, seeking->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base)));
  seeking->Release();
  EXPECT_EQ(1u, outer.refs.load());
  EXPECT_EQ(0u, inner->Release());
}

TEST(PcmStreamFilterTest, HasAnInputAndAnOutputPin) {
  ParserRig rig;
  EXPECT_EQ(2, rig.Filter().PinCount());
  EXPECT_EQ(&rig.Input(), rig.Filter().PinAt(0));
  EXPECT_EQ(&rig.Output(), rig.Filter().PinAt(1));
  EXPECT_EQ(nullptr, rig.Filter().PinAt(-1));
  EXPECT_EQ(nullptr, rig.Filter().PinAt(2));

  ComRef<IPin> input;
  ComRef<IPin> output;
  ASSERT_EQ(S_OK, rig.Base()->FindPin(u"Input", input.put()));
  ASSERT_EQ(S_OK, rig.Base()->FindPin(u"Output", output.put()));
  EXPECT_EQ(rig.InputFace(), input.get());
  EXPECT_EQ(rig.OutputFace(), output.get());
  PIN_DIRECTION direction = PINDIR_OUTPUT;
  EXPECT_EQ(S_OK, input->QueryDirection(&direction));
  EXPECT_EQ(PINDIR_INPUT, direction);

  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, rig.Base()->GetClassID(&classId));
  EXPECT_EQ(CLSID_PcmStreamFilter, classId);
  // Registration is the module's: an instance has no setup data of its own.
  ComRef<IAMovieSetup> setup;
  ASSERT_EQ(S_OK, rig.Base()->QueryInterface(IID_IAMovieSetup, setup.put_void()));
  EXPECT_EQ(S_FALSE, setup->Register());
  EXPECT_EQ(S_FALSE, setup->Unregister());
}

TEST(PcmStreamFilterTest, NamesTheFormatPageAsItsOnlyPropertyPage) {
  ParserRig rig;
  ComRef<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, rig.Base()->QueryInterface(IID_ISpecifyPropertyPages, pages.put_void()));
  CAUUID list{};
  ASSERT_EQ(S_OK, pages->GetPages(&list));
  ASSERT_EQ(1u, list.cElems);
  ASSERT_NE(nullptr, list.pElems);
  EXPECT_EQ(CLSID_PcmFormatPage, list.pElems[0]);
  CoTaskMemFree(list.pElems);
  EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
}

TEST(PcmStreamFilterTest, GetPagesReportsAFailedAllocation) {
  if (!CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  ParserRig rig;
  CAUUID list{};
  FailNthTaskMemory(1);
  EXPECT_EQ(E_OUTOFMEMORY, rig.Filter().GetPages(&list));
  ResetFaults();
  EXPECT_EQ(nullptr, list.pElems);
}

// Every allocation of the creation may fail: the result is then either no object (and the result
// untouched) or an object with a failure code that can be destroyed without a leak.
TEST(PcmStreamFilterTest, CreationSurvivesEveryFailedAllocation) {
  if (!CanInjectFaults()) GTEST_SKIP() << "needs heap fault injection";
  bool sawNull = false;
  bool sawFailure = false;
  for (uint64_t n = 1;; ++n) {
    HRESULT result = S_OK;
    FailNthHeap(n);
    IUnknown* inner = CreatePcmStreamFilter(nullptr, &result);
    ResetFaults();
    if (inner == nullptr) {
      EXPECT_EQ(S_OK, result) << "allocation " << n;
      sawNull = true;
      continue;
    }
    inner->AddRef();
    IBaseFilter* base = nullptr;
    inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
    PcmStreamFilter* filter = static_cast<PcmStreamFilter*>(static_cast<FilterBase*>(base));
    const bool complete = filter->OutputPin() != nullptr;
    base->Release();
    EXPECT_EQ(0u, inner->Release());
    if (SUCCEEDED(result)) {
      EXPECT_TRUE(complete) << "allocation " << n;
      break;  // past the last allocation of the creation
    }
    EXPECT_EQ(E_OUTOFMEMORY, result) << "allocation " << n;
    EXPECT_FALSE(complete) << "allocation " << n;
    sawFailure = true;
  }
  EXPECT_TRUE(sawNull);
  EXPECT_TRUE(sawFailure);
}

TEST(PcmStreamFilterTest, StopAlwaysAnswersSOkAndLeavesNoThread) {
  ParserRig rig;
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_FALSE(rig.Filter().Pump().HasThread());
  EXPECT_EQ(State_Stopped, rig.State());
}

// The stop sequence flushes downstream also on a stopped filter; the flush must not be left open.
TEST(PcmStreamFilterTest, StopOfAStoppedFilterLeavesNoDownstreamFlushOpen) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_FALSE(rig.downstream->IsFlushing());
  EXPECT_EQ(rig.log->Count("downstream", "BeginFlush"), rig.log->Count("downstream", "EndFlush"));
}

TEST(PcmStreamFilterTest, StopAnswersSOkWhateverThePinsAnswer) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  rig.outputAllocator->decommit.SetDefault(E_UNEXPECTED);
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(State_Stopped, rig.State());
  EXPECT_FALSE(rig.Output().Delivery().HasThread());
  rig.outputAllocator->decommit.SetDefault(S_OK);
}

// With no input there is no stream: the filter passes the end of it downstream and starts no pump.
TEST(PcmStreamFilterTest, WithAnUnconnectedInputPauseAndRunOnlyPassTheEndOfTheStream) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.DisconnectInput());

  EXPECT_EQ(S_FALSE, rig.Base()->Pause());
  EXPECT_EQ(State_Stopped, rig.State());
  EXPECT_EQ(1u, rig.log->Count("downstream", "EndOfStream"));

  EXPECT_EQ(S_OK, rig.Base()->Run(0));
  EXPECT_EQ(State_Running, rig.State());
  EXPECT_EQ(3u, rig.log->Count("downstream", "EndOfStream"));  // once from the Pause in Run, once from Run
  EXPECT_FALSE(rig.Filter().Pump().HasThread());
  EXPECT_EQ(S_OK, rig.Base()->Stop());
}

TEST(PcmStreamFilterTest, APauseFailureOfAPinIsPassedOnAndTheStateStays) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.outputAllocator->commit.SetDefault(E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, rig.Base()->Pause());
  EXPECT_EQ(State_Stopped, rig.State());
  EXPECT_EQ(E_OUTOFMEMORY, rig.Base()->Run(0));
  EXPECT_EQ(State_Stopped, rig.State());
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_FALSE(rig.Filter().Pump().HasThread());
  EXPECT_FALSE(rig.Output().Delivery().HasThread());
}

// The whole stream arrives swapped, in pieces of 1024 bytes but the last, stamped from their byte
// positions, followed by one end of stream.
TEST(PcmStreamFilterTest, DeliversTheSwappedStreamWithStampsAndOneEndOfStream) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream());
  EXPECT_TRUE(SameBytes(Swapped(StreamBytes(2500)), rig.downstream->ReceivedBytes()));
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  ASSERT_EQ(3u, samples.size());
  const size_t sizes[] = {1024, 1024, 452};
  const REFERENCE_TIME starts[] = {0, 58049, 116099};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sizes[i], samples[i].bytes.size()) << i;
    EXPECT_EQ(starts[i], samples[i].start) << i;
    EXPECT_EQ(starts[i] + 1, samples[i].stop) << i;
    EXPECT_TRUE(samples[i].syncPoint) << i;
  }
  EXPECT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(1u, rig.log->Count("downstream", "EndOfStream"));
  const std::vector<NewSegmentCall> segments = rig.downstream->NewSegments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(0, segments[0].start);
  EXPECT_EQ(1.0, segments[0].rate);
}

// Each Pause out of the stopped state starts a fresh pump at the requested start; Stop ends it.
TEST(PcmStreamFilterTest, PauseStopPauseRunsTwoPumpsInTurnTheSecondAtTheRequestedStart) {
  ParserRig::Options options;
  options.stream = StreamBytes(200000);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  EXPECT_TRUE(rig.Filter().Pump().HasThread());
  EXPECT_EQ(S_OK, rig.Base()->Pause());  // no second pump while one runs
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream());
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_FALSE(rig.Filter().Pump().HasThread());

  LONGLONG second = kUnitsPerSecond;
  ASSERT_EQ(S_OK, rig.Seeking()->SetPositions(&second, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  const size_t before = rig.downstream->Samples().size();
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(2));
  const std::vector<NewSegmentCall> segments = rig.downstream->NewSegments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_EQ(kUnitsPerSecond, segments[1].start);
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  ASSERT_LT(before, samples.size());
  const std::vector<BYTE> swapped = Swapped(options.stream);
  EXPECT_EQ(std::vector<BYTE>(swapped.begin() + 176400, swapped.begin() + 176400 + 1024), samples[before].bytes);
  EXPECT_EQ(0, samples[before].start);
}

// A graph torn down without Stop: the peers let go of the filter's pins while it runs, and the last
// release must end both threads instead of waiting for them for ever.
TEST(PcmStreamFilterTest, ReleasedWhileRunningItEndsBothThreadsFirst) {
  ParserRig::Options options;
  options.stream = StreamBytes(1 << 20);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.downstream->BlockReceive(2);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForBlockedReceive());
  rig.downstream->Disconnect();
  rig.upstream->Disconnect();
  rig.Filter().JoinFilterGraph(nullptr, nullptr);

  EXPECT_EQ(0u, rig.ReleaseFilter());
  EXPECT_FALSE(rig.outputAllocator->IsCommitted());
  EXPECT_EQ(0, rig.outputAllocator->OutstandingSamples());
  // What the filter held of its peers is released with it.
  EXPECT_EQ(1u, rig.upstream->RefCount());
  EXPECT_EQ(1u, rig.downstream->RefCount());
}

}  // namespace
}  // namespace fakes
