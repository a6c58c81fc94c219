/*
 * Turns the argument list into a ConverterOptions in one pass, then checks the byte rate, which
 * depends on several options together. Options may stand before, between or after the two paths,
 * and a repeated one overrides its earlier value. The first broken rule ends the parse, and
 * `options` keeps what was stored up to then.
 */
#include "converter_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const kConverterUsage =
    "usage: lpcm2wav INPUT OUTPUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [--start SECONDS] [--quiet]";

namespace {

// For messages only: each code unit beyond ASCII becomes '?', while the paths stay wide in the
// options.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

bool ParseUnsigned(const std::wstring& text, unsigned long long& value) {
  // wcstoull takes a sign and would turn "-1" into the largest value without an error, so a
  // leading sign is refused first.
  if (text.empty() || text[0] == L'-' || text[0] == L'+') return false;
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstoull(text.c_str(), &end, 10);
  // Overflow shows in errno, trailing text in `end`: "16x" stops at the x and is refused.
  return errno == 0 && end && *end == 0;
}

bool ParseSeconds(const std::wstring& text, double& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstod(text.c_str(), &end);
  // wcstod reads "inf" and "nan" without an error, and a NaN would pass the caller's test for a
  // value below 0.
  return errno == 0 && end && *end == 0 && std::isfinite(value);
}

}  // namespace

WAVEFORMATEX ConverterOptions::Format() const { return VelmoraPcmFormat(rate, bits, channels); }

bool ParseConverterOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                           bool& syntax) {
  // Malformed is the default; branches that refuse a well-formed value clear it. It stays true on
  // success, so it has a meaning only after a failure.
  syntax = true;
  std::vector<std::wstring> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (arg == L"--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == L"--rate" || arg == L"--bits" || arg == L"--channels" || arg == L"--start") {
      if (i + 1 >= args.size()) {
        error = Narrow(arg) + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like: "--rate --quiet" fails because
      // "--quiet" is no number.
      const std::wstring& value = args[++i];
      unsigned long long number = 0;
      if (arg == L"--start") {
        if (!ParseSeconds(value, options.startSeconds) || options.startSeconds < 0) {
          error = "invalid start '" + Narrow(value) + "': give a number of seconds, 0 or more";
          return false;
        }
      } else if (!ParseUnsigned(value, number)) {
        error = "invalid " + Narrow(arg.substr(2)) + " '" + Narrow(value) + "': give a whole number";
        return false;
      } else if (arg == L"--rate") {
        if (number == 0) {
          syntax = false;
          error = "invalid format: rate 0 Hz (the sample rate must be at least 1 Hz)";
          return false;
        }
        // The rate field has 32 bits; the byte rate is checked once the whole format is known.
        if (number > 0xFFFFFFFFull) {
          syntax = false;
          error = "invalid format: rate " + Narrow(value) + " Hz does not fit 32 bits";
          return false;
        }
        options.rate = static_cast<DWORD>(number);
      } else if (arg == L"--bits") {
        if (number != 8 && number != 16) {
          syntax = false;
          error = "invalid format: " + Narrow(value) + " bits per sample (only 8 or 16 bits are supported)";
          return false;
        }
        options.bits = static_cast<WORD>(number);
      } else {
        if (number != 1 && number != 2) {
          syntax = false;
          error = "invalid format: " + Narrow(value) + " channels (only 1 or 2 channels are supported)";
          return false;
        }
        options.channels = static_cast<WORD>(number);
      }
      continue;
    }
    // A single dash does not make an option: "-x" is taken as a path.
    if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
      error = "unknown option '" + Narrow(arg) + "'";
      return false;
    }
    positional.push_back(arg);
  }
  if (positional.size() != 2) {
    error = positional.size() < 2 ? "missing INPUT or OUTPUT" : "too many arguments";
    return false;
  }
  options.input = positional[0];
  options.output = positional[1];
  // The byte rate in 32 bits: rate x block alignment must not wrap.
  if (static_cast<unsigned long long>(options.rate) * options.Format().nBlockAlign > 0xFFFFFFFFull) {
    // A 16-bit stereo frame has 4 bytes: 1073741823 Hz gives 4294967292 and passes, 1073741824 Hz
    // gives 4294967296 and is refused.
    syntax = false;
    error = "invalid format: rate " + std::to_string(options.rate) + " Hz gives a byte rate that does not fit 32 bits";
    return false;
  }
  return true;
}
