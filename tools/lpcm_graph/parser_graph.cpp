#include "parser_graph.h"

#include <initguid.h>
#include <qedit.h>

namespace {

// The platform's sample grabber and null renderer classes.
const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Forwards the grabber's per-sample callback to the client's sink.
class GrabberCallback final : public ISampleGrabberCB {
 public:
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
    const LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
    if (sink) sink->OnSample(sample);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

 private:
  SampleSink* sink;
  LONG references = 1;
};

}  // namespace

IPin* FindPinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) found = pin;
    else pin->Release();
  }
  pins->Release();
  return found;
}

std::wstring WindowsPathOf(const std::string& unixPath) {
  // Unix file names are UTF-8 bytes; each byte is not a character of its own.
  std::wstring wide;
  const int size = MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, nullptr, 0);
  if (size > 1) {
    wide.resize(size - 1);
    MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, &wide[0], size);
  }
  std::wstring path = L"Z:";
  for (wchar_t c : wide) path += c == L'/' ? L'\\' : c;
  return path;
}

ParserGraph::~ParserGraph() {
  if (control) control->Stop();
  ReleaseAll();
}

void ParserGraph::ReleaseAll() {
  SafeRelease(parserOutput);
  SafeRelease(settings);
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

HRESULT ParserGraph::Build(const std::wstring& file, const WAVEFORMATEX* format, SampleSink* sink) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (FAILED(hr)) return Fail("create the filter graph", hr);
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  if (!control || !seeking || !events) return Fail("query the graph's interfaces", E_NOINTERFACE);

  // No clock: samples are delivered as fast as they are produced.
  IMediaFilter* mediaFilter = nullptr;
  if (SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter)))) {
    mediaFilter->SetSyncSource(nullptr);
    mediaFilter->Release();
  }

  hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&source));
  if (FAILED(hr)) return Fail("create the file source", hr);
  hr = graph->AddFilter(source, L"Source");
  if (FAILED(hr)) return Fail("add the file source", hr);
  IFileSourceFilter* fileSource = nullptr;
  hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fileSource));
  if (FAILED(hr)) return Fail("query the file source", hr);
  AM_MEDIA_TYPE streamType = {};
  streamType.majortype = MEDIATYPE_Stream;
  streamType.subtype = MEDIASUBTYPE_LpcmStream;
  streamType.bFixedSizeSamples = TRUE;
  streamType.lSampleSize = 1;
  hr = fileSource->Load(file.c_str(), &streamType);
  fileSource->Release();
  if (FAILED(hr)) return Fail("open the input file", hr);

  hr = CoCreateInstance(CLSID_PcmStreamFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&parser));
  if (FAILED(hr)) return Fail("create the LPCM parser (is the module registered?)", hr);
  hr = graph->AddFilter(parser, L"LPCM Parser");
  if (FAILED(hr)) return Fail("add the parser", hr);
  hr = parser->QueryInterface(IID_IPcmFormatSettings, reinterpret_cast<void**>(&settings));
  if (FAILED(hr)) return Fail("query the parser's format settings", hr);
  if (format) {
    hr = settings->SetFormat(format);
    if (FAILED(hr)) return Fail("set the format", hr);
  }

  hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&grabber));
  if (FAILED(hr)) return Fail("create the sample grabber", hr);
  hr = graph->AddFilter(grabber, L"Grabber");
  if (FAILED(hr)) return Fail("add the sample grabber", hr);
  ISampleGrabber* grab = nullptr;
  hr = grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grab));
  if (FAILED(hr)) return Fail("query the sample grabber", hr);
  AM_MEDIA_TYPE audio = {};
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  grab->SetMediaType(&audio);
  grab->SetOneShot(FALSE);
  grab->SetBufferSamples(FALSE);
  auto* cb = new GrabberCallback(sink);
  callback = cb;
  grab->SetCallback(cb, 0);
  grab->Release();

  hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&renderer));
  if (FAILED(hr)) return Fail("create the null renderer", hr);
  hr = graph->AddFilter(renderer, L"Null Renderer");
  if (FAILED(hr)) return Fail("add the null renderer", hr);

  IPin* sourceOut = FindPinOf(source, PINDIR_OUTPUT);
  IPin* parserIn = FindPinOf(parser, PINDIR_INPUT);
  parserOutput = FindPinOf(parser, PINDIR_OUTPUT);
  IPin* grabberIn = FindPinOf(grabber, PINDIR_INPUT);
  IPin* grabberOut = FindPinOf(grabber, PINDIR_OUTPUT);
  IPin* rendererIn = FindPinOf(renderer, PINDIR_INPUT);
  hr = (sourceOut && parserIn && parserOutput && grabberIn && grabberOut && rendererIn) ? S_OK : E_UNEXPECTED;
  if (FAILED(hr)) failure = "find the pins";
  if (SUCCEEDED(hr)) {
    hr = graph->ConnectDirect(sourceOut, parserIn, nullptr);
    if (FAILED(hr)) failure = "connect the source to the parser";
  }
  if (SUCCEEDED(hr)) {
    hr = graph->ConnectDirect(parserOutput, grabberIn, nullptr);
    if (FAILED(hr)) failure = "connect the parser to the grabber";
  }
  if (SUCCEEDED(hr)) {
    hr = graph->ConnectDirect(grabberOut, rendererIn, nullptr);
    if (FAILED(hr)) failure = "connect the grabber to the renderer";
  }
  for (IPin* p : {sourceOut, parserIn, grabberIn, grabberOut, rendererIn})
    if (p) p->Release();
  return hr;
}

HRESULT ParserGraph::RunToCompletion(DWORD timeoutMs) {
  HRESULT hr = control->Run();
  if (FAILED(hr)) return hr;
  long code = 0;
  hr = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
  if (hr == VFW_E_WRONG_STATE || hr == E_ABORT) return E_ABORT;
  if (FAILED(hr)) return hr;
  return code == EC_COMPLETE ? S_OK : E_FAIL;
}

HRESULT ParserGraph::Stop() { return control ? control->Stop() : S_OK; }
