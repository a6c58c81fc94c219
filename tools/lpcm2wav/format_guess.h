// Which format a headerless PCM file is in, told from its bytes: every interpretation the parser
// can be given (8 or 16 bits, mono or stereo, 16-bit big-endian, 8-bit unsigned), and the ones it
// cannot read but a user may hold (16-bit little-endian, 8-bit signed). Each is scored by how
// few bits its samples need once predicted from their neighbours (and, in stereo, from the other
// channel): real audio is predictable in its true format, and every wrong one destroys that (a
// 16-bit sample's low byte taken as a sample of its own, an 8-bit sample's sign flipped at every
// zero crossing, two channels interleaved into one). Mono and stereo of one layout are told apart
// also by whether the stereo reading's samples keep the order of one signal, and, where the costs
// are a close call, by the channels' correlations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class SampleLayout { kUnsigned8, kSigned8, kBigEndian16, kLittleEndian16 };

struct GuessFormat {
  SampleLayout layout;
  int channels;  // 1 or 2
  int Bits() const { return layout == SampleLayout::kUnsigned8 || layout == SampleLayout::kSigned8 ? 8 : 16; }
  // What the parser reads: big-endian 16-bit and unsigned 8-bit samples.
  bool ParserReads() const { return layout == SampleLayout::kUnsigned8 || layout == SampleLayout::kBigEndian16; }
  // "16-bit big-endian stereo", "8-bit signed mono", ...
  std::string Name() const;
  bool operator==(const GuessFormat& other) const { return layout == other.layout && channels == other.channels; }
};

// The eight interpretations, in the order the scores are given.
extern const GuessFormat kGuessFormats[8];

struct GuessScore {
  GuessFormat format;
  double bitsPerByte;  // the cost of the data in this format; lower is likelier
  double confidence;   // 0..1, the scores' shares of the likelihood; they add up to 1
};

enum class GuessVerdict { kTold, kTooLittleData, kSilence, kNoStructure };

struct GuessResult {
  GuessVerdict verdict = GuessVerdict::kTooLittleData;
  std::vector<GuessScore> ranked;  // best first; empty unless told
  size_t bytesScored = 0;          // bytes of the pieces outside digital silence
};

// The least data a guess is made from, outside digital silence.
constexpr size_t kGuessMinimumBytes = 4096;
// A best interpretation costing more than this is no better than noise: nothing can be told.
constexpr double kGuessNoiseBitsPerByte = 7.0;

// Scores the pieces of a file; each piece starts at a byte offset that is a multiple of 4 (a
// whole frame in every format).
GuessResult GuessFormatOf(const std::vector<std::vector<uint8_t>>& pieces);

// Where a guess reads a file of `size` bytes: all of it up to 4 MiB, otherwise 8 pieces of
// 512 KiB spread over it from the start to the end, each at a multiple of 4. (offset, length).
std::vector<std::pair<uint64_t, size_t>> GuessPieces(uint64_t fileSize);
