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
// A stereo reading ahead of the mono one of the same samples by less than this (bits a byte) is
// no evidence of two channels.
constexpr double kCloseCall = 0.01;
// How sharply the confidences follow the costs: a lead of 0.5 bit a byte is 99 % confidence.
constexpr double kTemperature = 0.1;

// The bits the residuals (folded to unsigned) need in a code that adapts to their distribution,
// whatever its shape: each value's magnitude class (its bit length) coded by the class's empirical
// frequency in the block, then the bits below its leading one as they are. A value of 0 costs
// less than a bit where most are 0; uniform bytes cost 8 bits; a wrong interpretation's jumps
// land in high classes and cost their length.
double ResidualBits(const std::vector<uint32_t>& folded) {
  if (folded.empty()) return 0.0;
  size_t classes[34] = {};
  for (uint32_t u : folded) {
    int length = 0;
    for (uint64_t v = static_cast<uint64_t>(u) + 1; v > 1; v >>= 1) ++length;
    ++classes[length];
  }
  const double n = static_cast<double>(folded.size());
  double bits = 0.0;
  for (int length = 0; length < 34; ++length) {
    if (!classes[length]) continue;
    const double count = static_cast<double>(classes[length]);
    bits += count * (length - std::log2(count / n));
  }
  return bits;
}

int32_t Residual(const std::vector<int32_t>& x, size_t i, int order) {
  switch (order) {
    case 0: return x[i];
    case 1: return x[i] - x[i - 1];
    case 2: return x[i] - 2 * x[i - 1] + x[i - 2];
    default: return x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3];
  }
}

uint32_t Folded(int32_t e) {
  return e >= 0 ? static_cast<uint32_t>(e) << 1 : (static_cast<uint32_t>(-(e + 1)) << 1) | 1u;
}

// The cost of the samples of `x` at every `stride`-th place from `phase`: the best of the fixed
// polynomial predictors of order 0 to 3 over the whole sequence, all measured from the fourth
// sample on so that they code the same samples.
double PhaseBits(const std::vector<int32_t>& x, size_t phase, size_t stride) {
  if (x.size() <= 3 + phase) return 0.0;
  double best = 1e300;
  std::vector<uint32_t> folded;
  folded.reserve(x.size() / stride + 1);
  for (int order = 0; order <= 3; ++order) {
    folded.clear();
    for (size_t i = 3 + phase; i < x.size(); i += stride) folded.push_back(Folded(Residual(x, i, order)));
    best = std::min(best, ResidualBits(folded));
  }
  return best;
}

// The cost of one channel. A channel may also code its even and its odd samples each with the
// predictor that suits them: the same freedom that two channels have, so that a mono signal of
// mixed character does not look cheaper read as two interleaved channels.
double ChannelBits(const std::vector<int32_t>& x, bool split) {
  const double whole = PhaseBits(x, 0, 1);
  return split ? std::min(whole, PhaseBits(x, 0, 2) + PhaseBits(x, 1, 2)) : whole;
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
  if (format.channels == 1) return ChannelBits(left, true);
  const double l = ChannelBits(left, false);
  std::vector<int32_t> side(frames);
  for (size_t i = 0; i < frames; ++i) side[i] = left[i] - right[i];
  const double r = ChannelBits(right, false), s = ChannelBits(side, false);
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
  // A stereo reading of mono data has a little more freedom to fit noise (it chooses among three
  // pairs of streams, block by block), so where the data are mostly noise it comes out a hair
  // cheaper than the mono reading. Within such a hair the simpler mono reading ranks first.
  for (int f = 0; f < 8; f += 2) {
    const int stereo = f + 1;
    if (bits[stereo] < bits[f] && bits[f] - bits[stereo] < kCloseCall * result.bytesScored)
      bits[stereo] = bits[f] + (bits[f] - bits[stereo]);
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
