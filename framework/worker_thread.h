// One worker thread per owner with a synchronous one-slot request channel: a caller posts a 32-bit
// request and blocks until the thread answers it. The thread can block for the next request or
// only look whether one is pending, so a busy loop notices requests between units of work.
#pragma once

#include <atomic>

#include "framework/critical_section.h"
#include "framework/peer_call.h"
#include "framework/unique_handle.h"
#include "platform/kernel.h"

class WorkerThread {
 public:
  WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Caller side; never called from the worker itself.
  bool StartThread();
  DWORD SendRequest(DWORD value);
  void JoinThread();
  bool HasThread() const { return threadHandle.load(std::memory_order_acquire) != nullptr; }
  // False when the platform refused one of the request events: such a worker starts no thread
  // (a thread without its events would answer no request), and its owner fails its construction.
  bool HasEvents() const { return requestEvent && answerEvent; }
  // Whether the calling thread is this worker's own: a peer that calls back on it must not be
  // made to wait for the worker.
  bool IsCurrentThread() const;
  // Whether a caller is waiting for this worker's thread: for an answer, for its end, or (through
  // AwaitScope) for anything else the thread has to finish first. Such a caller holds the owner's
  // state lock, so a peer's call-back on the worker's thread must not wait for that lock.
  bool IsAwaited() const { return awaiting.load(std::memory_order_seq_cst) > 0; }

 protected:
  virtual DWORD ThreadMain() = 0;
  // The owner must have ended its thread (answered an ending request) before destruction.
  virtual ~WorkerThread();

  // Thread side; the request stays pending until answered.
  DWORD WaitForRequest();
  bool PeekRequest(DWORD* value = nullptr);
  void AnswerRequest(DWORD answer);

  // Marks a caller's wait for the worker's thread for the scope's life (see IsAwaited).
  class AwaitScope {
   public:
    explicit AwaitScope(const WorkerThread& worker) : worker(worker) {
      worker.awaiting.fetch_add(1, std::memory_order_seq_cst);
    }
    ~AwaitScope() { worker.awaiting.fetch_sub(1, std::memory_order_seq_cst); }
    AwaitScope(const AwaitScope&) = delete;
    AwaitScope& operator=(const AwaitScope&) = delete;

   private:
    const WorkerThread& worker;
  };

 private:
  static DWORD WINAPI ThreadStart(void* parameter);

  UniqueHandle requestEvent;  // manual reset: set from posting until answering
  UniqueHandle answerEvent;   // auto reset: releases exactly one caller
  // Written before the matching event is signalled and read after it is seen; the events order them.
  DWORD requestValue = 0;
  DWORD answerValue = 0;
  // Written by StartThread and JoinThread (exchanged, so one party closes it); read by HasThread.
  std::atomic<HANDLE> threadHandle{nullptr};
  // The running thread's identifier (0 when none runs): written by the thread itself as it starts
  // and ends, read by any thread that asks whether it is the worker's.
  std::atomic<DWORD> runningThreadId{0};
  // Callers waiting for the thread; changed by them, read by peers' call-backs on the thread.
  mutable std::atomic<int> awaiting{0};
  // Held by a caller while it waits for the answer; the owner's state lock comes before it.
  CriticalSection accessLock ACQUIRED_AFTER(peerCalls, innerLocks);
};
