// lpcmdefault: sets, shows and clears the format with which Media Foundation players read a
// headerless .lpcm file when the program gives none: the per-user default record that the
// module's byte-stream handler reads (HKEY_CURRENT_USER\Software\Velmora\LPCM Parser,
// "DefaultFormat", the 26-byte record of the filter's IPersistStream).
//
//   lpcmdefault show
//   lpcmdefault set RATE BITS CHANNELS     e.g. lpcmdefault set 22050 8 1
//   lpcmdefault clear
//
// Exit codes: 0 done, 1 a wrong command line or format, 2 the registry refused. They are not the
// converter's and the player's (2 is their wrong command line): these were published first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "converter_options.h"
#include "parser_stream.h"
#include "tool_messages.h"
#include "tool_program.h"

namespace {

constexpr int kExitRefused = 1;   // a wrong command line or a format the parser does not take
constexpr int kExitRegistry = 2;  // the registry refused to read or write the default

const char kKey[] = "Software\\Velmora\\LPCM Parser";
const char kValue[] = "DefaultFormat";

std::string Describe(uint32_t rate, uint16_t bits, uint16_t channels) {
  return std::to_string(rate) + " Hz, " + std::to_string(bits) + " bit, " + (channels == 1 ? "mono" : "stereo");
}

// Decimal digits alone: a whole number, however large.
bool WholeNumber(const wchar_t* text) {
  if (text[0] == L'\0') return false;
  for (const wchar_t* c = text; *c; ++c)
    if (*c < L'0' || *c > L'9') return false;
  return true;
}

// A whole number no larger than `limit`.
bool Number(const wchar_t* text, unsigned long long limit, DWORD* value) {
  if (text[0] < L'0' || text[0] > L'9') return false;
  wchar_t* end = nullptr;
  const unsigned long long parsed = wcstoull(text, &end, 10);
  if (*end != L'\0' || parsed > limit) return false;
  *value = static_cast<DWORD>(parsed);
  return true;
}

const char kRefusedFormat[] =
    "not a format the parser takes: 1 or 2 channels of 8 or 16 bits, at a rate above 0 whose byte rate fits 32 bits";
const char kUsage[] = "usage: lpcmdefault show | set RATE BITS CHANNELS | clear (--help for more)";

// A malformed command line: why, then the usage.
int Usage(const std::string& reason) {
  Fail(reason, kExitRefused);
  std::fprintf(stderr, "%s\n", kUsage);
  return kExitRefused;
}

std::string Help() {
  return "usage: lpcmdefault set RATE BITS CHANNELS\n"
         "       lpcmdefault show\n"
         "       lpcmdefault clear\n"
         "\n"
         "Sets, shows and clears the format with which Media Foundation players (the programs built on\n"
         "the Source Reader or the media session) read a headerless .lpcm file through the Velmora LPCM\n"
         "Parser when the program gives none: your own default, kept in HKEY_CURRENT_USER\\Software\\\n"
         "Velmora\\LPCM Parser. Without one they read 44100 Hz, 16 bit, stereo.\n"
         "  set RATE BITS CHANNELS  make RATE Hz (1 or more), BITS 8 or 16, CHANNELS 1 or 2 your default,\n"
         "                          e.g. lpcmdefault set 22050 8 1; then show it\n"
         "  show                    what the players will use: your default, the built-in one, or that\n"
         "                          your default is damaged (the players then refuse .lpcm files)\n"
         "  clear                   remove your default: back to 44100 Hz, 16 bit, stereo; then show it\n"
         "  -h, --help, /?          show this help\n"
         "  -V, --version           show the version\n"
         "\n"
         "Exit codes:\n"
         "  0    done\n"
         "  1    a malformed command line, or a format the parser does not take\n"
         "  2    the registry refused to read or write your default\n";
}

std::string Version() { return ToolVersion("lpcmdefault"); }

int Show() {
  HKEY key = nullptr;
  // One byte more than a record, so that a longer value is seen as such.
  BYTE record[kSavedFormatBytes + 1];
  DWORD size = sizeof record;
  DWORD type = REG_NONE;
  LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key);
  if (error == ERROR_SUCCESS) {
    error = RegQueryValueExA(key, kValue, nullptr, &type, record, &size);
    RegCloseKey(key);
  }
  if (error == ERROR_FILE_NOT_FOUND) {
    std::printf("Media Foundation players read .lpcm files as %s (no default of yours is set).\n",
                Describe(44100, 16, 2).c_str());
    return 0;
  }
  // A value longer than a record is there but damaged; any other refusal says nothing of it.
  if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA)
    return Fail("the registry refused to read your default: " + DescribeError(error), kExitRegistry);
  // Read by the module's own decoder, as the byte-stream handler reads it.
  uint32_t rate = 0;
  uint16_t bits = 0, channels = 0;
  if (error != ERROR_SUCCESS || type != REG_BINARY || !DecodeSavedFormat(record, size, &rate, &bits, &channels)) {
    std::printf("Your default is not a valid format record: Media Foundation players refuse .lpcm files "
                "until you set or clear it (lpcmdefault clear).\n");
    return 0;
  }
  std::printf("Media Foundation players read .lpcm files as %s (your default).\n",
              Describe(rate, bits, channels).c_str());
  return 0;
}

int Set(const wchar_t* rateText, const wchar_t* bitsText, const wchar_t* channelsText) {
  DWORD rate = 0, bits = 0, channels = 0;
  for (const wchar_t* text : {rateText, bitsText, channelsText})
    if (!WholeNumber(text)) return Usage("RATE, BITS and CHANNELS are whole numbers: '" + Utf8Of(text) + "' is not");
  // Too large for its field: the parser could not take it either.
  if (!Number(rateText, 0xFFFFFFFFull, &rate) || !Number(bitsText, 0xFFFF, &bits) ||
      !Number(channelsText, 0xFFFF, &channels)) {
    return Fail(kRefusedFormat, kExitRefused);
  }
  // More than 16 bits or 2 channels the rule refuses anyway (and the builder's int product of the
  // two could overflow); the byte rate is computed in 32 bits, so a rate whose product does not fit
  // is refused first.
  if (bits > 16 || channels > 2) rate = 0;
  if (static_cast<unsigned long long>(rate) * (channels * bits / 8) > 0xFFFFFFFFull) rate = 0;
  if (rate == 0 || !ParserTakesFormat(rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels))) {
    return Fail(kRefusedFormat, kExitRefused);
  }
  uint8_t record[kSavedFormatBytes];
  EncodeSavedFormat(rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels), record);
  HKEY key = nullptr;
  LONG error = RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key);
  if (error == ERROR_SUCCESS) {
    error = RegSetValueExA(key, kValue, 0, REG_BINARY, record, kSavedFormatBytes);
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS) return Fail("the registry refused the default: " + DescribeError(error), kExitRegistry);
  return Show();
}

int Clear() {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key);
  if (error == ERROR_SUCCESS) {
    error = RegDeleteValueA(key, kValue);
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
    return Fail("the registry refused to clear the default: " + DescribeError(error), kExitRegistry);
  return Show();
}

int Work(const std::vector<std::wstring>& args) {
  if (args.empty()) return Usage("missing a command: set, show or clear");
  const std::wstring& command = args[0];
  const size_t operands = args.size() - 1;
  if (command == L"show" || command == L"clear") {
    if (operands != 0) return Usage(Utf8Of(command) + " takes nothing after it");
    return command == L"show" ? Show() : Clear();
  }
  if (command == L"set") {
    if (operands != 3) return Usage("set takes RATE BITS CHANNELS");
    return Set(args[1].c_str(), args[2].c_str(), args[3].c_str());
  }
  return Usage("unknown command '" + Utf8Of(command) + "'");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return RunCommandProgram({"lpcmdefault", Help, Version}, argc, argv, Work);
}
