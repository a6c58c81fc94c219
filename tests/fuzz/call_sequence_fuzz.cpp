// Fuzzes arbitrary sequences of calls on the parser filter, its pins and its seeking and settings
// interfaces, among fakes of its peers: state changes, connections made and broken from either
// side, queries with null out-parameters, out-of-range counts and indices, wild positions, flags
// and rates. Each input byte picks a call; the bytes after it give the call's arguments. Nothing may
// crash, hang or leak; answers with a documented value for every argument are checked, and after
// the sequence the filter is torn down and must leave no thread, object or platform resource.
#include <cmath>
#include <cstring>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/reliability/filter_client.h"
#include "tests/support/fake_reference_clock.h"

using fuzzing::Check;
using fuzzing::InputReader;

namespace {

// Caps the work one input can cause. The loop in LLVMFuzzerTestOneInput also stops when the input
// runs out, so bytes beyond the 64th call stay unread.
constexpr int kMaxCalls = 64;

// Stateful and Pins index this table with a literal % 12, its present length. A new entry is never
// picked, and a removed one lets the index run past the end, unless both moduli change too.
const GUID* const kInterfaces[] = {&IID_IUnknown,   &IID_IBaseFilter,     &IID_IMediaFilter,
                                   &IID_IPersist,   &IID_IMediaSeeking,   &IID_IPcmFormatSettings,
                                   &IID_ISpecifyPropertyPages, &IID_IAMovieSetup, &IID_IPin,
                                   &IID_IMemInputPin, &IID_IQualityControl, &IID_IAsyncReader};
// Picked with a literal % 5. The checks in Seeking accept TIME_FORMAT_MEDIA_TIME alone; the other
// four must be refused as formats.
const GUID* const kTimeFormats[] = {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_SAMPLE, &TIME_FORMAT_FRAME,
                                    &TIME_FORMAT_BYTE, &GUID_NULL};
const WCHAR* const kPinNames[] = {u"Input", u"Output", u"output", u"", nullptr};

// Choice 6 gives 6 % 4 = 2, the PCM type, which is the only one that uses `format`. The default
// names a wave format type under a video major type without being handed a format.
fakes::MediaTypeValue TypeFor(uint8_t choice, const WAVEFORMATEX& format) {
  switch (choice % 4) {
    case 0: return fakes::MediaTypeValue::Of(MEDIATYPE_Stream, GUID_NULL, GUID_NULL);
    case 1: return fakes::MediaTypeValue::Of(MEDIATYPE_Audio, GUID_NULL, GUID_NULL);
    case 2: return fakes::MediaTypeValue::PcmAudio(format);
    default: return fakes::MediaTypeValue::Of(MEDIATYPE_Video, GUID_NULL, FORMAT_WaveFormatEx);
  }
}

// Releases what a media type owns but not the structure itself, which may live on the stack or in
// its own task-memory block. On a zeroed type neither test holds, so nothing is freed.
void FreeTypeFields(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0) CoTaskMemFree(type.pbFormat);
  if (type.pUnk != nullptr) type.pUnk->Release();
}

// One session serves one input, in the order constructor, Start, any number of Call, End. All
// bytes come from the shared reader `in`, so each call starts where the previous one stopped
// reading. The clock and the allocator log through client.log, which is why `client` is declared,
// and so constructed, before them.
class Session {
 public:
  explicit Session(InputReader& in) : in(in), client(reliability::StreamBytes(3000)) {
    clock.reset(new fakes::FakeReferenceClock(client.log));
    samples.reset(new fakes::FakeAllocator(client.log, "samples"));
    // Two buffers of 64 bytes, alignment 1, no prefix. The allocator has to be committed before
    // GetBuffer can hand out samples to Pins.
    ALLOCATOR_PROPERTIES request{2, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    samples->SetProperties(&request, &actual);
    samples->Commit();
  }

  // Each step builds on the one before, and the first failure ends the start. The calls that
  // follow use the filter, its pins, seeking and settings without testing them for null, so a
  // session is usable only after this returned true.
  bool Start() {
    if (client.Create() != S_OK || client.FindPins() != S_OK) return false;
    if (client.QuerySeeking() != S_OK || client.QuerySettings() != S_OK) return false;
    client.ReconnectForReal();
    return true;
  }

  void Call(uint8_t op);

  // The filter is torn down while the sample allocator is still committed; the decommit then
  // undoes the constructor's Commit.
  void End() {
    client.Teardown();
    samples->Decommit();
  }

 private:
  // Takes one byte: odd picks the output, even the input. The pointer is borrowed from `client`
  // and carries no reference for the caller.
  IPin* AnyPin() { return (in.Byte() & 1) ? client.output.get() : client.input.get(); }
  // The cast is valid because QueryOn passes on the very address that QueryInterface stored for
  // this interface.
  IMemInputPin* InputMem() { return reinterpret_cast<IMemInputPin*>(QueryOn(client.input.get(), IID_IMemInputPin)); }
  // Returns null when the interface is refused. The reference is already given back on return, so
  // callers must not Release the result.
  IUnknown* QueryOn(IUnknown* object, REFIID iid) {
    void* face = nullptr;
    if (FAILED(object->QueryInterface(iid, &face))) return nullptr;
    // Kept only for the call at hand; the filter holds the object alive meanwhile.
    static_cast<IUnknown*>(face)->Release();
    return static_cast<IUnknown*>(face);
  }
  // An odd first byte picks a well-formed PCM format by one more byte; an even one takes 18 raw
  // bytes, so that fields may contradict each other.
  WAVEFORMATEX Record() {
    WAVEFORMATEX record{};
    if (in.Byte() & 1) {
      static const WAVEFORMATEX kKnown[] = {VelmoraPcmFormat(44100, 16, 2), VelmoraPcmFormat(22050, 8, 1),
                                            VelmoraPcmFormat(8000, 16, 1), VelmoraPcmFormat(48000, 8, 2)};
      return kKnown[in.Byte() % 4];
    }
    // WAVEFORMATEX is packed to 18 bytes, so the copy of sizeof record below reads exactly this
    // array.
    uint8_t bytes[18];
    for (uint8_t& b : bytes) b = in.Byte();
    std::memcpy(&record, bytes, sizeof record);
    return record;
  }
  void Stateful(uint8_t op);
  void Pins(uint8_t op);
  void Seeking(uint8_t op);

  InputReader& in;
  reliability::FilterClient client;
  fakes::ComRef<fakes::FakeReferenceClock> clock;
  fakes::ComRef<fakes::FakeAllocator> samples;
};

// Ops 0 to 63 go to Stateful, 64 to 159 to Pins and 160 to 255 to Seeking; each then reduces the
// op by its own modulus. Op 100, for example, reaches Pins as 100 % 24 = 4, QueryPinInfo. Changing
// a boundary or a modulus changes what stored inputs mean.
void Session::Call(uint8_t op) {
  if (op < 64) Stateful(op);
  else if (op < 160) Pins(op);
  else Seeking(op);
}

// The filter as a whole: state, clock, graph, connections from the peers' side, pages, settings.
void Session::Stateful(uint8_t op) {
  IBaseFilter* filter = client.filter.get();
  // With 64 ops over 20 cases, cases 0 to 3 are reached by four ops each and the others by three.
  switch (op % 20) {
    case 0: Check(filter->Stop() == S_OK, "Stop must always answer S_OK"); break;
    case 1: filter->Pause(); break;
    case 2: filter->Run(in.Value<int64_t>()); break;
    case 3: {
      FILTER_STATE state;
      if (in.Byte() & 1) Check(filter->GetState(in.Value<DWORD>(), nullptr) == E_POINTER, "GetState(null)");
      else Check(filter->GetState(in.Value<DWORD>(), &state) == S_OK && state >= 0 && state <= 2, "GetState");
      break;
    }
    case 4: Check(filter->SetSyncSource((in.Byte() & 1) ? clock.get() : nullptr) == S_OK, "SetSyncSource"); break;
    case 5: {
      if (in.Byte() & 1) {
        Check(filter->GetSyncSource(nullptr) == E_POINTER, "GetSyncSource(null)");
        break;
      }
      IReferenceClock* got = nullptr;
      Check(filter->GetSyncSource(&got) == S_OK, "GetSyncSource");
      // A filter without a clock must answer S_OK as well, since case 4 may have set null. Only a
      // non-null result carries a reference to give back.
      if (got != nullptr) got->Release();
      break;
    }
    case 6: {
      // Three independent bits: 1 passes no enumerator place, 2 withholds the count from Next, 4
      // passes null to Clone. With how = 6 the enumerator is made, but both Next and Clone lack
      // their out-parameter.
      const uint8_t how = in.Byte();
      if (how & 1) {
        Check(filter->EnumPins(nullptr) == E_POINTER, "EnumPins(null)");
        break;
      }
      fakes::ComRef<IEnumPins> pins;
      if (filter->EnumPins(pins.put()) != S_OK) break;
      IPin* got[3] = {};
      ULONG fetched = 0;
      // At most 3, the size of `got`.
      const ULONG count = in.Byte() % 4;
      const HRESULT hr = pins->Next(count, got, (how & 2) ? nullptr : &fetched);
      // The count place may be omitted only when at most one pin is asked for, because a caller
      // could not otherwise tell how many arrived. Counts 0 and 1 are left unchecked.
      if ((how & 2) && count > 1) Check(hr == E_INVALIDARG, "Next without a count place");
      // Slots that Next did not fill are still null from the initialiser; each filled one holds a
      // reference.
      for (IPin* pin : got) if (pin != nullptr) pin->Release();
      pins->Skip(in.Value<ULONG>());
      fakes::ComRef<IEnumPins> clone;
      pins->Clone((how & 4) ? nullptr : clone.put());
      pins->Reset();
      break;
    }
    case 7: {
      IPin* pin = nullptr;
      const WCHAR* name = kPinNames[in.Byte() % 5];
      if (in.Byte() & 1) {
        Check(filter->FindPin(name, nullptr) == E_POINTER, "FindPin without a place");
        break;
      }
      const HRESULT hr = filter->FindPin(name, &pin);
      // Holds for every name, the empty and the null one included: a pin comes back exactly when
      // the call succeeds.
      Check(SUCCEEDED(hr) == (pin != nullptr), "FindPin's answer and pin disagree");
      if (pin != nullptr) pin->Release();
      break;
    }
    case 8: {
      if (in.Byte() & 1) {
        Check(filter->QueryFilterInfo(nullptr) == E_POINTER, "QueryFilterInfo(null)");
        break;
      }
      FILTER_INFO info{};
      Check(filter->QueryFilterInfo(&info) == S_OK, "QueryFilterInfo");
      // The graph comes with a reference. It is null after case 9 has taken the filter out of its
      // graph.
      if (info.pGraph != nullptr) info.pGraph->Release();
      break;
    }
    case 9: {
      static const WCHAR* const names[] = {u"LPCM Parser", nullptr, u""};
      IFilterGraph* graph = (in.Byte() & 1) ? client.graph.get() : nullptr;
      Check(filter->JoinFilterGraph(graph, names[in.Byte() % 3]) == S_OK, "JoinFilterGraph");
      break;
    }
    case 10: {
      LPWSTR vendor = nullptr;
      Check(filter->QueryVendorInfo((in.Byte() & 1) ? nullptr : &vendor) == E_NOTIMPL, "QueryVendorInfo");
      break;
    }
    case 11: {
      CLSID id;
      if (in.Byte() & 1) Check(filter->GetClassID(nullptr) == E_POINTER, "GetClassID(null)");
      else Check(filter->GetClassID(&id) == S_OK && id == CLSID_PcmStreamFilter, "GetClassID");
      break;
    }
    case 12: {
      const GUID& iid = *kInterfaces[in.Byte() % 12];
      if (in.Byte() & 1) {
        Check(filter->QueryInterface(iid, nullptr) == E_POINTER, "QueryInterface(null)");
        break;
      }
      IUnknown* got = nullptr;
      // Every COM interface starts with IUnknown's methods, so Release works through `got`
      // whichever interface was asked for.
      if (SUCCEEDED(filter->QueryInterface(iid, reinterpret_cast<void**>(&got)))) got->Release();
      break;
    }
    case 13: {
      fakes::ComRef<ISpecifyPropertyPages> pages;
      if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, pages.put_void()))) break;
      if (in.Byte() & 1) {
        Check(pages->GetPages(nullptr) == E_POINTER, "GetPages(null)");
        break;
      }
      CAUUID list{};
      // The count is tested before the first element is read. The array belongs to the caller, who
      // frees it.
      Check(pages->GetPages(&list) == S_OK && list.cElems == 1 && list.pElems[0] == CLSID_PcmFormatPage, "GetPages");
      CoTaskMemFree(list.pElems);
      break;
    }
    case 14: {
      const fakes::MediaTypeValue type = TypeFor(in.Byte(), VelmoraPcmFormat(44100, 16, 2));
      AM_MEDIA_TYPE view = type.View();
      // The upstream peer starts this connection, so the filter's input is the receiving side. A
      // null type leaves the choice to the two pins.
      client.upstream->Connect(client.input.get(), (in.Byte() & 1) ? nullptr : &view);
      break;
    }
    case 15: {
      // The current format is read back so that the PCM choice matches the settings even after
      // case 18 changed them.
      WAVEFORMATEX format{};
      client.settings->GetFormat(&format);
      const fakes::MediaTypeValue type = TypeFor(in.Byte(), format);
      AM_MEDIA_TYPE view = type.View();
      // The downstream pin, or the upstream one whose direction is wrong.
      IPin* peer = (in.Byte() & 1) ? static_cast<IPin*>(client.upstream.get()) : client.downstream.get();
      client.output->Connect(peer, (in.Byte() & 1) ? nullptr : &view);
      break;
    }
    // This ends the connection on the filter's side only, and case 17 on the peer's side only, so
    // later calls can meet two ends that disagree about being connected.
    case 16: AnyPin()->Disconnect(); break;
    case 17:
      if (in.Byte() & 1) client.upstream->Disconnect();
      else client.downstream->Disconnect();
      break;
    case 18: {
      const WAVEFORMATEX record = Record();
      const HRESULT hr = client.settings->SetFormat((in.Byte() & 1) ? nullptr : &record);
      WAVEFORMATEX now{};
      client.settings->GetFormat(&now);
      // The packed structure has no padding, so comparing all its bytes is exact. A refused record
      // is not compared.
      if (SUCCEEDED(hr)) Check(std::memcmp(&now, &record, sizeof now) == 0, "SetFormat succeeded but not held");
      break;
    }
    // Here null is answered with E_FAIL, not with E_POINTER as in the filter's own calls above.
    default: Check(client.settings->GetFormat(nullptr) == E_FAIL, "GetFormat(null)"); break;
  }
}

// Every IPin, IMemInputPin and IQualityControl call, on either pin.
void Session::Pins(uint8_t op) {
  // Two bytes are read before the switch, even by cases that ignore them: the first picks the pin,
  // the second decides about null. Input bytes 100, 1, 0 therefore mean QueryPinInfo on the output
  // pin with a valid place.
  IPin* pin = AnyPin();
  const bool null = (in.Byte() & 1) != 0;
  switch (op % 24) {
    case 0: Check(pin->Connect(nullptr, nullptr) == E_POINTER, "Connect(null)"); break;
    case 1: {
      const fakes::MediaTypeValue type = TypeFor(in.Byte(), VelmoraPcmFormat(44100, 16, 2));
      AM_MEDIA_TYPE view = type.View();
      const HRESULT hr = pin->ReceiveConnection(null ? nullptr : client.upstream.get(), &view);
      if (null) Check(hr == E_POINTER, "ReceiveConnection(null)");
      // A connection made behind the peer's back is dropped again.
      if (SUCCEEDED(hr)) pin->Disconnect();
      break;
    }
    case 2: {
      IPin* other = nullptr;
      const HRESULT hr = pin->ConnectedTo(null ? nullptr : &other);
      if (null) Check(hr == E_POINTER, "ConnectedTo(null)");
      if (other != nullptr) other->Release();
      break;
    }
    case 3: {
      if (null) {
        Check(pin->ConnectionMediaType(nullptr) == E_POINTER, "ConnectionMediaType(null)");
        break;
      }
      // Zeroed first, so that FreeTypeFields finds nothing to free if the pin is unconnected and
      // fills nothing in.
      AM_MEDIA_TYPE type{};
      pin->ConnectionMediaType(&type);
      FreeTypeFields(type);
      break;
    }
    case 4: {
      if (null) {
        Check(pin->QueryPinInfo(nullptr) == E_POINTER, "QueryPinInfo(null)");
        break;
      }
      PIN_INFO info{};
      Check(pin->QueryPinInfo(&info) == S_OK, "QueryPinInfo");
      // The pin's info carries a reference to its filter; kept, it would hold the filter alive
      // beyond End and the final check.
      if (info.pFilter != nullptr) info.pFilter->Release();
      break;
    }
    case 5: {
      PIN_DIRECTION direction;
      Check(pin->QueryDirection(null ? nullptr : &direction) == (null ? E_POINTER : S_OK), "QueryDirection");
      break;
    }
    case 6: {
      LPWSTR id = nullptr;
      const HRESULT hr = pin->QueryId(null ? nullptr : &id);
      if (null) Check(hr == E_POINTER, "QueryId(null)");
      // Freeing null does nothing, so this also covers a call that gave no string.
      CoTaskMemFree(id);
      break;
    }
    case 7: {
      WAVEFORMATEX format{};
      client.settings->GetFormat(&format);
      const fakes::MediaTypeValue type = TypeFor(in.Byte(), format);
      AM_MEDIA_TYPE view = type.View();
      const HRESULT hr = pin->QueryAccept(null ? nullptr : &view);
      // Any type at all, however ill-formed, must get a plain yes or no and not an error code.
      Check(null ? hr == E_POINTER : (hr == S_OK || hr == S_FALSE), "QueryAccept", hr);
      break;
    }
    case 8: {
      if (null) {
        // The output asks for a connected input before it looks at the pointer.
        const HRESULT hr = pin->EnumMediaTypes(nullptr);
        Check(hr == E_POINTER || (pin == client.output.get() && hr == VFW_E_NOT_CONNECTED), "EnumMediaTypes(null)", hr);
        break;
      }
      fakes::ComRef<IEnumMediaTypes> types;
      if (pin->EnumMediaTypes(types.put()) != S_OK) break;
      AM_MEDIA_TYPE* got[3] = {};
      ULONG fetched = 0;
      const ULONG count = in.Byte() % 4;
      types->Next(count, got, (in.Byte() & 1) ? nullptr : &fetched);
      for (AM_MEDIA_TYPE* type : got) {
        if (type == nullptr) continue;
        // The fields go first: they are reached through the structure, which is a task-memory
        // block of its own.
        FreeTypeFields(*type);
        CoTaskMemFree(type);
      }
      types->Skip(in.Value<ULONG>());
      fakes::ComRef<IEnumMediaTypes> clone;
      types->Clone((in.Byte() & 1) ? nullptr : clone.put());
      types->Reset();
      break;
    }
    case 9: {
      IPin* pins[2] = {};
      ULONG count = in.Byte();
      Check(pin->QueryInternalConnections(null ? nullptr : pins, &count) == E_NOTIMPL, "QueryInternalConnections");
      break;
    }
    // The stream calls come in any order and on either pin; EndFlush may arrive without a
    // BeginFlush before it.
    case 10: pin->EndOfStream(); break;
    case 11: pin->BeginFlush(); break;
    case 12: pin->EndFlush(); break;
    case 13: pin->NewSegment(in.Value<int64_t>(), in.Value<int64_t>(), in.Value<double>()); break;
    case 14: {
      // Cases 14 to 19 work on the input pin's IMemInputPin, whichever pin was picked above.
      IMemInputPin* mem = InputMem();
      IMemAllocator* got = nullptr;
      const HRESULT hr = mem->GetAllocator(null ? nullptr : &got);
      if (null) Check(hr == E_POINTER, "GetAllocator(null)");
      if (got != nullptr) got->Release();
      break;
    }
    case 15: {
      // With null no choice byte is read. Otherwise odd offers the client's input allocator and
      // even the session's own. The next byte is the read-only flag.
      IMemAllocator* allocator = null ? nullptr : (in.Byte() & 1) ? client.inputAllocator.get() : samples.get();
      const HRESULT hr = InputMem()->NotifyAllocator(allocator, in.Byte() & 1);
      if (null) Check(hr == E_FAIL, "NotifyAllocator(null)");
      break;
    }
    case 16: {
      ALLOCATOR_PROPERTIES properties{};
      Check(InputMem()->GetAllocatorRequirements(null ? nullptr : &properties) == E_NOTIMPL, "GetAllocatorRequirements");
      break;
    }
    case 17:
    case 18: {
      IMediaSample* sample = nullptr;
      // With `null` set, no sample is requested and `sample` stays null for the calls below.
      if (!null && samples->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) break;
      IMemInputPin* mem = InputMem();
      if (op % 24 == 17) {
        const HRESULT hr = mem->Receive(sample);
        if (null) Check(hr == E_POINTER, "Receive(null)");
      } else {
        LONG processed = 0;
        IMediaSample* list[] = {sample};
        // Without a sample the array is null while the count may still be 0, 1 or 2: byte 5 gives
        // 5 % 3 = 2 samples announced in a null array.
        mem->ReceiveMultiple(sample ? list : nullptr, sample ? 1 : in.Byte() % 3, &processed);
      }
      // Gives back the reference from GetBuffer; a receiver that keeps the sample needs a
      // reference of its own.
      if (sample != nullptr) sample->Release();
      break;
    }
    case 19: {
      const HRESULT hr = InputMem()->ReceiveCanBlock();
      Check(hr == S_OK || hr == S_FALSE, "ReceiveCanBlock", hr);
      break;
    }
    case 20: {
      auto* quality = reinterpret_cast<IQualityControl*>(QueryOn(pin, IID_IQualityControl));
      Quality q{Famine, in.Value<LONG>(), in.Value<REFERENCE_TIME>(), in.Value<REFERENCE_TIME>()};
      quality->Notify(null ? nullptr : client.filter.get(), q);
      break;
    }
    case 21: {
      auto* quality = reinterpret_cast<IQualityControl*>(QueryOn(pin, IID_IQualityControl));
      // A non-null call makes the pin its own sink, so a Notify from case 20 may later meet that
      // state.
      Check(quality->SetSink(null ? nullptr : quality) == S_OK, "SetSink");
      break;
    }
    case 22: {
      const GUID& iid = *kInterfaces[in.Byte() % 12];
      if (null) {
        Check(pin->QueryInterface(iid, nullptr) == E_POINTER, "pin QueryInterface(null)");
        break;
      }
      IUnknown* got = nullptr;
      if (SUCCEEDED(pin->QueryInterface(iid, reinterpret_cast<void**>(&got)))) got->Release();
      break;
    }
    default: {
      WAVEFORMATEX format{};
      client.settings->GetFormat(&format);
      const fakes::MediaTypeValue type = TypeFor(in.Byte(), format);
      AM_MEDIA_TYPE view = type.View();
      // Either pin may be tried with either peer, so half of the four pairings join two pins of
      // the same direction.
      pin->Connect(null ? static_cast<IPin*>(client.upstream.get()) : client.downstream.get(), &view);
      break;
    }
  }
}

// Every IMediaSeeking call, with wild positions, flags and rates.
void Session::Seeking(uint8_t op) {
  // The code expected for a null pointer differs by method: E_POINTER for most, E_INVALIDARG for
  // SetTimeFormat, GetDuration, GetStopPosition and the latest place of GetAvailable, E_NOTIMPL
  // for GetCurrentPosition.
  IMediaSeeking* seeking = client.seeking.get();
  const bool null = (in.Byte() & 1) != 0;
  LONGLONG value = 0;
  LONGLONG other = 0;
  DWORD flags = 0;
  GUID format = GUID_NULL;
  switch (op % 16) {
    case 0: Check(seeking->GetCapabilities(null ? nullptr : &flags) == (null ? E_POINTER : S_OK), "GetCapabilities"); break;
    case 1: {
      flags = in.Value<DWORD>();
      const HRESULT hr = seeking->CheckCapabilities(null ? nullptr : &flags);
      // S_OK means all the asked capabilities are present, S_FALSE some, E_FAIL none.
      Check(null ? hr == E_POINTER : (hr == S_OK || hr == S_FALSE || hr == E_FAIL), "CheckCapabilities", hr);
      break;
    }
    case 2: {
      const GUID* asked = null ? nullptr : kTimeFormats[in.Byte() % 5];
      const HRESULT hr = seeking->IsFormatSupported(asked);
      // Null is ruled out before the GUID is read. Byte 6 gives 6 % 5 = 1, TIME_FORMAT_SAMPLE, and
      // so S_FALSE; SetTimeFormat below must refuse the same format with E_INVALIDARG.
      const HRESULT expected = asked == nullptr ? E_POINTER : *asked == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
      Check(hr == expected, "IsFormatSupported", hr, expected);
      break;
    }
    case 3: Check(seeking->QueryPreferredFormat(null ? nullptr : &format) == (null ? E_POINTER : S_OK), "QueryPreferredFormat"); break;
    case 4: Check(seeking->GetTimeFormat(null ? nullptr : &format) == (null ? E_POINTER : S_OK), "GetTimeFormat"); break;
    case 5: {
      const GUID* asked = null ? nullptr : kTimeFormats[in.Byte() % 5];
      const HRESULT hr = seeking->SetTimeFormat(asked);
      const HRESULT expected = asked != nullptr && *asked == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
      Check(hr == expected, "SetTimeFormat", hr, expected);
      break;
    }
    case 6: {
      const HRESULT hr = seeking->GetDuration(null ? nullptr : &value);
      if (null) Check(hr == E_INVALIDARG, "GetDuration(null)", hr, E_INVALIDARG);
      // GetDuration may fail, and `value` is judged only when it succeeded.
      if (SUCCEEDED(hr)) Check(value >= 0, "a negative duration");
      break;
    }
    case 7: {
      const HRESULT hr = seeking->GetStopPosition(null ? nullptr : &value);
      if (null) Check(hr == E_INVALIDARG, "GetStopPosition(null)", hr, E_INVALIDARG);
      break;
    }
    case 8: {
      const HRESULT hr = seeking->GetCurrentPosition(null ? nullptr : &value);
      Check(hr == (null ? E_NOTIMPL : S_OK), "GetCurrentPosition", hr, null ? E_NOTIMPL : S_OK);
      break;
    }
    case 9: {
      Check(seeking->ConvertTimeFormat(null ? nullptr : &value, kTimeFormats[in.Byte() % 5], in.Value<LONGLONG>(),
                                       (in.Byte() & 1) ? nullptr : kTimeFormats[in.Byte() % 5]) == E_NOTIMPL,
            "ConvertTimeFormat");
      break;
    }
    // Two cases share this body, so SetPositions is called for twice as many ops as the other
    // seeking methods.
    case 10:
    case 11: {
      value = in.Value<LONGLONG>();
      other = in.Value<LONGLONG>();
      const DWORD currentFlags = in.Value<DWORD>();
      const DWORD stopFlags = in.Value<DWORD>();
      const uint8_t which = in.Byte();
      Check(seeking->SetPositions((which & 1) ? nullptr : &value, currentFlags, (which & 2) ? nullptr : &other,
                                  stopFlags) == S_OK,
            "SetPositions must always answer S_OK");
      break;
    }
    case 12: {
      const uint8_t which = in.Byte();
      Check(seeking->GetPositions((which & 1) ? nullptr : &value, (which & 2) ? nullptr : &other) == S_OK, "GetPositions");
      break;
    }
    case 13: {
      const uint8_t which = in.Byte();
      const HRESULT hr = seeking->GetAvailable((which & 1) ? nullptr : &value, (which & 2) ? nullptr : &other);
      // Only a missing latest place has a fixed answer; a missing earliest place alone is not
      // checked.
      if (which & 2) Check(hr == E_INVALIDARG, "GetAvailable without a latest place", hr, E_INVALIDARG);
      break;
    }
    case 14: {
      const double rate = in.Value<double>();
      const HRESULT hr = seeking->SetRate(rate);
      // The comparison is false for zero, negative rates and NaN, so all of these must be refused.
      Check(hr == (rate > 0.0 ? S_OK : E_INVALIDARG), "SetRate", hr, rate > 0.0 ? S_OK : E_INVALIDARG);
      double now = 0.0;
      // Must hold after a refusal too, when an earlier rate is still in force. The exact
      // comparison below cannot trip over NaN, which never gets past SetRate.
      Check(seeking->GetRate(&now) == S_OK && now > 0.0, "the rate is not above 0");
      if (SUCCEEDED(hr)) Check(now == rate, "SetRate succeeded but not held");
      break;
    }
    default: {
      double rate = 0.0;
      Check(seeking->GetRate(null ? nullptr : &rate) == (null ? E_POINTER : S_OK), "GetRate");
      Check(seeking->GetPreroll(null ? nullptr : &value) == (null ? E_POINTER : S_OK), "GetPreroll");
      break;
    }
  }
}

}  // namespace

// The baseline is noted before anything is created, and CheckNothingLeft runs after the inner
// scope has destroyed the session, so that objects still owned by its members are not taken for
// leaks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::NoteBaseline();
  InputReader in(data, size);
  {
    Session session(in);
    Check(session.Start(), "the filter could not be made and connected to its graph");
    // The first byte of each round is the op; the call then takes as many argument bytes as it
    // needs.
    for (int i = 0; i < kMaxCalls && !in.Done(); ++i) session.Call(in.Byte());
    session.End();
  }
  fuzzing::CheckNothingLeft();
  return 0;
}
