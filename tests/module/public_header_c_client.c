/* Compiled as a C client: the platform SDK headers, then the public header, with the SDK's C call
   macros. The identifiers are defined by the C++ client's source. */
#define COBJMACROS
#include <windows.h>
#include <dshow.h>

#include <stdint.h>
#include <string.h>

#include "velmora_lpcm.h"

void ClientPcmFormatInC(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t* out) {
  const WAVEFORMATEX format = VelmoraPcmFormat(rate, bits, channels);
  memcpy(out, &format, sizeof(format));
}

void CallSettingsInC(void* object, const uint8_t* in, uint8_t* out, int32_t* results) {
  IUnknown* unknown = (IUnknown*)object;
  IPcmFormatSettings* settings = NULL;
  WAVEFORMATEX format;
  WAVEFORMATEX answer;
  results[0] = results[1] = results[2] = E_UNEXPECTED;
  results[0] = IUnknown_QueryInterface(unknown, &IID_IPcmFormatSettings, (void**)&settings);
  if (FAILED(results[0]) || !settings) return;
  memcpy(&format, in, sizeof(format));
  results[1] = IPcmFormatSettings_SetFormat(settings, &format);
  memset(&answer, 0, sizeof(answer));
  results[2] = IPcmFormatSettings_GetFormat(settings, &answer);
  memcpy(out, &answer, sizeof(answer));
  IPcmFormatSettings_Release(settings);
}
