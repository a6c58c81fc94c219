#include "module_registration.h"

#include "parser_graph.h"
#include "velmora_lpcm.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace

// The module serves one architecture: a client gets only the one registered in its own half of the
// registry.
bool OtherArchitectureRegistered() {
  REGSAM otherView = 0;
#ifdef _WIN64
  otherView = KEY_WOW64_32KEY;
#else
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;  // 32-bit Windows has one half
  otherView = KEY_WOW64_64KEY;
#endif
  wchar_t clsid[64] = {};
  StringFromGUID2(CLSID_PcmStreamFilter, clsid, 64);
  const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | otherView, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

std::string NotRegisteredMessage(const char* program, HRESULT hr) {
#ifdef _WIN64
  const char *bits = "64", *otherBits = "32", *folder = "x64", *otherFolder = "x86";
#else
  const char *bits = "32", *otherBits = "64", *folder = "x86", *otherFolder = "x64";
#endif
  // The regsvr32 of this architecture: System32's for 64-bit programs and on 32-bit Windows,
  // SysWOW64's for 32-bit programs on 64-bit Windows.
  wchar_t system[MAX_PATH] = {};
  UINT length = 0;
#ifndef _WIN64
  length = GetSystemWow64DirectoryW(system, MAX_PATH);
#endif
  if (length == 0 || length >= MAX_PATH) length = GetSystemDirectoryW(system, MAX_PATH);
  std::string message = std::string("the ") + bits + "-bit LPCM parser is not registered (" + HexOf(hr) +
                        "): this " + bits + "-bit " + program + " needs the module of its architecture, " + folder +
                        "\\velmora_lpcm.ax; register it with " + Utf8(system) + "\\regsvr32.exe as administrator";
  if (OtherArchitectureRegistered())
    message += std::string(" (only the ") + otherBits + "-bit module is registered; " + otherFolder + "\\" + program +
               ".exe uses that one)";
  return message;
}
