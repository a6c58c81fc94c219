// Holds a critical section for the lifetime of a scope.
#pragma once

#include "platform/kernel.h"

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* section) : section(section) { EnterCriticalSection(section); }
  ~CriticalSectionLock() { LeaveCriticalSection(section); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* const section;
};
