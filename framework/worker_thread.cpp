#include "framework/worker_thread.h"

#include <cassert>

#include "framework/critical_section.h"
#include "platform/com.h"

namespace {
// Enters the multithreaded apartment through ole32 only when the process has it loaded already;
// the module never loads COM on its own account.
HRESULT InitThreadCom() {
  HMODULE ole32 = GetModuleHandleA("ole32.dll");
  if (!ole32) return E_FAIL;
  FARPROC entry = GetProcAddress(ole32, "CoInitializeEx");
  if (!entry) return E_FAIL;
  // Through void* because the look-up hands out a generic function pointer.
  auto coInitializeEx = reinterpret_cast<CoInitializeExFunction>(reinterpret_cast<void*>(entry));
  return coInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE);
}
}  // namespace

WorkerThread::WorkerThread()
    : requestEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      answerEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() { JoinThread(); }

bool WorkerThread::StartThread() {
  CriticalSectionLock lock(&accessLock);
  if (!HasEvents() || threadHandle.load(std::memory_order_acquire)) return false;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WorkerThread::ThreadStart, this, 0, &threadId);
  if (!thread) return false;
  threadHandle.store(thread, std::memory_order_release);
  return true;
}

DWORD WorkerThread::SendRequest(DWORD value) {
  assert(!IsCurrentThread() && "the worker would wait for its own answer");
  CriticalSectionLock lock(&accessLock);
  if (!threadHandle.load(std::memory_order_acquire)) return static_cast<DWORD>(E_FAIL);
  requestValue = value;
  requestPending.store(true, std::memory_order_release);
  SetEvent(requestEvent.get());
  WaitForSingleObject(answerEvent.get(), INFINITE);
  return answerValue;
}

void WorkerThread::JoinThread() {
  assert(!IsCurrentThread() && "the worker would wait for its own end");
  HANDLE thread = threadHandle.exchange(nullptr, std::memory_order_acq_rel);
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

bool WorkerThread::IsCurrentThread() const {
  const DWORD running = runningThreadId.load(std::memory_order_acquire);
  return running != 0 && running == GetCurrentThreadId();
}

DWORD WorkerThread::WaitForRequest() {
  WaitForSingleObject(requestEvent.get(), INFINITE);
  return requestValue;
}

bool WorkerThread::PeekRequest(DWORD* value) {
  // The flag, not the event: a look costs no call into the system while nothing is pending.
  if (!requestPending.load(std::memory_order_acquire)) return false;
  if (value) *value = requestValue;
  return true;
}

void WorkerThread::AnswerRequest(DWORD answer) {
  answerValue = answer;
  // Reset before answering, so a released caller's next request is never mistaken for this one.
  requestPending.store(false, std::memory_order_relaxed);
  ResetEvent(requestEvent.get());
  SetEvent(answerEvent.get());
}

DWORD WINAPI WorkerThread::ThreadStart(void* parameter) {
  auto* self = static_cast<WorkerThread*>(parameter);
  self->runningThreadId.store(GetCurrentThreadId(), std::memory_order_release);
  const HRESULT com = InitThreadCom();
  const DWORD exitCode = self->ThreadMain();
  self->runningThreadId.store(0, std::memory_order_release);
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
