#include "framework/streaming_lock.h"

StreamingLock::StreamingLock(Owner& owner)
    : owner(owner), entrantsGone(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

bool StreamingLock::EnterUnlessHolderMayWait(CriticalSection* section) {
  {
    CriticalSectionLock lock(&entrantLock);
    if (entrants.fetch_add(1, std::memory_order_seq_cst) == 0) ResetEvent(entrantsGone.get());
  }
  // Counted before the look: a holder that marks itself after it sees this entrant and lets it
  // go first; one marked before it is seen here.
  if (HolderMayWait()) {
    EntrantDone();
    return false;
  }
  section->Enter();
  EntrantDone();
  return true;
}

void StreamingLock::EntrantDone() {
  CriticalSectionLock lock(&entrantLock);
  if (entrants.fetch_sub(1, std::memory_order_seq_cst) == 1) SetEvent(entrantsGone.get());
}

void StreamingLock::LetEntrantsGoFirst(CriticalSection* section) NO_THREAD_SAFETY_ANALYSIS {
  // An entrant waits in Enter behind this holder, which is about to wait for streaming threads.
  while (entrants.load(std::memory_order_seq_cst) > 0) {
    section->Leave();
    WaitForSingleObject(entrantsGone.get(), INFINITE);
    section->Enter();
  }
}

StreamingLockGuard::StreamingLockGuard(CriticalSection* section, StreamingLock& lock)
    : section(section), lock(lock), nested(section->HeldByCallingThread()) {
  // Marked before it enters, so that no streaming thread starts to wait for the lock behind it.
  lock.MarkHolder();
  section->Enter();
  if (!nested) lock.LetEntrantsGoFirst(section);
}

StreamingLockGuard::StreamingLockGuard(CriticalSection* section, StreamingLock& lock, Adopt)
    : section(section), lock(lock), nested(!section->HeldOnce()) {
  lock.MarkHolder();
  if (!nested) lock.LetEntrantsGoFirst(section);
}

StreamingLockGuard::~StreamingLockGuard() {
  for (;;) {
    lock.owner.RunHandedOver();
    lock.UnmarkHolder();
    // Unmarked first, then looked: work handed over after this look saw no marked holder and was
    // taken back by its thread.
    if (!lock.owner.HasHandedOver()) break;
    lock.MarkHolder();
    if (!nested) lock.LetEntrantsGoFirst(section);
  }
  section->Leave();
}
