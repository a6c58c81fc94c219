// The owner of one kernel handle of the module: an event from CreateEventA or a thread from
// CreateThread. It closes the handle when reset or destroyed. Both functions answer null for a
// handle they could not make, so null is the only empty value (these are not file handles).
#pragma once

#include <utility>

#include "platform/kernel.h"

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes over `adopted`, which the caller must not close; null holds nothing.
  explicit UniqueHandle(HANDLE adopted) : handle(adopted) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle; }
  explicit operator bool() const { return handle != nullptr; }

  // Closes the held handle and takes over `adopted`.
  void reset(HANDLE adopted = nullptr) {
    HANDLE old = std::exchange(handle, adopted);
    if (old != nullptr) CloseHandle(old);
  }
  // Gives up ownership without closing: the caller closes the handle.
  HANDLE release() { return std::exchange(handle, nullptr); }
  // Out-parameter for a call that hands out a handle; closes any held one first.
  HANDLE* put() {
    reset();
    return &handle;
  }

 private:
  HANDLE handle = nullptr;
};
