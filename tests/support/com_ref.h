// Reference helpers for tests: the owner of one COM reference, and the counter every fake keeps.
#pragma once

#include <atomic>

#include "framework/com_ref.h"
#include "platform/com.h"

namespace fakes {

// The module's own owner of one COM reference, under the name the tests have always used.
using ::ComRef;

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
