// Hosted kernel objects: events, critical sections and threads over the C++ standard library,
// counted so that tests can prove that nothing the module creates outlives it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/hosted/hosted_faults.h"
#include "platform/hosted/hosted_mutex.h"
#include "platform/kernel.h"
#include "platform/thread_annotations.h"

namespace {

std::atomic<int64_t> liveEvents{0};
std::atomic<int64_t> liveThreadHandles{0};
std::atomic<int64_t> runningThreads{0};
std::atomic<int64_t> liveSections{0};
// Lowered under runningMutex, so that a waiter cannot miss the last thread's notification.
hosted::HostedMutex runningMutex;
std::condition_variable runningChanged;

struct KernelObject {
  enum class Kind { Event, Thread } kind;
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;
};

// Releases exactly the waiters that the kernel releases: a manual-reset set releases every thread
// waiting at that moment, even when a reset follows at once (each waiter remembers the count of
// sets it began under); an auto-reset set releases one waiting thread, or, with none waiting,
// leaves the event signalled for the next.
struct EventObject : KernelObject {
  EventObject(bool manual, bool initial) : KernelObject(Kind::Event), manualReset(manual), signalled(initial) {}
  hosted::HostedMutex mutex;
  std::condition_variable changed;
  const bool manualReset;
  bool signalled GUARDED_BY(mutex);
  uint64_t sets GUARDED_BY(mutex) = 0;     // manual reset: every SetEvent so far
  uint32_t waiters GUARDED_BY(mutex) = 0;  // threads waiting
  uint32_t releases GUARDED_BY(mutex) = 0; // auto reset: sets granted to waiters, not yet taken
};

struct ThreadState {
  hosted::HostedMutex mutex;
  std::condition_variable finished;
  bool done GUARDED_BY(mutex) = false;
  DWORD exitCode GUARDED_BY(mutex) = 0;
};

struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(Kind::Thread), state(std::make_shared<ThreadState>()) {}
  std::shared_ptr<ThreadState> state;
  std::thread thread;
};

// Waits with `mutex` held until `ready`, which `mutex` guards, is true or `ms` have passed; whether
// it is true.
bool WaitOn(hosted::HostedMutex& mutex, std::condition_variable& changed, const bool& ready, DWORD ms)
    REQUIRES(mutex) {
  // A zero time-out only tests the state, as the kernel's does; a timed wait with a deadline
  // already past would still sleep for the timer slack, tens of microseconds on every poll.
  if (ms == 0) return ready;
  if (ms == INFINITE) {
    while (!ready) mutex.Wait(changed);
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ready) {
    if (!mutex.WaitUntil(changed, deadline)) return ready;
  }
  return true;
}

// Waits with `mutex` held until `ready()` or `ms` have passed; whether it holds.
template <class Ready>
bool WaitFor(hosted::HostedMutex& mutex, std::condition_variable& changed, Ready ready, DWORD ms) REQUIRES(mutex) {
  if (ms == 0) return ready();
  if (ms == INFINITE) {
    while (!ready()) mutex.Wait(changed);
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ready()) {
    if (!mutex.WaitUntil(changed, deadline)) return ready();
  }
  return true;
}

// Whether the calling thread was released by `event` within `ms`; takes an auto-reset event's
// signal or release for itself. The conditions run inside WaitFor, with the mutex held, which the
// analysis cannot follow into a lambda.
bool WaitForEvent(EventObject& event, DWORD ms) REQUIRES(event.mutex) {
  if (event.manualReset) {
    const uint64_t setsBefore = event.sets;
    ++event.waiters;
    const bool released = WaitFor(event.mutex, event.changed, [&]() NO_THREAD_SAFETY_ANALYSIS {
      return event.signalled || event.sets != setsBefore;
    }, ms);
    --event.waiters;
    return released;
  }
  if (event.signalled) {
    event.signalled = false;
    return true;
  }
  if (ms == 0) return false;
  ++event.waiters;
  WaitFor(event.mutex, event.changed, [&]() NO_THREAD_SAFETY_ANALYSIS { return event.releases > 0; }, ms);
  --event.waiters;
  if (event.releases > 0) {
    --event.releases;
    return true;
  }
  return false;
}

std::atomic<bool> jitterOn{false};

// One call in eight yields; one in 64 pauses up to 200 microseconds.
void Jitter() {
  if (!jitterOn.load(std::memory_order_relaxed)) return;
  thread_local std::minstd_rand random(static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  const unsigned roll = random() % 64;
  if (roll == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
  } else if (roll < 8) {
    std::this_thread::yield();
  }
}

thread_local DWORD currentThreadId = 0;
std::atomic<DWORD> nextThreadId{1};

}  // namespace

namespace hosted {
ObjectCounts CurrentCounts() {
  ObjectCounts c;
  c.events = liveEvents.load();
  c.threadHandles = liveThreadHandles.load();
  c.runningThreads = runningThreads.load();
  c.criticalSections = liveSections.load();
  c.taskBlocks = LiveTaskBlocks();
  c.timerPeriods = OutstandingTimerPeriods();
  return c;
}

void SetScheduleJitter(bool on) { jitterOn.store(on); }

bool WaitForThreadsToFinish(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  HostedLock lock(runningMutex);
  while (runningThreads.load() != 0) {
    if (!runningMutex.WaitUntil(runningChanged, deadline)) return runningThreads.load() == 0;
  }
  return true;
}
}  // namespace hosted

extern "C" {

HANDLE WINAPI CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR) {
  if (!hosted::PermitCall(hosted::Fault::EventCreation, __builtin_return_address(0))) return nullptr;
  ++liveEvents;
  return static_cast<KernelObject*>(new EventObject(manualReset != FALSE, initialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (!object || object->kind != KernelObject::Kind::Event) return FALSE;
  auto* event = static_cast<EventObject*>(object);
  Jitter();
  {
    hosted::HostedLock lock(event->mutex);
    if (event->manualReset) {
      event->signalled = true;
      ++event->sets;
    } else if (event->waiters > event->releases) {
      ++event->releases;
    } else {
      event->signalled = true;
    }
  }
  event->changed.notify_all();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (!object || object->kind != KernelObject::Kind::Event) return FALSE;
  auto* event = static_cast<EventObject*>(object);
  hosted::HostedLock lock(event->mutex);
  event->signalled = false;
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto* object = static_cast<KernelObject*>(handle);
  if (!object) return WAIT_FAILED;
  if (object->kind == KernelObject::Kind::Event) {
    auto* event = static_cast<EventObject*>(object);
    hosted::HostedLock lock(event->mutex);
    return WaitForEvent(*event, ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  auto state = static_cast<ThreadObject*>(object)->state;
  hosted::HostedLock lock(state->mutex);
  return WaitOn(state->mutex, state->finished, state->done, ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (!object) return FALSE;
  if (object->kind == KernelObject::Kind::Event) {
    --liveEvents;
  } else {
    auto* thread = static_cast<ThreadObject*>(object);
    bool done;
    {
      hosted::HostedLock lock(thread->state->mutex);
      done = thread->state->done;
    }
    // A finished thread is joined; a running one goes on alone, as on Windows.
    if (done) thread->thread.join();
    else thread->thread.detach();
    --liveThreadHandles;
  }
  delete object;
  return TRUE;
}

void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section) {
  std::memset(section, 0, sizeof(*section));
  section->DebugInfo = new std::recursive_mutex;
  ++liveSections;
}

// The section's own implementation: the analysis cannot see the mutex behind DebugInfo.
void WINAPI EnterCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
  Jitter();
  static_cast<std::recursive_mutex*>(section->DebugInfo)->lock();
}

BOOL WINAPI TryEnterCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
  Jitter();
  return static_cast<std::recursive_mutex*>(section->DebugInfo)->try_lock() ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
  static_cast<std::recursive_mutex*>(section->DebugInfo)->unlock();
}

void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section) {
  delete static_cast<std::recursive_mutex*>(section->DebugInfo);
  section->DebugInfo = nullptr;
  --liveSections;
}

HANDLE WINAPI CreateThread(SECURITY_ATTRIBUTES*, size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                           DWORD, DWORD* threadId) {
  if (!hosted::PermitCall(hosted::Fault::ThreadCreation, __builtin_return_address(0))) return nullptr;
  auto* object = new ThreadObject;
  const DWORD id = nextThreadId++;
  if (threadId) *threadId = id;
  ++liveThreadHandles;
  ++runningThreads;
  std::shared_ptr<ThreadState> state = object->state;
  object->thread = std::thread([state, start, parameter, id] {
    currentThreadId = id;
    const DWORD code = start(parameter);
    {
      hosted::HostedLock lock(state->mutex);
      state->exitCode = code;
      state->done = true;
    }
    state->finished.notify_all();
    {
      hosted::HostedLock lock(runningMutex);
      --runningThreads;
    }
    runningChanged.notify_all();
  });
  return static_cast<KernelObject*>(object);
}

void WINAPI Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DWORD WINAPI GetCurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = nextThreadId++;
  return currentThreadId;
}

void _swab(char* source, char* destination, int length) {
  for (int i = 0; i + 1 < length; i += 2) {
    const char first = source[i];
    destination[i] = source[i + 1];
    destination[i + 1] = first;
  }
}

}  // extern "C"

namespace hosted {
uint32_t WaitingThreads(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  if (!object || object->kind != KernelObject::Kind::Event) return 0;
  auto* event = static_cast<EventObject*>(object);
  hosted::HostedLock lock(event->mutex);
  return event->waiters;
}
}  // namespace hosted
