// The WAV writer's logic apart from its file: the header's every field, and how much of the audio
// received the file holds (whole frames, at most what a RIFF chunk can describe).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wav_header.h"

namespace {

// The bytes are joined by value, so neither the buffer's alignment nor the host's byte order
// matters. Each is widened before its shift: as an int, a top byte of 128 or more shifted by 24
// would reach the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

TEST(WavHeader, EveryFieldTellsTheFormatAndAnOddChunkCountsItsPad) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    uint32_t dataBytes;
    // A RIFF size counts what follows its own first 8 bytes: 36 more header bytes, the data and
    // any pad. For 3 data bytes that is 36 + 3 + 1 = 40, while the data chunk's own size stays 3.
    uint32_t riffBytes;
  };
  // The last format's byte rate is 0x7FFFFFFF x 2 = 4294967294, which just fits its unsigned
  // 32-bit field and would be negative in a signed one.
  const Case cases[] = {
      {"16-bit stereo", VelmoraPcmFormat(44100, 16, 2), 4096, 36 + 4096},
      {"8-bit mono, odd", VelmoraPcmFormat(8000, 8, 1), 3, 36 + 3 + 1},
      {"16-bit mono at 32 bits of rate", VelmoraPcmFormat(0x7FFFFFFF, 16, 1), 0, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t h[kWavHeaderSize] = {};
    BuildWavHeader(h, c.format, c.dataBytes);
    EXPECT_EQ("RIFF", std::string(reinterpret_cast<const char*>(h), 4));
    EXPECT_EQ(c.riffBytes, Le32(h + 4));
    EXPECT_EQ("WAVEfmt ", std::string(reinterpret_cast<const char*>(h + 8), 8));
    EXPECT_EQ(16u, Le32(h + 16));
    EXPECT_EQ(WAVE_FORMAT_PCM, Le16(h + 20));
    EXPECT_EQ(c.format.nChannels, Le16(h + 22));
    EXPECT_EQ(c.format.nSamplesPerSec, Le32(h + 24));
    EXPECT_EQ(c.format.nAvgBytesPerSec, Le32(h + 28));
    EXPECT_EQ(c.format.nBlockAlign, Le16(h + 32));
    EXPECT_EQ(c.format.wBitsPerSample, Le16(h + 34));
    EXPECT_EQ("data", std::string(reinterpret_cast<const char*>(h + 36), 4));
    EXPECT_EQ(c.dataBytes, Le32(h + 40));
  }
}

TEST(WavHeader, TheFileHoldsWholeFramesUpToWhatItsChunkCanDescribe) {
  struct Case {
    const char* name;
    uint64_t received;
    uint16_t blockAlign;
    uint64_t frames;
    bool tooLarge;
  };
  // 4099 bytes in frames of 4 make 1024 frames with 3 bytes over. The size 1 << 40 has only zeros
  // in its low 32 bits, so a count narrowed on the way would pass for an empty input.
  const Case cases[] = {
      {"nothing", 0, 4, 0, false},
      {"a partial frame is left out", 4099, 4, 1024, false},
      {"one byte frames", 4099, 1, 4099, false},
      {"the largest chunk, to whole frames", kMaxWavDataBytes, 4, kMaxWavDataBytes / 4, false},
      {"a byte more than a chunk holds", kMaxWavDataBytes + 1, 4, kMaxWavDataBytes / 4, true},
      {"far more", uint64_t{1} << 40, 2, kMaxWavDataBytes / 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WavData data = WavDataOf(c.received, c.blockAlign);
    EXPECT_EQ(c.frames, data.frames);
    EXPECT_EQ(c.frames * c.blockAlign, data.bytes);
    EXPECT_EQ(c.tooLarge, data.tooLarge);
  }
}

}  // namespace
