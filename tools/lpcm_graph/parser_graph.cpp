/*
 * Builds a DirectShow graph step by step, from the file source through the parser and an optional
 * grabber to a renderer, then runs and stops it. Build fills the members as it goes and leaves
 * them in place when a step fails, so a client can tell from them and from the recorded step how
 * far it came. With a sink, each sample reaching the grabber goes through its callback to that
 * sink. The calling thread must have initialised COM before Build.
 */
#include "parser_graph.h"

#include <initguid.h>
#include <qedit.h>

#include <cstdio>

const CLSID kSampleGrabberClass = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRendererClass = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

namespace {

// Forwards the grabber's per-sample callback to the client's sink.
class GrabberCallback final : public ISampleGrabberCB {
 public:
  // The sink is borrowed, so it must outlive the last callback.
  explicit GrabberCallback(SampleSink* sink) : sink(sink) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
      *object = static_cast<ISampleGrabberCB*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object may be gone by the return.
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
    // No reference is added for the sink: one that keeps the sample after OnSample returns must
    // add its own.
    sink->OnSample(sample);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

 private:
  SampleSink* sink;
  // Starts at the creator's own reference, which AddGrabber hands over to the graph object's
  // callback member.
  LONG references = 1;
};

}  // namespace

IPin* FindPinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComRef<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.put()))) return nullptr;
  ComRef<IPin> pin;
  // Any answer but S_OK, S_FALSE among them, is past the last pin.
  while (pins->Next(1, pin.put(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    // detach passes the pin's reference to the caller, who must release it. A pin that cannot tell
    // its direction is skipped.
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) return pin.detach();
  }
  return nullptr;
}

std::wstring WindowsPathOf(const std::string& unixPath) {
  // Unix file names are UTF-8 bytes; each byte is not a character of its own.
  std::wstring wide;
  // The length -1 makes the size count the terminating null: "ab" answers 3, and the string is
  // resized to 2. An empty path (1) or a failed conversion (0) leaves only the drive.
  const int size = MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, nullptr, 0);
  if (size > 1) {
    wide.resize(size - 1);
    MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, &wide[0], size);
  }
  // "/tmp/a.lpcm" becomes "Z:\tmp\a.lpcm".
  std::wstring path = L"Z:";
  for (wchar_t c : wide) path += c == L'/' ? L'\\' : c;
  return path;
}

std::string HexOf(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

double SecondsNow() {
  // The frequency is fixed while the system runs, so one query serves every call. The counter's
  // zero point is arbitrary; only differences between two answers mean anything.
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

ParserGraph::~ParserGraph() {
  // Null when Build never got this far or ReleaseAll came first. Stopping before the release ends
  // the streaming that calls into the sink.
  if (control) control->Stop();
  ReleaseAll();
}

void ParserGraph::ReleaseAll() {
  // Pins and filters before the graph that holds them, the grabber's callback last.
  parserOutput.reset();
  settings.reset();
  renderer.reset();
  grabber.reset();
  parser.reset();
  source.reset();
  events.reset();
  seeking.reset();
  control.reset();
  graph.reset();
  callback.reset();
}

// A class that cannot be created leaves `filter` null, while one the graph refuses stays set;
// lpcmplay relies on this to recognise a parser that is not registered.
HRESULT ParserGraph::Add(const CLSID& clsid, const wchar_t* name, ComRef<IBaseFilter>& filter, const char* createStep,
                         const char* addStep) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return Fail(createStep, hr);
  hr = graph->AddFilter(filter.get(), name);
  if (FAILED(hr)) return Fail(addStep, hr);
  return S_OK;
}

HRESULT ParserGraph::Connect(IBaseFilter* from, IBaseFilter* to, bool intelligent, const char* step) {
  const ComRef<IPin> out(FindPinOf(from, PINDIR_OUTPUT));
  const ComRef<IPin> in(FindPinOf(to, PINDIR_INPUT));
  if (!out || !in) return Fail("find the pins", E_UNEXPECTED);
  // ConnectDirect gets no media type, so the two pins negotiate one between themselves.
  const HRESULT hr = intelligent ? graph->Connect(out.get(), in.get()) : graph->ConnectDirect(out.get(), in.get(), nullptr);
  if (FAILED(hr)) return Fail(step, hr);
  return hr;
}

HRESULT ParserGraph::AddGrabber(SampleSink* sink) {
  HRESULT hr = Add(kSampleGrabberClass, L"Grabber", grabber, "create the sample grabber", "add the sample grabber");
  if (FAILED(hr)) return hr;
  ComRef<ISampleGrabber> grab;
  hr = grab.query_from(grabber.get(), IID_ISampleGrabber);
  if (FAILED(hr)) return Fail("query the sample grabber", hr);
  // Only the major type and subtype are set; the zeroed rest leaves rate, sample size and channels
  // open. It must be set before the grabber is connected, since it limits what its input accepts.
  AM_MEDIA_TYPE audio = {};
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  grab->SetMediaType(&audio);
  // One-shot mode would end the run after the first sample, and buffering would copy data that the
  // sink already gets from the sample itself.
  grab->SetOneShot(FALSE);
  grab->SetBufferSamples(FALSE);
  auto* cb = new GrabberCallback(sink);
  callback.reset(cb);
  // 0 selects SampleCB, so BufferCB is not used.
  hr = grab->SetCallback(cb, 0);
  if (FAILED(hr)) return Fail("set the grabber's callback", hr);
  return S_OK;
}

HRESULT ParserGraph::Build(const std::wstring& file, const WAVEFORMATEX* format, SampleSink* sink,
                           const ParserGraphOptions& options) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void());
  if (FAILED(hr)) return Fail("create the filter graph", hr);
  control.query_from(graph.get(), IID_IMediaControl);
  seeking.query_from(graph.get(), IID_IMediaSeeking);
  events.query_from(graph.get(), IID_IMediaEvent);
  if (!control || !seeking || !events) return Fail("query the graph's interfaces", E_NOINTERFACE);

  // Without a clock, samples are delivered as fast as they are produced.
  if (!options.clocked) {
    ComRef<IMediaFilter> mediaFilter;
    hr = mediaFilter.query_from(graph.get(), IID_IMediaFilter);
    if (FAILED(hr)) return Fail("query the graph's media filter", hr);
    hr = mediaFilter->SetSyncSource(nullptr);
    if (FAILED(hr)) return Fail("take the clock away", hr);
  }

  hr = Add(CLSID_AsyncReader, L"Source", source, "create the file source", "add the file source");
  if (FAILED(hr)) return hr;
  ComRef<IFileSourceFilter> fileSource;
  hr = fileSource.query_from(source.get(), IID_IFileSourceFilter);
  if (FAILED(hr)) return Fail("query the file source", hr);
  // A plain byte stream: samples of a fixed size of one byte.
  AM_MEDIA_TYPE streamType = {};
  streamType.majortype = MEDIATYPE_Stream;
  streamType.subtype = options.streamSubtype;
  streamType.bFixedSizeSamples = TRUE;
  streamType.lSampleSize = 1;
  hr = fileSource->Load(file.c_str(), options.untypedSource ? nullptr : &streamType);
  fileSource.reset();
  if (FAILED(hr)) return Fail("open the input file", hr);

  const bool ours = IsEqualCLSID(options.parser, CLSID_PcmStreamFilter);
  hr = Add(options.parser, ours ? L"LPCM Parser" : L"Parser", parser,
           ours ? "create the LPCM parser (is the module registered?)" : "create the parser", "add the parser");
  if (FAILED(hr)) return hr;
  // Our parser must offer its settings; another one (the bench's reference) need not.
  hr = settings.query_from(parser.get(), IID_IPcmFormatSettings);
  // Past this check `settings` is null only if no format was given, so the SetFormat call below
  // can rely on it.
  if (FAILED(hr) && (ours || format)) return Fail("query the parser's format settings", hr);
  if (options.savedSettings) {
    IPersistStream* persist = nullptr;
    hr = parser->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (FAILED(hr)) return Fail("query the parser's IPersistStream", hr);
    hr = persist->Load(options.savedSettings);
    // Released before the result is checked, so that a failed load does not leak the reference.
    persist->Release();
    if (FAILED(hr)) return Fail("load the saved settings", hr);
  }
  // Comes after the saved settings, so that a format given explicitly is applied last, and before
  // any pin connects.
  if (format) {
    hr = settings->SetFormat(format);
    if (FAILED(hr)) return Fail("set the format", hr);
  }

  if (sink) {
    hr = AddGrabber(sink);
    if (FAILED(hr)) return hr;
  }
  if (options.renderer != nullptr) {
    renderer.copy_from(options.renderer);
    hr = graph->AddFilter(renderer.get(), L"Renderer");
    if (FAILED(hr)) return Fail("add the renderer", hr);
  } else if (!options.defaultRenderer) {
    hr = Add(kNullRendererClass, L"Null Renderer", renderer, "create the null renderer", "add the null renderer");
    if (FAILED(hr)) return hr;
  }

  // A parser may make its output pin only once its input is connected.
  const bool intelligent = options.intelligentConnect;
  hr = Connect(source.get(), parser.get(), intelligent, "connect the source to the parser");
  if (FAILED(hr)) return hr;
  // Looked up only now for the same reason. Once set, it also tells a client that the source and
  // the parser are connected and that a later failure lies downstream.
  parserOutput.reset(FindPinOf(parser.get(), PINDIR_OUTPUT));
  if (!parserOutput) return Fail("find the pins", E_UNEXPECTED);
  if (options.defaultRenderer) {
    hr = graph->Render(parserOutput.get());
    if (FAILED(hr)) return Fail("render the parser's output on the default audio device", hr);
    // Passes on success codes other than S_OK, such as a partial render, so callers should test
    // with FAILED rather than compare with S_OK.
    return hr;
  }
  if (!sink) return Connect(parser.get(), renderer.get(), intelligent, "connect the parser to the renderer");
  hr = Connect(parser.get(), grabber.get(), intelligent, "connect the parser to the grabber");
  if (FAILED(hr)) return hr;
  return Connect(grabber.get(), renderer.get(), intelligent, "connect the grabber to the renderer");
}

// Does not stop the graph on return, whether it completed or timed out; that is left to Stop or
// the destructor.
HRESULT ParserGraph::RunToCompletion(DWORD timeoutMs) {
  HRESULT hr = control->Run();
  if (FAILED(hr)) return hr;
  long code = 0;
  // INFINITE turns into -1 here, which WaitForCompletion takes as no time limit.
  hr = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
  // E_ABORT is the wait's own answer to a time-out; a graph that is not running gets the same
  // code.
  if (hr == VFW_E_WRONG_STATE || hr == E_ABORT) return E_ABORT;
  if (FAILED(hr)) return hr;
  return code == EC_COMPLETE ? S_OK : E_FAIL;
}

// Without a graph, before Build or after ReleaseAll, there is nothing to stop and that counts as
// success.
HRESULT ParserGraph::Stop() { return control ? control->Stop() : S_OK; }
