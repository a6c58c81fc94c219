// One benchmark graph: the platform's asynchronous file source, a parser filter created through
// COM, optionally a sample grabber that reports each sample's arrival, and the null renderer.
// The same shape serves our LPCM parser on a headerless file and the platform's WAVE parser on a
// WAV file, so the two are measured alike.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <string>

struct ParserUnderTest {
  const char* name;
  CLSID parser;
  GUID streamSubtype;          // what the file source announces on its output
  const WAVEFORMATEX* format;  // set through IPcmFormatSettings when given (our parser only)
};

// Called on the delivering thread for each sample that passes the grabber.
class ArrivalCounter {
 public:
  void Arrived() { arrivals.fetch_add(1, std::memory_order_release); }
  long Count() const { return arrivals.load(std::memory_order_acquire); }

 private:
  std::atomic<long> arrivals{0};  // written by the delivery thread, read by the bench thread
};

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
