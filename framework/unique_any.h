// The owner of one resource of the module that a single call gives back: a kernel handle, a block
// of task memory. It closes what it holds with `Close` when reset or destroyed, and null (a value
// of T that compares equal to nullptr) is its only empty value. An owner of a COM reference is a
// ComRef, which also adds references by name.
#pragma once

#include <utility>

template <class T, auto Close>
class UniqueAny {
 public:
  UniqueAny() = default;
  // Takes over `adopted`, which the caller must not close; null holds nothing.
  explicit UniqueAny(T adopted) : value(adopted) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueAny() { reset(); }

  T get() const { return value; }
  explicit operator bool() const { return value != nullptr; }

  // Closes the held resource and takes over `adopted`.
  void reset(T adopted = nullptr) {
    T old = std::exchange(value, adopted);
    if (old != nullptr) Close(old);
  }
  // Gives up ownership without closing: the caller (or whoever it hands the resource to) closes it.
  T release() { return std::exchange(value, nullptr); }
  // Out-parameter for a call that hands out a resource; closes any held one first.
  T* put() {
    reset();
    return &value;
  }

 private:
  T value = nullptr;
};
