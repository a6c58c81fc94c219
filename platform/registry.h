// The ANSI registry functions of advapi32 that registration calls, with the predefined root keys,
// value types and key access rights. Every function answers a Win32 error code (ERROR_SUCCESS on
// success) and never sets the thread's last error.
#pragma once

#include "platform_types.h"

using REGSAM = DWORD;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// The predefined keys are the 32-bit values 0x80000000... sign-extended to a handle, as the
// system defines them (so they match on a 64-bit build too).
constexpr ULONG_PTR PredefinedKeyValue(uint32_t value) {
  return static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
}
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000003u));
inline const HKEY HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000004u));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(PredefinedKeyValue(0x80000005u));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Standard and key-specific access rights.
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | KEY_QUERY_VALUE |
                                  KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |
                                  KEY_NOTIFY | KEY_CREATE_LINK;
static_assert(KEY_READ == 0x00020019 && KEY_WRITE == 0x00020006 && KEY_ALL_ACCESS == 0x000F003F,
              "access masks as the system defines them");

// Creates (with every missing parent) or opens a key; null or "" gives a new handle to `key`.
PLATFORM_IMPORT LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result);
PLATFORM_IMPORT LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                          HKEY* result);
PLATFORM_IMPORT LONG WINAPI RegCloseKey(HKEY key);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
PLATFORM_IMPORT LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Enumerates subkey names; `nameLength` goes in as the buffer's capacity in characters and comes
// back as the name's length without the terminator. Past the last: ERROR_NO_MORE_ITEMS.
PLATFORM_IMPORT LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength,
                                          DWORD* reserved, LPSTR className, DWORD* classLength,
                                          FILETIME* lastWriteTime);
PLATFORM_IMPORT LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, DWORD* nameLength,
                                          DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
// Sets the default value of `key` (or of its subkey, created if missing); only REG_SZ is accepted
// and the stored size is the string's length plus one, whatever `dataSize` says.
PLATFORM_IMPORT LONG WINAPI RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data,
                                         DWORD dataSize);
// Deletes one value of `key` (ERROR_FILE_NOT_FOUND when it has none of that name).
PLATFORM_IMPORT LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
PLATFORM_IMPORT LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                           const BYTE* data, DWORD dataSize);
PLATFORM_IMPORT LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type,
                                             BYTE* data, DWORD* dataSize);
// Reads the default value of `key` or of its subkey; an unset default reads as "".
PLATFORM_IMPORT LONG WINAPI RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize);

#if defined(__i386__)
static_assert(sizeof(FILETIME) == 8, "i686 FILETIME is 8 bytes");
static_assert(sizeof(HKEY) == 4, "i686 handles are 32 bits");
#elif defined(__x86_64__)
static_assert(sizeof(FILETIME) == 8, "x86-64 FILETIME is 8 bytes");
static_assert(sizeof(HKEY) == 8, "x86-64 handles are 64 bits");
#endif
