// The filter's IPcmFormatSettings: what SetFormat accepts, when, and how it has the graph reconnect
// a connected output with the new type, restoring the old format whenever that does not happen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

bool SameRecord(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

WAVEFORMATEX FormatOf(ParserRig& rig) {
  WAVEFORMATEX format{};
  EXPECT_EQ(S_OK, rig.Settings()->GetFormat(&format));
  return format;
}

TEST(PcmFormatSettingsTest, ReplacesTheFormatOfAStoppedFilterWithAnUnconnectedOutput) {
  ParserRig rig;
  const WAVEFORMATEX mono8 = VelmoraPcmFormat(22050, 8, 1);
  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&mono8));
  EXPECT_TRUE(SameRecord(mono8, FormatOf(rig)));
  // The output's type follows the new format.
  MediaType offered;
  ASSERT_EQ(S_OK, rig.Output().OfferType(0, &offered));
  EXPECT_EQ(0, std::memcmp(&mono8, offered.pbFormat, sizeof mono8));
  EXPECT_TRUE(rig.graph->ReconnectCalls().empty());
}

TEST(PcmFormatSettingsTest, RefusesNullPointersWithEFail) {
  ParserRig rig;
  EXPECT_EQ(E_FAIL, rig.Settings()->SetFormat(nullptr));
  EXPECT_EQ(E_FAIL, rig.Settings()->GetFormat(nullptr));
}

TEST(PcmFormatSettingsTest, RefusesAChangeUnlessTheFilterIsStopped) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  const WAVEFORMATEX mono8 = VelmoraPcmFormat(22050, 8, 1);
  EXPECT_EQ(E_FAIL, rig.Settings()->SetFormat(&mono8));
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  EXPECT_EQ(E_FAIL, rig.Settings()->SetFormat(&mono8));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
  EXPECT_TRUE(rig.graph->ReconnectCalls().empty());
}

struct InvalidCase {
  const char* name;
  void (*spoil)(WAVEFORMATEX& format);
};

class PcmFormatSettingsInvalidTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(PcmFormatSettingsInvalidTest, RefusesAnInvalidRecordAndKeepsTheFormat) {
  ParserRig rig;
  WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  GetParam().spoil(format);
  EXPECT_EQ(E_FAIL, rig.Settings()->SetFormat(&format));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PcmFormatSettingsInvalidTest,
    testing::Values(InvalidCase{"NotPcm", [](WAVEFORMATEX& f) { f.wFormatTag = 3; }},
                    InvalidCase{"ThreeChannels", [](WAVEFORMATEX& f) { f.nChannels = 3; }},
                    InvalidCase{"TwentyFourBits", [](WAVEFORMATEX& f) { f.wBitsPerSample = 24; }},
                    InvalidCase{"WrongBlockAlignment", [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }},
                    // Too large for 16-bit stereo, with the byte rate that goes with it.
                    InvalidCase{"BlockAlignmentTooLarge",
                                [](WAVEFORMATEX& f) {
                                  f.nBlockAlign = 8;
                                  f.nAvgBytesPerSec = 352800;
                                }},
                    InvalidCase{"WrongByteRate", [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 176399; }},
                    InvalidCase{"ExtraBytes", [](WAVEFORMATEX& f) { f.cbSize = 22; }},
                    InvalidCase{"ZeroRate",
                                [](WAVEFORMATEX& f) {
                                  f.nSamplesPerSec = 0;
                                  f.nAvgBytesPerSec = 0;
                                }}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

struct ReconnectCase {
  const char* name;
  bool inGraph;
  bool graphOffersFilterGraph2;
  HRESULT downstreamAccepts;  // the downstream QueryAccept answer
  HRESULT graphAnswer;        // ReconnectEx, when it does not reconnect for real
  bool reconnectForReal;
  HRESULT expected;
  size_t expectedReconnects;
};

// With the output connected the change stands only when the graph reconnected the output (or says
// it did); every other outcome puts the old format back and leaves the connection and the duration
// as they were. The fixture makes the change in the case's graph.
class PcmFormatSettingsReconnectTest : public testing::TestWithParam<ReconnectCase> {
 protected:
  void SetUp() override {
    const ReconnectCase& c = GetParam();
    ParserRig::Options options;
    options.joinGraph = c.inGraph;
    options.graph.offerFilterGraph2 = c.graphOffersFilterGraph2;
    rig = std::make_unique<ParserRig>(options);
    ASSERT_EQ(S_OK, rig->ConnectBoth());
    ASSERT_EQ(S_OK, rig->Seeking()->GetDuration(&oldDuration));
    rig->downstream->queryAccept.SetDefault(c.downstreamAccepts);
    rig->graph->reconnectEx.SetDefault(c.graphAnswer);
    if (c.reconnectForReal) rig->ReconnectForReal();

    EXPECT_EQ(c.expected, rig->Settings()->SetFormat(&stereo8));
    const std::vector<ReconnectCall> calls = rig->graph->ReconnectCalls();
    ASSERT_EQ(c.expectedReconnects, calls.size());
    for (const ReconnectCall& call : calls) {
      EXPECT_EQ(rig->OutputFace(), call.pin);
      EXPECT_EQ(MediaTypeValue::PcmAudio(stereo8), call.type);
    }
    EXPECT_TRUE(rig->Output().IsConnected());
    lengthsBefore = rig->log->Count("upstream", "Length");
  }

  const WAVEFORMATEX stereo8 = PcmWave(2, 11025, 8);
  std::unique_ptr<ParserRig> rig;
  LONGLONG oldDuration = 0;
  size_t lengthsBefore = 0;
};

class PcmFormatSettingsChangeStands : public PcmFormatSettingsReconnectTest {};

// A change that stood clears the duration cache: the next query asks upstream for the length.
TEST_P(PcmFormatSettingsChangeStands, WithTheNewDuration) {
  EXPECT_TRUE(SameRecord(stereo8, FormatOf(*rig)));
  const WAVEFORMATEX connected = rig->downstream->ConnectionType().Wave();
  EXPECT_TRUE(SameRecord(GetParam().reconnectForReal ? stereo8 : DefaultPcmWave(), connected))
      << "the connection is what the graph made it";
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, rig->Seeking()->GetDuration(&duration));
  EXPECT_EQ(lengthsBefore + 1, rig->log->Count("upstream", "Length"));
  EXPECT_EQ(2500 * 10000000LL / 22050, duration);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PcmFormatSettingsChangeStands,
                         testing::Values(ReconnectCase{"Reconnected", true, true, S_OK, S_OK, true, S_OK, 1},
                                         ReconnectCase{"GraphAnswersASuccessCode", true, true, S_OK, S_FALSE, false,
                                                       S_FALSE, 1}),
                         [](const testing::TestParamInfo<ReconnectCase>& info) { return info.param.name; });

class PcmFormatSettingsChangeUndone : public PcmFormatSettingsReconnectTest {};

// A change that did not stand keeps the duration cache.
TEST_P(PcmFormatSettingsChangeUndone, LeavingFormatConnectionAndDuration) {
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(*rig)));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), rig->downstream->ConnectionType().Wave()));
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, rig->Seeking()->GetDuration(&duration));
  EXPECT_EQ(lengthsBefore, rig->log->Count("upstream", "Length"));
  EXPECT_EQ(oldDuration, duration);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PcmFormatSettingsChangeUndone,
    testing::Values(
        ReconnectCase{"DownstreamAnswersSFalse", true, true, S_FALSE, S_OK, false, E_FAIL, 0},
        ReconnectCase{"DownstreamRefuses", true, true, VFW_E_TYPE_NOT_ACCEPTED, S_OK, false, E_FAIL, 0},
        ReconnectCase{"ReconnectionFails", true, true, S_OK, VFW_E_CANNOT_CONNECT, false, VFW_E_CANNOT_CONNECT, 1},
        ReconnectCase{"NotInAGraph", false, true, S_OK, S_OK, false, E_FAIL, 0},
        ReconnectCase{"GraphWithoutFilterGraph2", true, false, S_OK, S_OK, false, E_FAIL, 0}),
    [](const testing::TestParamInfo<ReconnectCase>& info) { return info.param.name; });

// The same format again is no special case: it is proposed and reconnected like any other.
TEST(PcmFormatSettingsTest, TheCurrentFormatAgainStillReconnects) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.ReconnectForReal();
  const WAVEFORMATEX same = DefaultPcmWave();
  EXPECT_EQ(S_OK, rig.Settings()->SetFormat(&same));
  EXPECT_EQ(1u, rig.graph->ReconnectCalls().size());
  EXPECT_TRUE(rig.Output().IsConnected());
}

// The reconnection happens in the graph's hands, on the caller's thread: the output pin's type
// check in the middle of it already sees the new format.
TEST(PcmFormatSettingsTest, TheReconnectionSeesTheNewFormatAndARefusedOneRestoresTheOld) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  const MediaTypeValue oldType = MediaTypeValue::PcmAudio(DefaultPcmWave());
  HRESULT oldTypeDuringReconnect = S_OK;
  PcmOutputPin* output = &rig.Output();
  rig.graph->SetReconnectAction([&](IPin*, const AM_MEDIA_TYPE*) {
    oldTypeDuringReconnect = output->CheckType(AsRecord(oldType));
    return VFW_E_NOT_STOPPED;
  });
  const WAVEFORMATEX mono16 = VelmoraPcmFormat(48000, 16, 1);
  EXPECT_EQ(VFW_E_NOT_STOPPED, rig.Settings()->SetFormat(&mono16));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, oldTypeDuringReconnect);
  EXPECT_EQ(S_OK, output->CheckType(AsRecord(oldType)));
}

}  // namespace
}  // namespace fakes
