#include "platform/hosted/hosted_faults.h"

#include <atomic>

#include "platform/heap.h"

namespace hosted {
namespace {
constexpr int kKinds = 4;
std::atomic<uint64_t> seen[kKinds];
std::atomic<uint64_t> failAt[kKinds];
}  // namespace

bool PermitCall(Fault kind) {
  const int k = static_cast<int>(kind);
  const uint64_t ordinal = seen[k].fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t target = failAt[k].load(std::memory_order_relaxed);
  return target == 0 || ordinal != target;
}

void FailNth(Fault kind, uint64_t n) {
  const int k = static_cast<int>(kind);
  seen[k].store(0, std::memory_order_relaxed);
  failAt[k].store(n, std::memory_order_relaxed);
}

uint64_t CallsSeen(Fault kind) { return seen[static_cast<int>(kind)].load(); }

void ResetFaults() {
  for (int k = 0; k < kKinds; ++k) {
    seen[k].store(0);
    failAt[k].store(0);
  }
}
}  // namespace hosted

bool HeapAllocationPermitted() { return hosted::PermitCall(hosted::Fault::Heap); }
