#include "platform/hosted/hosted_faults.h"

#include <atomic>

#include "platform/heap.h"

namespace hosted {
namespace {
constexpr int kKinds = 5;
std::atomic<uint64_t> seen[kKinds];
std::atomic<uint64_t> failAt[kKinds];
// Written by the one call that is failed (on whatever thread makes it), read by the test.
std::atomic<const void*> failedSite[kKinds];
}  // namespace

bool PermitCall(Fault kind, const void* site) {
  const int k = static_cast<int>(kind);
  const uint64_t ordinal = seen[k].fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t target = failAt[k].load(std::memory_order_relaxed);
  if (target == 0 || ordinal != target) return true;
  failedSite[k].store(site, std::memory_order_release);
  return false;
}

void FailNth(Fault kind, uint64_t n) {
  const int k = static_cast<int>(kind);
  seen[k].store(0, std::memory_order_relaxed);
  failedSite[k].store(nullptr, std::memory_order_relaxed);
  failAt[k].store(n, std::memory_order_relaxed);
}

const void* FailedCallSite(Fault kind) { return failedSite[static_cast<int>(kind)].load(std::memory_order_acquire); }

uint64_t CallsSeen(Fault kind) { return seen[static_cast<int>(kind)].load(); }

void ResetFaults() {
  for (int k = 0; k < kKinds; ++k) {
    seen[k].store(0);
    failAt[k].store(0);
    failedSite[k].store(nullptr);
  }
}
}  // namespace hosted

// Not inlined, so that the return address is the allocating call site (NewObject and NewArray are
// always inlined into it).
__attribute__((noinline)) bool HeapAllocationPermitted() {
  return hosted::PermitCall(hosted::Fault::Heap, __builtin_return_address(0));
}
