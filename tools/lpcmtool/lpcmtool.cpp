// lpcmtool: makes test signals as headerless big-endian LPCM and checks a converted WAV file
// against its source, frame for frame.
//   lpcmtool sweep OUT.pcm [--seconds S] [--rate HZ] [--bits 8|16] [--channels 1|2]
//   lpcmtool compare IN.pcm OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [--start-byte N]
#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These defaults apply to each option the command line leaves out.
struct Format {
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint16_t channels = 2;
  // Bytes in one frame across its channels. The product comes before the division: 2 channels * 16
  // bits / 8 gives 4, and 8-bit mono gives 1.
  uint32_t BlockAlign() const { return channels * bits / 8; }
};

// The sign test comes first because wcstoull accepts a minus sign and wraps the result. The end
// check rejects trailing text such as "16x", and the limit lets callers narrow the value without
// losing bits.
bool ParseWhole(const wchar_t* text, uint64_t limit, uint64_t& value) {
  if (!*text || *text == L'-' || *text == L'+') return false;
  wchar_t* end = nullptr;
  value = std::wcstoull(text, &end, 10);
  return end && *end == 0 && value <= limit;
}

// Reads options as name and value pairs from index first on. A name without a value, an unknown
// name or a number that ParseWhole rejects fails the whole parse, and by then the outputs may be
// partly changed.
bool ParseCommon(int argc, wchar_t** argv, int first, Format& f, double& seconds, uint64_t& startByte) {
  for (int i = first; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* v = argv[++i];
    uint64_t n = 0;
    if (a == L"--seconds") {
      wchar_t* end = nullptr;
      seconds = std::wcstod(v, &end);
      // The frame count must fit in 32 bits of frames at any rate we make.
      if (!end || *end || !(seconds >= 0 && seconds <= 86400)) return false;
    } else if (a == L"--rate" && ParseWhole(v, 0xFFFFFFFFu, n)) {
      f.rate = static_cast<uint32_t>(n);
    } else if (a == L"--bits" && ParseWhole(v, 0xFFFF, n)) {
      f.bits = static_cast<uint16_t>(n);
    } else if (a == L"--channels" && ParseWhole(v, 0xFFFF, n)) {
      f.channels = static_cast<uint16_t>(n);
    } else if (a == L"--start-byte" && ParseWhole(v, UINT64_MAX, n)) {
      startByte = n;
    } else {
      return false;
    }
  }
  // Checked after the loop because the options may come in any order. Compare multiplies rate by
  // block size in 32 bits, so the product is bounded here with a 64-bit multiply: for 16-bit
  // stereo the highest rate accepted is 1073741823.
  return f.rate > 0 && (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) &&
         static_cast<uint64_t>(f.rate) * f.BlockAlign() <= 0xFFFFFFFFu;
}

// Succeeds only if the whole file was read; an empty file succeeds with an empty vector.
bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>& out) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return false;
  }
  out.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so large files are read in pieces of at most 16 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1 << 24));
    // A successful read of 0 bytes means the file ended before the size reported earlier; stopping
    // here avoids an endless loop.
    if (!ReadFile(file, out.data() + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  return done == out.size();
}

// A logarithmic sweep from 100 Hz to 10 kHz; the right channel runs a quarter period behind.
int Sweep(const wchar_t* path, const Format& f, double seconds) {
  // The fraction of a frame is dropped. With 0 frames the loop below never runs, and the result is
  // an empty file and success.
  const uint64_t frames = static_cast<uint64_t>(seconds * f.rate);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "lpcmtool: cannot write the signal file\n");
    return 1;
  }
  std::vector<uint8_t> chunk;
  chunk.reserve(1 << 20);
  double phase = 0.0;
  const double f0 = 100.0, f1 = 10000.0;
  for (uint64_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / f.rate;
    // The frequency grows by equal ratios in equal times: halfway through it is 100 * sqrt(100) =
    // 1000 Hz.
    const double frequency = f0 * std::pow(f1 / f0, seconds > 0 ? t / seconds : 0.0);
    // The phase is summed step by step rather than computed as frequency times time, so the wave
    // stays continuous while the frequency changes.
    phase += 2.0 * 3.14159265358979323846 * frequency / f.rate;
    for (uint16_t c = 0; c < f.channels; ++c) {
      const double value = 0.7 * std::sin(phase - c * 1.5707963267948966);
      if (f.bits == 16) {
        // The 0.7 factor keeps peaks near 22937, well inside the int16_t range.
        const int16_t s = static_cast<int16_t>(std::lround(value * 32767.0));
        chunk.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));  // most significant first
        chunk.push_back(static_cast<uint8_t>(s & 0xFF));
      } else {
        // 8-bit samples are unsigned around 128, so they run from about 39 to 217.
        chunk.push_back(static_cast<uint8_t>(std::lround(128.0 + value * 127.0)));
      }
    }
    // Tested once per frame, so a write never splits one. The last frame flushes whatever remains,
    // however short.
    if (chunk.size() >= (1 << 20) || n + 1 == frames) {
      DWORD written = 0;
      if (!WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) ||
          written != chunk.size()) {
        CloseHandle(file);
        std::fprintf(stderr, "lpcmtool: cannot write the signal file\n");
        return 1;
      }
      chunk.clear();
    }
  }
  CloseHandle(file);
  std::printf("lpcmtool: wrote %llu frames (%.1f s, %u Hz %u-bit %s), big-endian\n",
              static_cast<unsigned long long>(frames), seconds, f.rate, f.bits, f.channels == 1 ? "mono" : "stereo");
  return 0;
}

// Both helpers read little-endian fields, as WAV stores them: bytes 44 AC give 0xAC44, or 44100.
// The top byte is widened to unsigned before its shift so that it cannot run into the sign bit of
// an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int Compare(const wchar_t* pcmPath, const wchar_t* wavPath, const Format& f, uint64_t startByte) {
  std::vector<uint8_t> pcm, wav;
  if (!ReadFileBytes(pcmPath, pcm) || !ReadFileBytes(wavPath, wav)) {
    std::fprintf(stderr, "lpcmtool: cannot read the files to compare\n");
    return 1;
  }
  // The size test must come first, since the fixed offsets used from here on need all 44 header
  // bytes. A format chunk of 16 bytes is what puts the data tag at offset 36.
  if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) || std::memcmp(wav.data() + 8, "WAVEfmt ", 8) ||
      Get32(&wav[16]) != 16 || std::memcmp(wav.data() + 36, "data", 4)) {
    std::fprintf(stderr, "lpcmtool: not a canonical WAV file\n");
    return 1;
  }
  if (Get16(&wav[20]) != WAVE_FORMAT_PCM || Get16(&wav[22]) != f.channels || Get32(&wav[24]) != f.rate ||
      Get16(&wav[34]) != f.bits || Get16(&wav[32]) != f.BlockAlign() || Get32(&wav[28]) != f.rate * f.BlockAlign()) {
    std::fprintf(stderr, "lpcmtool: the WAV header does not describe %u Hz %u-bit %u-channel PCM\n", f.rate, f.bits,
                 f.channels);
    return 1;
  }
  const uint64_t dataBytes = Get32(&wav[40]);
  // A start at or past the end gives 0 instead of wrapping below zero; the WAV must then hold no
  // data.
  const uint64_t source = startByte < pcm.size() ? pcm.size() - startByte : 0;
  // A trailing partial frame is not expected in the output: 10 source bytes at 4 bytes per frame
  // make 2 frames.
  const uint64_t expectedFrames = source / f.BlockAlign();
  // A canonical file: the RIFF size covers the header, the data and its pad byte, and nothing follows.
  const uint64_t pad = dataBytes & 1;
  // The RIFF size leaves out the first 8 bytes of the file, hence 36 rather than 44. With 3 data
  // bytes the pad is 1, the RIFF size 40 and the file 48 bytes.
  if (Get32(&wav[4]) != 36 + dataBytes + pad || wav.size() != 44 + dataBytes + pad) {
    std::fprintf(stderr, "lpcmtool: the RIFF size (%lu) or the file size (%llu) does not match %llu data bytes\n",
                 static_cast<unsigned long>(Get32(&wav[4])), static_cast<unsigned long long>(wav.size()),
                 static_cast<unsigned long long>(dataBytes));
    return 1;
  }
  // This must pass before the loop below, because it keeps i within the source and so keeps every
  // index into pcm in range.
  if (dataBytes != expectedFrames * f.BlockAlign()) {
    std::fprintf(stderr, "lpcmtool: %llu data bytes in the WAV, %llu expected\n",
                 static_cast<unsigned long long>(dataBytes),
                 static_cast<unsigned long long>(expectedFrames * f.BlockAlign()));
    return 1;
  }
  for (uint64_t i = 0; i < dataBytes; ++i) {
    // The parser swaps every byte pair counted from the start of its reading position.
    const uint64_t pair = i ^ 1;
    // Pairs count from startByte, not from the start of the file: with startByte 3, output bytes 0
    // and 1 come from source bytes 4 and 3. A last byte without a partner stays in place, as byte
    // 4 of a 5-byte 8-bit mono source does.
    const uint64_t at = startByte + (pair < source ? pair : i);
    if (wav[44 + i] != pcm[at]) {
      std::fprintf(stderr, "lpcmtool: frame %llu differs (byte %llu)\n",
                   static_cast<unsigned long long>(i / f.BlockAlign()), static_cast<unsigned long long>(i));
      return 1;
    }
  }
  std::printf("lpcmtool: %llu frames match the byte-swapped source\n", static_cast<unsigned long long>(expectedFrames));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Format f;
  double seconds = 30.0;
  uint64_t startByte = 0;
  // The argc test guards argv[2], and options start after the single path. If parsing fails,
  // control falls through to the usage text.
  if (argc >= 3 && std::wstring(argv[1]) == L"sweep" && ParseCommon(argc, argv, 3, f, seconds, startByte))
    return Sweep(argv[2], f, seconds);
  if (argc >= 4 && std::wstring(argv[1]) == L"compare" && ParseCommon(argc, argv, 4, f, seconds, startByte))
    return Compare(argv[2], argv[3], f, startByte);
  std::fprintf(stderr,
               "usage: lpcmtool sweep OUT.pcm [--seconds S] [--rate HZ] [--bits 8|16] [--channels 1|2]\n"
               "       lpcmtool compare IN.pcm OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [--start-byte N]\n");
  // Exit code 2 marks a bad command line, while 1 means a file error or a mismatch.
  return 2;
}
