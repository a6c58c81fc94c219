// A playback/conversion graph around a parser, as a client builds it: the platform's asynchronous
// file source, the parser created through COM, optionally a sample grabber that hands every
// delivered sample to a sink, and a null renderer. By default the parser is ours on a headerless
// LPCM stream and the graph runs without a clock, so it delivers as fast as the parser produces;
// the bench builds the same graph around the platform's WAVE parser and with the clock, and the
// player renders the parser's output on the default audio device with the graph's clock.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "framework/com_ref.h"
#include "velmora_lpcm.h"

// Receives every sample that reaches the grabber, on the parser's delivery thread.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void OnSample(IMediaSample* sample) = 0;
};

// Which parser the graph is built around and how it runs.
struct ParserGraphOptions {
  CLSID parser = CLSID_PcmStreamFilter;
  GUID streamSubtype = MEDIASUBTYPE_LpcmStream;  // what the file source announces on its output
  bool clocked = false;  // keep the graph's default reference clock (real-time playback)
  // Load the file without a media type, as a graph tool's file source does: the source then
  // announces whatever it makes of the file.
  bool untypedSource = false;
  // Connect through IGraphBuilder::Connect, which may put filters of its own choice between the
  // two pins, rather than ConnectDirect.
  bool intelligentConnect = false;
  // Render the parser's output through IGraphBuilder::Render, as a player does: the graph puts the
  // platform's default renderer (for audio, its DirectSound renderer) there instead of the null
  // renderer. Without a sink only; with `clocked`, playback runs in real time.
  bool defaultRenderer = false;
  // A renderer of the caller's own (a test's), put in place of the null renderer; the graph takes
  // a reference of its own.
  IBaseFilter* renderer = nullptr;
  // Settings saved by a parser's IPersistStream, loaded into ours once it is made and before
  // anything connects, as opening a saved graph restores them. Read from its current position.
  IStream* savedSettings = nullptr;
};

// The platform's sample grabber and null renderer classes.
extern const CLSID kSampleGrabberClass;
extern const CLSID kNullRendererClass;

class ParserGraph {
 public:
  ParserGraph() = default;
  ~ParserGraph();
  ParserGraph(const ParserGraph&) = delete;
  ParserGraph& operator=(const ParserGraph&) = delete;

  // Builds and connects the whole graph. `format`, when given, is set on the parser before its
  // output connects. `sink`, when given, puts the grabber between the parser and the renderer.
  // Answers the first failing step's code; `Failure()` names that step.
  HRESULT Build(const std::wstring& file, const WAVEFORMATEX* format, SampleSink* sink,
                const ParserGraphOptions& options = ParserGraphOptions());
  const char* Failure() const { return failure; }

  // Runs until the graph reports completion (or another final event) or the time-out passes.
  // Answers S_OK on completion, the event's error for an abort, E_ABORT on time-out.
  HRESULT RunToCompletion(DWORD timeoutMs);
  HRESULT Stop();
  // Lets go of every interface without stopping the graph first, as a client that drops a playing
  // graph does; the destructor then has nothing left to stop.
  void ReleaseAll();

  // No reference added: the graph object keeps its own until ReleaseAll or its destruction.
  IGraphBuilder* Graph() const { return graph.get(); }
  IBaseFilter* Parser() const { return parser.get(); }
  IBaseFilter* Source() const { return source.get(); }
  IMediaControl* Control() const { return control.get(); }
  IMediaSeeking* Seeking() const { return seeking.get(); }
  IMediaEvent* Events() const { return events.get(); }
  // Our parser's settings; null for a parser that has none.
  IPcmFormatSettings* Settings() const { return settings.get(); }
  IPin* ParserOutput() const { return parserOutput.get(); }

 private:
  HRESULT Fail(const char* step, HRESULT hr) {
    failure = step;
    if (FAILED(hr)) return hr;
    // A step that stopped the build on a success still fails it.
    return E_FAIL;
  }
  HRESULT Add(const CLSID& clsid, const wchar_t* name, ComRef<IBaseFilter>& filter, const char* createStep,
              const char* addStep);
  HRESULT Connect(IBaseFilter* from, IBaseFilter* to, bool intelligent, const char* step);
  HRESULT AddGrabber(SampleSink* sink);

  const char* failure = "";
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaSeeking> seeking;
  ComRef<IMediaEvent> events;
  ComRef<IBaseFilter> source;
  ComRef<IBaseFilter> parser;
  ComRef<IBaseFilter> grabber;
  ComRef<IBaseFilter> renderer;
  ComRef<IPcmFormatSettings> settings;
  ComRef<IPin> parserOutput;
  ComRef<IUnknown> callback;
};

// The first pin of `filter` in direction `direction`, with a reference, or null.
IPin* FindPinOf(IBaseFilter* filter, PIN_DIRECTION direction);

// A Unix path as Wine sees it (its Z: drive).
std::wstring WindowsPathOf(const std::string& unixPath);

// An HRESULT as the client programs print it: "0x80004005".
std::string HexOf(HRESULT hr);

// Seconds on the performance counter.
double SecondsNow();
