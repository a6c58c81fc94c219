// Counts the samples at which the stamps jump back: after a seek while the graph runs, the first
// sample of the new segment (a segment's stamps begin again at its start). OnSample runs on the
// delivering thread; the bench thread reads.
#pragma once

#include <atomic>

#include "parser_graph.h"

class SegmentStartWatch final : public SampleSink {
 public:
  void OnSample(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) return;
    if (start < previousStart) starts.fetch_add(1, std::memory_order_release);
    previousStart = start;
  }
  long Starts() const { return starts.load(std::memory_order_acquire); }

 private:
  REFERENCE_TIME previousStart = 0;  // the delivering thread's own
  std::atomic<long> starts{0};
};
