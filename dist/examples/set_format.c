/* Creates the Velmora LPCM Parser, sets the format of the stream it reads and reads it back.
 * The filter's module of this program's kind (32- or 64-bit) must be registered.
 *
 *   gcc -Iinclude examples\set_format.c -o set_format.exe -lole32 -luuid
 */
#define COBJMACROS
#include <windows.h>

#include <stdio.h>

/* In one source file of the program, before the header: defines the identifiers it declares. */
#include <initguid.h>
#include "velmora_lpcm.h"

int main(void) {
  IPcmFormatSettings* settings = NULL;
  WAVEFORMATEX format;
  HRESULT hr;
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;
  hr = CoCreateInstance(&CLSID_PcmStreamFilter, NULL, CLSCTX_INPROC_SERVER, &IID_IPcmFormatSettings,
                        (void**)&settings);
  if (FAILED(hr)) {
    printf("cannot create the filter (0x%08lX): is its module registered?\n", (unsigned long)hr);
    CoUninitialize();
    return 1;
  }
  /* 48000 Hz, 16 bit, stereo; set on the stopped filter, before it is connected and run. */
  format = VelmoraPcmFormat(48000, 16, 2);
  hr = IPcmFormatSettings_SetFormat(settings, &format);
  if (SUCCEEDED(hr)) {
    ZeroMemory(&format, sizeof format);
    hr = IPcmFormatSettings_GetFormat(settings, &format);
  }
  if (SUCCEEDED(hr))
    printf("the filter reads %lu Hz, %u bit, %u channels\n", (unsigned long)format.nSamplesPerSec,
           (unsigned)format.wBitsPerSample, (unsigned)format.nChannels);
  else
    printf("setting the format failed (0x%08lX)\n", (unsigned long)hr);
  IPcmFormatSettings_Release(settings);
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
