// What a Windows client compiles from include/velmora_lpcm.h, reported in plain types so that a
// test built on the module's own declarations can compare the two. Only the win32 build has the
// platform SDK headers that the public header needs.
#pragma once

#include <cstdint>

namespace client {

struct Identifier {
  const char* name;
  uint8_t bytes[16];
};

// The four identifiers as the public header defines them, in a fixed order: CLSID_PcmStreamFilter,
// CLSID_PcmFormatPage, IID_IPcmFormatSettings, MEDIASUBTYPE_LpcmStream.
constexpr int kIdentifierCount = 4;
void PublicIdentifiers(Identifier (&out)[kIdentifierCount]);

// Calls, through the public header's declaration of the settings interface, on an object the
// module implements: QueryInterface for the header's IID_IPcmFormatSettings, then SetFormat with
// `in` (18 bytes) and GetFormat into `out` (18 bytes). Answers the three results.
struct SettingsCalls {
  int32_t query;
  int32_t set;
  int32_t get;
};
SettingsCalls CallSettingsThroughPublicHeader(void* settings, const uint8_t* in, uint8_t* out);

// sizeof(WAVEFORMATEX) as the client sees it.
int ClientWaveFormatSize();

// The 18 bytes of VelmoraPcmFormat(rate, bits, channels) as a C++ client builds them.
void ClientPcmFormat(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t* out);

}  // namespace client

// The same record built by a C client (public_header_c_client.c): the header is C as well.
extern "C" void ClientPcmFormatInC(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t* out);
// CallSettingsThroughPublicHeader as a C client makes the calls, through the header's vtable and
// COBJMACROS: results[0..2] are the answers of QueryInterface, SetFormat and GetFormat.
extern "C" void CallSettingsInC(void* settings, const uint8_t* in, uint8_t* out, int32_t* results);
