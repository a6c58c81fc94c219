/*
 * Builds the peers around one parser filter and drives it through its COM interfaces, one step per
 * method. Create fills `filter`, FindPins needs it and fills `input` and `output`, and the
 * connection steps need those pins, so the steps must run in that order. A step that fails returns
 * at once and undoes nothing; what it already obtained stays in the members until Teardown.
 * ExercisePage stands apart and keeps its references in locals.
 */
#include "tests/reliability/filter_client.h"

#include "filter/pcm_stream_filter.h"
#include "module/factory_templates.h"
#include "module/module_entry.h"
#include "page/pcm_format_page.h"

namespace reliability {

namespace {
fakes::MediaTypeValue StreamType() { return fakes::MediaTypeValue::Of(MEDIATYPE_Stream, GUID_NULL, GUID_NULL); }
}  // namespace

HRESULT GetModuleClassObject(REFCLSID classId, REFIID iid, void** object) {
  return GetClassObject(FactoryTemplates, FactoryTemplateCount, classId, iid, object);
}

FilterClient::FilterClient(std::vector<BYTE> stream) {
  upstream.reset(new fakes::FakeUpstreamPin(log, std::move(stream)));
  downstream.reset(new fakes::FakeDownstreamPin(log));
  outputAllocator.reset(new fakes::FakeAllocator(log, "outputAllocator"));
  inputAllocator.reset(new fakes::FakeAllocator(log, "inputAllocator"));
  downstream->SetOwnAllocator(outputAllocator.get());
  graph.reset(new fakes::FakeFilterGraph(log));
}

FilterClient::~FilterClient() { Teardown(); }

HRESULT FilterClient::Create() {
  fakes::ComRef<IClassFactory> factory;
  HRESULT hr = GetModuleClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  return filter->JoinFilterGraph(graph.get(), u"LPCM Parser");
}

HRESULT FilterClient::FindPins() {
  fakes::ComRef<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.put());
  if (FAILED(hr)) return hr;
  IPin* found[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  hr = pins->Next(2, found, &fetched);
  // Both pins are stored before the result is checked, so that a reference handed out is owned
  // even when the step fails.
  input.reset(fetched > 0 ? found[0] : nullptr);
  output.reset(fetched > 1 ? found[1] : nullptr);
  if (FAILED(hr)) return hr;
  // Next answers S_FALSE, a success code, when it has fewer pins than asked for, so the count
  // decides.
  return fetched == 2 ? S_OK : E_FAIL;
}

HRESULT FilterClient::ConnectInput() {
  AM_MEDIA_TYPE type = StreamType().View();
  const HRESULT hr = upstream->Connect(input.get(), &type);
  if (FAILED(hr)) return hr;
  fakes::ComRef<IMemInputPin> memInput;
  const HRESULT query = input->QueryInterface(IID_IMemInputPin, memInput.put_void());
  if (FAILED(query)) return query;
  // A failure from here on leaves the pins connected; Teardown breaks the connection.
  return memInput->NotifyAllocator(inputAllocator.get(), FALSE);
}

HRESULT FilterClient::ConnectOutput() { return output->Connect(downstream.get(), nullptr); }

HRESULT FilterClient::QuerySeeking() { return filter->QueryInterface(IID_IMediaSeeking, seeking.put_void()); }

HRESULT FilterClient::QuerySettings() {
  return filter->QueryInterface(IID_IPcmFormatSettings, settings.put_void());
}

void FilterClient::ReconnectForReal() {
  IPin* pin = output.get();
  fakes::FakeDownstreamPin* peer = downstream.get();
  // The lambda captures raw pointers so that it adds no reference to either pin; it must not
  // outlive them.
  graph->SetReconnectAction([pin, peer](IPin* which, const AM_MEDIA_TYPE* type) -> HRESULT {
    if (which != pin) return E_INVALIDARG;
    // Both ends must be free before Connect, since a connected pin refuses another connection.
    pin->Disconnect();
    peer->Disconnect();
    return pin->Connect(peer, type);
  });
}

// Joins a snapshot of the samples: with five received before a seek, BytesFrom(5) begins at the
// sixth. An index at or past the count gives an empty vector.
std::vector<BYTE> FilterClient::BytesFrom(size_t firstSample) const {
  std::vector<BYTE> bytes;
  const std::vector<fakes::ReceivedSample> samples = downstream->Samples();
  for (size_t i = firstSample; i < samples.size(); ++i) {
    bytes.insert(bytes.end(), samples[i].bytes.begin(), samples[i].bytes.end());
  }
  return bytes;
}

void FilterClient::Teardown() {
  // The reconnection action holds raw pointers to the pins.
  if (graph) graph->SetReconnectAction(nullptr);
  // Stopping comes first because a pin refuses to disconnect while its filter runs.
  if (filter) filter->Stop();
  if (output) output->Disconnect();
  if (downstream) downstream->Disconnect();
  if (input) input->Disconnect();
  if (upstream) upstream->Disconnect();
  settings.reset();
  seeking.reset();
  input.reset();
  output.reset();
  // Each member is tested because a failed step may have left it null, and because the destructor
  // runs this again after an explicit call.
  if (filter) filter->JoinFilterGraph(nullptr, nullptr);
  filter.reset();
}

HRESULT ExercisePage(IUnknown* filter, const fakes::SharedLog& log) {
  fakes::ComRef<IClassFactory> factory;
  HRESULT hr = GetModuleClassObject(CLSID_PcmFormatPage, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  fakes::ComRef<IPropertyPage> page;
  hr = factory->CreateInstance(nullptr, IID_IPropertyPage, page.put_void());
  if (FAILED(hr)) return hr;
  fakes::ComRef<fakes::FakePageSite> site(new fakes::FakePageSite(log));
  hr = page->SetPageSite(site.get());
  if (FAILED(hr)) return hr;
  IUnknown* objects[] = {filter};
  hr = page->SetObjects(1, objects);
  if (FAILED(hr)) return hr;
  PROPPAGEINFO info{};
  hr = page->GetPageInfo(&info);
  // The title is task memory that the caller must free, and it is set only when the call succeeds.
  if (SUCCEEDED(hr)) CoTaskMemFree(info.pszTitle);
  if (FAILED(hr)) return hr;
  hr = page->SetObjects(0, nullptr);
  if (FAILED(hr)) return hr;
  return page->SetPageSite(nullptr);
}

}  // namespace reliability
