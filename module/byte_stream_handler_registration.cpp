#include "module/byte_stream_handler_registration.h"

#include <cstring>

#include "module/registry_key.h"
#include "platform/kernel.h"

namespace {

constexpr int kGuidTextLength = 39;  // braced registry form and terminator

HRESULT RegistryResult(LONG error) { return HRESULT_FROM_WIN32(static_cast<uint32_t>(error)); }

}  // namespace

HRESULT UpdateByteStreamHandler(LPCSTR extension, REFCLSID handler, LPCSTR name, BOOL registering) {
  WCHAR wideName[kGuidTextLength];
  char valueName[kGuidTextLength];
  if (StringFromGUID2(handler, wideName, kGuidTextLength) == 0) return E_FAIL;
  if (WideCharToMultiByte(CP_ACP, 0, wideName, -1, valueName, kGuidTextLength, nullptr, nullptr) <= 0) return E_FAIL;

  char keyName[MAX_PATH];
  const size_t baseLength = std::strlen(kByteStreamHandlersKey);
  if (baseLength + 1 + std::strlen(extension) + 1 > sizeof keyName) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(keyName, kByteStreamHandlersKey, baseLength);
  keyName[baseLength] = '\\';
  std::strcpy(keyName + baseLength + 1, extension);

  RegistryKey key;
  if (registering) {
    LONG error = key.Create(HKEY_LOCAL_MACHINE, keyName);
    if (error != ERROR_SUCCESS) return RegistryResult(error);
    error = RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           static_cast<DWORD>(std::strlen(name) + 1));
    return RegistryResult(error);
  }
  LONG error = key.Open(HKEY_LOCAL_MACHINE, keyName, KEY_SET_VALUE);
  if (error == ERROR_FILE_NOT_FOUND) return S_OK;
  if (error != ERROR_SUCCESS) return RegistryResult(error);
  error = RegDeleteValueA(key.get(), valueName);
  return error == ERROR_FILE_NOT_FOUND ? S_OK : RegistryResult(error);
}
