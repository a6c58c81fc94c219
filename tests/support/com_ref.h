// Reference helpers for tests: an owner of one COM reference, and the counter every fake keeps.
#pragma once

#include <atomic>
#include <utility>

#include "platform/com.h"

namespace fakes {

// Owns one reference: released on reset and destruction, never added behind the test's back.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds (a fake from `new` starts with one).
  explicit ComRef(T* adopted) : pointer_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : pointer_(other.detach()) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  ~ComRef() { reset(); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases the held reference and takes over `adopted`.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(pointer_, adopted);
    if (old != nullptr) old->Release();
  }
  // Gives up ownership without releasing.
  T* detach() { return std::exchange(pointer_, nullptr); }
  // Out-parameter for a call that hands out a reference; releases any held one first.
  T** put() {
    reset();
    return &pointer_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* pointer_ = nullptr;
};

// The reference count of a fake: starts at 1 for its creator.
class FakeRefCount {
 public:
  ULONG Add() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the count after the release; the caller deletes the object at 0.
  ULONG Drop() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  ULONG Current() const { return refs_.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace fakes
