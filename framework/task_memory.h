// The owner of one block of COM task memory (CoTaskMemAlloc), freed with CoTaskMemFree when reset
// or destroyed. It allocates nothing itself: the caller allocates where it stands, so that every
// allocation point stays a call site of its own, and hands the block over.
//
// Only for blocks that own nothing further: a media type record holds a format block and a
// reference and is freed with DeleteTypeRecord instead.
#pragma once

#include <utility>

#include "platform/com.h"

template <class T>
class TaskMemory {
 public:
  TaskMemory() = default;
  // Takes over `adopted`, which the caller must not free; null holds nothing.
  explicit TaskMemory(T* adopted) : block(adopted) {}
  TaskMemory(const TaskMemory&) = delete;
  TaskMemory& operator=(const TaskMemory&) = delete;
  TaskMemory(TaskMemory&& other) noexcept : block(other.release()) {}
  TaskMemory& operator=(TaskMemory&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~TaskMemory() { reset(); }

  T* get() const { return block; }
  explicit operator bool() const { return block != nullptr; }

  // Frees the held block and takes over `adopted`.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(block, adopted);
    if (old != nullptr) CoTaskMemFree(old);
  }
  // Gives up ownership without freeing: the caller (or whoever it hands the block to) frees it.
  T* release() { return std::exchange(block, nullptr); }
  // Out-parameter for a call that hands out a block (QueryId, for one); frees any held one first.
  T** put() {
    reset();
    return &block;
  }

 private:
  T* block = nullptr;
};
