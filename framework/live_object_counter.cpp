#include "framework/live_object_counter.h"

#include <atomic>

namespace {
// Changed by constructors and destructors on any thread; read by the module's unload check. The
// decrement releases and the read acquires, so a count of 0 is seen only after every destructor's
// work.
std::atomic<LONG> liveObjects{0};
}  // namespace

LONG LiveObjectCounter::LiveObjects() { return liveObjects.load(std::memory_order_acquire); }

LiveObjectCounter::LiveObjectCounter() { liveObjects.fetch_add(1, std::memory_order_relaxed); }

LiveObjectCounter::LiveObjectCounter(const LiveObjectCounter&) { liveObjects.fetch_add(1, std::memory_order_relaxed); }

LiveObjectCounter::~LiveObjectCounter() { liveObjects.fetch_sub(1, std::memory_order_release); }
