#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audio_format.h"

namespace {

// The record as it travels: 18 little-endian bytes in field order.
std::vector<uint8_t> RecordBytes(WORD tag, WORD channels, DWORD rate, DWORD byteRate, WORD align, WORD bits) {
  std::vector<uint8_t> bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(tag, 2);
  put(channels, 2);
  put(rate, 4);
  put(byteRate, 4);
  put(align, 2);
  put(bits, 2);
  put(0, 2);  // cbSize
  return bytes;
}

std::vector<uint8_t> BytesOf(const WAVEFORMATEX& format) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&format);
  return std::vector<uint8_t>(begin, begin + sizeof(format));
}

TEST(PcmFormatBuilder, FillsEveryFieldForEachSupportedShape) {
  const struct {
    DWORD rate;
    WORD bits;
    WORD channels;
    WORD align;
    DWORD byteRate;
  } cases[] = {
      {44100, 16, 2, 4, 176400}, {22050, 8, 1, 1, 22050}, {8000, 16, 1, 2, 16000},
      {11025, 8, 2, 2, 22050},   {12345, 16, 2, 4, 49380}, {1, 8, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bit, " << c.channels << " ch");
    const WAVEFORMATEX f = VelmoraPcmFormat(c.rate, c.bits, c.channels);
    EXPECT_EQ(RecordBytes(WAVE_FORMAT_PCM, c.channels, c.rate, c.byteRate, c.align, c.bits), BytesOf(f));
  }
}

TEST(AudioFormat, DefaultsAreCdStereoInTableOrder) {
  const WAVEFORMATEX f = DefaultPcmFormat();
  const WORD expectedWords[] = {1, 2};
  EXPECT_EQ(0, std::memcmp(&f, expectedWords, sizeof(expectedWords)));
  EXPECT_EQ(44100u, f.nSamplesPerSec);
  EXPECT_EQ(176400u, f.nAvgBytesPerSec);
  EXPECT_EQ(4, f.nBlockAlign);
  EXPECT_EQ(16, f.wBitsPerSample);
  EXPECT_EQ(0, f.cbSize);
  EXPECT_TRUE(IsValidPcmFormat(f));
}

TEST(AudioFormat, EachRuleRejectsOnItsOwn) {
  struct Case {
    const char* rule;
    void (*breakIt)(WAVEFORMATEX&);
  } cases[] = {
      {"tag 3", [](WAVEFORMATEX& f) { f.wFormatTag = 3; }},
      {"3 channels", [](WAVEFORMATEX& f) { f.nChannels = 3; f.nBlockAlign = 6; f.nAvgBytesPerSec = 264600; }},
      {"24 bits", [](WAVEFORMATEX& f) { f.wBitsPerSample = 24; f.nBlockAlign = 6; f.nAvgBytesPerSec = 264600; }},
      {"block alignment 2 for 16-bit stereo", [](WAVEFORMATEX& f) { f.nBlockAlign = 2; f.nAvgBytesPerSec = 88200; }},
      // Too large, with the byte rate that matches it: only the alignment rule can refuse it.
      {"block alignment 8 for 16-bit stereo", [](WAVEFORMATEX& f) { f.nBlockAlign = 8; f.nAvgBytesPerSec = 352800; }},
      {"176399 bytes per second", [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 176399; }},
      {"cbSize 22", [](WAVEFORMATEX& f) { f.cbSize = 22; }},
      {"rate 0", [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; f.nAvgBytesPerSec = 0; }},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f = DefaultPcmFormat();
    c.breakIt(f);
    EXPECT_FALSE(IsValidPcmFormat(f)) << c.rule;
  }
}

TEST(AudioFormat, AcceptsEveryWidthAndChannelCountAndUnusualRates) {
  EXPECT_TRUE(IsValidPcmFormat(VelmoraPcmFormat(22050, 8, 2)));
  EXPECT_EQ(44100u, VelmoraPcmFormat(22050, 8, 2).nAvgBytesPerSec);
  EXPECT_TRUE(IsValidPcmFormat(VelmoraPcmFormat(12345, 16, 1)));
  EXPECT_TRUE(IsValidPcmFormat(VelmoraPcmFormat(8000, 8, 1)));
  EXPECT_TRUE(IsValidPcmFormat(VelmoraPcmFormat(96000, 16, 2)));
}

TEST(AudioFormat, ByteRateMustBeTheTrueProductNotOneThatWrapsIn32Bits) {
  // 2^30 Hz stereo 16 bit: the true product is 2^32, so no 32-bit byte rate describes it.
  WAVEFORMATEX f = VelmoraPcmFormat(1u << 30, 16, 2);
  EXPECT_EQ(0u, f.nAvgBytesPerSec);
  EXPECT_FALSE(IsValidPcmFormat(f));
  // 2^30 + 1 Hz: the 32-bit product wraps to 4 bytes a second, which would make every duration and
  // stamp wrong by a factor of 2^30.
  f = VelmoraPcmFormat((1u << 30) + 1, 16, 2);
  EXPECT_EQ(4u, f.nAvgBytesPerSec);
  EXPECT_FALSE(IsValidPcmFormat(f));
}

TEST(AudioFormat, ConversionsMatchWorkedExamples) {
  const WAVEFORMATEX cd = DefaultPcmFormat();
  EXPECT_EQ(600000000, BytesToMediaTime(10584000, cd));
  EXPECT_EQ(56689, BytesToMediaTime(1000, cd));

  EXPECT_EQ(58049, BytesToStampTime(1024, cd));
  EXPECT_EQ(116099, BytesToStampTime(2048, cd));
  EXPECT_EQ(10000000, BytesToStampTime(176400, cd));
  // Second packet of a segment starting at 12,345,678 (first byte 218,800).
  EXPECT_EQ(57950, BytesToStampTime(218800, cd) - 12345678);
  // Far into a stream the product leaves double precision; the rounded quotient is one above the
  // exact integer quotient (184,278,842,420,804) and the stamp follows the double rule.
  EXPECT_EQ(184278842420805, BytesToStampTime(3250678780303, cd));

  struct Case {
    int64_t time;
    int64_t bytes;
  } starts[] = {{10000000, 176400}, {12345678, 217776}, {227, 4}, {226, 0}, {0, 0},
                  // the products are rounded to double: exact values would be 4,234,681,912,797
                  // and 15,736,341,291,043 (aligned ...040 either way for the second)
                  {240061332925000, 4234681912796}, {892082839628288, 15736341291040}};
  for (const Case& c : starts) EXPECT_EQ(c.bytes, MediaTimeToByteStart(c.time, cd)) << c.time;

  EXPECT_EQ(5512, MediaTimeToByteStart(5000000, VelmoraPcmFormat(11025, 8, 1)));
  EXPECT_EQ(0, MediaTimeToByteStart(0, VelmoraPcmFormat(8000, 8, 1)));
}
}  // namespace

namespace {
TEST(AudioFormat, MediaTimeToByteStartSaturatesWildTimes) {
  const WAVEFORMATEX cd = DefaultPcmFormat();
  // At 16,000,000 bytes per second the extreme times fall outside the 64-bit range.
  const WAVEFORMATEX fast = VelmoraPcmFormat(4000000, 16, 2);
  ASSERT_TRUE(IsValidPcmFormat(fast));
  EXPECT_EQ(INT64_MAX - 3, MediaTimeToByteStart(INT64_MAX, fast));
  EXPECT_EQ(INT64_MIN, MediaTimeToByteStart(INT64_MIN, fast));
  EXPECT_EQ(-4, MediaTimeToByteStart(-300, cd));  // -5 bytes, remainder -1: toward zero
}

TEST(AudioFormat, SwapExchangesEveryPairAndKeepsAnUnpairedLastByte) {
  const uint8_t even[] = {0x12, 0x34, 0x56, 0x78};
  uint8_t out[5] = {};
  SwapBytePairs(even, out, 4);
  const uint8_t expectedEven[] = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(0, std::memcmp(out, expectedEven, 4));

  const uint8_t odd[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  SwapBytePairs(odd, out, 5);
  const uint8_t expectedOdd[] = {0x02, 0x01, 0x04, 0x03, 0x05};
  EXPECT_EQ(0, std::memcmp(out, expectedOdd, 5));
}
}  // namespace
