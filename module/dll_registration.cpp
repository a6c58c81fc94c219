#include "module/dll_registration.h"

#include "identifiers/pcm_identifiers.h"
#include "module/byte_stream_handler_registration.h"
#include "module/module_registration.h"

namespace {

constexpr const char* kServedExtension = ".lpcm";
constexpr const char* kHandlerName = "Velmora LPCM Byte Stream Handler";

}  // namespace

// The handler's entry comes after its class is registered and goes before the class does, so no
// host finds an entry whose class is missing.
extern "C" HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  const HRESULT hr = RegisterModule(ModuleServerTable(), TRUE);
  if (FAILED(hr)) return hr;
  return UpdateByteStreamHandler(kServedExtension, CLSID_LpcmByteStreamHandler, kHandlerName, TRUE);
}

extern "C" HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
  const HRESULT hr = UpdateByteStreamHandler(kServedExtension, CLSID_LpcmByteStreamHandler, kHandlerName, FALSE);
  if (FAILED(hr)) return hr;
  return RegisterModule(ModuleServerTable(), FALSE);
}
