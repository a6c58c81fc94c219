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
// Standard errors by which the channels' correlations must show two channels to decide a close call.
constexpr double kApartErrors = 4.0;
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

// The samples of a block in one format, as left and right channels (right empty in mono).
void Channels(const uint8_t* bytes, size_t size, const GuessFormat& format, std::vector<int32_t>& left,
              std::vector<int32_t>& right) {
  const size_t sampleBytes = format.Bits() / 8;
  const size_t frameBytes = sampleBytes * format.channels;
  const size_t frames = size / frameBytes;
  left.resize(frames);
  right.resize(format.channels == 2 ? frames : 0);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = SampleAt(bytes + i * frameBytes, format.layout);
    if (format.channels == 2) right[i] = SampleAt(bytes + i * frameBytes + sampleBytes, format.layout);
  }
}

// The cost of a block of bytes in one format. Stereo codes the better two of left, right and
// their difference, so that two channels alike cost little more than one.
double BlockBits(const uint8_t* bytes, size_t size, const GuessFormat& format) {
  std::vector<int32_t> left, right;
  Channels(bytes, size, format, left, right);
  if (format.channels == 1) return ChannelBits(left, true);
  const double l = ChannelBits(left, false);
  std::vector<int32_t> side(left.size());
  for (size_t i = 0; i < left.size(); ++i) side[i] = left[i] - right[i];
  const double r = ChannelBits(right, false), s = ChannelBits(side, false);
  return std::min({l + r, l + s, r + s});
}

// What the stereo reading of one layout shows of whether its "channels" are really the even and
// odd samples of one signal. Read as stereo, mono data put each right sample between two left
// ones (R[n] lies between L[n] and L[n+1]); true channels are alike, if at all, at the same
// instant, and nothing in them tells L[n+1] from L[n-1] apart. So the sum, over the blocks, of
//   between: R[n] from (L[n] + L[n+1]) / 2 and L[n+1] from (R[n] + R[n+1]) / 2, the mono order,
//   mirror:  R[n] from (L[n-1] + L[n]) / 2 and L[n] from (R[n] + R[n+1]) / 2, the same reversed,
// costed as the residuals are: mono audio makes `mirror - between` several bits a frame, true
// stereo about 0 (slightly below where the right channel lags).
// Where the sound is too faint for integer predictions to gain anything, the correlations of the
// samples still show it: mono data's neighbours across the pair (L[n] with R[n], R[n] with L[n+1])
// are a signal's neighbours at one step, the samples within a channel its neighbours at two, and
// audio is closer to its nearer neighbours; two real channels are correlated less with each
// other than each with its own previous sample, unless they are nearly one signal (which the
// cost shows plainly).
struct PairEvidence {
  double mirrorMinusBetweenBits = 0.0;
  double frames = 0.0;
  // Products of the block-centred samples: within a channel at one frame, across the channels at
  // the same frame and at the right sample's next left one.
  double leftLeft = 0.0, rightRight = 0.0, leftStep = 0.0, rightStep = 0.0, across = 0.0, acrossNext = 0.0;

  void Add(const uint8_t* bytes, size_t size, SampleLayout layout) {
    std::vector<int32_t> left, right;
    Channels(bytes, size, {layout, 2}, left, right);
    const size_t frames = left.size();
    if (frames < 3) return;
    std::vector<uint32_t> between, mirror;
    between.reserve(2 * frames);
    mirror.reserve(2 * frames);
    // Halves rounded down, as an arithmetic shift does.
    const auto half = [](int32_t a, int32_t b) { return (a + b) >> 1; };
    for (size_t n = 1; n + 1 < frames; ++n) {
      between.push_back(Folded(right[n] - half(left[n], left[n + 1])));
      between.push_back(Folded(left[n + 1] - half(right[n], right[n + 1])));
      mirror.push_back(Folded(right[n] - half(left[n - 1], left[n])));
      mirror.push_back(Folded(left[n] - half(right[n], right[n + 1])));
    }
    mirrorMinusBetweenBits += ResidualBits(mirror) - ResidualBits(between);
    this->frames += static_cast<double>(frames - 2);
    double meanLeft = 0.0, meanRight = 0.0;
    for (size_t n = 0; n < frames; ++n) meanLeft += left[n], meanRight += right[n];
    meanLeft /= static_cast<double>(frames);
    meanRight /= static_cast<double>(frames);
    for (size_t n = 1; n + 1 < frames; ++n) {
      const double l = left[n] - meanLeft, r = right[n] - meanRight;
      leftLeft += l * l;
      rightRight += r * r;
      leftStep += l * (left[n - 1] - meanLeft);
      rightStep += r * (right[n - 1] - meanRight);
      across += l * r;
      acrossNext += r * (left[n + 1] - meanLeft);
    }
  }

  // How much more each channel is like its own previous sample than like the other channel
  // (a correlation, -2..2); positive for two channels, at most about 0 for mono audio.
  double ChannelsApart() const {
    if (leftLeft <= 0.0 || rightRight <= 0.0) return 0.0;
    const double within = (leftStep / leftLeft + rightStep / rightRight) / 2.0;
    const double acrossPair = (across + acrossNext) / 2.0 / std::sqrt(leftLeft * rightRight);
    return within - acrossPair;
  }
};

// Digital silence (one byte value throughout) says nothing of the format and is left out.
bool IsDigitalSilence(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [&](uint8_t b) { return b == bytes[0]; });
}

// The costs of the eight interpretations over the pieces' sound (blocks of digital silence left
// out), and what each layout's stereo reading shows of its pairs.
struct PieceScores {
  double bits[8] = {};
  PairEvidence pairs[4];  // by layout, in the order of kGuessFormats' pairs
  size_t bytesScored = 0;
};

PieceScores ScorePieces(const std::vector<std::vector<uint8_t>>& pieces) {
  PieceScores scores;
  for (const std::vector<uint8_t>& piece : pieces) {
    for (size_t at = 0; at + 4 <= piece.size(); at += kBlockBytes) {
      // Whole frames of every format: a multiple of 4 bytes.
      const size_t size = std::min(kBlockBytes, piece.size() - at) / 4 * 4;
      if (IsDigitalSilence(piece.data() + at, size)) continue;
      scores.bytesScored += size;
      for (int f = 0; f < 8; ++f) scores.bits[f] += BlockBits(piece.data() + at, size, kGuessFormats[f]);
      for (int f = 0; f < 8; f += 2) scores.pairs[f / 2].Add(piece.data() + at, size, kGuessFormats[f].layout);
    }
  }
  return scores;
}

}  // namespace

GuessResult GuessFormatOf(const std::vector<std::vector<uint8_t>>& pieces) {
  GuessResult result;
  PieceScores scores = ScorePieces(pieces);
  result.bytesScored = scores.bytesScored;
  double* const bits = scores.bits;  // adjusted below by the pairs' evidence
  size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  if (result.bytesScored < kGuessMinimumBytes) {
    // Enough bytes, but all of them silent, is silence; otherwise there is too little to go on.
    result.verdict = total >= kGuessMinimumBytes ? GuessVerdict::kSilence : GuessVerdict::kTooLittleData;
    return result;
  }
  for (int mono = 0; mono < 8; mono += 2) {
    const int stereo = mono + 1;
    const PairEvidence& pair = scores.pairs[mono / 2];
    // Samples in the order of one signal are evidence against two channels, counted in the costs'
    // own unit: without it, mono audio bright up to half its rate (square waves, chords at a high
    // rate) looks cheaper as two channels, each of which takes its neighbours two steps apart.
    bits[stereo] += std::max(0.0, pair.mirrorMinusBetweenBits);
    // Within a hair the costs cannot tell: a stereo reading fits noise a little better (it chooses
    // among three pairs of streams, block by block), and a faint sound gains nothing from integer
    // predictions in either reading. The correlations decide then: two channels where they show
    // them beyond four standard errors of their estimate, else the simpler mono reading.
    const double lead = bits[mono] - bits[stereo];
    if (std::fabs(lead) >= kCloseCall * result.bytesScored) continue;
    const bool twoChannels = pair.ChannelsApart() > kApartErrors / std::sqrt(pair.frames);
    if (twoChannels && lead < 0) bits[mono] = bits[stereo] - lead;
    if (!twoChannels && lead > 0) bits[stereo] = bits[mono] + lead;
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
  // last x i / 7, in two parts so that no size wraps the product.
  const uint64_t step = last / (kPieces - 1), rest = last % (kPieces - 1);
  for (int i = 0; i < kPieces; ++i) pieces.push_back({(step * i + rest * i / (kPieces - 1)) / 4 * 4, kPiece});
  return pieces;
}
