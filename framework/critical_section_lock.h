// Holds a critical section for the lifetime of a scope.
#pragma once

#include "platform/kernel.h"
#include "platform/thread_annotations.h"

class SCOPED_CAPABILITY CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* section) ACQUIRE(section) : section(section) {
    EnterCriticalSection(section);
  }
  ~CriticalSectionLock() RELEASE() { LeaveCriticalSection(section); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* const section;
};
