// What a filter's state lock needs so that its streaming threads can call back into the filter
// while a holder of the lock waits for one of them. A holder that may wait for a streaming thread
// (directly: a worker's answer, its end, the delivery going idle; or inside a peer's call: a flush
// passed downstream, the output's flush-call lock) holds the lock through a StreamingLockGuard,
// and only so. The guard marks its holder from before it enters until it leaves; a streaming
// thread that finds the lock taken by a marked holder hands its work over (the owner keeps it) and
// returns, and the guard runs whatever was handed over before it lets the lock go. A holder that
// is not marked never waits for a streaming thread, so a streaming thread may wait for it; a marked
// holder that comes while a streaming thread waits so lets that thread go first.
#pragma once

#include <atomic>

#include "framework/critical_section.h"
#include "framework/peer_call.h"
#include "framework/unique_handle.h"
#include "platform/kernel.h"

class StreamingLock {
 public:
  // The owner of the work that streaming threads hand over.
  class Owner {
   public:
    // Runs, in the order handed over, what streaming threads handed over; called by a marked
    // holder with the state lock held, just before it lets the lock go.
    virtual void RunHandedOver() = 0;
    // Whether anything handed over waits to be run.
    virtual bool HasHandedOver() = 0;

   protected:
    ~Owner() = default;
  };

  explicit StreamingLock(Owner& owner);
  StreamingLock(const StreamingLock&) = delete;
  StreamingLock& operator=(const StreamingLock&) = delete;

  // False when the platform refused its event; the owner then fails its construction.
  bool HasEvent() const { return static_cast<bool>(entrantsGone); }

  // Streaming-thread side. Whether a marked holder holds the lock or is on its way to it: work
  // handed over before this answered true is run by such a holder before the lock is free again.
  bool HolderMayWait() const { return markedHolders.load(std::memory_order_seq_cst) > 0; }
  // Enters `section`, the state lock, unless a marked holder holds it or comes for it meanwhile
  // (then false, and the caller hands its work over). Waits only behind holders that wait for no
  // streaming thread.
  bool EnterUnlessHolderMayWait(CriticalSection* section) TRY_ACQUIRE(true, section);
  // For diagnostics and tests: whether a streaming thread waits in EnterUnlessHolderMayWait.
  bool StreamingThreadWaiting() const { return entrants.load(std::memory_order_seq_cst) > 0; }

 private:
  friend class StreamingLockGuard;
  // The guard's side: marks the calling thread and, holding the section, lets a streaming thread
  // that waits to enter go first.
  void MarkHolder() { markedHolders.fetch_add(1, std::memory_order_seq_cst); }
  void UnmarkHolder() { markedHolders.fetch_sub(1, std::memory_order_seq_cst); }
  void LetEntrantsGoFirst(CriticalSection* section);
  void EntrantDone();

  Owner& owner;
  // Marked holders: changed by them, read by streaming threads; sequentially consistent with
  // `entrants`, so that a holder and an entrant never both miss each other.
  std::atomic<int> markedHolders{0};
  // Streaming threads waiting to enter behind an unmarked holder; changed under `entrantLock` by
  // them, read by marked holders.
  std::atomic<int> entrants{0};
  // Manual reset: signalled while no streaming thread waits to enter; set and reset under
  // `entrantLock`, waited for by a marked holder that has let the section go.
  UniqueHandle entrantsGone;
  CriticalSection entrantLock ACQUIRED_AFTER(peerCalls, innerLocks);
};

// Holds the state lock as a holder that may wait for a streaming thread (see StreamingLock). Its
// release runs what streaming threads handed over meanwhile, and nothing is left behind: work
// handed over while it unmarks itself is either run by it or taken back by its streaming thread.
class SCOPED_CAPABILITY StreamingLockGuard {
 public:
  StreamingLockGuard(CriticalSection* section, StreamingLock& lock) ACQUIRE(section);
  // For a streaming thread that has entered the section already (TryEnter or
  // EnterUnlessHolderMayWait): the guard marks it and releases the section.
  struct Adopt {};
  StreamingLockGuard(CriticalSection* section, StreamingLock& lock, Adopt) REQUIRES(section);
  ~StreamingLockGuard() RELEASE();
  StreamingLockGuard(const StreamingLockGuard&) = delete;
  StreamingLockGuard& operator=(const StreamingLockGuard&) = delete;

 private:
  CriticalSection* const section;
  StreamingLock& lock;
  // Entered by a thread that held the section already: the outer hold lets entrants go first.
  const bool nested;
};
