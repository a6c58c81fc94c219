// Compiled like a client: the platform SDK headers, then the public header.
#include <windows.h>
#include <dshow.h>

#include <cstring>

// This source defines the header's identifiers; the C client's source only declares them.
#include <initguid.h>
#include "velmora_lpcm.h"
#include "public_header_client.h"

namespace client {

namespace {
void Copy(Identifier& out, const char* name, const GUID& guid) {
  out.name = name;
  std::memcpy(out.bytes, &guid, sizeof(guid));
}
}  // namespace

void PublicIdentifiers(Identifier (&out)[kIdentifierCount]) {
  Copy(out[0], "CLSID_PcmStreamFilter", CLSID_PcmStreamFilter);
  Copy(out[1], "CLSID_PcmFormatPage", CLSID_PcmFormatPage);
  Copy(out[2], "IID_IPcmFormatSettings", IID_IPcmFormatSettings);
  Copy(out[3], "MEDIASUBTYPE_LpcmStream", MEDIASUBTYPE_LpcmStream);
}

SettingsCalls CallSettingsThroughPublicHeader(void* object, const uint8_t* in, uint8_t* out) {
  auto* unknown = static_cast<IUnknown*>(object);
  SettingsCalls calls = {E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED};
  IPcmFormatSettings* settings = nullptr;
  // The IID that __uuidof gives is the one the header defines.
  if (!IsEqualIID(__uuidof(IPcmFormatSettings), IID_IPcmFormatSettings)) return calls;
  calls.query = unknown->QueryInterface(IID_PPV_ARGS(&settings));
  if (FAILED(calls.query) || !settings) return calls;
  WAVEFORMATEX format;
  std::memcpy(&format, in, sizeof(format));
  calls.set = settings->SetFormat(&format);
  WAVEFORMATEX answer;
  std::memset(&answer, 0, sizeof(answer));
  calls.get = settings->GetFormat(&answer);
  std::memcpy(out, &answer, sizeof(answer));
  settings->Release();
  return calls;
}

int ClientWaveFormatSize() { return static_cast<int>(sizeof(WAVEFORMATEX)); }

void ClientPcmFormat(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t* out) {
  const WAVEFORMATEX format = VelmoraPcmFormat(rate, bits, channels);
  std::memcpy(out, &format, sizeof(format));
}

}  // namespace client
