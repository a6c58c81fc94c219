// Fuzzes the converter's format guess with arbitrary pieces of a file, and where a guess reads a
// file of an arbitrary size. The input:
//   byte 0      the number of pieces, 1 + (byte % 8); the data after the size is cut into that
//               many pieces of nearly equal length
//   bytes 1-8   a file size for GuessPieces (little-endian)
//   the rest    the pieces' bytes
// The verdict is checked against what the guess documents: a ranking of all eight formats only
// when told, with confidences that add up to 1 and costs in order, the best within the noise
// limit; too little data below the minimum; what it scored no more than it was given. The places
// of a file it reads lie inside the file, on whole frames, in order, without overlap.
#include <cmath>
#include <cstdint>
#include <vector>

#include "format_guess.h"
#include "tests/fuzz/fuzz_checks.h"

using fuzzing::Check;

namespace {

void CheckPieces(uint64_t fileSize) {
  const auto places = GuessPieces(fileSize);
  Check(!places.empty(), "a guess reads at least one place");
  uint64_t read = 0, nextFree = 0;
  for (const auto& place : places) {
    Check(place.first % 4 == 0, "each place begins on a whole frame of every format");
    Check(place.first >= nextFree, "places are in order and do not overlap");
    Check(place.first + place.second <= fileSize, "each place lies inside the file");
    nextFree = place.first + place.second;
    read += place.second;
  }
  Check(read <= (4u << 20), "a guess reads 4 MiB at most");
  if (fileSize <= (4u << 20)) Check(read == fileSize, "a file of 4 MiB or less is read whole");
}

void CheckGuess(const std::vector<std::vector<uint8_t>>& pieces) {
  size_t given = 0;
  for (const auto& piece : pieces) given += piece.size();
  const GuessResult result = GuessFormatOf(pieces);
  Check(result.bytesScored <= given, "no more bytes are scored than were given");
  if (result.verdict != GuessVerdict::kTold) {
    Check(result.ranked.empty(), "a format that cannot be told has no ranking");
    Check((result.verdict == GuessVerdict::kTooLittleData || result.verdict == GuessVerdict::kSilence) ==
              (result.bytesScored < kGuessMinimumBytes),
          "too little data or silence exactly when less than the minimum is sound");
    return;
  }
  Check(result.bytesScored >= kGuessMinimumBytes, "a format is told from the minimum of sound at least");
  Check(result.ranked.size() == 8, "a told format ranks all eight interpretations");
  double sum = 0.0;
  bool seen[8] = {};
  for (size_t i = 0; i < result.ranked.size(); ++i) {
    const GuessScore& score = result.ranked[i];
    Check(std::isfinite(score.bitsPerByte) && score.bitsPerByte >= 0.0, "every cost is a finite number of bits");
    Check(score.confidence >= 0.0 && score.confidence <= 1.0, "every confidence is 0..1");
    if (i > 0) Check(result.ranked[i - 1].bitsPerByte <= score.bitsPerByte, "the ranking is by cost, best first");
    if (i > 0)
      Check(result.ranked[i - 1].confidence >= score.confidence, "a likelier interpretation has more confidence");
    for (int f = 0; f < 8; ++f)
      if (score.format == kGuessFormats[f]) seen[f] = true;
    sum += score.confidence;
  }
  for (bool each : seen) Check(each, "each interpretation is ranked once");
  Check(std::fabs(sum - 1.0) < 1e-9, "the confidences add up to 1");
  Check(result.ranked.front().bitsPerByte <= kGuessNoiseBitsPerByte, "the best is better than noise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputReader in(data, size);
  const size_t count = 1 + in.Byte() % 8;
  CheckPieces(in.Value<uint64_t>());
  const size_t header = size < 9 ? size : 9;
  const uint8_t* bytes = data + header;
  const size_t length = size - header;
  std::vector<std::vector<uint8_t>> pieces;
  for (size_t i = 0; i < count; ++i)
    pieces.emplace_back(bytes + length * i / count, bytes + length * (i + 1) / count);
  CheckGuess(pieces);
  return 0;
}
