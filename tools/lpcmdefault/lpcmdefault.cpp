// lpcmdefault: sets, shows and clears the format with which Media Foundation players read a
// headerless .lpcm file when the program gives none: the per-user default record that the
// module's byte-stream handler reads (HKEY_CURRENT_USER\Software\Velmora\LPCM Parser,
// "DefaultFormat", the 26-byte record of the filter's IPersistStream).
//
//   lpcmdefault show
//   lpcmdefault set RATE BITS CHANNELS     e.g. lpcmdefault set 22050 8 1
//   lpcmdefault clear
//
// Exit codes: 0 done, 1 a wrong command line or format, 2 the registry refused.
#include <windows.h>
#include <mmreg.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "velmora_pcm_format.h"

namespace {

const char kKey[] = "Software\\Velmora\\LPCM Parser";
const char kValue[] = "DefaultFormat";
const int kRecordBytes = 26;

void Put16(BYTE*& out, WORD value) {
  *out++ = static_cast<BYTE>(value);
  *out++ = static_cast<BYTE>(value >> 8);
}
void Put32(BYTE*& out, DWORD value) {
  Put16(out, static_cast<WORD>(value));
  Put16(out, static_cast<WORD>(value >> 16));
}
WORD Take16(const BYTE* in) { return static_cast<WORD>(in[0] | in[1] << 8); }
DWORD Take32(const BYTE* in) { return Take16(in) | static_cast<DWORD>(Take16(in + 2)) << 16; }

// The rule of the parser's SetFormat, the same one the handler applies to this record.
bool Valid(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2)) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 || f.cbSize != 0) return false;
  return f.nAvgBytesPerSec != 0 && f.nAvgBytesPerSec == static_cast<unsigned long long>(f.nSamplesPerSec) * f.nBlockAlign;
}

std::string Describe(const WAVEFORMATEX& f) {
  return std::to_string(f.nSamplesPerSec) + " Hz, " + std::to_string(f.wBitsPerSample) + " bit, " +
         (f.nChannels == 1 ? "mono" : "stereo");
}

// A whole number that fits 32 bits, nothing after it.
bool Number(const wchar_t* text, unsigned long long limit, DWORD* value) {
  if (text[0] < L'0' || text[0] > L'9') return false;
  wchar_t* end = nullptr;
  const unsigned long long parsed = wcstoull(text, &end, 10);
  if (*end != L'\0' || parsed > limit) return false;
  *value = static_cast<DWORD>(parsed);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lpcmdefault show | set RATE BITS CHANNELS | clear\n"
               "  the format Media Foundation players read a .lpcm file with when the program gives none\n");
  return 1;
}

int Show() {
  const WAVEFORMATEX builtIn = VelmoraPcmFormat(44100, 16, 2);
  HKEY key = nullptr;
  BYTE record[kRecordBytes + 1];
  DWORD size = sizeof record;
  DWORD type = REG_NONE;
  LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key);
  if (error == ERROR_SUCCESS) {
    error = RegQueryValueExA(key, kValue, nullptr, &type, record, &size);
    RegCloseKey(key);
  }
  if (error == ERROR_FILE_NOT_FOUND) {
    std::printf("Media Foundation players read .lpcm files as %s (no default of yours is set).\n",
                Describe(builtIn).c_str());
    return 0;
  }
  WAVEFORMATEX f = {};
  const bool whole = error == ERROR_SUCCESS && type == REG_BINARY && size == kRecordBytes &&
                     record[0] == 'V' && record[1] == 'L' && record[2] == 'P' && record[3] == 'F' && Take32(record + 4) == 1;
  if (whole) {
    const BYTE* in = record + 8;
    f.wFormatTag = Take16(in);
    f.nChannels = Take16(in + 2);
    f.nSamplesPerSec = Take32(in + 4);
    f.nAvgBytesPerSec = Take32(in + 8);
    f.nBlockAlign = Take16(in + 12);
    f.wBitsPerSample = Take16(in + 14);
    f.cbSize = Take16(in + 16);
  }
  if (!whole || !Valid(f)) {
    std::printf("Your default is not a valid format record: Media Foundation players refuse .lpcm files "
                "until you set or clear it (lpcmdefault clear).\n");
    return 0;
  }
  std::printf("Media Foundation players read .lpcm files as %s (your default).\n", Describe(f).c_str());
  return 0;
}

int Set(const wchar_t* rateText, const wchar_t* bitsText, const wchar_t* channelsText) {
  DWORD rate = 0, bits = 0, channels = 0;
  if (!Number(rateText, 0xFFFFFFFFull, &rate) || !Number(bitsText, 0xFFFF, &bits) ||
      !Number(channelsText, 0xFFFF, &channels)) {
    return Usage();
  }
  // More than 16 bits or 2 channels the rule refuses anyway (and the builder's int product of the
  // two could overflow); the byte rate is computed in 32 bits, so a rate whose product does not fit
  // is refused first.
  if (bits > 16 || channels > 2) rate = 0;
  if (static_cast<unsigned long long>(rate) * (channels * bits / 8) > 0xFFFFFFFFull) rate = 0;
  const WAVEFORMATEX f = VelmoraPcmFormat(rate, static_cast<WORD>(bits), static_cast<WORD>(channels));
  if (rate == 0 || !Valid(f)) {
    std::fprintf(stderr, "lpcmdefault: not a format the parser takes: 1 or 2 channels of 8 or 16 bits, at a rate "
                         "above 0 whose byte rate fits 32 bits\n");
    return 1;
  }
  BYTE record[kRecordBytes] = {'V', 'L', 'P', 'F'};
  BYTE* out = record + 4;
  Put32(out, 1);
  Put16(out, f.wFormatTag);
  Put16(out, f.nChannels);
  Put32(out, f.nSamplesPerSec);
  Put32(out, f.nAvgBytesPerSec);
  Put16(out, f.nBlockAlign);
  Put16(out, f.wBitsPerSample);
  Put16(out, f.cbSize);
  HKEY key = nullptr;
  LONG error = RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key);
  if (error == ERROR_SUCCESS) {
    error = RegSetValueExA(key, kValue, 0, REG_BINARY, record, kRecordBytes);
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS) {
    std::fprintf(stderr, "lpcmdefault: the registry refused the default (error %ld)\n", static_cast<long>(error));
    return 2;
  }
  return Show();
}

int Clear() {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key);
  if (error == ERROR_SUCCESS) {
    error = RegDeleteValueA(key, kValue);
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
    std::fprintf(stderr, "lpcmdefault: the registry refused to clear the default (error %ld)\n",
                 static_cast<long>(error));
    return 2;
  }
  return Show();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"show") == 0) return Show();
  if (argc == 2 && std::wcscmp(argv[1], L"clear") == 0) return Clear();
  if (argc == 5 && std::wcscmp(argv[1], L"set") == 0) return Set(argv[2], argv[3], argv[4]);
  return Usage();
}
