#include "module/server_registration.h"

#include <cstring>

#include "module/registry_key.h"
#include "platform/kernel.h"

namespace {

constexpr int kTextCapacity = MAX_PATH;  // bytes, terminator included
constexpr int kGuidTextLength = 39;      // braced registry form and terminator

HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT RegistryResult(LONG error) { return HRESULT_FROM_WIN32(static_cast<uint32_t>(error)); }

// Narrows into the ANSI code page; text that does not fit the buffer is a failure.
HRESULT ToAnsi(LPCWSTR text, char* buffer, int capacity) {
  SetLastError(ERROR_SUCCESS);
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, capacity, nullptr, nullptr) > 0) return S_OK;
  return LastErrorResult();
}

// "CLSID\{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
HRESULT ClassKeyName(REFCLSID classId, char (&keyName)[kTextCapacity]) {
  WCHAR guidText[kGuidTextLength];
  if (StringFromGUID2(classId, guidText, kGuidTextLength) == 0) return E_FAIL;
  static const char kPrefix[] = "CLSID\\";
  constexpr int kPrefixLength = sizeof(kPrefix) - 1;
  std::memcpy(keyName, kPrefix, kPrefixLength);
  return ToAnsi(guidText, keyName + kPrefixLength, kTextCapacity - kPrefixLength);
}

DWORD StringSize(const char* text) { return static_cast<DWORD>(std::strlen(text) + 1); }

// Removes `name` below `parent` with everything under it: ERROR_SUCCESS when it is gone, else the
// registry's error for the key that stayed (ERROR_FILE_NOT_FOUND when there was none to remove).
LONG RemoveTree(HKEY parent, LPCSTR name) {
  RegistryKey key;
  // A subkey that was just enumerated yet cannot be opened stays (its name may not survive the
  // ANSI round trip); counting it as removed would list it again at the same index for ever.
  const LONG opened = key.Open(parent, name, MAXIMUM_ALLOWED);
  if (opened != ERROR_SUCCESS) return opened;
  // Subkeys that stay are stepped over, so every pass either removes one or moves on: the walk ends.
  DWORD kept = 0;
  for (;;) {
    char subKey[kTextCapacity];
    DWORD length = kTextCapacity;
    const LONG listed = RegEnumKeyExA(key.get(), kept, subKey, &length, nullptr, nullptr, nullptr, nullptr);
    if (listed == ERROR_MORE_DATA) {
      ++kept;  // a name longer than the buffer cannot be named back to the registry
      continue;
    }
    if (listed != ERROR_SUCCESS) break;
    // An empty name would open and delete the key itself.
    if (subKey[0] == '\0' || RemoveTree(key.get(), subKey) != ERROR_SUCCESS) ++kept;
  }
  key.reset();
  // A subkey that stayed, or one the enumeration never reached, keeps the key: its deletion fails.
  return RegDeleteKeyA(parent, name);
}

}  // namespace

HRESULT ReadModulePath(HMODULE module, WCHAR (&path)[MAX_PATH]) {
  char narrow[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, narrow, MAX_PATH);
  if (length == 0) return static_cast<HRESULT>(0x80070000u | GetLastError());
  // A full buffer means the path was cut short: registering it would point COM at another file.
  if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
  if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, MAX_PATH) == 0) return LastErrorResult();
  return S_OK;
}

HRESULT WriteServerKey(CLSID classId, LPCWSTR name, LPCWSTR modulePath, LPCWSTR threadingModel,
                       LPCWSTR serverKeyName) {
  // Every string is converted before the first write, so one that does not fit writes nothing.
  char keyName[kTextCapacity];
  char nameText[kTextCapacity];
  char pathText[kTextCapacity];
  char modelText[kTextCapacity];
  char serverText[kTextCapacity];
  HRESULT hr = ClassKeyName(classId, keyName);
  if (FAILED(hr)) return hr;
  hr = ToAnsi(name, nameText, kTextCapacity);
  if (FAILED(hr)) return hr;
  hr = ToAnsi(modulePath, pathText, kTextCapacity);
  if (FAILED(hr)) return hr;
  hr = ToAnsi(threadingModel, modelText, kTextCapacity);
  if (FAILED(hr)) return hr;
  hr = ToAnsi(serverKeyName, serverText, kTextCapacity);
  if (FAILED(hr)) return hr;

  RegistryKey classKey;
  LONG error = classKey.Create(HKEY_CLASSES_ROOT, keyName);
  if (error != ERROR_SUCCESS) return RegistryResult(error);
  error = RegSetValueA(classKey.get(), nullptr, REG_SZ, nameText, StringSize(nameText));
  if (error != ERROR_SUCCESS) return RegistryResult(error);

  RegistryKey serverKey;
  error = serverKey.Create(classKey.get(), serverText);
  if (error != ERROR_SUCCESS) return RegistryResult(error);
  error = RegSetValueA(serverKey.get(), nullptr, REG_SZ, pathText, StringSize(pathText));
  if (error != ERROR_SUCCESS) return RegistryResult(error);
  error = RegSetValueExA(serverKey.get(), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(modelText),
                         StringSize(modelText));
  if (error != ERROR_SUCCESS) return RegistryResult(error);
  return S_OK;
}

HRESULT RemoveServerKey(CLSID classId) {
  char keyName[kTextCapacity];
  const HRESULT named = ClassKeyName(classId, keyName);
  if (FAILED(named)) return named;
  return DeleteKeyTree(HKEY_CLASSES_ROOT, keyName);
}

HRESULT DeleteKeyTree(HKEY parent, LPCSTR name) {
  if (name == nullptr || name[0] == '\0') return E_FAIL;
  const LONG error = RemoveTree(parent, name);
  // A key that is not there needs no removing; one that stays is a failure, never a success.
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) return S_OK;
  return RegistryResult(error);
}

HRESULT UpdateServerKeys(const ServerTable& table, LPCWSTR modulePath, BOOL registering) {
  HRESULT result = S_OK;
  for (int i = 0; i < table.RowCount(); ++i) {
    const ServerRow row = table.Row(i);
    result = registering ? WriteServerKey(*row.classId, row.name, modulePath, kThreadingModelBoth, kServerKeyName)
                         : RemoveServerKey(*row.classId);
    if (FAILED(result)) return result;
  }
  return result;
}
