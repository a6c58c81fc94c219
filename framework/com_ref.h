// The owner of one COM reference. It releases what it holds when reset or destroyed and never adds
// a reference unless told to by name (copy_from, copy_to), so every AddRef and Release of the design
// stays visible at the call site. A pointer the design holds without a reference stays a plain
// pointer; it is never put in a ComRef.
//
// It needs nothing of T but AddRef and Release, so the Windows client programs, built on the SDK
// headers, use the same class.
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds (an object from `new` starts with one).
  explicit ComRef(T* adopted) : pointer(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : pointer(other.detach()) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  ~ComRef() { reset(); }

  T* get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }

  // Releases the held reference and takes over `adopted`, whose reference the caller gives up.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(pointer, adopted);
    if (old != nullptr) old->Release();
  }
  // Gives up ownership without releasing: the caller now holds the reference.
  T* detach() { return std::exchange(pointer, nullptr); }
  // Out-parameter for a call that hands out a reference; releases any held one first.
  T** put() {
    reset();
    return &pointer;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // Asks `source` for interface `iid` and holds the answer, giving up the reference held before. A
  // refused query leaves nothing held: its out value is no reference and is not released.
  template <class Source, class Iid>
  auto query_from(Source* source, const Iid& iid) {
    reset();
    T* answer = nullptr;
    const auto hr = source->QueryInterface(iid, reinterpret_cast<void**>(&answer));
    if (hr >= 0) pointer = answer;  // a success code is not negative
    return hr;
  }
  // Holds a reference of its own on `shared` (AddRef), giving up the one held before.
  void copy_from(T* shared) {
    if (shared != nullptr) shared->AddRef();
    reset(shared);
  }
  // Hands the caller a reference of its own (AddRef); null when nothing is held.
  void copy_to(T** out) const {
    if (pointer != nullptr) pointer->AddRef();
    *out = pointer;
  }

  friend bool operator==(const ComRef& ref, std::nullptr_t) { return ref.pointer == nullptr; }
  friend bool operator!=(const ComRef& ref, std::nullptr_t) { return ref.pointer != nullptr; }

 private:
  T* pointer = nullptr;
};
