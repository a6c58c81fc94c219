/* Compiled as a C client: the platform SDK headers, then the public header. */
#include <windows.h>
#include <dshow.h>

#include <stdint.h>
#include <string.h>

#include "velmora_lpcm.h"

void ClientPcmFormatInC(uint32_t rate, uint16_t bits, uint16_t channels, uint8_t* out) {
  const WAVEFORMATEX format = VelmoraPcmFormat(rate, bits, channels);
  memcpy(out, &format, sizeof(format));
}
