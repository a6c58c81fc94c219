#include "format_guess.h"

#include <algorithm>
#include <cmath>

const GuessFormat kGuessFormats[8] = {
    {SampleLayout::kUnsigned8, 1},      {SampleLayout::kUnsigned8, 2},      {SampleLayout::kBigEndian16, 1},
    {SampleLayout::kBigEndian16, 2},    {SampleLayout::kLittleEndian16, 1}, {SampleLayout::kLittleEndian16, 2},
    {SampleLayout::kSigned8, 1},        {SampleLayout::kSigned8, 2},
};

std::string GuessFormat::Name() const {
  const char* layoutName = "";
  switch (layout) {
    case SampleLayout::kUnsigned8: layoutName = "8-bit unsigned"; break;
    case SampleLayout::kSigned8: layoutName = "8-bit signed"; break;
    case SampleLayout::kBigEndian16: layoutName = "16-bit big-endian"; break;
    case SampleLayout::kLittleEndian16: layoutName = "16-bit little-endian"; break;
  }
  return std::string(layoutName) + (channels == 1 ? " mono" : " stereo");
}

namespace {

// Bytes scored together: each block chooses its own predictor and code parameter, as audio
// changes its character over time. A multiple of every frame size.
constexpr size_t kBlockBytes = 8192;
// How sharply the confidences follow the costs: a lead of 0.5 bit a byte is 99 % confidence.
constexpr double kTemperature = 0.1;

// The bits a Rice code of the best parameter needs for the residuals (folded to unsigned).
double RiceBits(const std::vector<uint32_t>& folded) {
  if (folded.empty()) return 0.0;
  uint64_t sum = 0;
  for (uint32_t u : folded) sum += u;
  const double mean = static_cast<double>(sum) / static_cast<double>(folded.size());
  int guess = mean > 1.0 ? static_cast<int>(std::log2(mean)) : 0;
  double best = 1e300;
  for (int k = std::max(0, guess - 1); k <= std::min(24, guess + 1); ++k) {
    uint64_t bits = static_cast<uint64_t>(folded.size()) * (k + 1);
    for (uint32_t u : folded) bits += u >> k;
    best = std::min(best, static_cast<double>(bits));
  }
  return best;
}

// The cost of one channel: the best of the fixed polynomial predictors of order 0 to 3, all
// measured from the fourth sample on so that they code the same samples.
double ChannelBits(const std::vector<int32_t>& x) {
  if (x.size() <= 3) return 0.0;
  double best = 1e300;
  std::vector<uint32_t> folded(x.size() - 3);
  for (int order = 0; order <= 3; ++order) {
    for (size_t i = 3; i < x.size(); ++i) {
      int32_t e = 0;
      switch (order) {
        case 0: e = x[i]; break;
        case 1: e = x[i] - x[i - 1]; break;
        case 2: e = x[i] - 2 * x[i - 1] + x[i - 2]; break;
        default: e = x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3]; break;
      }
      folded[i - 3] = e >= 0 ? static_cast<uint32_t>(e) << 1 : (static_cast<uint32_t>(-(e + 1)) << 1) | 1u;
    }
    best = std::min(best, RiceBits(folded));
  }
  return best;
}

int32_t SampleAt(const uint8_t* p, SampleLayout layout) {
  switch (layout) {
    case SampleLayout::kUnsigned8: return static_cast<int32_t>(p[0]) - 128;
    case SampleLayout::kSigned8: return static_cast<int8_t>(p[0]);
    case SampleLayout::kBigEndian16: return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
    default: return static_cast<int16_t>(static_cast<uint16_t>(p[1] << 8 | p[0]));
  }
}

// The cost of a block of bytes in one format. Stereo codes the better two of left, right and
// their difference, so that two channels alike cost little more than one.
double BlockBits(const uint8_t* bytes, size_t size, const GuessFormat& format) {
  const size_t sampleBytes = format.Bits() / 8;
  const size_t frameBytes = sampleBytes * format.channels;
  const size_t frames = size / frameBytes;
  std::vector<int32_t> left(frames), right(format.channels == 2 ? frames : 0);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = SampleAt(bytes + i * frameBytes, format.layout);
    if (format.channels == 2) right[i] = SampleAt(bytes + i * frameBytes + sampleBytes, format.layout);
  }
  const double l = ChannelBits(left);
  if (format.channels == 1) return l;
  std::vector<int32_t> side(frames);
  for (size_t i = 0; i < frames; ++i) side[i] = left[i] - right[i];
  const double r = ChannelBits(right), s = ChannelBits(side);
  return std::min({l + r, l + s, r + s});
}

// Digital silence (one byte value throughout) says nothing of the format and is left out.
bool IsDigitalSilence(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [&](uint8_t b) { return b == bytes[0]; });
}

}  // namespace

GuessResult GuessFormatOf(const std::vector<std::vector<uint8_t>>& pieces) {
  GuessResult result;
  double bits[8] = {};
  for (const std::vector<uint8_t>& piece : pieces) {
    for (size_t at = 0; at + 4 <= piece.size(); at += kBlockBytes) {
      // Whole frames of every format: a multiple of 4 bytes.
      const size_t size = std::min(kBlockBytes, piece.size() - at) / 4 * 4;
      if (IsDigitalSilence(piece.data() + at, size)) continue;
      result.bytesScored += size;
      for (int f = 0; f < 8; ++f) bits[f] += BlockBits(piece.data() + at, size, kGuessFormats[f]);
    }
  }
  size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  if (result.bytesScored < kGuessMinimumBytes) {
    // Enough bytes, but all of them silent, is silence; otherwise there is too little to go on.
    result.verdict = total >= kGuessMinimumBytes ? GuessVerdict::kSilence : GuessVerdict::kTooLittleData;
    return result;
  }
  for (int f = 0; f < 8; ++f)
    result.ranked.push_back({kGuessFormats[f], bits[f] / static_cast<double>(result.bytesScored), 0.0});
  std::stable_sort(result.ranked.begin(), result.ranked.end(),
                   [](const GuessScore& a, const GuessScore& b) { return a.bitsPerByte < b.bitsPerByte; });
  const double best = result.ranked.front().bitsPerByte;
  double sum = 0.0;
  for (GuessScore& s : result.ranked) sum += (s.confidence = std::exp(-(s.bitsPerByte - best) / kTemperature));
  for (GuessScore& s : result.ranked) s.confidence /= sum;
  if (best > kGuessNoiseBitsPerByte) {
    result.verdict = GuessVerdict::kNoStructure;
    result.ranked.clear();
    return result;
  }
  result.verdict = GuessVerdict::kTold;
  return result;
}

std::vector<std::pair<uint64_t, size_t>> GuessPieces(uint64_t fileSize) {
  constexpr uint64_t kWhole = 4u << 20;
  constexpr size_t kPiece = 512u << 10;
  constexpr int kPieces = 8;
  if (fileSize <= kWhole) return {{0, static_cast<size_t>(fileSize)}};
  std::vector<std::pair<uint64_t, size_t>> pieces;
  const uint64_t last = (fileSize - kPiece) / 4 * 4;
  for (int i = 0; i < kPieces; ++i) pieces.push_back({last * i / (kPieces - 1) / 4 * 4, kPiece});
  return pieces;
}
