// A C++ client of the package's header: __uuidof and IID_PPV_ARGS, the identifiers defined here
// the second way the SDK offers (<initguid.h> just before the header) and also by package_guids.c,
// linked in. It makes the same calls as the C client and prints the same answers.
#include <windows.h>
#include <dshow.h>

#include <cstdio>

#include <initguid.h>
#include "velmora_lpcm.h"

static void PrintFormat(const char* what, HRESULT hr, const WAVEFORMATEX& format) {
  std::printf("%s: 0x%08lX, %lu Hz, %u bit, %u ch, block %u, %lu bytes/s\n", what,
              static_cast<unsigned long>(hr), static_cast<unsigned long>(format.nSamplesPerSec), format.wBitsPerSample,
              format.nChannels, format.nBlockAlign, static_cast<unsigned long>(format.nAvgBytesPerSec));
}

int main() {
  std::printf("C++ client, %d-bit\n", static_cast<int>(sizeof(void*) * 8));
  if (!IsEqualIID(__uuidof(IPcmFormatSettings), IID_IPcmFormatSettings)) {
    std::printf("__uuidof(IPcmFormatSettings) is not IID_IPcmFormatSettings\n");
    return 1;
  }
  CoInitialize(nullptr);
  IBaseFilter* filter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_PcmStreamFilter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter));
  std::printf("create CLSID_PcmStreamFilter: 0x%08lX\n", static_cast<unsigned long>(hr));
  if (FAILED(hr)) return 1;
  IPcmFormatSettings* settings = nullptr;
  hr = filter->QueryInterface(IID_PPV_ARGS(&settings));
  std::printf("query IID_IPcmFormatSettings: 0x%08lX\n", static_cast<unsigned long>(hr));
  if (FAILED(hr)) return 1;

  WAVEFORMATEX format = {};
  hr = settings->GetFormat(&format);
  PrintFormat("GetFormat", hr, format);
  format = VelmoraPcmFormat(22050, 8, 1);
  std::printf("SetFormat 22050 Hz 8 bit mono: 0x%08lX\n", static_cast<unsigned long>(settings->SetFormat(&format)));
  const WAVEFORMATEX wrong = VelmoraPcmFormat(22050, 8, 3);
  std::printf("SetFormat 3 channels: 0x%08lX\n", static_cast<unsigned long>(settings->SetFormat(&wrong)));
  format = WAVEFORMATEX();
  hr = settings->GetFormat(&format);
  PrintFormat("GetFormat", hr, format);

  settings->Release();
  std::printf("final release: %lu\n", static_cast<unsigned long>(filter->Release()));
  CoUninitialize();
  return 0;
}
