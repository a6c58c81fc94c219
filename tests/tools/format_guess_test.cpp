// The format guess in process: a fixed subset of the benchmark's corpus (0.6 s of espeak-ng
// speech at 16 kHz, written by sox in each of the eight formats, and three pieces whose mono or
// stereo the samples' costs alone get wrong), each of which must be found first, and the data of
// which nothing can be told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format_guess.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  // GUESS_FIXTURES_DIR is a path the build's programs open: under Wine, on the drive that maps the
  // Linux root.
  std::ifstream file(std::string(GUESS_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A fixture and the format it was written in.
struct FixtureCase {
  const char* file;
  GuessFormat format;
};

const FixtureCase kFixtures[] = {
    {"speech-u8-mono.raw", {SampleLayout::kUnsigned8, 1}},
    {"speech-u8-stereo.raw", {SampleLayout::kUnsigned8, 2}},
    {"speech-s16be-mono.raw", {SampleLayout::kBigEndian16, 1}},
    {"speech-s16be-stereo.raw", {SampleLayout::kBigEndian16, 2}},
    {"speech-s16le-mono.raw", {SampleLayout::kLittleEndian16, 1}},
    {"speech-s16le-stereo.raw", {SampleLayout::kLittleEndian16, 2}},
    {"speech-s8-mono.raw", {SampleLayout::kSigned8, 1}},
    {"speech-s8-stereo.raw", {SampleLayout::kSigned8, 2}},
};

std::string Ranking(const GuessResult& result) {
  std::string text;
  for (const GuessScore& s : result.ranked)
    text += "\n  " + s.format.Name() + ": " + std::to_string(s.bitsPerByte) + " bits/byte, " +
            std::to_string(s.confidence);
  return text;
}

// Each fixture's own format ranks first, clearly, and every interpretation is ranked once with
// confidences that add up to one.
TEST(FormatGuess, EachFixtureIsFoundInItsOwnFormat) {
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.file);
    const GuessResult result = GuessFormatOf({Fixture(f.file)});
    ASSERT_EQ(GuessVerdict::kTold, result.verdict);
    ASSERT_EQ(8u, result.ranked.size());
    EXPECT_EQ(f.format.Name(), result.ranked[0].format.Name()) << Ranking(result);
    // The closest of them, 16-bit mono speech, leads its high and low bytes read as 8-bit signed
    // stereo by 0.17 bit a byte: about 84 %.
    EXPECT_GT(result.ranked[0].confidence, 0.75) << Ranking(result);
    double sum = 0;
    for (const GuessScore& s : result.ranked) sum += s.confidence;
    EXPECT_NEAR(1.0, sum, 1e-9);
  }
}

// Where the costs alone take mono for stereo or the reverse, the order of the samples and their
// correlations tell them apart: a mono mix of square, triangle and sine waves at 32 kHz, bright up
// to half the rate, and a mono chord at 44.1 kHz in 8 bits, each of which is cheaper read as two
// channels; and stereo speech 36 dB down in 8 bits, where both readings cost the same.
TEST(FormatGuess, MonoAndStereoAreToldApartWhereTheCostsAreMisleading) {
  const FixtureCase cases[] = {
      {"organ-s16be-mono.raw", {SampleLayout::kBigEndian16, 1}},
      {"chord-s8-mono.raw", {SampleLayout::kSigned8, 1}},
      {"quiet-speech-u8-stereo.raw", {SampleLayout::kUnsigned8, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const GuessResult result = GuessFormatOf({Fixture(c.file)});
    ASSERT_EQ(GuessVerdict::kTold, result.verdict);
    EXPECT_EQ(c.format.Name(), result.ranked[0].format.Name()) << Ranking(result);
  }
}

// Long stretches of digital silence around the sound (as a file with pauses has) are left out:
// the guess is the same, from the sound alone (and at most the one block where sound and silence
// meet).
TEST(FormatGuess, DigitalSilenceAroundTheSoundChangesNothing) {
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> sound = Fixture(f.file);
    // Silence as each format writes it: 0x80 for unsigned 8-bit, zeros otherwise.
    const uint8_t quiet = f.format.layout == SampleLayout::kUnsigned8 ? 0x80 : 0x00;
    const size_t around = 81920;
    std::vector<uint8_t> padded(around + sound.size() + around, quiet);
    std::copy(sound.begin(), sound.end(), padded.begin() + around);
    const GuessResult alone = GuessFormatOf({sound});
    const GuessResult result = GuessFormatOf({padded});
    ASSERT_EQ(GuessVerdict::kTold, result.verdict);
    EXPECT_GE(result.bytesScored, alone.bytesScored);
    EXPECT_LT(result.bytesScored, alone.bytesScored + 8192);
    EXPECT_EQ(f.format.Name(), result.ranked[0].format.Name()) << Ranking(result);
  }
}

// Nothing to go on: the guess says so rather than guessing.
TEST(FormatGuess, SilenceTooLittleDataAndNoiseCannotBeTold) {
  std::vector<uint8_t> noise(65536);
  uint32_t state = 12345;
  for (uint8_t& b : noise) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  const std::vector<uint8_t> speech = Fixture("speech-s16be-mono.raw");
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> pieces;
    GuessVerdict verdict;
  } cases[] = {
      {"zeros", {std::vector<uint8_t>(65536, 0)}, GuessVerdict::kSilence},
      {"unsigned 8-bit silence", {std::vector<uint8_t>(65536, 0x80)}, GuessVerdict::kSilence},
      {"an empty file", {std::vector<uint8_t>()}, GuessVerdict::kTooLittleData},
      {"1000 bytes of speech", {std::vector<uint8_t>(speech.begin() + 4000, speech.begin() + 5000)},
       GuessVerdict::kTooLittleData},
      {"white noise", {noise}, GuessVerdict::kNoStructure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GuessResult result = GuessFormatOf(c.pieces);
    EXPECT_EQ(static_cast<int>(c.verdict), static_cast<int>(result.verdict));
    EXPECT_TRUE(result.ranked.empty());
  }
}

// A small file is read whole; a large one in 8 pieces of 512 KiB from its start to its end, each
// at a whole frame of every format.
TEST(FormatGuess, LargeFilesAreReadInEightPlaces) {
  EXPECT_EQ((std::vector<std::pair<uint64_t, size_t>>{{0, 1000}}), GuessPieces(1000));
  EXPECT_EQ((std::vector<std::pair<uint64_t, size_t>>{{0, 4u << 20}}), GuessPieces(4u << 20));
  for (uint64_t size : {(4ull << 20) + 1, 100000003ull, 5000000000ull}) {
    SCOPED_TRACE(size);
    const auto pieces = GuessPieces(size);
    ASSERT_EQ(8u, pieces.size());
    EXPECT_EQ(0u, pieces.front().first);
    for (const auto& p : pieces) {
      EXPECT_EQ(0u, p.first % 4);
      EXPECT_EQ(512u << 10, p.second);
      EXPECT_LE(p.first + p.second, size);
    }
    EXPECT_GT(pieces.back().first + pieces.back().second, size - 4);
  }
}

}  // namespace
