// The filter's IMediaSeeking: the answers of each method (null pointers included, which differ
// from method to method), the duration and its cache, the arithmetic of SetPositions and the
// restarts it causes, and the rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "audio/audio_format.h"
#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

// Drives a parser filter's seeking interface between a fake upstream source, which counts its
// Length calls, and a fake downstream pin, which records samples, segments and flushes. Tables of
// cases cover the answers to null pointers, capability flags, position arithmetic and rates.
// Duration tests need a connected input, since the length comes from the source and is cached
// until the format or the source changes. Position tests read what a stopped filter's pump has
// been asked for. Restart tests first run one whole pass, then seek and compare the delivered
// bytes and stamps, waiting for each further end of stream before they look.
struct NullCase {
  const char* name;
  HRESULT (*call)(IMediaSeeking* seeking);
  HRESULT expected;
};

class PcmSeekingNullTest : public testing::TestWithParam<NullCase> {};

TEST_P(PcmSeekingNullTest, AnswersANullPointerAsTheMethodDoes) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());  // with a reader, so that a null pointer is the only reason
  EXPECT_EQ(GetParam().expected, GetParam().call(rig.Seeking()));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PcmSeekingNullTest,
    testing::Values(
        NullCase{"GetCapabilities", [](IMediaSeeking* s) { return s->GetCapabilities(nullptr); }, E_POINTER},
        NullCase{"CheckCapabilities", [](IMediaSeeking* s) { return s->CheckCapabilities(nullptr); }, E_POINTER},
        NullCase{"IsFormatSupported", [](IMediaSeeking* s) { return s->IsFormatSupported(nullptr); }, E_POINTER},
        NullCase{"QueryPreferredFormat", [](IMediaSeeking* s) { return s->QueryPreferredFormat(nullptr); }, E_POINTER},
        NullCase{"GetTimeFormat", [](IMediaSeeking* s) { return s->GetTimeFormat(nullptr); }, E_POINTER},
        NullCase{"IsUsingTimeFormat", [](IMediaSeeking* s) { return s->IsUsingTimeFormat(nullptr); }, E_POINTER},
        NullCase{"SetTimeFormat", [](IMediaSeeking* s) { return s->SetTimeFormat(nullptr); }, E_INVALIDARG},
        NullCase{"GetDuration", [](IMediaSeeking* s) { return s->GetDuration(nullptr); }, E_INVALIDARG},
        NullCase{"GetStopPosition", [](IMediaSeeking* s) { return s->GetStopPosition(nullptr); }, E_INVALIDARG},
        NullCase{"GetCurrentPosition", [](IMediaSeeking* s) { return s->GetCurrentPosition(nullptr); }, E_NOTIMPL},
        NullCase{"GetPositions", [](IMediaSeeking* s) { return s->GetPositions(nullptr, nullptr); }, S_OK},
        NullCase{"GetAvailable", [](IMediaSeeking* s) { return s->GetAvailable(nullptr, nullptr); }, E_INVALIDARG},
        NullCase{"GetRate", [](IMediaSeeking* s) { return s->GetRate(nullptr); }, E_POINTER},
        NullCase{"GetPreroll", [](IMediaSeeking* s) { return s->GetPreroll(nullptr); }, E_POINTER},
        NullCase{"SetPositions", [](IMediaSeeking* s) { return s->SetPositions(nullptr, 1, nullptr, 1); }, S_OK},
        NullCase{"ConvertTimeFormat",
                 [](IMediaSeeking* s) {
                   // Target and both formats are valid here, so E_NOTIMPL is the method's answer
                   // to a well-formed call and not a complaint about its arguments.
                   LONGLONG target = 0;
                   return s->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 0, &TIME_FORMAT_MEDIA_TIME);
                 },
                 E_NOTIMPL}),
    [](const testing::TestParamInfo<NullCase>& info) { return info.param.name; });

struct CapabilityCase {
  const char* name;
  DWORD requested;
  HRESULT expected;
};

class PcmSeekingCapabilitiesTest : public testing::TestWithParam<CapabilityCase> {};

// The answer has three levels: S_OK when the filter has each requested flag, S_FALSE when it has
// just some, E_FAIL when it has none. An empty request lacks nothing and gets S_OK.
TEST_P(PcmSeekingCapabilitiesTest, ChecksTheRequestedFlagsAgainstItsOwn) {
  ParserRig rig;
  DWORD flags = GetParam().requested;
  EXPECT_EQ(GetParam().expected, rig.Seeking()->CheckCapabilities(&flags));
  EXPECT_EQ(GetParam().requested, flags);  // the caller's flags are left as they were
}

// Of duration and current position together only the duration bit is within 0x37, hence S_FALSE;
// current position alone leaves no match, hence E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcmSeekingCapabilitiesTest,
    testing::Values(CapabilityCase{"None", 0, S_OK},
                    CapabilityCase{"Duration", AM_SEEKING_CanGetDuration, S_OK},
                    CapabilityCase{"AllOfItsOwn", 0x37, S_OK},
                    CapabilityCase{"CurrentPosition", AM_SEEKING_CanGetCurrentPos, E_FAIL},
                    CapabilityCase{"PlayBackwards", AM_SEEKING_CanPlayBackwards, E_FAIL},
                    CapabilityCase{"DurationAndCurrentPosition",
                                   AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos, S_FALSE}),
    [](const testing::TestParamInfo<CapabilityCase>& info) { return info.param.name; });

TEST(PcmSeekingTest, ClaimsItsCapabilitiesAndMediaTimeOnly) {
  ParserRig rig;
  IMediaSeeking* seeking = rig.Seeking();
  DWORD capabilities = 0;
  ASSERT_EQ(S_OK, seeking->GetCapabilities(&capabilities));
  EXPECT_EQ(0x37u, capabilities);

  const GUID* formats[] = {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_FRAME, &TIME_FORMAT_BYTE, &TIME_FORMAT_NONE};
  for (const GUID* format : formats) {
    // Compares GUID contents, not addresses. An unsupported format is a plain "no" (S_FALSE) to
    // the two queries, but an invalid argument when a caller tries to set it.
    const bool media = *format == TIME_FORMAT_MEDIA_TIME;
    EXPECT_EQ(media ? S_OK : S_FALSE, seeking->IsFormatSupported(format));
    EXPECT_EQ(media ? S_OK : S_FALSE, seeking->IsUsingTimeFormat(format));
    EXPECT_EQ(media ? S_OK : E_INVALIDARG, seeking->SetTimeFormat(format));
  }
  // Reset to GUID_NULL before each query, so that a method returning S_OK without writing its
  // result fails the comparison.
  GUID format = GUID_NULL;
  ASSERT_EQ(S_OK, seeking->GetTimeFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  format = GUID_NULL;
  ASSERT_EQ(S_OK, seeking->QueryPreferredFormat(&format));
  EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
  LONGLONG preroll = -1;
  EXPECT_EQ(S_OK, seeking->GetPreroll(&preroll));
  EXPECT_EQ(0, preroll);
}

// The -1 put in beforehand must survive both calls: a failing query leaves the caller's variable
// alone.
TEST(PcmSeekingTest, WithoutAReaderThereIsNoDuration) {
  ParserRig rig;
  LONGLONG duration = -1;
  EXPECT_EQ(E_FAIL, rig.Seeking()->GetDuration(&duration));
  EXPECT_EQ(E_FAIL, rig.Seeking()->GetStopPosition(&duration));
  EXPECT_EQ(-1, duration);
}

// Ten seconds of default audio less nothing: 10,584,000 bytes are 60 s.
TEST(PcmSeekingTest, ComputesTheDurationOnceAndAgainAfterAFormatChange) {
  ParserRig::Options options;
  options.stream = std::vector<BYTE>(10584000);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectInput());
  IMediaSeeking* seeking = rig.Seeking();
  // A baseline, because connecting the input may already have asked for the length; the counts
  // below are relative to it.
  const size_t lengthsBefore = rig.log->Count("upstream", "Length");

  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(600000000, duration);
  LONGLONG stop = 0;
  ASSERT_EQ(S_OK, seeking->GetStopPosition(&stop));
  EXPECT_EQ(600000000, stop);
  LONGLONG earliest = -1;
  LONGLONG latest = 0;
  ASSERT_EQ(S_OK, seeking->GetAvailable(&earliest, &latest));
  EXPECT_EQ(0, earliest);
  EXPECT_EQ(600000000, latest);
  // Duration, stop position and available range were all asked for, yet upstream saw a single
  // Length call: the three share one cached value.
  EXPECT_EQ(lengthsBefore + 1, rig.log->Count("upstream", "Length"));  // cached

  // Half the sample rate gives 88,200 bytes per second instead of 176,400, so the same 10,584,000
  // bytes last 120 s. A cache that outlived SetFormat would still say 60 s.
  const WAVEFORMATEX half = VelmoraPcmFormat(22050, 16, 2);
  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&half));
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(1200000000, duration);
  EXPECT_EQ(lengthsBefore + 2, rig.log->Count("upstream", "Length"));
}

// The cached duration is the connected source's: another source connected later has its own.
TEST(PcmSeekingTest, ANewSourceHasItsOwnDuration) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, rig.Seeking()->GetDuration(&duration));
  EXPECT_EQ(BytesToMediaTime(2500, DefaultPcmWave()), duration);
  // The duration was cached by the query above, so the second source gets its own answer only if
  // the old value does not survive the change of connection.
  ASSERT_EQ(S_OK, rig.DisconnectInput());

  // 176,400 bytes are exactly one second at the default format, which differs clearly from the
  // 2,500 bytes of the first source.
  ComRef<FakeUpstreamPin> longer(new FakeUpstreamPin(rig.log, StreamBytes(176400), {"longer"}));
  const MediaTypeValue stream = StreamType();
  ASSERT_EQ(S_OK, longer->Connect(rig.InputFace(), AsRecord(stream)));
  ASSERT_EQ(S_OK, rig.Seeking()->GetDuration(&duration));
  EXPECT_EQ(kUnitsPerSecond, duration);
  ASSERT_EQ(S_OK, rig.DisconnectInput());
  // Each pin of a DirectShow connection is disconnected by its own call, and this second source is
  // the test's own, so the test ends its side itself.
  longer->Disconnect();
}

TEST(PcmSeekingTest, AFailingLengthIsPassedOnAndNothingIsCached) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  // Only the next Length call fails. The last query of this test therefore succeeds, which it
  // could not do if the failure had been cached.
  rig.upstream->length.SetNext({VFW_E_TIMEOUT});
  LONGLONG duration = -1;
  EXPECT_EQ(VFW_E_TIMEOUT, rig.Seeking()->GetDuration(&duration));
  EXPECT_EQ(-1, duration);
  LONGLONG earliest = -1;
  EXPECT_EQ(E_INVALIDARG, rig.Seeking()->GetAvailable(&earliest, nullptr));
  EXPECT_EQ(0, earliest);  // written before the duration was refused
  ASSERT_EQ(S_OK, rig.Seeking()->GetDuration(&duration));
  EXPECT_EQ(BytesToMediaTime(2500, DefaultPcmWave()), duration);
}

// The two lists run in parallel: entry i of both makes up one SetPositions call, and an empty
// optional becomes a null pointer. The expected values are the pump's requested start and stop
// after the last call.
struct PositionsCase {
  const char* name;
  std::vector<std::pair<std::optional<LONGLONG>, DWORD>> currents;  // per call: value (or null) and flags
  std::vector<std::pair<std::optional<LONGLONG>, DWORD>> stops;
  REFERENCE_TIME expectedCurrent;
  REFERENCE_TIME expectedStop;
};

class PcmSeekingPositionsTest : public testing::TestWithParam<PositionsCase> {};

// While stopped the positions are only recorded; they are what the next pump begins with.
TEST_P(PcmSeekingPositionsTest, CombinesTheFlagsIntoTheRequestedPositions) {
  const PositionsCase& c = GetParam();
  ParserRig rig;
  // The loop indexes both lists by the size of the first, so they must be equally long.
  ASSERT_EQ(c.currents.size(), c.stops.size());
  for (size_t i = 0; i < c.currents.size(); ++i) {
    // SetPositions takes pointers to non-const values, so each call gets its own copies and the
    // case table stays untouched.
    LONGLONG current = c.currents[i].first.value_or(0);
    LONGLONG stop = c.stops[i].first.value_or(0);
    EXPECT_EQ(S_OK, rig.Seeking()->SetPositions(c.currents[i].first ? &current : nullptr, c.currents[i].second,
                                                c.stops[i].first ? &stop : nullptr, c.stops[i].second));
  }
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(c.expectedCurrent, current);
  EXPECT_EQ(c.expectedCurrent, rig.Filter().Pump().RequestedStart());
  EXPECT_EQ(c.expectedStop, rig.Filter().Pump().RequestedStop());
}

constexpr DWORD kAbs = AM_SEEKING_AbsolutePositioning;
constexpr DWORD kRel = AM_SEEKING_RelativePositioning;
// Incremental has the value 3, the absolute and relative bits together. The positioning flags are
// thus one two-bit field to be compared as a whole; testing single bits would confuse the modes.
constexpr DWORD kInc = AM_SEEKING_IncrementalPositioning;
constexpr DWORD kNone = AM_SEEKING_NoPositioning;
constexpr std::optional<LONGLONG> kNull;

// The current position is worked out before the stop: an absolute 20000000 with an incremental
// stop of 10000000 gives 30000000. Relative moves add up over calls, 5000000 twice making
// 10000000. Sums are not clamped, so the largest LONGLONG plus 1 becomes the smallest and the call
// still returns S_OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcmSeekingPositionsTest,
    testing::Values(
        PositionsCase{"RelativeTwiceMovesOneSecond", {{5000000, kRel}, {5000000, kRel}}, {{kNull, kNone}, {kNull, kNone}},
                      10000000, 0},
        PositionsCase{"IncrementalCurrentCountsFromTheCurrent", {{3000000, kAbs}, {2000000, kInc}}, {{kNull, 0}, {kNull, 0}},
                      5000000, 0},
        PositionsCase{"IncrementalStopCountsFromTheNewCurrent", {{20000000, kAbs}}, {{10000000, kInc}}, 20000000,
                      30000000},
        PositionsCase{"AbsoluteStop", {{kNull, kNone}}, {{70000000, kAbs}}, 0, 70000000},
        // The stop of the segment taken last is still 0 while stopped, so a relative stop counts from 0.
        PositionsCase{"RelativeStopCountsFromTheSegmentStop", {{kNull, 0}}, {{4000000, kRel}}, 0, 4000000},
        PositionsCase{"NoPositioningInBothChangesNothing", {{7000000, kNone | AM_SEEKING_ReturnTime}}, {{9000000, kNone}},
                      0, 0},
        PositionsCase{"OtherFlagBitsAreIgnored", {{7000000, kAbs | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_NoFlush}},
                      {{9000000, kAbs | AM_SEEKING_Segment}}, 7000000, 9000000},
        PositionsCase{"SumsWrapAround", {{std::numeric_limits<LONGLONG>::max(), kAbs}, {1, kRel}}, {{kNull, 0}, {kNull, 0}},
                      std::numeric_limits<LONGLONG>::min(), 0}),
    [](const testing::TestParamInfo<PositionsCase>& info) { return info.param.name; });

// A fixture whose stream has already been played once to its end while the filter stays running.
// Sample, segment and end-of-stream counts include that first pass, so the first restart in a test
// ends with end of stream number 2.
class RunningSeekTest : public testing::Test {
 protected:
  RunningSeekTest() : rig(Stream()) {}
  static ParserRig::Options Stream() {
    ParserRig::Options options;
    options.stream = StreamBytes(300000);
    return options;
  }
  void SetUp() override {
    ASSERT_EQ(S_OK, rig.ConnectBoth());
    ASSERT_EQ(S_OK, rig.Base()->Run(0));
    ASSERT_TRUE(rig.downstream->WaitForEndOfStream());
  }
  HRESULT SeekTo(LONGLONG current) {
    // The stop is passed as null with no positioning, so a seek made here changes the current
    // position alone.
    return rig.Seeking()->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  size_t Flushes() const { return rig.log->Count("downstream", "BeginFlush"); }
  ParserRig rig;
};

// A seek restarts delivery at the block-aligned byte of the new time, with stamps from 0.
TEST_F(RunningSeekTest, RestartsAtTheAlignedByteWithStampsFromZero) {
  const size_t before = rig.downstream->Samples().size();
  ASSERT_EQ(S_OK, SeekTo(12345678));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(2));
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  ASSERT_LE(before + 2, samples.size());
  // Downstream receives the source bytes as Swapped returns them, so the comparison is with that
  // and not with the raw stream.
  const std::vector<BYTE> swapped = Swapped(StreamBytes(300000));
  const std::vector<BYTE> received = rig.downstream->ReceivedBytes();
  // 1.2345678 s at 176,400 bytes per second is byte 217,777, rounded down to 217,776 for the
  // 4-byte blocks. The first pass delivered all 300,000 bytes, and the seek adds the remaining
  // 82,224.
  ASSERT_EQ(300000u + (300000 - 217776), received.size());
  EXPECT_TRUE(SameBytes(std::vector<BYTE>(swapped.begin() + 217776, swapped.end()),
                        std::vector<BYTE>(received.begin() + 300000, received.end())));
  // Stamps count from the requested time, not from the aligned byte. Byte 217,776 lies about 100
  // units before 12345678, and the stamp is held at 0. Byte 218,800, 1,024 bytes on, lies at
  // 12403628, which is 57950 after it.
  EXPECT_EQ(0, samples[before].start);
  EXPECT_EQ(1, samples[before].stop);
  EXPECT_EQ(57950, samples[before + 1].start);
  const std::vector<NewSegmentCall> segments = rig.downstream->NewSegments();
  ASSERT_EQ(2u, segments.size());
  // The segment carries the time as requested, without the block alignment applied to the byte
  // position.
  EXPECT_EQ(12345678, segments[1].start);
  LONGLONG current = 0;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(12345678, current);
  // The pump has read the stream to its end.
  ASSERT_EQ(S_OK, rig.Seeking()->GetCurrentPosition(&current));
  EXPECT_EQ(BytesToMediaTime(300000, DefaultPcmWave()), current);
}

TEST_F(RunningSeekTest, ASeekToZeroRestartsEveryTimeAndARepeatedOtherSeekDoesNothing) {
  const size_t flushes = Flushes();
  ASSERT_EQ(S_OK, SeekTo(0));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(2));
  ASSERT_EQ(S_OK, SeekTo(0));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(3));
  // Both seeks to zero flushed, although the second asked for the position already set.
  EXPECT_EQ(flushes + 2, Flushes());
  ASSERT_EQ(S_OK, SeekTo(10000000));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(4));
  // The repeat succeeds without a flush or a new segment. No further end of stream follows, so
  // waiting for a fifth one here would fail.
  ASSERT_EQ(S_OK, SeekTo(10000000));
  EXPECT_EQ(flushes + 3, Flushes());
  EXPECT_EQ(4u, rig.downstream->NewSegments().size());
  // Three whole passes and the one from 1 s (byte 176400) on.
  EXPECT_EQ(3u * 300000 + (300000 - 176400), rig.downstream->ReceivedBytes().size());
}

TEST_F(RunningSeekTest, TheStopTakenByThePumpShowsInThePositionsButDoesNotLimitPlayback) {
  LONGLONG current = 0;
  LONGLONG stop = 5000000;
  ASSERT_EQ(S_OK, rig.Seeking()->SetPositions(&current, kAbs, &stop, kAbs));
  // The reported stop belongs to the segment the pump has taken, so the restart must have happened
  // before it is read.
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(2));
  LONGLONG reportedStop = 0;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(nullptr, &reportedStop));
  EXPECT_EQ(5000000, reportedStop);
  EXPECT_EQ(5000000, rig.downstream->NewSegments().back().stop);
  // At 0.5 s the stop would fall at byte 88,200, yet both passes deliver the full 300,000 bytes.
  EXPECT_EQ(2u * 300000, rig.downstream->ReceivedBytes().size());  // all of it, twice
}

struct RateCase {
  const char* name;
  double rate;
  HRESULT expected;
};

class PcmSeekingRateTest : public testing::TestWithParam<RateCase> {};

// A refused rate must leave the initial 1.0 in place, which is why the expected value depends on
// the expected result.
TEST_P(PcmSeekingRateTest, AcceptsOnlyRatesAboveZero) {
  ParserRig rig;
  EXPECT_EQ(GetParam().expected, rig.Seeking()->SetRate(GetParam().rate));
  double rate = 0;
  ASSERT_EQ(S_OK, rig.Seeking()->GetRate(&rate));
  EXPECT_EQ(GetParam().expected == S_OK ? GetParam().rate : 1.0, rate);
}

// NaN compares false with everything, so a check for "rate <= 0" would let it through; the test
// has to be that the rate is above zero.
INSTANTIATE_TEST_SUITE_P(Cases, PcmSeekingRateTest,
                         testing::Values(RateCase{"Double", 2.0, S_OK}, RateCase{"Half", 0.5, S_OK},
                                         RateCase{"Zero", 0.0, E_INVALIDARG}, RateCase{"Negative", -1.0, E_INVALIDARG},
                                         RateCase{"NotANumber", std::nan(""), E_INVALIDARG}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

TEST(PcmSeekingTest, TheRateScalesTheDeliveredStamps) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  // Set before Run, so that the first segment already carries the rate.
  ASSERT_EQ(S_OK, rig.Seeking()->SetRate(2.0));
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream());
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  // 2,500 bytes arrive as 1,024, 1,024 and 452.
  ASSERT_EQ(3u, samples.size());
  EXPECT_EQ(0, samples[0].start);
  // At normal rate a sample's stop is its start plus 1. Halved and truncated, the first stop of 1
  // becomes 0. The second sample starts at byte 1,024, or 58049, and gives 29024, while its stop
  // of 58050 gives 29025.
  EXPECT_EQ(0, samples[0].stop);
  EXPECT_EQ(29024, samples[1].start);
  EXPECT_EQ(29025, samples[1].stop);
  EXPECT_EQ(2.0, rig.downstream->NewSegments().at(0).rate);
}

}  // namespace
}  // namespace fakes
