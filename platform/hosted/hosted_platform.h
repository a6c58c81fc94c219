// Control surface of the hosted platform layer, for tests and tools of the native build: counts of
// the kernel objects the module holds, fault injection, the COM class table and the answers of the
// process queries. Nothing here exists in the Windows build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"

namespace hosted {

struct ObjectCounts {
  int64_t events = 0;         // open event handles
  int64_t threadHandles = 0;  // open thread handles
  int64_t runningThreads = 0; // threads started by CreateThread that have not returned
  int64_t criticalSections = 0;
  int64_t taskBlocks = 0;     // CoTaskMemAlloc blocks not yet freed
  int64_t timerPeriods = 0;   // timeBeginPeriod requests not yet ended
  bool operator==(const ObjectCounts& o) const {
    return events == o.events && threadHandles == o.threadHandles &&
           runningThreads == o.runningThreads && criticalSections == o.criticalSections &&
           taskBlocks == o.taskBlocks && timerPeriods == o.timerPeriods;
  }
};
ObjectCounts CurrentCounts();

// How many threads wait for the event `handle` right now, for tests that must know a thread is in
// its wait before they signal.
uint32_t WaitingThreads(HANDLE handle);

// Waits (up to timeoutMs) until no thread started through CreateThread is still running; returns
// whether that happened. Threads whose handle was closed early may still be finishing.
bool WaitForThreadsToFinish(uint32_t timeoutMs = 10000);

// Fault injection, off by default. Each kind counts its calls from the moment it is armed; the call
// whose ordinal equals `failAt` (1-based) fails, every other succeeds. 0 disarms.
// TimerPeriod: timeBeginPeriod answers TIMERR_NOCANDO and requests nothing.
enum class Fault { TaskMemory, Heap, EventCreation, ThreadCreation, TimerPeriod };
void FailNth(Fault kind, uint64_t failAt);
// Number of calls of that kind seen since it was last armed (or since start).
uint64_t CallsSeen(Fault kind);
// The code address of the call that was failed since the kind was last armed, or null when none
// was: the instruction after the call of NewObject/NewArray, CoTaskMemAlloc, CreateEventA or
// CreateThread (or timeBeginPeriod) in the caller. One address per allocation point, so fault walks can count them.
const void* FailedCallSite(Fault kind);
void ResetFaults();

// The multimedia timer requests (timeBeginPeriod) not yet ended (timeEndPeriod), in all or of one
// period, and the ends that found no request to end.
int64_t OutstandingTimerPeriods();
int64_t OutstandingTimerPeriods(uint32_t period);
uint64_t UnmatchedTimerPeriodEnds();

// Scheduling jitter, off by default: while on, entering a critical section or signalling an event
// now and then first yields or pauses for up to a fraction of a millisecond, so that stress tests
// meet the interleavings that plain runs almost never produce.
void SetScheduleJitter(bool on);

// COM class table consulted by CoCreateInstance.
using ClassCreator = std::function<HRESULT(IUnknown* outer, REFIID iid, void** object)>;
void RegisterClass(REFCLSID classId, ClassCreator creator);
void UnregisterClass(REFCLSID classId);
void ClearClassTable();

// Answers of the process queries.
void SetModuleFileName(const std::string& path);
void SetPlatformId(uint32_t platformId);  // as GetVersionExA reports it; NT by default
void SetVersionQueryFails(bool fails);    // GetVersionExA answers FALSE while set; off by default
// Modules for which DisableThreadLibraryCalls was called, in call order.
std::vector<HMODULE> ThreadLibraryCallsDisabled();
void ClearThreadLibraryCallsDisabled();
// Number of successful CoInitializeEx calls not yet balanced by CoUninitialize.
int64_t ComInitialisationDepth();

// In-memory registry behind the ANSI registry functions. The predefined roots HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS and HKEY_CURRENT_CONFIG start empty.
// Removes every key and value and disarms the registry faults; handles still open then refer to
// deleted keys.
void ClearRegistry();
// Handles from RegCreateKeyA and RegOpenKeyExA not yet closed.
size_t OpenRegistryKeyCount();
// NoDelete: RegDeleteKeyA of the key answers ERROR_ACCESS_DENIED. NoAccess: opening, creating and
// deleting it answer ERROR_ACCESS_DENIED, as for a key whose security denies everything.
// Unnamable: enumeration lists it, but opening, creating and deleting it by that name answer
// ERROR_FILE_NOT_FOUND, as for a key whose wide name has no exact ANSI form. The key is named by its
// path below `root`; false when it does not exist.
enum class KeyGuard { None, NoDelete, NoAccess, Unnamable };
bool GuardRegistryKey(HKEY root, const std::string& path, KeyGuard guard);
// The `failAt`th call (1-based, counted from now) of that function answers `error` and changes
// nothing; 0 disarms. Internal steps (the key RegSetValueA creates) are not counted.
enum class RegistryCall {
  CreateKey, OpenKey, CloseKey, DeleteKey, EnumKey, EnumValue, SetValue, SetValueEx, QueryValue,
  QueryValueEx
};
void FailRegistryCall(RegistryCall call, uint64_t failAt, uint32_t error);
// Calls of that function since it was last armed (or the registry cleared).
uint64_t RegistryCallsSeen(RegistryCall call);

}  // namespace hosted
