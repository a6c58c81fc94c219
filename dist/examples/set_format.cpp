// Creates the Velmora LPCM Parser, sets the format of the stream it reads and reads it back.
// The filter's module of this program's kind (32- or 64-bit) must be registered.
//
//   g++ -Iinclude examples\set_format.cpp -o set_format.exe -lole32 -luuid
#include <windows.h>

#include <cstdio>

// In one source file of the program, before the header: defines the identifiers it declares.
#include <initguid.h>
#include "velmora_lpcm.h"

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IPcmFormatSettings* settings = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_PcmStreamFilter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&settings));
  if (FAILED(hr)) {
    std::printf("cannot create the filter (0x%08lX): is its module registered?\n", static_cast<unsigned long>(hr));
    CoUninitialize();
    return 1;
  }
  // 48000 Hz, 16 bit, stereo; set on the stopped filter, before it is connected and run.
  WAVEFORMATEX format = VelmoraPcmFormat(48000, 16, 2);
  hr = settings->SetFormat(&format);
  if (SUCCEEDED(hr)) {
    format = WAVEFORMATEX();
    hr = settings->GetFormat(&format);
  }
  if (SUCCEEDED(hr))
    std::printf("the filter reads %lu Hz, %u bit, %u channels\n", static_cast<unsigned long>(format.nSamplesPerSec),
                format.wBitsPerSample, format.nChannels);
  else
    std::printf("setting the format failed (0x%08lX)\n", static_cast<unsigned long>(hr));
  settings->Release();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}
