/* A C client of the package's header, as README.txt tells a programmer to write one: C89, the
   SDK's C call macros, the identifiers defined in another source (package_guids.c). It creates
   the parser by its class, reads its format, sets one and reads it back, and prints each answer. */
#define COBJMACROS
#include <windows.h>
#include <dshow.h>
#include <stdio.h>

#include "velmora_lpcm.h"

static void PrintFormat(const char* what, HRESULT hr, const WAVEFORMATEX* format) {
  printf("%s: 0x%08lX, %lu Hz, %u bit, %u ch, block %u, %lu bytes/s\n", what, (unsigned long)hr,
         (unsigned long)format->nSamplesPerSec, format->wBitsPerSample, format->nChannels, format->nBlockAlign,
         (unsigned long)format->nAvgBytesPerSec);
}

int main(void) {
  IBaseFilter* filter = NULL;
  IPcmFormatSettings* settings = NULL;
  WAVEFORMATEX format;
  WAVEFORMATEX wrong = VelmoraPcmFormat(22050, 8, 3);
  HRESULT hr;

  printf("C client, %d-bit\n", (int)(sizeof(void*) * 8));
  CoInitialize(NULL);
  hr = CoCreateInstance(&CLSID_PcmStreamFilter, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&filter);
  printf("create CLSID_PcmStreamFilter: 0x%08lX\n", (unsigned long)hr);
  if (FAILED(hr)) return 1;
  hr = IBaseFilter_QueryInterface(filter, &IID_IPcmFormatSettings, (void**)&settings);
  printf("query IID_IPcmFormatSettings: 0x%08lX\n", (unsigned long)hr);
  if (FAILED(hr)) return 1;

  ZeroMemory(&format, sizeof(format));
  hr = IPcmFormatSettings_GetFormat(settings, &format);
  PrintFormat("GetFormat", hr, &format);
  format = VelmoraPcmFormat(22050, 8, 1);
  printf("SetFormat 22050 Hz 8 bit mono: 0x%08lX\n", (unsigned long)IPcmFormatSettings_SetFormat(settings, &format));
  printf("SetFormat 3 channels: 0x%08lX\n", (unsigned long)IPcmFormatSettings_SetFormat(settings, &wrong));
  ZeroMemory(&format, sizeof(format));
  hr = IPcmFormatSettings_GetFormat(settings, &format);
  PrintFormat("GetFormat", hr, &format);

  IPcmFormatSettings_Release(settings);
  printf("final release: %lu\n", (unsigned long)IBaseFilter_Release(filter));
  CoUninitialize();
  return 0;
}
