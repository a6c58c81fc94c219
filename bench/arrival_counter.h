// Counts the samples that pass the grabber and, when given room, logs when each arrived.
// OnSample runs on the delivering thread; the bench thread reads.
#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

#include "parser_graph.h"

class ArrivalCounter final : public SampleSink {
 public:
  explicit ArrivalCounter(size_t logCapacity = 0) : times(logCapacity) {}
  void OnSample(IMediaSample*) override {
    const long n = arrivals.load(std::memory_order_relaxed);
    if (static_cast<size_t>(n) < times.size()) times[n] = SecondsNow();
    arrivals.store(n + 1, std::memory_order_release);  // one delivering thread: no lost update
  }
  long Count() const { return arrivals.load(std::memory_order_acquire); }
  // The logged arrival times; read only once the graph has stopped.
  std::vector<double> Times() const {
    return std::vector<double>(times.begin(), times.begin() + std::min<size_t>(times.size(), Count()));
  }

 private:
  std::vector<double> times;
  std::atomic<long> arrivals{0};  // written by the delivering thread, read by the bench thread
};
