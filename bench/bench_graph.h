// One benchmark graph: the platform's asynchronous file source, a parser filter created through
// COM, optionally a sample grabber that reports each sample's arrival, and the null renderer.
// The same shape serves our LPCM parser on a headerless file and the platform's WAVE parser on a
// WAV file, so the two are measured alike.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

struct ParserUnderTest {
  const char* name;
  CLSID parser;
  GUID streamSubtype;          // what the file source announces on its output
  const WAVEFORMATEX* format;  // set through IPcmFormatSettings when given (our parser only)
};

// Counts the samples that pass the grabber and, when given room, logs when each arrived.
// Arrived() runs on the delivering thread; the bench thread reads.
class ArrivalCounter {
 public:
  explicit ArrivalCounter(size_t logCapacity = 0) : times(logCapacity) {}
  void Arrived(double now) {
    const long n = arrivals.load(std::memory_order_relaxed);
    if (static_cast<size_t>(n) < times.size()) times[n] = now;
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

// Seconds on the performance counter.
double Now();

class BenchGraph {
 public:
  BenchGraph() = default;
  ~BenchGraph();
  BenchGraph(const BenchGraph&) = delete;
  BenchGraph& operator=(const BenchGraph&) = delete;

  // `clocked` keeps the graph's default reference clock (real-time playback); otherwise the graph
  // runs without a clock and delivers as fast as the parser produces. `counter`, when given, puts a
  // sample grabber between the parser and the renderer.
  HRESULT Build(const ParserUnderTest& side, const std::wstring& file, bool clocked, ArrivalCounter* counter);
  const std::string& Failure() const { return failure; }

  IMediaControl* Control() const { return control; }
  IMediaSeeking* Seeking() const { return seeking; }
  IMediaEvent* Events() const { return events; }

 private:
  HRESULT Fail(const std::string& step, HRESULT hr);
  HRESULT Add(const CLSID& clsid, const wchar_t* name, IBaseFilter** filter, const char* what);
  HRESULT Connect(IBaseFilter* from, IBaseFilter* to, const char* what);

  std::string failure;
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaSeeking* seeking = nullptr;
  IMediaEvent* events = nullptr;
  IBaseFilter* source = nullptr;
  IBaseFilter* parser = nullptr;
  IBaseFilter* grabber = nullptr;
  IBaseFilter* renderer = nullptr;
  IUnknown* callback = nullptr;
};
