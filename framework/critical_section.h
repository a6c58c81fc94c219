// A re-entrant lock that owns its platform critical section: made by its constructor, deleted by
// its destructor, so no owner pairs InitializeCriticalSection with DeleteCriticalSection by hand.
// It is a lock to clang's analysis; CriticalSectionLock holds one for a scope.
#pragma once

#include <atomic>
#include <cassert>

#include "platform/kernel.h"
#include "platform/thread_annotations.h"

class CAPABILITY("critical section") CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section); }
  ~CriticalSection() { DeleteCriticalSection(&section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Re-entrant on the owning thread, but not to the analysis: it reports a function that enters a
  // section it already holds, so a callee that runs with the section held says so with REQUIRES,
  // or, where its callers hold it through a pointer of their own, with AssertHeld.
  void Enter() ACQUIRE();
  void Leave() RELEASE();
  // Enters only when no other thread holds the section.
  bool TryEnter() TRY_ACQUIRE(true);

  // Whether the calling thread holds the section, and (for its holder) whether it holds it once.
  bool HeldByCallingThread() const { return owner.load(std::memory_order_relaxed) == GetCurrentThreadId(); }
  bool HeldOnce() const { return depth == 1; }

  // Returns only when the calling thread holds the section: debug builds stop at once otherwise.
  void AssertHeld() const ASSERT_CAPABILITY(this) {
    assert(owner.load(std::memory_order_relaxed) == GetCurrentThreadId() && "the caller must hold this lock");
  }

 private:
  // Written by the holder only, as it enters first and leaves last; read by AssertHeld, where
  // only the calling thread's own identifier can match.
  void NoteEntered() {
    if (depth++ == 0) owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  }

  CRITICAL_SECTION section;
  std::atomic<DWORD> owner{0};
  int depth = 0;  // the holder's entries; touched only with the section held
};

// The class is the lock: its members hand the platform section's acquisition on as its own, which
// the analysis cannot follow through the section inside.
inline void CriticalSection::Enter() NO_THREAD_SAFETY_ANALYSIS {
  EnterCriticalSection(&section);
  NoteEntered();
}

inline void CriticalSection::Leave() NO_THREAD_SAFETY_ANALYSIS {
  if (--depth == 0) owner.store(0, std::memory_order_relaxed);
  LeaveCriticalSection(&section);
}

inline bool CriticalSection::TryEnter() NO_THREAD_SAFETY_ANALYSIS {
  if (!TryEnterCriticalSection(&section)) return false;
  NoteEntered();
  return true;
}

// A place in the lock order, named only in annotations, so that locks of different layers are
// ordered without naming each other's fields: an owner's state lock (a filter's, which its pins
// share) is ordered before `innerLocks`, and every lock that an object below the owner takes while
// the state lock's holder may be calling it after it (the lock table in
// filter/pcm_stream_filter.h lists them). Never defined.
struct CAPABILITY("lock order") LockOrderPlace {};
extern LockOrderPlace innerLocks;

// Holds a critical section for the lifetime of a scope.
class SCOPED_CAPABILITY CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection* section) ACQUIRE(section) : section(section) { section->Enter(); }
  ~CriticalSectionLock() RELEASE() { section->Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection* const section;
};
