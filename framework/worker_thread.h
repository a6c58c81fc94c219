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

  // Caller side; never called from the worker itself. A caller that holds its owner's state lock
  // while it waits for the answer or the end holds it as one that may wait for a streaming thread
  // (StreamingLockGuard), so that the worker's peers can hand it what they cannot wait for.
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

 protected:
  virtual DWORD ThreadMain() = 0;
  // The owner must have ended its thread (answered an ending request) before destruction.
  virtual ~WorkerThread();

  // Thread side; the request stays pending until answered.
  DWORD WaitForRequest();
  bool PeekRequest(DWORD* value = nullptr);
  void AnswerRequest(DWORD answer);

 private:
  static DWORD WINAPI ThreadStart(void* parameter);

  UniqueHandle requestEvent;  // manual reset: set from posting until answering
  UniqueHandle answerEvent;   // auto reset: releases exactly one caller
  // Written before the matching event is signalled and read after it is seen; the events order them
  // (and `requestPending` the request for PeekRequest).
  DWORD requestValue = 0;
  DWORD answerValue = 0;
  // Set by SendRequest (release, after the value) and cleared by AnswerRequest; read by the thread's
  // PeekRequest, which so needs no wait on the event.
  std::atomic<bool> requestPending{false};
  // Written by StartThread and JoinThread (exchanged, so one party closes it); read by HasThread.
  std::atomic<HANDLE> threadHandle{nullptr};
  // The running thread's identifier (0 when none runs): written by the thread itself as it starts
  // and ends, read by any thread that asks whether it is the worker's.
  std::atomic<DWORD> runningThreadId{0};
  // Held by a caller while it waits for the answer; the owner's state lock comes before it.
  CriticalSection accessLock ACQUIRED_AFTER(peerCalls, innerLocks);
};
