// Win32 kernel services the module calls: events, critical sections, threads, waits, module and
// version queries, ANSI/wide conversion and the runtime's pairwise byte swap.
#pragma once

#include "platform_types.h"
#include "thread_annotations.h"

// Layout of RTL_CRITICAL_SECTION (24 bytes on i686, 40 on x86-64). The hosted layer keeps its own
// lock object behind DebugInfo; callers treat the structure as opaque. A lock to clang's analysis.
struct CAPABILITY("critical section") CRITICAL_SECTION {
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};

struct SECURITY_ATTRIBUTES;

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(void* parameter);
using FARPROC = INT_PTR(WINAPI*)();

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr UINT CP_ACP = 0;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

PLATFORM_IMPORT HANDLE WINAPI CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset,
                                           BOOL initialState, LPCSTR name);
PLATFORM_IMPORT BOOL WINAPI SetEvent(HANDLE event);
PLATFORM_IMPORT BOOL WINAPI ResetEvent(HANDLE event);
PLATFORM_IMPORT DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
PLATFORM_IMPORT BOOL WINAPI CloseHandle(HANDLE object);

PLATFORM_IMPORT void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section);
// Re-entrant on the owning thread, but not to the analysis: it reports a function that enters a
// section it already holds, so a callee that runs with the section held says so with REQUIRES.
PLATFORM_IMPORT void WINAPI EnterCriticalSection(CRITICAL_SECTION* section) ACQUIRE(section);
PLATFORM_IMPORT void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section) RELEASE(section);
// Enters only when no other thread holds the section (non-zero: entered).
PLATFORM_IMPORT BOOL WINAPI TryEnterCriticalSection(CRITICAL_SECTION* section) TRY_ACQUIRE(1, section);
PLATFORM_IMPORT void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section) EXCLUDES(section);

PLATFORM_IMPORT HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES* attributes, size_t stackSize,
                                           LPTHREAD_START_ROUTINE start, void* parameter,
                                           DWORD creationFlags, DWORD* threadId);
PLATFORM_IMPORT void WINAPI Sleep(DWORD milliseconds);
PLATFORM_IMPORT DWORD WINAPI GetCurrentThreadId();
PLATFORM_IMPORT DWORD WINAPI GetLastError();
PLATFORM_IMPORT void WINAPI SetLastError(DWORD error);

PLATFORM_IMPORT HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
PLATFORM_IMPORT FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Loads a system DLL the module does not import (null when the system has none).
PLATFORM_IMPORT HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
PLATFORM_IMPORT DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
PLATFORM_IMPORT BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info);
// Asks the loader not to call DllMain for thread attach and detach.
PLATFORM_IMPORT BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);

PLATFORM_IMPORT int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte,
                                              int multiByteCount, LPWSTR wide, int wideCount);
PLATFORM_IMPORT int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide,
                                              int wideCount, LPSTR multiByte, int multiByteCount,
                                              LPCSTR defaultChar, BOOL* usedDefault);

// The C runtime's pairwise byte swap (cdecl, from msvcrt on Windows).
PLATFORM_IMPORT void _swab(char* source, char* destination, int length);

#if defined(__i386__)
static_assert(sizeof(CRITICAL_SECTION) == 24, "i686 CRITICAL_SECTION is 24 bytes");
static_assert(sizeof(OSVERSIONINFOA) == 148, "i686 OSVERSIONINFOA is 148 bytes");
#elif defined(__x86_64__)
static_assert(sizeof(CRITICAL_SECTION) == 40, "x86-64 CRITICAL_SECTION is 40 bytes");
static_assert(offsetof(CRITICAL_SECTION, LockCount) == 8 && offsetof(CRITICAL_SECTION, OwningThread) == 16 &&
                  offsetof(CRITICAL_SECTION, SpinCount) == 32,
              "x86-64 CRITICAL_SECTION fields");
static_assert(sizeof(OSVERSIONINFOA) == 148, "x86-64 OSVERSIONINFOA is 148 bytes");
#endif
