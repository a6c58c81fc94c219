// The module's byte-stream handler and media source in Wine's real Media Foundation: found by the
// source resolver through the ByteStreamHandlers entry, read by the Source Reader, and driven
// directly by a host of the test's own where Wine's media session cannot be relied on.
#include <windows.h>
#include <initguid.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propsys.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "framework/com_ref.h"
#include "graph_test_kit.h"
#include "velmora_lpcm.h"
#include "velmora_version.h"

namespace {

using graphkit::MakeStream;
using graphkit::PcmFormat;
using graphkit::StampOf;

// The resolver looks a file up by its extension under this key. SetUp adds the handler's class
// here as a value name, and TearDown takes away that value and leaves the key, since other
// handlers' entries may stand beside it.
constexpr char kHandlersKey[] = "SOFTWARE\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\.lpcm";
constexpr char kUserKey[] = "Software\\Velmora\\LPCM Parser";
constexpr char kUserValue[] = "DefaultFormat";

// The braced text of a class id, as the registry spells it. It takes 38 characters and a
// terminator, so 40 places are enough. All of them are ASCII, so copying each wide character into
// a char loses nothing.
std::string ClassText(REFCLSID id) {
  wchar_t wide[40];
  StringFromGUID2(id, wide, 40);
  return std::string(wide, wide + wcslen(wide));
}

// The stream as the source must deliver it: 16-bit samples swapped to little-endian (a trailing odd
// byte as it is), 8-bit samples unchanged.
std::vector<uint8_t> Converted(const std::vector<uint8_t>& stream, WORD bits) {
  return bits == 16 ? graphkit::Swapped(stream) : stream;
}

// Builds the record byte by byte rather than from the structure's memory: an 8-byte head, then the
// format's seven fields in their order (2+2+4+4+2+2+2 = 18 bytes), 26 bytes in all. The test of a
// short record cuts this to 20.
std::vector<uint8_t> FormatRecord(const WAVEFORMATEX& format) {
  std::vector<uint8_t> record = {'V', 'L', 'P', 'F', 1, 0, 0, 0};
  // Both helpers write the low part first. A rate of 44100 is 0xAC44, so put32 sends the words
  // 0xAC44 and 0, and the record gets the bytes 44 AC 00 00.
  auto put16 = [&](WORD v) { record.push_back(v & 0xFF), record.push_back(v >> 8); };
  auto put32 = [&](DWORD v) { put16(static_cast<WORD>(v)), put16(static_cast<WORD>(v >> 16)); };
  put16(format.wFormatTag);
  put16(format.nChannels);
  put32(format.nSamplesPerSec);
  put32(format.nAvgBytesPerSec);
  put16(format.nBlockAlign);
  put16(format.wBitsPerSample);
  put16(format.cbSize);
  return record;
}

// A property store of one value, as a host hands the resolver.
class OneValueStore : public IPropertyStore {
 public:
  // Copies the PROPVARIANT alone, not what it points to: the array or the format behind it stays
  // the test's and must outlive the store. For the same reason the class has no destructor that
  // clears the value, as that would free memory that came from no COM allocator.
  explicit OneValueStore(const PROPVARIANT& value) : value(value) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyStore) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the store lives on the test's stack. The count starts
  // at 1 for the test itself, and whoever was handed the store must be done with it when the scope
  // ends.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
    if (index != 0) return E_INVALIDARG;
    *key = PKEY_LpcmStreamFormat;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* out) override {
    PropVariantInit(out);
    // Another key is answered with S_OK and an empty value, the way a property store says that it
    // does not hold the property. An error here would look like a broken store instead.
    if (!IsEqualPropertyKey(key, PKEY_LpcmStreamFormat)) return S_OK;
    // A deep copy, so the caller can clear what it receives with PropVariantClear while the test's
    // own array or format stays untouched.
    return PropVariantCopy(out, &value);
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }

 private:
  PROPVARIANT value;
  std::atomic<ULONG> references{1};
};

// Rate, bits and channels, in the array the value points into.
PROPVARIANT ThreeValues(ULONG (&values)[3]) {
  // The value borrows `values`, so the array must live as long as the value is used, and
  // PropVariantClear must not be called on it. Taking the array by reference to exactly three
  // elements keeps cElems true to its length.
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_VECTOR | VT_UI4;
  value.caul.cElems = 3;
  value.caul.pElems = values;
  return value;
}

// The blob points into the caller's format, which is why the parameter is a non-const reference: a
// temporary cannot be passed, and the format must outlive the value. As with ThreeValues, the
// result must not be cleared.
PROPVARIANT FormatBlob(WAVEFORMATEX& format) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_BLOB;
  value.blob.cbSize = sizeof format;
  value.blob.pBlobData = reinterpret_cast<BYTE*>(&format);
  return value;
}

// Sets the stage once for all tests of the program: COM, then Media Foundation, then the module
// and its class factory, and last the two registrations through which a resolver gets to the
// handler. Each step needs the one before it. TearDown undoes the registrations first and leaves
// COM until the end.
class MediaFoundationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION, MFSTARTUP_FULL));
    const std::wstring path = graphkit::ModuleUnderTest::BuiltModulePath();
    module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // The detour through void* keeps compilers from warning about a cast between unrelated
    // function types.
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_EQ(S_OK, getClassObject(CLSID_LpcmByteStreamHandler, IID_IClassFactory, factory.put_void()));
    // With the factory in COM's table for this process, creating the class by its id works without
    // a CLSID entry in the registry. REGCLS_MULTIPLEUSE lets this one registration serve every
    // creation, and the cookie is what revokes it later.
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_LpcmByteStreamHandler, factory.get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    // The resolver finds the handler by its entry; COM finds its class in this process.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_LOCAL_MACHINE, kHandlersKey, &key));
    const std::string name = ClassText(CLSID_LpcmByteStreamHandler);
    // The class id goes in as the value's name, which is where the resolver takes it from. The
    // size of 1 counts the terminator of the data.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegCloseKey(key);
  }
  // Runs even when SetUp stopped at a failed assertion, so each step must cope with what was not
  // reached: the key may not open, and the cookie may still be 0.
  void TearDown() override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHandlersKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, ClassText(CLSID_LpcmByteStreamHandler).c_str());
      RegCloseKey(key);
    }
    if (cookie != 0) CoRevokeClassObject(cookie);
    // The test library holds this object until after TearDown, so leaving the factory to the
    // destructor would release it after CoUninitialize. It is dropped here while COM and Media
    // Foundation are still up.
    factory.reset();
    MFShutdown();
    CoUninitialize();
  }

 private:
  HMODULE module = nullptr;
  ComRef<IClassFactory> factory;
  DWORD cookie = 0;
};
// Registered while globals are initialised, before the tests run. The test library takes ownership
// of the pointer and deletes it.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new MediaFoundationEnvironment);

// A file of the stream in the temporary directory, removed with the object.
class StreamFile {
 public:
  // The extension matters: the resolver picks the handler by it, and the entry made in SetUp is
  // for .lpcm.
  explicit StreamFile(const std::vector<uint8_t>& bytes, const wchar_t* extension = L"lpcm")
      : path(graphkit::WriteTempFile(bytes, L"mf", extension)) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  const std::wstring& Path() const { return path; }

 private:
  std::wstring path;
};

// The user's default format for the test's length, as the filter's record (or any bytes).
class UserDefault {
 public:
  // Writes to the current user's hive, so the value is seen by this process and by programs that a
  // test starts, such as the default's command. It replaces a value that is already there.
  explicit UserDefault(const std::vector<uint8_t>& record) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kUserKey, &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, kUserValue, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
    RegCloseKey(key);
  }
  // Deletes the value and leaves the key. At the end of the scope the user therefore has no
  // default, which the tests that expect 44100 Hz, 16 bit, stereo build on.
  ~UserDefault() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, kUserValue);
    RegCloseKey(key);
  }
};

// Resolves a path to a media source in one blocking call. `store` may be null, and then the format
// has to come from the user's default or the built-in one. The first failing HRESULT is returned
// unchanged, because the tests of invalid formats compare the exact code that creation failed
// with.
HRESULT SourceFromUrl(const std::wstring& path, IPropertyStore* store, ComRef<IMFMediaSource>& source) {
  ComRef<IMFSourceResolver> resolver;
  HRESULT hr = MFCreateSourceResolver(resolver.put());
  if (FAILED(hr)) return hr;
  MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
  ComRef<IUnknown> object;
  hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_MEDIASOURCE, store, &type, object.put());
  if (FAILED(hr)) return hr;
  // The resolver can also answer with a plain byte stream, so success alone does not prove that a
  // source was made. The separate code keeps this case apart from a failure of the handler.
  if (type != MF_OBJECT_MEDIASOURCE) return E_UNEXPECTED;
  return source.query_from(object.get(), IID_IMFMediaSource);
}

// What a source says of its one stream, gathered so that ExpectFormat can compare it field by
// field. The fields start at zero, which is no valid format value, so one that was not filled in
// stands out there.
struct SourceFacts {
  UINT32 rate = 0, bits = 0, channels = 0, blockAlign = 0, byteRate = 0;
  GUID subtype = GUID_NULL;
  UINT64 duration = 0;
};

// Reads the facts the way a player would, from the presentation descriptor down to the stream's
// current media type. It returns a value, so it cannot use the fatal ASSERT macros, which need a
// void function. It uses EXPECT and leaves early where a null pointer would be followed.
SourceFacts FactsOf(IMFMediaSource* source) {
  SourceFacts facts;
  ComRef<IMFPresentationDescriptor> presentation;
  EXPECT_EQ(S_OK, source->CreatePresentationDescriptor(presentation.put()));
  if (presentation == nullptr) return facts;
  presentation->GetUINT64(MF_PD_DURATION, &facts.duration);
  BOOL selected = FALSE;
  ComRef<IMFStreamDescriptor> stream;
  EXPECT_EQ(S_OK, presentation->GetStreamDescriptorByIndex(0, &selected, stream.put()));
  // The stream must be selected from the start, because DirectHost and the session test pass the
  // descriptor on without selecting anything themselves.
  EXPECT_TRUE(selected);
  ComRef<IMFMediaTypeHandler> handler;
  EXPECT_EQ(S_OK, stream->GetMediaTypeHandler(handler.put()));
  ComRef<IMFMediaType> type;
  EXPECT_EQ(S_OK, handler->GetCurrentMediaType(type.put()));
  if (type == nullptr) return facts;
  GUID major = GUID_NULL;
  type->GetGUID(MF_MT_MAJOR_TYPE, &major);
  EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Audio));
  type->GetGUID(MF_MT_SUBTYPE, &facts.subtype);
  type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &facts.rate);
  type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &facts.bits);
  type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &facts.channels);
  type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &facts.blockAlign);
  type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &facts.byteRate);
  return facts;
}

void ExpectFormat(const SourceFacts& facts, const WAVEFORMATEX& format, size_t streamBytes) {
  EXPECT_TRUE(IsEqualGUID(facts.subtype, MFAudioFormat_PCM));
  EXPECT_EQ(format.nSamplesPerSec, facts.rate);
  EXPECT_EQ(format.wBitsPerSample, facts.bits);
  EXPECT_EQ(format.nChannels, facts.channels);
  EXPECT_EQ(format.nBlockAlign, facts.blockAlign);
  EXPECT_EQ(format.nAvgBytesPerSec, facts.byteRate);
  // The multiplication comes first, in 64 bits, and the division truncates. 44100 bytes at 176400
  // bytes a second give exactly 2500000 units of 100 ns, a quarter of a second; 16001 bytes at
  // 16000 give 10000625.
  EXPECT_EQ(static_cast<UINT64>(streamBytes) * 10000000 / format.nAvgBytesPerSec, facts.duration);
}

struct ReadSampleRecord {
  LONGLONG time = 0;
  LONGLONG duration = 0;
  // The place of the sample's first byte in ReadResult::bytes, so it counts from where the reading
  // began and not from the start of the stream. ExpectStamps adds the start byte to it.
  size_t offset = 0;
  size_t length = 0;
};

// Everything the reader gives from where it stands to the end: the samples and their bytes.
struct ReadResult {
  std::vector<ReadSampleRecord> samples;
  std::vector<uint8_t> bytes;
  // Set only by the reader's end-of-stream flag. It stays false after an error or when the limit
  // of calls ran out, so a test has to check it beside `failure`.
  bool ended = false;
  HRESULT failure = S_OK;
};

// Calls ReadSample in its blocking form until the stream ends, an error comes or `limit` calls
// were made. The limit turns a source that never ends into a failed check on `ended` instead of an
// endless loop.
ReadResult ReadToEnd(IMFSourceReader* reader, size_t limit = 100000) {
  ReadResult result;
  for (size_t i = 0; i < limit; ++i) {
    DWORD stream = 0, flags = 0;
    LONGLONG time = 0;
    ComRef<IMFSample> sample;
    const HRESULT hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &stream, &flags, &time, sample.put());
    if (FAILED(hr)) {
      result.failure = hr;
      return result;
    }
    // A successful call may bring no sample, for instance when it only reports the end of the
    // stream. That is no error, and the loop goes on to look at the flags.
    if (sample != nullptr) {
      ReadSampleRecord record;
      sample->GetSampleTime(&record.time);
      sample->GetSampleDuration(&record.duration);
      ComRef<IMFMediaBuffer> buffer;
      sample->ConvertToContiguousBuffer(buffer.put());
      BYTE* data = nullptr;
      DWORD length = 0;
      buffer->Lock(&data, nullptr, &length);
      // Taken before the bytes are appended, while the size still is the position where this
      // sample will begin.
      record.offset = result.bytes.size();
      record.length = length;
      // The pointer is valid only until Unlock, so the bytes are copied out first.
      result.bytes.insert(result.bytes.end(), data, data + length);
      buffer->Unlock();
      result.samples.push_back(record);
    }
    // Looked at after the sample was stored, so that a sample arriving in the same call as the end
    // flag is kept.
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
      result.ended = true;
      return result;
    }
  }
  return result;
}

// Without attributes the reader works synchronously, which ReadToEnd needs. The reader shuts the
// source down when it is released, so tests that make one do not call Shutdown themselves.
HRESULT ReaderOver(IMFMediaSource* source, ComRef<IMFSourceReader>& reader) {
  return MFCreateSourceReaderFromMediaSource(source, nullptr, reader.put());
}

// Sample times from the byte position, as the filter stamps its packets, and durations to the end
// of each sample's bytes.
void ExpectStamps(const ReadResult& result, size_t startByte, DWORD byteRate) {
  for (const ReadSampleRecord& sample : result.samples) {
    const LONGLONG at = static_cast<LONGLONG>(startByte + sample.offset);
    EXPECT_EQ(StampOf(at, byteRate), sample.time) << "sample at byte " << at;
    // The duration is the difference of two stamps and not a length rounded by itself. Each sample
    // therefore ends exactly where the next one starts, and rounding errors cannot add up along
    // the stream.
    EXPECT_EQ(StampOf(at + sample.length, byteRate) - sample.time, sample.duration) << "sample at byte " << at;
  }
}

// The next event of `generator`, waited for under a hang limit; its type and value are checked by
// the caller. The value's reference (a sample, a stream) goes with the object.
struct Event {
  Event() { PropVariantInit(&value); }
  ~Event() { PropVariantClear(&value); }
  // Copying is ruled out because two objects would then clear the same value and release its
  // reference twice.
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  MediaEventType type = MEUnknown;
  HRESULT status = S_OK;
  PROPVARIANT value;
};

// Takes one event off the queue into `next`, which must be a fresh Event, as its old value is
// overwritten without being cleared. It is void so that ASSERT can be used, but that only leaves
// this function: the caller runs on with an Event still of type MEUnknown, which its own check of
// the type then reports.
void NextEvent(IMFMediaEventGenerator* generator, const char* step, Event& next) {
  graphkit::HangLimit limit;
  ComRef<IMFMediaEvent> event;
  const HRESULT hr = limit.Within(step, [&] { return generator->GetEvent(0, event.put()); });
  ASSERT_EQ(S_OK, hr) << step;
  event->GetType(&next.type);
  event->GetStatus(&next.status);
  event->GetValue(&next.value);
}

// Events the source or the stream has queued without waiting: none is what a refused call leaves.
bool NoEventWaiting(IMFMediaEventGenerator* generator) {
  ComRef<IMFMediaEvent> event;
  // Only this exact code counts as empty: after Shutdown the answer is MF_E_SHUTDOWN and the
  // result is false. If an event was waiting, this call has taken it off the queue, so a false
  // result also changes what the next read sees.
  return generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()) == MF_E_NO_EVENTS_AVAILABLE;
}

// Reads one event and checks its type and status; its value is ignored. The order of events is
// tested by calling this in the expected order, and the source and the stream each have a queue of
// their own.
void ExpectEvent(IMFMediaEventGenerator* generator, MediaEventType type, const char* step) {
  Event event;
  NextEvent(generator, step, event);
  EXPECT_EQ(type, event.type) << step;
  EXPECT_EQ(S_OK, event.status) << step;
}

// A host of the test's own, in place of the media session: it starts, pauses, seeks and stops the
// source, asks for samples and reads the events of the source and its stream in order.
class DirectHost {
 public:
  // The source is kept as a plain pointer without a reference, so the test's own ComRef must
  // outlive the host. The descriptor is made once and handed to each start, with the stream
  // selected as the source delivered it.
  explicit DirectHost(IMFMediaSource* source) : source(source) {
    EXPECT_EQ(S_OK, source->CreatePresentationDescriptor(presentation.put()));
  }
  // GUID_NULL as the time format means 100 ns units. What a start does depends on `position`: Time
  // gives a place to begin or to seek to, Here leaves the source where it stands.
  HRESULT Start(const PROPVARIANT& position) { return source->Start(presentation.get(), &GUID_NULL, &position); }
  // The first start: MENewStream hands over the stream, then MESourceStarted and MEStreamStarted.
  void FirstStart(LONGLONG time) {
    // Must come before anything that uses `stream`, since the stream object arrives only with this
    // event. MENewStream is read from the source's queue ahead of the started events, in the order
    // in which the source puts them there.
    ASSERT_EQ(S_OK, Start(Time(time)));
    Event announced;
    NextEvent(source, "MENewStream", announced);
    ASSERT_EQ(static_cast<MediaEventType>(MENewStream), announced.type);
    ASSERT_EQ(VT_UNKNOWN, announced.value.vt);
    ASSERT_EQ(S_OK, stream.query_from(announced.value.punkVal, IID_IMFMediaStream));
    ExpectStarted(MESourceStarted, MEStreamStarted, "first start");
  }
  // A later start or seek: MEUpdatedStream, then the source's and the stream's event.
  void ExpectStarted(MediaEventType sourceType, MediaEventType streamType, const char* step) {
    // False only on the way through FirstStart, where MENewStream has already stood in for this
    // event. From then on each start announces the known stream with MEUpdatedStream before its
    // own events.
    if (started) ExpectEvent(source, MEUpdatedStream, step);
    started = true;
    ExpectEvent(source, sourceType, step);
    ExpectEvent(stream.get(), streamType, step);
  }
  // The next sample's time and its first bytes, answering `token`.
  LONGLONG NextSampleTime(IUnknown* token, std::vector<uint8_t>* bytes = nullptr) {
    // Waits for one sample and checks that it answers the request made with `token`. The checks do
    // not stop the test; without an object in the event the result is -1, which matches none of
    // the times expected here.
    Event event;
    NextEvent(stream.get(), "MEMediaSample", event);
    EXPECT_EQ(static_cast<MediaEventType>(MEMediaSample), event.type);
    if (event.value.vt != VT_UNKNOWN) return -1;
    ComRef<IMFSample> sample;
    EXPECT_EQ(S_OK, sample.query_from(event.value.punkVal, IID_IMFSample));
    ComRef<IUnknown> carried;
    // Asking for IUnknown makes the pointers comparable, as an object has one identity under COM's
    // rules. The reference obtained goes back at the end of this scope, so it does not disturb a
    // later look at Token::References.
    EXPECT_EQ(S_OK, sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.put_void()));
    EXPECT_EQ(token, carried.get()) << "the sample carries the token of its request";
    LONGLONG time = -1;
    sample->GetSampleTime(&time);
    if (bytes != nullptr) {
      ComRef<IMFMediaBuffer> buffer;
      sample->ConvertToContiguousBuffer(buffer.put());
      BYTE* data = nullptr;
      DWORD length = 0;
      buffer->Lock(&data, nullptr, &length);
      bytes->assign(data, data + length);
      buffer->Unlock();
    }
    return time;
  }
  static PROPVARIANT Time(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
  }
  // An empty value, which Start takes as the present position: a paused source goes on from there.
  static PROPVARIANT Here() {
    PROPVARIANT value;
    PropVariantInit(&value);
    return value;
  }

  IMFMediaSource* const source;
  ComRef<IMFPresentationDescriptor> presentation;
  ComRef<IMFMediaStream> stream;
  bool started = false;
};

// A token of the host's own: the source must hand it back on the sample that answers it.
class Token : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG References() const { return references; }

 private:
  // The 1 is the test's own reference, and Release deletes nothing, as tokens live on the stack.
  // When References() is back at 1, the source and all samples have let go of the token.
  std::atomic<ULONG> references{1};
};

TEST(MediaFoundationSource, DirectHostDrivesTheStateMachineWithEventsInOrder) {
  const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
  const std::vector<uint8_t> stream = MakeStream(44100 * 4, 5);  // one second: ten samples
  const std::vector<uint8_t> expected = Converted(stream, 16);
  // A tenth of a second: 176400 bytes a second divided by 10. The stream of one second thus makes
  // exactly ten full samples.
  const DWORD sampleBytes = 17640;
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  DirectHost host(source.get());
  EXPECT_EQ(MF_E_INVALID_STATE_TRANSITION, source->Pause()) << "a stopped source cannot pause";

  host.FirstStart(0);
  Token token;
  ASSERT_EQ(S_OK, host.stream->RequestSample(&token));
  std::vector<uint8_t> bytes;
  // The first sample has to start at 0 and hold the first 17640 bytes with each pair swapped, so
  // this checks the place, the length and the conversion together.
  EXPECT_EQ(0, host.NextSampleTime(&token, &bytes));
  EXPECT_TRUE(graphkit::SameBytes(std::vector<uint8_t>(expected.begin(), expected.begin() + sampleBytes), bytes, 4));

  // Paused, a request waits; the start from here (no position) serves it where the source stood.
  ASSERT_EQ(S_OK, source->Pause());
  ExpectEvent(source.get(), MESourcePaused, "pause");
  ExpectEvent(host.stream.get(), MEStreamPaused, "pause");
  ASSERT_EQ(S_OK, host.stream->RequestSample(&token));
  EXPECT_TRUE(NoEventWaiting(host.stream.get())) << "no sample while paused";
  ASSERT_EQ(S_OK, host.Start(DirectHost::Here()));
  host.ExpectStarted(MESourceStarted, MEStreamStarted, "start from here");
  // The waiting request is served with the second tenth of the stream. A source that began again
  // at 0 or skipped a sample while it was paused would fail here.
  EXPECT_EQ(StampOf(sampleBytes, format.nAvgBytesPerSec), host.NextSampleTime(&token));

  // A position while running is a seek; the next sample begins at the block at or before it.
  ASSERT_EQ(S_OK, host.Start(DirectHost::Time(5000003)));
  host.ExpectStarted(MESourceSeeked, MEStreamSeeked, "seek");
  ASSERT_EQ(S_OK, host.stream->RequestSample(&token));
  // Mirrors the seek in doubles, truncated to a block of 4 bytes. 5000003 units x 176400 x 1e-7 is
  // 88200.05, which becomes byte 88200. The sample is therefore stamped with that block's time,
  // slightly before the time that was asked for.
  const LONGLONG seekByte = static_cast<LONGLONG>(5000003 * 44100.0 * 4 * 1e-7) / 4 * 4;
  EXPECT_EQ(StampOf(seekByte, format.nAvgBytesPerSec), host.NextSampleTime(&token, &bytes));
  EXPECT_TRUE(graphkit::SameBytes(
      std::vector<uint8_t>(expected.begin() + seekByte, expected.begin() + seekByte + sampleBytes), bytes, 4));

  // Stopped, a request is kept and served after the next start.
  ASSERT_EQ(S_OK, source->Stop());
  ExpectEvent(source.get(), MESourceStopped, "stop");
  ExpectEvent(host.stream.get(), MEStreamStopped, "stop");
  ASSERT_EQ(S_OK, host.stream->RequestSample(&token));
  EXPECT_TRUE(NoEventWaiting(host.stream.get())) << "no sample while stopped";
  ASSERT_EQ(S_OK, host.Start(DirectHost::Time(9000000)));
  host.ExpectStarted(MESourceStarted, MEStreamStarted, "start after stop");
  // 9000000 units give byte 158760, and 176400 - 158760 leaves 17640 bytes, exactly one sample.
  // That makes the next request the one that runs into the end.
  const LONGLONG lastStart = static_cast<LONGLONG>(9000000 * 44100.0 * 4 * 1e-7) / 4 * 4;
  // That was the last sample (0.9 s to the end); the request after it ends the stream and the
  // presentation.
  EXPECT_EQ(StampOf(lastStart, format.nAvgBytesPerSec), host.NextSampleTime(&token));
  EXPECT_TRUE(NoEventWaiting(source.get())) << "no end with the last sample";
  ASSERT_EQ(S_OK, host.stream->RequestSample(&token));
  // The stream's end is read before the presentation's. They come from two queues, so this order
  // of reading does not itself prove which was sent first.
  ExpectEvent(host.stream.get(), MEEndOfStream, "end of stream");
  ExpectEvent(source.get(), MEEndOfPresentation, "end of presentation");
  // A request after the end is taken and dropped: the end is already on its way to the host.
  EXPECT_EQ(S_OK, host.stream->RequestSample(&token));

  // A seek past the end ends at once.
  ASSERT_EQ(S_OK, host.Start(DirectHost::Time(20000000)));
  host.ExpectStarted(MESourceSeeked, MEStreamSeeked, "seek past the end");
  ExpectEvent(host.stream.get(), MEEndOfStream, "end at once");
  ExpectEvent(source.get(), MEEndOfPresentation, "end at once");
  EXPECT_TRUE(NoEventWaiting(host.stream.get())) << "the request after the end answered by nothing";

  // Rate support and control through the service the session asks for.
  ComRef<IMFRateControl> rateControl;
  // The rate interfaces are asked for through MFGetService and not by QueryInterface on the
  // source, because that is the route a session takes.
  ASSERT_EQ(S_OK, MFGetService(source.get(), MF_RATE_CONTROL_SERVICE, IID_IMFRateControl, rateControl.put_void()));
  ComRef<IMFRateSupport> rateSupport;
  ASSERT_EQ(S_OK, MFGetService(source.get(), MF_RATE_CONTROL_SERVICE, IID_IMFRateSupport, rateSupport.put_void()));
  float nearest = 0;
  EXPECT_EQ(S_OK, rateSupport->IsRateSupported(FALSE, 2.0f, &nearest));
  // Reverse play and thinning each have a code of their own. The two calls change one thing at a
  // time, so that the answer can be tied to its cause.
  EXPECT_EQ(MF_E_REVERSE_UNSUPPORTED, rateSupport->IsRateSupported(FALSE, -1.0f, &nearest));
  EXPECT_EQ(MF_E_THINNING_UNSUPPORTED, rateSupport->IsRateSupported(TRUE, 1.0f, &nearest));
  // The change is confirmed by an event of the source that carries the new rate as a float. 2.0 is
  // exact in binary, so comparing for equality is sound.
  ASSERT_EQ(S_OK, rateControl->SetRate(FALSE, 2.0f));
  Event rateChanged;
  NextEvent(source.get(), "MESourceRateChanged", rateChanged);
  EXPECT_EQ(static_cast<MediaEventType>(MESourceRateChanged), rateChanged.type);
  EXPECT_EQ(VT_R4, rateChanged.value.vt);
  EXPECT_EQ(2.0f, rateChanged.value.fltVal);
  // Both start with a value other than the expected one, so the checks also show that GetRate
  // wrote them.
  BOOL thin = TRUE;
  float rate = 0;
  EXPECT_EQ(S_OK, rateControl->GetRate(&thin, &rate));
  EXPECT_EQ(FALSE, thin);
  EXPECT_EQ(2.0f, rate);

  // After Shutdown every method answers MF_E_SHUTDOWN, and the host's tokens are all given back.
  ASSERT_EQ(S_OK, source->Shutdown());
  DWORD characteristics = 0;
  EXPECT_EQ(MF_E_SHUTDOWN, source->GetCharacteristics(&characteristics));
  EXPECT_EQ(MF_E_SHUTDOWN, host.Start(DirectHost::Here()));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Pause());
  EXPECT_EQ(MF_E_SHUTDOWN, source->Stop());
  EXPECT_EQ(MF_E_SHUTDOWN, host.stream->RequestSample(&token));
  ComRef<IMFMediaEvent> event;
  EXPECT_EQ(MF_E_SHUTDOWN, source->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()));
  EXPECT_EQ(MF_E_SHUTDOWN, host.stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put()));
  EXPECT_EQ(MF_E_SHUTDOWN, rateControl->SetRate(FALSE, 1.0f));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Shutdown());
  // The same token went with every request, those that got a sample and the one dropped after the
  // end, so one leaked reference on either path would show here.
  EXPECT_EQ(1u, token.References()) << "every request's reference released";
}

// Requests the host made before a stop belong to the presentation that ended: they are dropped,
// not served after the next start.
TEST(MediaFoundationSource, DirectHostRequestsBeforeAStopAreDropped) {
  const std::vector<uint8_t> stream = MakeStream(44100 * 4, 5);
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  DirectHost host(source.get());
  host.FirstStart(0);
  // Paused first so that the request below stays waiting. A running source could answer it before
  // the stop, and nothing would be left to drop.
  ASSERT_EQ(S_OK, source->Pause());
  ExpectEvent(source.get(), MESourcePaused, "pause");
  ExpectEvent(host.stream.get(), MEStreamPaused, "pause");
  Token dropped;
  ASSERT_EQ(S_OK, host.stream->RequestSample(&dropped));
  ASSERT_EQ(S_OK, source->Stop());
  ExpectEvent(source.get(), MESourceStopped, "stop");
  ExpectEvent(host.stream.get(), MEStreamStopped, "stop");
  // Looked at after the stream's stop event was read, so the source must have let go of the
  // request by the time it reports the stop.
  EXPECT_EQ(1u, dropped.References()) << "the dropped request's reference released";
  // A second token, so that NextSampleTime can tell the two requests apart: a sample for the
  // dropped one would carry the wrong token.
  Token kept;
  ASSERT_EQ(S_OK, host.stream->RequestSample(&kept));
  ASSERT_EQ(S_OK, host.Start(DirectHost::Time(0)));
  host.ExpectStarted(MESourceStarted, MEStreamStarted, "start after stop");
  // With one request kept, one sample may come. If the old request had survived the stop as well,
  // the check after this would find a second event in the queue.
  EXPECT_EQ(0, host.NextSampleTime(&kept));
  EXPECT_TRUE(NoEventWaiting(host.stream.get())) << "one sample for the one request kept";
  source->Shutdown();
}

TEST(MediaFoundationSource, ResolverFindsTheHandlerByExtensionWithTheDefaultFormat) {
  const std::vector<uint8_t> stream = MakeStream(44100);
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ExpectFormat(FactsOf(source.get()), PcmFormat(2, 16, 44100), stream.size());
  DWORD characteristics = 0;
  EXPECT_EQ(S_OK, source->GetCharacteristics(&characteristics));
  // Compared for equality and not bit by bit, so a source that claimed more than seeking and
  // pausing would fail as well.
  EXPECT_EQ(static_cast<DWORD>(MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE), characteristics);
  EXPECT_EQ(S_OK, source->Shutdown());
}

TEST(MediaFoundationSource, ResolverTakesTheFormatFromTheHostsPropertyStore) {
  WAVEFORMATEX blobFormat = PcmFormat(2, 8, 11025);
  // The property lists rate, bits, channels, while PcmFormat takes channels, bits, rate. Both
  // cases below point into `values` and `blobFormat`, which therefore have to live through the
  // loop.
  ULONG values[3] = {22050, 8, 1};
  const struct {
    const char* name;
    PROPVARIANT value;
    WAVEFORMATEX format;
  } cases[] = {
      {"three values", ThreeValues(values), PcmFormat(1, 8, 22050)},
      {"a WAVEFORMATEX blob", FormatBlob(blobFormat), blobFormat},
  };
  const std::vector<uint8_t> stream = MakeStream(22050);
  StreamFile file(stream);
  // The store wins over the user's default.
  UserDefault userDefault(FormatRecord(PcmFormat(1, 16, 8000)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, declared before the source and the reader, so that it outlives
    // everything made with it.
    OneValueStore store(c.value);
    ComRef<IMFMediaSource> source;
    ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), &store, source));
    ExpectFormat(FactsOf(source.get()), c.format, stream.size());
    ComRef<IMFSourceReader> reader;
    ASSERT_EQ(S_OK, ReaderOver(source.get(), reader));
    const ReadResult result = ReadToEnd(reader.get());
    EXPECT_EQ(S_OK, result.failure);
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(graphkit::SameBytes(stream, result.bytes, c.format.nBlockAlign)) << "8-bit samples pass as they are";
  }
}

TEST(MediaFoundationSource, ResolverByByteStreamTakesTheUsersDefault) {
  const WAVEFORMATEX format = PcmFormat(1, 16, 8000);
  UserDefault userDefault(FormatRecord(format));
  // One byte more than a second at 16000 bytes a second, so the duration has to count a half
  // sample: 10000625 units.
  const std::vector<uint8_t> stream = MakeStream(16001);
  StreamFile file(stream);
  ComRef<IMFByteStream> byteStream;
  ASSERT_EQ(S_OK, MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE,
                               file.Path().c_str(), byteStream.put()));
  ComRef<IMFSourceResolver> resolver;
  ASSERT_EQ(S_OK, MFCreateSourceResolver(resolver.put()));
  MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
  ComRef<IUnknown> object;
  // The path goes along with the stream because the resolver still needs the extension to pick the
  // handler. No property store is given, so the format has to come from the user's default set
  // above.
  ASSERT_EQ(S_OK, resolver->CreateObjectFromByteStream(byteStream.get(), file.Path().c_str(), MF_RESOLUTION_MEDIASOURCE,
                                                       nullptr, &type, object.put()));
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, source.query_from(object.get(), IID_IMFMediaSource));
  ExpectFormat(FactsOf(source.get()), format, stream.size());
  source->Shutdown();
}

TEST(MediaFoundationSource, InvalidFormatsFailTheCreationWithTheirCode) {
  const std::vector<uint8_t> stream = MakeStream(4000);
  StreamFile file(stream);
  WAVEFORMATEX wrongAlignment = PcmFormat(2, 16, 44100);
  // 16-bit stereo has blocks of 4 bytes. The rest of the format stays valid, so the contradiction
  // between the fields is the only thing to refuse.
  wrongAlignment.nBlockAlign = 2;
  ULONG wide[3] = {44100, 24, 2};
  // 65552 in a ULONG, whose low 16 bits are 16. A check made after narrowing to a WORD would take
  // it for a valid width.
  ULONG truncated[3] = {44100, 65536 + 16, 2};
  // 2147483648 x 4 bytes is 2 to the 33rd, and its low 32 bits are 0. The product has to be
  // checked before it is cut to the DWORD in which a format keeps its byte rate.
  ULONG tooFast[3] = {0x80000000u, 16, 2};
  struct StoreCase {
    const char* name;
    PROPVARIANT value;
  } stores[] = {
      {"24-bit values", ThreeValues(wide)},
      {"a width that a WORD would truncate to 16", ThreeValues(truncated)},
      {"a byte rate past 32 bits", ThreeValues(tooFast)},
      {"an inconsistent WAVEFORMATEX", FormatBlob(wrongAlignment)},
  };
  for (const StoreCase& c : stores) {
    SCOPED_TRACE(c.name);
    OneValueStore store(c.value);
    ComRef<IMFMediaSource> source;
    EXPECT_EQ(MF_E_INVALIDMEDIATYPE, SourceFromUrl(file.Path(), &store, source));
  }
  std::vector<uint8_t> badRecord = FormatRecord(PcmFormat(2, 16, 44100));
  // Spoils the first byte of the tag and leaves the rest of the record as it was.
  badRecord[0] = 'X';
  std::vector<uint8_t> invalidFormat = FormatRecord(PcmFormat(3, 16, 44100));
  const struct {
    const char* name;
    std::vector<uint8_t> record;
  } records[] = {
      {"another tag", badRecord},
      {"an invalid format", invalidFormat},
      {"a short record", std::vector<uint8_t>(badRecord.begin(), badRecord.begin() + 20)},
  };
  for (const auto& c : records) {
    SCOPED_TRACE(c.name);
    // Lasts for one pass of the loop, so each case begins without the record of the one before.
    // These failures have another code than those of the store above: the answer depends on where
    // the format came from.
    UserDefault userDefault(c.record);
    ComRef<IMFMediaSource> source;
    EXPECT_EQ(static_cast<HRESULT>(0x8004022F), SourceFromUrl(file.Path(), nullptr, source))
        << "VFW_E_INVALID_FILE_FORMAT, the filter's own answer to such a record";
  }
}

TEST(MediaFoundationSource, SourceReaderDeliversEveryByteConvertedWithExactTimes) {
  const struct {
    WORD channels, bits;
    DWORD rate;
    size_t bytes;
  } cases[] = {
      {2, 16, 44100, 44100 * 4 + 1000},
      {1, 16, 22050, 22050 * 2 + 1},  // a trailing odd byte
      {1, 8, 8000, 8000 * 3 + 7},
      {2, 8, 11025, 11025 * 2},
      {2, 16, 44100, 0},  // an empty file
  };
  // The lengths are chosen for their ends: a last sample shorter than the others, a byte without a
  // partner in 16-bit data, blocks cut short, and no data at all, where the reader must report the
  // end without an error.
  for (const auto& c : cases) {
    const WAVEFORMATEX format = PcmFormat(c.channels, c.bits, c.rate);
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits, " +
                 std::to_string(c.bytes) + " bytes");
    const std::vector<uint8_t> stream = MakeStream(c.bytes, 7);
    StreamFile file(stream);
    // The property's order is rate, bits, channels, the reverse of the table's.
    ULONG values[3] = {c.rate, c.bits, c.channels};
    OneValueStore store(ThreeValues(values));
    ComRef<IMFMediaSource> source;
    ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), &store, source));
    ExpectFormat(FactsOf(source.get()), format, stream.size());
    ComRef<IMFSourceReader> reader;
    ASSERT_EQ(S_OK, ReaderOver(source.get(), reader));
    const ReadResult result = ReadToEnd(reader.get());
    EXPECT_EQ(S_OK, result.failure);
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(graphkit::SameBytes(Converted(stream, c.bits), result.bytes, format.nBlockAlign));
    ExpectStamps(result, 0, format.nAvgBytesPerSec);
  }
}

TEST(MediaFoundationSource, SourceReaderSeeksToExactPositions) {
  const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
  const std::vector<uint8_t> stream = MakeStream(44100 * 4 * 3, 3);
  const std::vector<uint8_t> expected = Converted(stream, 16);
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ComRef<IMFSourceReader> reader;
  ASSERT_EQ(S_OK, ReaderOver(source.get(), reader));
  // Times in 100 ns units; the first sample begins at the block at or before each.
  const LONGLONG positions[] = {10000000, 1, 25000000 + 3, 0, 12345678};
  // The same reader serves all positions, and each pass reads to the end, so from the second seek
  // on the source is brought back from its end state. The order also jumps backwards and forwards.
  for (LONGLONG position : positions) {
    SCOPED_TRACE("seek to " + std::to_string(position));
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = position;
    ASSERT_EQ(S_OK, reader->SetCurrentPosition(GUID_NULL, value));
    // The same arithmetic as for a start: 12345678 units are 217777.76 bytes, truncated to 217777
    // and lowered to 217776. Position 1 is 0.018 bytes and gives byte 0.
    const size_t byte = static_cast<size_t>(static_cast<double>(position) * format.nAvgBytesPerSec * 1e-7) / 4 * 4;
    const ReadResult result = ReadToEnd(reader.get());
    EXPECT_EQ(S_OK, result.failure);
    EXPECT_TRUE(result.ended);
    ASSERT_FALSE(result.samples.empty());
    EXPECT_EQ(StampOf(static_cast<LONGLONG>(byte), format.nAvgBytesPerSec), result.samples[0].time);
    const std::vector<uint8_t> rest(expected.begin() + byte, expected.end());
    EXPECT_TRUE(graphkit::SameBytes(rest, result.bytes, format.nBlockAlign));
    ExpectStamps(result, byte, format.nAvgBytesPerSec);
  }
  // Past the end: the stream ends at once.
  PROPVARIANT past;
  PropVariantInit(&past);
  past.vt = VT_I8;
  // Four seconds in a stream of three.
  past.hVal.QuadPart = 40000000;
  ASSERT_EQ(S_OK, reader->SetCurrentPosition(GUID_NULL, past));
  const ReadResult result = ReadToEnd(reader.get());
  EXPECT_EQ(S_OK, result.failure);
  EXPECT_TRUE(result.ended);
  EXPECT_TRUE(result.samples.empty());
}

TEST(MediaFoundationSource, SourceReaderRefusesOtherOutputTypesAndShutsTheSourceDownOnRelease) {
  const std::vector<uint8_t> stream = MakeStream(8000);
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ComRef<IMFSourceReader> reader;
  ASSERT_EQ(S_OK, ReaderOver(source.get(), reader));
  ComRef<IMFMediaType> floatType;
  ASSERT_EQ(S_OK, MFCreateMediaType(floatType.put()));
  floatType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  floatType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
  // The source offers PCM alone, so float output would need a converter between them. The refusal
  // must come from setting the type, before a sample is read.
  EXPECT_EQ(static_cast<HRESULT>(0xC00D5212), reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, floatType.get()))
      << "no converter is inserted: MF_E_TOPO_CODEC_NOT_FOUND";
  // Drops the reader while the test still holds the source, so the calls below reach an object
  // that is alive but shut down.
  reader.reset();
  DWORD characteristics = 0;
  EXPECT_EQ(MF_E_SHUTDOWN, source->GetCharacteristics(&characteristics));
  EXPECT_EQ(MF_E_SHUTDOWN, source->Shutdown()) << "the reader shut it down, and only once can it be";
  ComRef<IMFPresentationDescriptor> presentation;
  EXPECT_EQ(MF_E_SHUTDOWN, source->CreatePresentationDescriptor(presentation.put()));
}

// The per-user default's command, as a user runs it: what it sets is what the handler reads, what
// it shows is what a player will use, and it refuses what SetFormat refuses.
TEST(MediaFoundationSource, TheDefaultCommandSetsShowsAndClearsWhatPlayersUse) {
  const std::vector<uint8_t> stream = MakeStream(22050);
  StreamFile file(stream);
  graphkit::ScratchDirectory scratch(L"lpcmdefault");
  ASSERT_TRUE(scratch.Created());
  // Each call runs the program anew and waits for its result, so what one command sets reaches the
  // next only through the registry.
  auto run = [&](std::vector<std::wstring> args) { return graphkit::RunProgram(WindowsPathOf(LPCMDEFAULT_PATH), args, scratch.Path() + L"run"); };

  graphkit::ProcessResult result = run({L"set", L"22050", L"8", L"1"});
  EXPECT_EQ(0u, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("22050 Hz, 8 bit, mono (your default)")) << result.out;
  // The format is looked up when a source is created, so the setting made by another process
  // counts here without a restart.
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ExpectFormat(FactsOf(source.get()), PcmFormat(1, 8, 22050), stream.size());
  source->Shutdown();
  source.reset();

  // In order: an unsupported width, 65552 (16 once cut to 16 bits), a rate of zero, a byte rate of
  // 2 to the 33rd, a missing number, and a number with a letter behind it. None may touch the
  // default set above, which the `show` after the loop confirms.
  const std::vector<std::vector<std::wstring>> refused = {
      {L"set", L"44100", L"24", L"2"}, {L"set", L"44100", L"65552", L"2"}, {L"set", L"0", L"16", L"2"},
      {L"set", L"2147483648", L"16", L"2"}, {L"set", L"44100", L"16"}, {L"set", L"44100x", L"16", L"2"}};
  for (const auto& args : refused) {
    result = run(args);
    EXPECT_EQ(1u, result.exitCode) << std::string(args[1].begin(), args[1].end());
  }
  result = run({L"show"});
  EXPECT_NE(std::string::npos, result.out.find("22050 Hz, 8 bit, mono (your default)")) << "refusals changed nothing";

  {
    // Ten bytes where a record has 26, and no tag at their start. `show` must say so and not
    // present a format that no player would get.
    UserDefault broken(std::vector<uint8_t>(10, 0));
    result = run({L"show"});
    EXPECT_NE(std::string::npos, result.out.find("not a valid format record")) << result.out;
  }
  result = run({L"clear"});
  EXPECT_EQ(0u, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("44100 Hz, 16 bit, stereo (no default of yours is set)")) << result.out;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ExpectFormat(FactsOf(source.get()), PcmFormat(2, 16, 44100), stream.size());
  source->Shutdown();
}

// The default's command is a program of the package like the converter and the player: the help and
// the version on standard output wherever they stand, a malformed line refused with its reason and
// the usage (exit 1, as published), and the file's version record, asInvoker manifest and icon.
TEST(MediaFoundationSource, TheDefaultCommandAnswersAsThePackagesProgramsDo) {
  graphkit::ScratchDirectory scratch(L"lpcmdefault-frame");
  ASSERT_TRUE(scratch.Created());
  const std::wstring program = WindowsPathOf(LPCMDEFAULT_PATH);
  auto run = [&](std::vector<std::wstring> args) { return graphkit::RunProgram(program, args, scratch.Path() + L"run"); };
  // Splits at line feeds and drops a carriage return before them: "a\r\nb\n" gives "a" and "b".
  // Text after the last line feed is left out. The check of end > begin keeps an empty first line
  // from reading before the text.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
      out.push_back(text.substr(begin, end - begin - (end > begin && text[end - 1] == '\r')));
    return out;
  };

  const graphkit::ProcessResult help = run({L"--help"});
  EXPECT_EQ(0u, help.exitCode);
  EXPECT_EQ("", help.err);
  // rfind with position 0 can match only at the very start, so the result 0 means that the text
  // begins with this.
  EXPECT_EQ(0u, help.out.rfind("usage: lpcmdefault set RATE BITS CHANNELS", 0)) << help.out;
  for (const char* part : {"show", "clear", "--version", "Exit codes:", "  2    the registry refused"})
    EXPECT_NE(std::string::npos, help.out.find(part)) << part;
  for (std::vector<std::wstring> args : {std::vector<std::wstring>{L"-h"}, {L"set", L"1", L"/?"}}) {
    const graphkit::ProcessResult other = run(args);
    EXPECT_EQ(0u, other.exitCode);
    EXPECT_EQ(help.out, other.out) << "the help alone, whatever else the line holds";
  }
  // The width comes from the test's own pointers, so the test and the program have to be built for
  // the same one.
  const std::string version = std::string("lpcmdefault ") + VELMORA_VERSION + " (Velmora LPCM Parser, " +
                              (sizeof(void*) == 8 ? "64-bit)" : "32-bit)");
  for (const wchar_t* spelling : {L"--version", L"-V"}) {
    // The option comes after a valid command, and the output must be the version line alone:
    // `show` must not run as well.
    const graphkit::ProcessResult answer = run({L"show", spelling});
    EXPECT_EQ(0u, answer.exitCode);
    EXPECT_EQ(std::vector<std::string>{version}, lines(answer.out));
  }

  const struct {
    std::vector<std::wstring> args;
    const char* reason;
  } malformed[] = {
      {{}, "lpcmdefault: missing a command: set, show or clear"},
      {{L"reset"}, "lpcmdefault: unknown command 'reset'"},
      {{L"show", L"now"}, "lpcmdefault: show takes nothing after it"},
      {{L"set", L"44100", L"16"}, "lpcmdefault: set takes RATE BITS CHANNELS"},
      {{L"set", L"44100", L"-16", L"2"}, "lpcmdefault: RATE, BITS and CHANNELS are whole numbers: '-16' is not"},
  };
  for (const auto& c : malformed) {
    const graphkit::ProcessResult refused = run(c.args);
    EXPECT_EQ(1u, refused.exitCode) << c.reason;
    const std::vector<std::string> said = lines(refused.err);
    // Exactly two lines on standard error, the reason and then the usage, while standard output
    // stays empty, so that a script reading it gets nothing by mistake.
    ASSERT_EQ(2u, said.size()) << refused.err;
    EXPECT_EQ(c.reason, said[0]);
    EXPECT_EQ(0u, said[1].rfind("usage: lpcmdefault ", 0)) << said[1];
    EXPECT_EQ("", refused.out);
  }

  // Mapped as data, the program's code does not run and its resources can still be found.
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, image);
  // The types 24, 16 and 14 are Windows' RT_MANIFEST, RT_VERSION and RT_GROUP_ICON; each is looked
  // for under the id 1.
  HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HRSRC versionRecord = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  HRSRC icon = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // the icon group
  std::string manifestText;
  std::string record;
  // Resource text has no terminator to rely on, so its size is passed. It is copied because the
  // pointer leads into the mapping that FreeLibrary ends.
  if (manifest) manifestText.assign(static_cast<const char*>(LockResource(LoadResource(image, manifest))), SizeofResource(image, manifest));
  if (versionRecord) {
    // The record's strings are UTF-16: its ASCII letters, every other byte.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, versionRecord)));
    // Dropping the zeros also drops the terminator and the padding between a name and its value,
    // so the two run together: OriginalFilename and lpcmdefault.exe become one word. The strings
    // searched for below are joined in the same way.
    for (DWORD i = 0; i + 1 < SizeofResource(image, versionRecord); i += 2)
      if (bytes[i + 1] == 0 && bytes[i] != 0) record += bytes[i];
  }
  FreeLibrary(image);
  EXPECT_NE(std::string::npos, manifestText.find("<requestedExecutionLevel level=\"asInvoker\"")) << manifestText;
  EXPECT_NE(nullptr, icon) << "no icon";
  for (const std::string& value : {std::string("OriginalFilenamelpcmdefault.exe"), std::string("ProductNameVelmora LPCM Parser"),
                                  std::string("FileVersion") + VELMORA_VERSION})
    EXPECT_NE(std::string::npos, record.find(value)) << value << " not in " << record;
}

// Where Media Foundation is absent, the module still loads, its handler is refused cleanly and its
// filter is made and joins a graph: a client of its own runs with mfplat.dll disabled for that
// program alone (Wine's per-program DLL override in the prefix's registry, taken away after).
TEST(MediaFoundationSource, WithoutMediaFoundationTheModuleLoadsAndItsFilterWorks) {
  graphkit::ScratchDirectory scratch(L"mfabsent");
  ASSERT_TRUE(scratch.Created());
  const char kOverrides[] = "Software\\Wine\\AppDefaults\\media_foundation_absent_probe.exe\\DllOverrides";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kOverrides, &key));
  // The size of 9 is the eight letters of the word and its terminator. The value has to be in
  // place before the program starts, as the loader settles this while loading.
  RegSetValueExA(key, "mfplat", 0, REG_SZ, reinterpret_cast<const BYTE*>("disabled"), 9);
  RegCloseKey(key);
  const graphkit::ProcessResult result =
      graphkit::RunProgram(WindowsPathOf(ABSENT_PROBE_PATH), {graphkit::ModuleUnderTest::BuiltModulePath()},
                           scratch.Path() + L"run");
  // Removed before the result is checked, so that a failed check cannot leave the override behind.
  // The inner key goes first, because RegDeleteKey refuses a key that still has subkeys.
  RegDeleteKeyA(HKEY_CURRENT_USER, kOverrides);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\media_foundation_absent_probe.exe");
  EXPECT_EQ(0u, result.exitCode) << result.out << result.err;
  // The probe prints this line after its last check, so finding it shows that the program got to
  // its end and did not merely exit with 0.
  EXPECT_NE(std::string::npos, result.out.find("the handler refused, the filter made and in a graph")) << result.out;
}

// The session's events of interest, in order, until `last` or an error; a hang limit guards each
// wait (Wine's session paces itself, so no time is asserted).
std::vector<MediaEventType> SessionEventsUntil(IMFMediaSession* session, MediaEventType last, HRESULT* failure) {
  // Collects the five types named below and passes over all other events, so the caller can
  // compare the list exactly. `last` should be one of the five, or it would end the loop without
  // appearing in the list. `failure` is written only on an error, so the caller sets it to S_OK
  // first.
  std::vector<MediaEventType> seen;
  for (;;) {
    Event event;
    NextEvent(session, "a session event", event);
    // A time-out in NextEvent ends only that function. Without this check the loop would go on
    // waiting for a session that has stopped answering.
    if (testing::Test::HasFatalFailure()) return seen;
    if (FAILED(event.status)) {
      *failure = event.status;
      // The failed event is recorded whatever its type, so the list shows where the sequence broke
      // off.
      seen.push_back(event.type);
      return seen;
    }
    if (event.type == MESessionStarted || event.type == MESessionPaused || event.type == MESessionEnded ||
        event.type == MESessionTopologySet || event.type == MESessionClosed) {
      seen.push_back(event.type);
    }
    if (event.type == last) return seen;
  }
}

// The media session with the streaming audio renderer (on ALSA's null device): it plays the source
// to its end, pauses and resumes.
TEST(MediaFoundationSession, PlaysToTheEndWithPauseAndResume) {
  const std::vector<uint8_t> stream = MakeStream(44100 * 4 * 2, 9);
  StreamFile file(stream);
  ComRef<IMFMediaSource> source;
  ASSERT_EQ(S_OK, SourceFromUrl(file.Path(), nullptr, source));
  ComRef<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(S_OK, source->CreatePresentationDescriptor(presentation.put()));
  BOOL selected = FALSE;
  ComRef<IMFStreamDescriptor> streamDescriptor;
  ASSERT_EQ(S_OK, presentation->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.put()));

  ComRef<IMFTopology> topology;
  ASSERT_EQ(S_OK, MFCreateTopology(topology.put()));
  ComRef<IMFTopologyNode> sourceNode, outputNode;
  ASSERT_EQ(S_OK, MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, sourceNode.put()));
  // The source node needs all three: the source, the presentation and the stream within it. They
  // have to come from the same descriptor.
  sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source.get());
  sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation.get());
  sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, streamDescriptor.get());
  ComRef<IMFActivate> renderer;
  ASSERT_EQ(S_OK, MFCreateAudioRendererActivate(renderer.put()));
  ASSERT_EQ(S_OK, MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, outputNode.put()));
  // The node gets the activation object and not a renderer; the session makes the sink from it
  // when it sets the topology.
  outputNode->SetObject(renderer.get());
  ASSERT_EQ(S_OK, topology->AddNode(sourceNode.get()));
  ASSERT_EQ(S_OK, topology->AddNode(outputNode.get()));
  ASSERT_EQ(S_OK, sourceNode->ConnectOutput(0, outputNode.get(), 0));

  ComRef<IMFMediaSession> session;
  ASSERT_EQ(S_OK, MFCreateMediaSession(nullptr, session.put()));
  // Only queues the work. Whether the topology could be set is told by the status of
  // MESessionTopologySet, so the test waits for it before it starts.
  ASSERT_EQ(S_OK, session->SetTopology(0, topology.get()));
  HRESULT failure = S_OK;
  std::vector<MediaEventType> seen = SessionEventsUntil(session.get(), MESessionTopologySet, &failure);
  ASSERT_EQ(S_OK, failure);

  // Empty, so a start means the present position: the beginning the first time, and the place of
  // the pause the second time.
  PROPVARIANT here;
  PropVariantInit(&here);
  ASSERT_EQ(S_OK, session->Start(&GUID_NULL, &here));
  // Each command is sent after the event of the one before it. The session works asynchronously,
  // and this keeps the pause from overtaking the start, so that the order of events is fixed.
  std::vector<MediaEventType> more = SessionEventsUntil(session.get(), MESessionStarted, &failure);
  seen.insert(seen.end(), more.begin(), more.end());
  ASSERT_EQ(S_OK, failure);
  ASSERT_EQ(S_OK, session->Pause());
  more = SessionEventsUntil(session.get(), MESessionPaused, &failure);
  seen.insert(seen.end(), more.begin(), more.end());
  ASSERT_EQ(S_OK, failure);
  ASSERT_EQ(S_OK, session->Start(&GUID_NULL, &here));
  // This wait takes in two events, the second MESessionStarted from the resume and then the end,
  // so the resume needs no wait of its own.
  more = SessionEventsUntil(session.get(), MESessionEnded, &failure);
  seen.insert(seen.end(), more.begin(), more.end());
  EXPECT_EQ(S_OK, failure);
  const std::vector<MediaEventType> expected = {MESessionTopologySet, MESessionStarted, MESessionPaused,
                                                MESessionStarted, MESessionEnded};
  EXPECT_EQ(expected, seen);

  // Close is asynchronous as well, and Shutdown follows only after MESessionClosed, when the
  // session is done with the source and the renderer.
  ASSERT_EQ(S_OK, session->Close());
  more = SessionEventsUntil(session.get(), MESessionClosed, &failure);
  EXPECT_EQ(S_OK, failure);
  EXPECT_EQ(S_OK, session->Shutdown());
  // The session leaves the source to its host, which shuts it down.
  EXPECT_EQ(S_OK, source->Shutdown());
}

}  // namespace
