// The input pin: its format record, the type check that defers to the pin downstream of the
// output, the reader it takes from the upstream pin, the allocator notice, and the calls it passes
// to the output side first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

HRESULT OnlyPcmAudio(const MediaTypeValue& type) {
  return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
}

TEST(PcmInputPinTest, StartsWithTheDefaultFormatAndNoReader) {
  ParserRig rig;
  const BYTE expected[18] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                             0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
  WAVEFORMATEX current{};
  ASSERT_EQ(S_OK, rig.Settings()->GetFormat(&current));
  EXPECT_EQ(0, std::memcmp(expected, &current, sizeof expected));
  EXPECT_EQ(nullptr, rig.Input().Reader());
}

TEST(PcmInputPinTest, WithTheOutputUnconnectedAcceptsAnyTypeAndTakesTheReader) {
  ParserRig rig;
  const MediaTypeValue stream = StreamType();
  EXPECT_EQ(S_OK, rig.InputFace()->QueryAccept(AsRecord(stream)));
  const ULONG before = rig.upstream->RefCount();
  ASSERT_EQ(S_OK, rig.ConnectInput());
  EXPECT_NE(nullptr, rig.Input().Reader());
  // The pin holds the connected pin and the reader: two references.
  EXPECT_EQ(before + 2, rig.upstream->RefCount());
}

TEST(PcmInputPinTest, AnUpstreamPinWithoutAReaderStillConnects) {
  ParserRig::Options options;
  options.upstream.offerAsyncReader = false;
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectInput());
  EXPECT_TRUE(rig.Input().IsConnected());
  EXPECT_EQ(nullptr, rig.Input().Reader());
  LONGLONG duration = 0;
  EXPECT_EQ(E_FAIL, rig.Seeking()->GetDuration(&duration));
}

TEST(PcmInputPinTest, WithTheOutputConnectedAcceptsExactlyWhatTheDownstreamPinAccepts) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.DisconnectInput());
  ASSERT_TRUE(rig.Output().IsConnected());  // the output stays connected
  rig.downstream->SetAcceptRule(OnlyPcmAudio);

  const MediaTypeValue stream = StreamType();
  const MediaTypeValue audio = MediaTypeValue::PcmAudio(DefaultPcmWave());
  EXPECT_EQ(S_FALSE, rig.InputFace()->QueryAccept(AsRecord(stream)));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.ConnectInput());
  EXPECT_FALSE(rig.Input().IsConnected());
  EXPECT_EQ(S_OK, rig.InputFace()->QueryAccept(AsRecord(audio)));
}

// A graph that asks the filter's input pin again while answering: the nested check is not passed on.
TEST(PcmInputPinTest, ANestedTypeCheckOnTheSameThreadIsNotPassedDownstreamAgain) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  IPin* input = rig.InputFace();
  HRESULT nested = E_UNEXPECTED;
  rig.downstream->SetAcceptRule([input, &nested](const MediaTypeValue& type) {
    nested = input->QueryAccept(AsRecord(type));
    return S_OK;
  });
  const MediaTypeValue stream = StreamType();
  EXPECT_EQ(S_OK, input->QueryAccept(AsRecord(stream)));
  EXPECT_EQ(S_OK, nested);
  EXPECT_EQ(1u, rig.log->Count("downstream", "QueryAccept"));
}

// The output connected and the input not: the state in which connecting the input may ask the graph
// to reconnect the output.
class PcmInputPinReconnectTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, rig.ConnectBoth());
    ASSERT_EQ(S_OK, rig.DisconnectInput());
  }
  ParserRig rig;
};

TEST_F(PcmInputPinReconnectTest, TheOutputsOwnTypeAsksTheGraphNothing) {
  EXPECT_EQ(S_OK, rig.ConnectInput(MediaTypeValue::PcmAudio(DefaultPcmWave())));
  EXPECT_TRUE(rig.Input().IsConnected());
  EXPECT_TRUE(rig.graph->ReconnectCalls().empty());
}

class PcmInputPinReconnectAnswerTest : public PcmInputPinReconnectTest, public testing::WithParamInterface<HRESULT> {};

// Another type asks the graph to reconnect the output with the input's type; the input's connection
// stands whatever the graph answers.
TEST_P(PcmInputPinReconnectAnswerTest, AnotherTypeAsksTheGraphToReconnectTheOutputWithIt) {
  rig.graph->reconnectEx.SetDefault(GetParam());
  MediaTypeValue inputType = MediaTypeValue::PcmAudio(DefaultPcmWave());
  inputType.subtype = MEDIASUBTYPE_LpcmStream;
  EXPECT_EQ(S_OK, rig.ConnectInput(inputType));
  EXPECT_TRUE(rig.Input().IsConnected());

  const std::vector<ReconnectCall> calls = rig.graph->ReconnectCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("ReconnectEx", calls[0].method);
  EXPECT_EQ(rig.OutputFace(), calls[0].pin);
  ASSERT_TRUE(calls[0].hadType);
  EXPECT_EQ(inputType, calls[0].type);
}

INSTANTIATE_TEST_SUITE_P(GraphAnswers, PcmInputPinReconnectAnswerTest, testing::Values(S_OK, VFW_E_CANNOT_CONNECT),
                         [](const testing::TestParamInfo<HRESULT>& info) {
                           return info.param == S_OK ? std::string("Agrees") : std::string("Refuses");
                         });

TEST(PcmInputPinTest, ANotifiedAllocatorIsHeldUntilReplacedOrDisconnected) {
  ParserRig::Options options;
  options.notifyInputAllocator = false;
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectInput());
  IMemInputPin* memInput = &rig.Input();

  EXPECT_EQ(E_FAIL, memInput->NotifyAllocator(nullptr, FALSE));
  EXPECT_EQ(nullptr, rig.Filter().NotifiedAllocator());
  EXPECT_EQ(nullptr, rig.Input().Allocator());

  ComRef<FakeAllocator> first(new FakeAllocator(rig.log, "first"));
  ComRef<FakeAllocator> second(new FakeAllocator(rig.log, "second"));
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(first.get(), TRUE));
  EXPECT_EQ(first.get(), rig.Filter().NotifiedAllocator());
  EXPECT_EQ(TRUE, rig.Input().ReadOnly());
  EXPECT_EQ(3u, first->RefCount());  // the test's, the filter's, the input pin base's

  ASSERT_EQ(S_OK, memInput->NotifyAllocator(second.get(), FALSE));
  EXPECT_EQ(second.get(), rig.Filter().NotifiedAllocator());
  EXPECT_EQ(1u, first->RefCount());

  // The disconnection drops the filter's reference and the reader; the base keeps its allocator.
  ASSERT_EQ(S_OK, rig.DisconnectInput());
  EXPECT_EQ(nullptr, rig.Filter().NotifiedAllocator());
  EXPECT_EQ(nullptr, rig.Input().Reader());
  EXPECT_EQ(2u, second->RefCount());
  EXPECT_EQ(1u, rig.upstream->RefCount());
}

TEST(PcmInputPinTest, AReaderStillHeldWhenTheFilterGoesIsReleased) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  ComRef<FakeUpstreamPin> upstream(rig.upstream.get());
  upstream->AddRef();
  // The upstream side lets go; the filter's side is never disconnected.
  rig.upstream->Disconnect();
  EXPECT_EQ(0u, rig.ReleaseFilter());
  EXPECT_EQ(2u, upstream->RefCount());  // the rig's and this test's
}

TEST(PcmInputPinTest, NewSegmentAndEndOfStreamNeedAConnectedOutput) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.InputFace()->NewSegment(0, 10000000, 1.0));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.InputFace()->EndOfStream());

  ASSERT_EQ(S_OK, rig.ConnectOutput());
  EXPECT_EQ(S_OK, rig.InputFace()->NewSegment(0, 10000000, 1.0));
  EXPECT_EQ(S_OK, rig.InputFace()->EndOfStream());
  EXPECT_EQ((std::vector<std::string>{"NewSegment(0, 10000000, 1)", "EndOfStream()"}),
            [&] {
              std::vector<std::string> calls;
              for (const std::string& call : rig.log->EntriesOf("downstream")) {
                if (call.rfind("NewSegment", 0) == 0 || call.rfind("EndOfStream", 0) == 0) calls.push_back(call);
              }
              return calls;
            }());
}

// Both sides connected, for the calls the input pin passes to the output side first. The output
// side's step comes first; its failure is the answer and the input's own step is skipped, except
// for EndFlush: the input's flush ends whatever downstream answers, or a refusal there would leave
// the pin refusing samples for good.
class PcmInputPinPassThroughTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, rig.ConnectBoth()); }
  ParserRig rig;
};

struct PassThroughCase {
  const char* name;
  HRESULT downstreamAnswer;
  HRESULT expected;
};

template <class Case>
class PassThroughTable : public PcmInputPinPassThroughTest, public testing::WithParamInterface<Case> {};

template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

struct BeginFlushCase {
  const char* name;
  HRESULT downstreamAnswer;
  HRESULT expected;
  bool flushingAfter;  // the input's own flushing flag afterwards
};

class BeginFlushPassThroughTest : public PassThroughTable<BeginFlushCase> {};

TEST_P(BeginFlushPassThroughTest, FlushesTheInputOnlyWhenDownstreamDid) {
  const BeginFlushCase& c = GetParam();
  rig.downstream->beginFlush.SetDefault(c.downstreamAnswer);
  EXPECT_EQ(c.expected, rig.InputFace()->BeginFlush());
  EXPECT_EQ(1u, rig.log->Count("downstream", "BeginFlush"));
  EXPECT_EQ(c.flushingAfter, rig.Input().IsFlushing());
}

INSTANTIATE_TEST_SUITE_P(Answers, BeginFlushPassThroughTest,
                         testing::Values(BeginFlushCase{"Accepted", S_OK, S_OK, true},
                                         BeginFlushCase{"Refused", E_FAIL, E_FAIL, false},
                                         BeginFlushCase{"Positive", S_FALSE, S_OK, true}),
                         CaseName<BeginFlushCase>);

class EndFlushPassThroughTest : public PassThroughTable<PassThroughCase> {};

TEST_P(EndFlushPassThroughTest, EndsTheInputsFlushWhateverDownstreamAnswers) {
  const PassThroughCase& c = GetParam();
  rig.downstream->endFlush.SetDefault(c.downstreamAnswer);
  ASSERT_EQ(S_OK, rig.InputFace()->BeginFlush());
  EXPECT_EQ(c.expected, rig.InputFace()->EndFlush());
  EXPECT_EQ(1u, rig.log->Count("downstream", "EndFlush"));
  EXPECT_FALSE(rig.Input().IsFlushing());
}

INSTANTIATE_TEST_SUITE_P(Answers, EndFlushPassThroughTest,
                         testing::Values(PassThroughCase{"Accepted", S_OK, S_OK},
                                         PassThroughCase{"Refused", E_UNEXPECTED, E_UNEXPECTED}),
                         CaseName<PassThroughCase>);

class EndOfStreamPassThroughTest : public PassThroughTable<PassThroughCase> {};

TEST_P(EndOfStreamPassThroughTest, AnswersWhatDownstreamAnswersAsSuccessOrFailure) {
  const PassThroughCase& c = GetParam();
  rig.downstream->endOfStream.SetDefault(c.downstreamAnswer);
  EXPECT_EQ(c.expected, rig.InputFace()->EndOfStream());
  EXPECT_EQ(1u, rig.log->Count("downstream", "EndOfStream"));
  EXPECT_FALSE(rig.Input().IsFlushing());
}

INSTANTIATE_TEST_SUITE_P(Answers, EndOfStreamPassThroughTest,
                         testing::Values(PassThroughCase{"Accepted", S_OK, S_OK},
                                         PassThroughCase{"Positive", S_FALSE, S_OK},
                                         PassThroughCase{"Refused", E_FAIL, E_FAIL}),
                         CaseName<PassThroughCase>);

TEST_F(PcmInputPinPassThroughTest, NewSegmentRefusedDownstreamIsTheAnswer) {
  rig.downstream->newSegment.SetDefault(E_FAIL);
  EXPECT_EQ(E_FAIL, rig.InputFace()->NewSegment(5, 6, 1.0));
  EXPECT_EQ(1u, rig.log->Count("downstream", "NewSegment"));
  EXPECT_FALSE(rig.Input().IsFlushing());
}

// A flush on the input empties the output's queue and reaches downstream.
TEST(PcmInputPinTest, BeginFlushEmptiesTheOutputQueueAndFlushesDownstream) {
  ParserRig::Options options;
  options.stream = StreamBytes(64 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.downstream->BlockReceive(1);
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  ASSERT_TRUE(rig.downstream->WaitForBlockedReceive());
  ASSERT_TRUE(WaitUntil(
      "9 entries in the queue", [&] { return rig.Output().Delivery().QueuedCount() == 9; },
      [&] { return std::to_string(rig.Output().Delivery().QueuedCount()) + " queued"; }));

  ASSERT_EQ(S_OK, rig.InputFace()->BeginFlush());
  EXPECT_EQ(0u, rig.Output().Delivery().QueuedCount());
  EXPECT_TRUE(rig.Input().IsFlushing());
  EXPECT_TRUE(rig.downstream->IsFlushing());

  ASSERT_EQ(S_OK, rig.InputFace()->EndFlush());
  EXPECT_FALSE(rig.Input().IsFlushing());
  EXPECT_FALSE(rig.downstream->IsFlushing());
}

TEST(PcmPinsTest, QueryInternalConnectionsIsNotImplementedOnEitherPin) {
  ParserRig rig;
  IPin* pins[2] = {};
  ULONG count = 2;
  EXPECT_EQ(E_NOTIMPL, rig.InputFace()->QueryInternalConnections(pins, &count));
  EXPECT_EQ(E_NOTIMPL, rig.OutputFace()->QueryInternalConnections(nullptr, nullptr));
  EXPECT_EQ(2u, count);
}

}  // namespace
}  // namespace fakes
