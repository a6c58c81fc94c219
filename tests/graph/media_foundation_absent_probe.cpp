// A client run with Media Foundation's library disabled (by the test that starts it): it imports
// nothing of Media Foundation, loads the built module, and checks that the module's handler is
// refused cleanly while its filter is made and takes a format. Exit 0 when all holds; otherwise
// the first failing check's number, and a line saying what it found.
#include <windows.h>
#include <initguid.h>
#include <dshow.h>

#include <cstdio>

#include "framework/com_ref.h"
#include "velmora_lpcm.h"

namespace {

int Fail(int check, const char* what, HRESULT hr) {
  std::printf("check %d: %s (0x%08lX)\n", check, what, static_cast<unsigned long>(hr));
  return check;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 64;
  if (LoadLibraryA("mfplat.dll") != nullptr) return Fail(1, "mfplat.dll still loads", S_OK);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail(2, "no COM", E_FAIL);
  HMODULE module = LoadLibraryW(argv[1]);
  if (module == nullptr) return Fail(3, "the module does not load", HRESULT_FROM_WIN32(GetLastError()));
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (getClassObject == nullptr) return Fail(4, "no DllGetClassObject", E_FAIL);

  ComRef<IClassFactory> handlerFactory;
  HRESULT hr = getClassObject(CLSID_LpcmByteStreamHandler, IID_IClassFactory, handlerFactory.put_void());
  if (FAILED(hr)) return Fail(5, "no factory for the handler", hr);
  ComRef<IUnknown> handler;
  hr = handlerFactory->CreateInstance(nullptr, IID_IUnknown, handler.put_void());
  if (hr != HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) || handler != nullptr) {
    return Fail(6, "the handler is not refused with ERROR_MOD_NOT_FOUND", hr);
  }

  ComRef<IClassFactory> filterFactory;
  hr = getClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, filterFactory.put_void());
  if (FAILED(hr)) return Fail(7, "no factory for the filter", hr);
  ComRef<IBaseFilter> filter;
  hr = filterFactory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return Fail(8, "the filter is not made", hr);
  ComRef<IPcmFormatSettings> settings;
  hr = settings.query_from(filter.get(), IID_IPcmFormatSettings);
  if (FAILED(hr)) return Fail(9, "no format settings", hr);
  const WAVEFORMATEX format = VelmoraPcmFormat(22050, 8, 1);
  hr = settings->SetFormat(&format);
  if (FAILED(hr)) return Fail(10, "the filter refuses a format", hr);
  ComRef<IGraphBuilder> graph;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void());
  if (FAILED(hr)) return Fail(11, "no filter graph", hr);
  hr = graph->AddFilter(filter.get(), L"parser");
  if (FAILED(hr)) return Fail(12, "the graph does not take the filter", hr);
  graph->RemoveFilter(filter.get());
  settings.reset();
  filter.reset();
  graph.reset();
  std::printf("without Media Foundation: the handler refused, the filter made and in a graph\n");
  CoUninitialize();
  return 0;
}
