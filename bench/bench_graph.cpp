/*
 * Assembles a DirectShow graph step by step and stops at the first step that fails, keeping its
 * description for the caller. Filters are added and configured before their pins are joined, from
 * the source towards the renderer. With a counter, samples pass through a grabber whose callback
 * logs the time of each. Every interface kept lands in a member as soon as it is obtained, so the
 * destructor can clean up after a partial build too.
 */
#include "bench_graph.h"

#include <initguid.h>
#include <qedit.h>

#include <cstdio>

#include "parser_graph.h"
#include "velmora_lpcm.h"

namespace {

const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Takes the pointer by reference to clear it, and skips null, so members that a partial build
// never filled can be passed as well.
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Forwards each grabbed sample's arrival time to the counter. It deletes itself when its count
// reaches zero, so it must live on the heap; the count starts at 1 for the creator. The counter is
// only borrowed and must outlive the graph.
class ArrivalCallback final : public ISampleGrabberCB {
 public:
  explicit ArrivalCallback(ArrivalCounter* counter) : counter(counter) {}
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
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    // `left` is a local copy, so returning it does not touch the object that may just have been
    // deleted.
    return left;
  }
  STDMETHODIMP SampleCB(double, IMediaSample*) override {
    counter->Arrived(Now());
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

 private:
  ArrivalCounter* counter;
  LONG references = 1;
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace

double Now() {
  // The frequency is fixed while the system runs, so one query serves all calls; the static's
  // initialisation is thread-safe, which matters as the delivering thread calls this too. At a
  // frequency of 10000000, a count of 25000000 gives 2.5 s.
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

BenchGraph::~BenchGraph() {
  // Stopping comes before the releases because samples may still be flowing through the callback
  // into the counter.
  if (control) control->Stop();
  SafeRelease(renderer);
  SafeRelease(grabber);
  SafeRelease(parser);
  SafeRelease(source);
  SafeRelease(events);
  SafeRelease(seeking);
  SafeRelease(control);
  SafeRelease(graph);
  SafeRelease(callback);
}

HRESULT BenchGraph::Fail(const std::string& step, HRESULT hr) {
  failure = "cannot " + step + " (" + Hex(hr) + ")";
  // A success code passed in becomes E_FAIL, so a failed step can't look like success to the
  // caller; the text still shows the code as given.
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT BenchGraph::Add(const CLSID& clsid, const wchar_t* name, IBaseFilter** filter, const char* what) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  if (FAILED(hr)) return Fail(std::string("create the ") + what, hr);
  // The graph takes its own reference; the one in *filter stays with the member, even when adding
  // fails, until the destructor releases it.
  hr = graph->AddFilter(*filter, name);
  if (FAILED(hr)) return Fail(std::string("add the ") + what, hr);
  return S_OK;
}

HRESULT BenchGraph::Connect(IBaseFilter* from, IBaseFilter* to, const char* what) {
  IPin* out = FindPinOf(from, PINDIR_OUTPUT);
  IPin* in = FindPinOf(to, PINDIR_INPUT);
  // ConnectDirect inserts no intermediate filters, so the graph keeps exactly the intended shape.
  // A missing pin is reported as E_UNEXPECTED.
  HRESULT hr = out && in ? graph->ConnectDirect(out, in, nullptr) : E_UNEXPECTED;
  if (out) out->Release();
  if (in) in->Release();
  return FAILED(hr) ? Fail(std::string("connect ") + what, hr) : S_OK;
}

HRESULT BenchGraph::Build(const ParserUnderTest& side, const std::wstring& file, bool clocked,
                          ArrivalCounter* counter) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (FAILED(hr)) return Fail("create the filter graph", hr);
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  if (!control || !seeking || !events) return Fail("query the graph's interfaces", E_NOINTERFACE);
  if (!clocked) {
    IMediaFilter* mediaFilter = nullptr;
    hr = graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter));
    if (FAILED(hr)) return Fail("query the graph's media filter", hr);
    // With no sync source, nothing waits for a sample's presentation time.
    hr = mediaFilter->SetSyncSource(nullptr);
    mediaFilter->Release();
    if (FAILED(hr)) return Fail("take the clock away", hr);
  }

  if (FAILED(hr = Add(CLSID_AsyncReader, L"Source", &source, "file source"))) return hr;
  IFileSourceFilter* fileSource = nullptr;
  hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fileSource));
  if (FAILED(hr)) return Fail("query the file source", hr);
  // The type is handed to Load because a headerless file has no signature from which the source
  // could tell its subtype.
  AM_MEDIA_TYPE streamType = {};
  streamType.majortype = MEDIATYPE_Stream;
  streamType.subtype = side.streamSubtype;
  streamType.bFixedSizeSamples = TRUE;
  streamType.lSampleSize = 1;
  hr = fileSource->Load(file.c_str(), &streamType);
  fileSource->Release();
  if (FAILED(hr)) return Fail("open the input file", hr);

  if (FAILED(hr = Add(side.parser, L"Parser", &parser, "parser"))) return hr;
  // Set before the parser's pins are connected, so that the format is in place when media types
  // are negotiated.
  if (side.format) {
    IPcmFormatSettings* settings = nullptr;
    hr = parser->QueryInterface(IID_IPcmFormatSettings, reinterpret_cast<void**>(&settings));
    if (FAILED(hr)) return Fail("query the parser's format settings", hr);
    hr = settings->SetFormat(side.format);
    settings->Release();
    if (FAILED(hr)) return Fail("set the parser's format", hr);
  }
  if (FAILED(hr = Add(kNullRenderer, L"Null Renderer", &renderer, "null renderer"))) return hr;
  if (FAILED(hr = Connect(source, parser, "the source to the parser"))) return hr;
  // Without a counter the grabber is left out entirely, so it adds no cost to the run.
  if (!counter) return Connect(parser, renderer, "the parser to the renderer");

  if (FAILED(hr = Add(kSampleGrabber, L"Grabber", &grabber, "sample grabber"))) return hr;
  ISampleGrabber* grab = nullptr;
  hr = grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grab));
  if (FAILED(hr)) return Fail("query the sample grabber", hr);
  // Restricts the grabber to PCM audio; this has to precede its connection, where the type is
  // checked.
  AM_MEDIA_TYPE audio = {};
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  grab->SetMediaType(&audio);
  grab->SetBufferSamples(FALSE);
  auto* cb = new ArrivalCallback(counter);
  // The member takes over the creation reference before SetCallback can fail, so the destructor
  // frees the callback either way.
  callback = cb;
  // Method 0 selects SampleCB, which is why BufferCB can answer E_NOTIMPL.
  hr = grab->SetCallback(cb, 0);
  grab->Release();
  if (FAILED(hr)) return Fail("set the grabber's callback", hr);
  if (FAILED(hr = Connect(parser, grabber, "the parser to the grabber"))) return hr;
  return Connect(grabber, renderer, "the grabber to the renderer");
}
