// Hosted process queries: module look-up (which finds no system DLL, so the module's COM-less
// paths run), the module's file name, the version query and the ANSI/wide conversions.
#include <cstring>
#include <string>

#include "platform/hosted/hosted_mutex.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/kernel.h"

namespace {
hosted::HostedMutex settingsMutex;
std::string moduleFileName GUARDED_BY(settingsMutex) = "C:\\Program Files\\Velmora\\velmora_lpcm.ax";
DWORD platformId GUARDED_BY(settingsMutex) = VER_PLATFORM_WIN32_NT;
char moduleToken;  // the address stands for the module's own handle
bool versionQueryFails GUARDED_BY(settingsMutex) = false;
std::vector<HMODULE> threadCallsDisabled GUARDED_BY(settingsMutex);
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

namespace hosted {
void SetModuleFileName(const std::string& path) {
  hosted::HostedLock lock(settingsMutex);
  moduleFileName = path;
}
void SetPlatformId(uint32_t id) {
  hosted::HostedLock lock(settingsMutex);
  platformId = id;
}
void SetVersionQueryFails(bool fails) {
  hosted::HostedLock lock(settingsMutex);
  versionQueryFails = fails;
}
std::vector<HMODULE> ThreadLibraryCallsDisabled() {
  hosted::HostedLock lock(settingsMutex);
  return threadCallsDisabled;
}
void ClearThreadLibraryCallsDisabled() {
  hosted::HostedLock lock(settingsMutex);
  threadCallsDisabled.clear();
}
}  // namespace hosted

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  // Only the process's own module is known; no system DLL is loaded here.
  return name == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR) { return nullptr; }

BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
  hosted::HostedLock lock(settingsMutex);
  threadCallsDisabled.push_back(module);
  return TRUE;
}
DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

DWORD WINAPI GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  hosted::HostedLock lock(settingsMutex);
  if (!buffer || size == 0) {
    lastError = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  const size_t length = moduleFileName.size();
  if (length == 0) {
    // An empty name stands for a module the loader does not know.
    buffer[0] = '\0';
    lastError = ERROR_MOD_NOT_FOUND;
    return 0;
  }
  if (length >= size) {
    // As on Windows: truncated, terminated, the full buffer size returned and the error set.
    std::memcpy(buffer, moduleFileName.data(), size - 1);
    buffer[size - 1] = '\0';
    lastError = ERROR_INSUFFICIENT_BUFFER;
    return size;
  }
  std::memcpy(buffer, moduleFileName.c_str(), length + 1);
  return static_cast<DWORD>(length);
}

BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
  hosted::HostedLock lock(settingsMutex);
  if (versionQueryFails) return FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = platformId;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}

// The hosted ANSI code page is Latin-1: every byte maps to the code unit of the same value.
int WINAPI MultiByteToWideChar(UINT, DWORD, LPCSTR source, int count, LPWSTR wide, int capacity) {
  if (!source) {
    lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  const int length = count < 0 ? static_cast<int>(std::strlen(source)) + 1 : count;
  if (capacity == 0) return length;
  if (!wide || capacity < length) {
    lastError = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  for (int i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(source[i]);
  return length;
}

int WINAPI WideCharToMultiByte(UINT, DWORD, LPCWSTR source, int count, LPSTR narrow, int capacity, LPCSTR,
                               BOOL* usedDefault) {
  if (!source) {
    lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  int length = count;
  if (count < 0) {
    length = 0;
    while (source[length]) ++length;
    ++length;
  }
  if (usedDefault) *usedDefault = FALSE;
  if (capacity == 0) return length;
  if (!narrow || capacity < length) {
    lastError = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  for (int i = 0; i < length; ++i) {
    const char16_t unit = source[i];
    if (unit > 0xFF && usedDefault) *usedDefault = TRUE;
    narrow[i] = unit > 0xFF ? '?' : static_cast<char>(unit);
  }
  return length;
}

}  // extern "C"
