// The hosted layer's own locks: a std::mutex that clang's thread-safety analysis knows as a lock
// (the standard library's carries no annotations), and its scoped holder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace hosted {

class CAPABILITY("mutex") HostedMutex {
 public:
  HostedMutex() = default;
  HostedMutex(const HostedMutex&) = delete;
  HostedMutex& operator=(const HostedMutex&) = delete;

  void Lock() ACQUIRE() { mutex.lock(); }
  void Unlock() RELEASE() { mutex.unlock(); }

  // Gives the mutex up until `changed` is notified (or wakes spuriously) and holds it again on
  // return, as std::condition_variable::wait does. Callers wait in a loop on their condition.
  void Wait(std::condition_variable& changed) REQUIRES(this) {
    std::unique_lock<std::mutex> held(mutex, std::adopt_lock);
    changed.wait(held);
    held.release();
  }
  // The same, giving up at `deadline`: false once it has passed.
  bool WaitUntil(std::condition_variable& changed, std::chrono::steady_clock::time_point deadline) REQUIRES(this) {
    std::unique_lock<std::mutex> held(mutex, std::adopt_lock);
    const bool notified = changed.wait_until(held, deadline) == std::cv_status::no_timeout;
    held.release();
    return notified;
  }

 private:
  std::mutex mutex;
};

class SCOPED_CAPABILITY HostedLock {
 public:
  explicit HostedLock(HostedMutex& mutex) ACQUIRE(mutex) : mutex(mutex) { mutex.Lock(); }
  ~HostedLock() RELEASE() { mutex.Unlock(); }
  HostedLock(const HostedLock&) = delete;
  HostedLock& operator=(const HostedLock&) = delete;

 private:
  HostedMutex& mutex;
};

}  // namespace hosted
