/*
 * Replaces the Media Foundation entry points with a table of functions that create small
 * reference-counted objects in memory. Constructing FakeMediaFoundation publishes the instance
 * through installed, fills the table and starts one worker thread; entries that need shared state
 * go through installed, and the others simply make an object. Work items pass from PutWorkItem to
 * the worker, which invokes the callbacks, and Drain waits for them. Event queues record what is
 * queued so that a test can wait for it and read it later, even after shutdown. The instance must
 * outlive the calls made through its event queue and work queue entries.
 */
#include "tests/support/fake_media_foundation.h"

#include <chrono>
#include <cstring>
#include <string>

namespace fakes {
namespace {

// Bounds the waits in WaitForTypes and Drain. When it runs out they return normally, so a stuck
// test goes on to fail on what it reads instead of hanging.
constexpr auto kHangTimeout = std::chrono::seconds(20);
// Table entries are plain functions with no context argument, so they find the instance here.
// There is room for one at a time: the constructor sets it and the destructor clears it.
FakeMediaFoundation* installed = nullptr;

// The GUID's raw bytes, with the length given so that zero bytes inside do not cut the key short.
// A string has the ordering std::map needs.
std::string KeyOf(REFGUID key) { return std::string(reinterpret_cast<const char*>(&key), sizeof key); }

// Reference counting and one interface besides IUnknown (and IMFAttributes for attribute stores).
#define FAKE_UNKNOWN(Interface, iidValue)                                          \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {   \
    if (object == nullptr) return E_POINTER;                                     \
    if (iid == IID_IUnknown || iid == iidValue || IsAttributes(iid)) {           \
      *object = static_cast<Interface*>(this);                                   \
      AddRef();                                                                  \
      return S_OK;                                                               \
    }                                                                            \
    *object = nullptr;                                                           \
    return E_NOINTERFACE;                                                        \
  }                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }                   \
  ULONG STDMETHODCALLTYPE Release() override {                                   \
    const ULONG left = --refs;                                                   \
    if (left == 0) delete this;                                                  \
    return left;                                                                 \
  }                                                                              \
  std::atomic<ULONG> refs{1};

// The attribute kinds the source sets and a test reads: numbers, GUIDs and objects.
template <class Base>
class AttributeStore : public Base {
 public:
  virtual ~AttributeStore() = default;
  // FAKE_UNKNOWN calls this from QueryInterface, which is how the attribute classes also answer
  // for IID_IMFAttributes.
  static bool IsAttributes(REFIID iid) { return iid == IID_IMFAttributes; }
  HRESULT STDMETHODCALLTYPE GetItem(REFGUID, PROPVARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemType(REFGUID, MF_ATTRIBUTE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareItem(REFGUID, REFPROPVARIANT, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compare(IMFAttributes*, MF_ATTRIBUTES_MATCH_TYPE, BOOL*) override { return E_NOTIMPL; }
  // Numbers of both widths share one map, so this returns the low 32 bits of the entry:
  // 0x100000002 reads back as 2. The lock is left to GetUINT64, as std::mutex is not recursive and
  // taking it here too would deadlock. On failure the caller's value is not written.
  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT* value) override {
    ULONGLONG wide = 0;
    const HRESULT hr = GetUINT64(key, &wide);
    if (SUCCEEDED(hr)) *value = static_cast<UINT>(wide);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, ULONGLONG* value) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = numbers.find(KeyOf(key));
    if (it == numbers.end()) return MF_E_INVALIDREQUEST;
    *value = it->second;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDouble(REFGUID, double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = guids.find(KeyOf(key));
    if (it == guids.end()) return MF_E_INVALIDREQUEST;
    *value = it->second;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetString(REFGUID, LPWSTR, UINT, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID, LPWSTR*, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBlob(REFGUID, BYTE*, UINT, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, BYTE**, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID key, REFIID iid, void** object) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = objects.find(KeyOf(key));
    if (it == objects.end()) return MF_E_INVALIDREQUEST;
    // IUnknown is the object itself: a token need answer no query.
    if (iid == IID_IUnknown) {
      it->second.copy_to(reinterpret_cast<IUnknown**>(object));
      return S_OK;
    }
    // The mutex is still held here, so the stored object's QueryInterface must not call back into
    // this store.
    return it->second->QueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE SetItem(REFGUID, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT value) override { return SetUINT64(key, value); }
  HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, ULONGLONG value) override {
    std::lock_guard<std::mutex> lock(mutex);
    numbers[KeyOf(key)] = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetDouble(REFGUID, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override {
    std::lock_guard<std::mutex> lock(mutex);
    guids[KeyOf(key)] = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetString(REFGUID, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBlob(REFGUID, const BYTE*, UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID key, IUnknown* object) override {
    std::lock_guard<std::mutex> lock(mutex);
    objects[KeyOf(key)].copy_from(object);
    return S_OK;
  }
  // Gives no exclusion across calls; the accessors each take the mutex for themselves.
  HRESULT STDMETHODCALLTYPE LockStore() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnlockStore() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT, GUID*, PROPVARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes*) override { return E_NOTIMPL; }

 protected:
  // Locks only the source. That suffices for Clone, whose target has just been made and is not yet
  // known to any other thread.
  void CopyTo(AttributeStore& other) {
    std::lock_guard<std::mutex> lock(mutex);
    other.numbers = numbers;
    other.guids = guids;
  }

 private:
  std::mutex mutex;
  std::map<std::string, ULONGLONG> numbers;
  std::map<std::string, GUID> guids;
  std::map<std::string, ComRef<IUnknown>> objects;
};

class FakeMediaType final : public AttributeStore<IMFMediaType> {
 public:
  // The macro's count starts at 1, so a new object already carries its creator's reference and is
  // handed out without an AddRef.
  FAKE_UNKNOWN(IMFMediaType, IID_IMFMediaType)
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRepresentation(GUID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID, void*) override { return E_NOTIMPL; }
};

class FakeMediaTypeHandler final : public IMFMediaTypeHandler {
 public:
  // FAKE_UNKNOWN needs this name in the class; there is no AttributeStore base here to supply it.
  static bool IsAttributes(REFIID) { return false; }
  FAKE_UNKNOWN(IMFMediaTypeHandler, IID_IMFMediaTypeHandler)
  HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType*, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* type) override {
    current.copy_from(type);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** type) override {
    // Fails until SetCurrentMediaType has stored a type, and then leaves the caller's pointer
    // unwritten.
    if (current == nullptr) return MF_E_INVALIDREQUEST;
    current.copy_to(type);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID*) override { return E_NOTIMPL; }

 private:
  ComRef<IMFMediaType> current;
};

class FakeStreamDescriptor final : public AttributeStore<IMFStreamDescriptor> {
 public:
  explicit FakeStreamDescriptor(DWORD identifier) : identifier(identifier) {}
  FAKE_UNKNOWN(IMFStreamDescriptor, IID_IMFStreamDescriptor)
  HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* id) override {
    *id = identifier;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMediaTypeHandler(IMFMediaTypeHandler** answer) override {
    handler.copy_to(answer);
    return S_OK;
  }

 private:
  const DWORD identifier;
  // One handler serves the descriptor for its whole life, so a type set through one
  // GetMediaTypeHandler call is seen through the next.
  ComRef<IMFMediaTypeHandler> handler{new FakeMediaTypeHandler};
};

class FakePresentationDescriptor final : public AttributeStore<IMFPresentationDescriptor> {
 public:
  FAKE_UNKNOWN(IMFPresentationDescriptor, IID_IMFPresentationDescriptor)
  void Add(IMFStreamDescriptor* stream) {
    streams.emplace_back();
    streams.back().copy_from(stream);
    // A stream starts out deselected, so a caller that wants it on must call SelectStream.
    selected.push_back(false);
  }
  HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* count) override {
    *count = static_cast<DWORD>(streams.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(DWORD index, BOOL* isSelected,
                                                       IMFStreamDescriptor** descriptor) override {
    if (index >= streams.size()) return E_INVALIDARG;
    *isSelected = selected[index] ? TRUE : FALSE;
    streams[index].copy_to(descriptor);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectStream(DWORD index) override { return Choose(index, true); }
  HRESULT STDMETHODCALLTYPE DeselectStream(DWORD index) override { return Choose(index, false); }
  // The copy shares the stream descriptors but has its own selection and attributes, so selecting
  // a stream on it leaves the original alone.
  HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** copy) override {
    auto* made = new FakePresentationDescriptor;
    for (auto& stream : streams) made->Add(stream.get());
    // Must follow the loop, because Add marks each stream deselected: an original with {true,
    // false} would otherwise be cloned as {false, false}.
    made->selected = selected;
    CopyTo(*made);
    *copy = made;
    return S_OK;
  }

 private:
  HRESULT Choose(DWORD index, bool on) {
    if (index >= streams.size()) return E_INVALIDARG;
    selected[index] = on;
    return S_OK;
  }
  // Runs parallel to selected. Add grows both by one, so an index checked against streams.size()
  // is valid in either.
  std::vector<ComRef<IMFStreamDescriptor>> streams;
  std::vector<bool> selected;
};

class FakeMediaBuffer final : public IMFMediaBuffer {
 public:
  static bool IsAttributes(REFIID) { return false; }
  // Allocates the full capacity at once, zero-filled. data.size() stays the capacity from then on,
  // while length counts the bytes in use and starts at 0.
  explicit FakeMediaBuffer(DWORD maxLength) : data(maxLength) {}
  FAKE_UNKNOWN(IMFMediaBuffer, IID_IMFMediaBuffer)
  HRESULT STDMETHODCALLTYPE Lock(BYTE** bytes, DWORD* maxLength, DWORD* currentLength) override {
    *bytes = data.data();
    if (maxLength) *maxLength = static_cast<DWORD>(data.size());
    if (currentLength) *currentLength = length;
    return S_OK;
  }
  // Nothing to undo: Lock hands out the vector's own storage, which does not move because the
  // vector is never resized.
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* current) override {
    *current = length;
    return S_OK;
  }
  // Writing through the pointer from Lock does not change length, so a writer has to report it
  // here. The capacity itself is allowed: a 100-byte buffer takes 100 and refuses 101.
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD current) override {
    if (current > data.size()) return E_INVALIDARG;
    length = current;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* maxLength) override {
    *maxLength = static_cast<DWORD>(data.size());
    return S_OK;
  }

 private:
  std::vector<BYTE> data;
  DWORD length = 0;
};

class FakeSample final : public AttributeStore<IMFSample> {
 public:
  FAKE_UNKNOWN(IMFSample, IID_IMFSample)
  HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* value) override {
    *value = time;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG value) override {
    time = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* value) override {
    *value = duration;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG value) override {
    duration = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) override {
    *count = static_cast<DWORD>(buffers.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
    if (index >= buffers.size()) return E_INVALIDARG;
    buffers[index].copy_to(buffer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) override {
    buffers.emplace_back();
    buffers.back().copy_from(buffer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer*) override { return E_NOTIMPL; }

 private:
  // Until they are set, time and duration read back as -1 with S_OK, which lets a test tell an
  // unset value from 0.
  LONGLONG time = -1;
  LONGLONG duration = -1;
  std::vector<ComRef<IMFMediaBuffer>> buffers;
};

// Uses installed unchecked, so it may be called only while a FakeMediaFoundation exists.
HRESULT WINAPI CreateEventQueueEntry(IMFMediaEventQueue** queue) { return installed->CreateEventQueue(queue); }
HRESULT WINAPI CreateMediaTypeEntry(IMFMediaType** type) {
  *type = new FakeMediaType;
  return S_OK;
}
// The media types passed in are not used. The descriptor's handler starts without a current type,
// and GetCurrentMediaType fails until one is set.
HRESULT WINAPI CreateStreamDescriptorEntry(DWORD identifier, DWORD, IMFMediaType**, IMFStreamDescriptor** descriptor) {
  *descriptor = new FakeStreamDescriptor(identifier);
  return S_OK;
}
HRESULT WINAPI CreatePresentationDescriptorEntry(DWORD count, IMFStreamDescriptor** streams,
                                                 IMFPresentationDescriptor** descriptor) {
  auto* made = new FakePresentationDescriptor;
  // Stream indexes follow the order of the input array.
  for (DWORD i = 0; i < count; ++i) made->Add(streams[i]);
  *descriptor = made;
  return S_OK;
}
HRESULT WINAPI CreateSampleEntry(IMFSample** sample) {
  *sample = new FakeSample;
  return S_OK;
}
HRESULT WINAPI CreateMemoryBufferEntry(DWORD maxLength, IMFMediaBuffer** buffer) {
  *buffer = new FakeMediaBuffer(maxLength);
  return S_OK;
}
HRESULT WINAPI CreateAsyncResultEntry(IUnknown*, IMFAsyncCallback*, IUnknown*, IMFAsyncResult**) { return E_NOTIMPL; }
HRESULT WINAPI InvokeCallbackEntry(IMFAsyncResult*) { return E_NOTIMPL; }
HRESULT WINAPI AllocateWorkQueueEntry(DWORD* queue) { return installed->AllocateWorkQueue(queue); }
HRESULT WINAPI UnlockWorkQueueEntry(DWORD queue) { return installed->UnlockWorkQueue(queue); }
// The state object is ignored, and the callback could not reach it anyway: Work() invokes it with
// a null result.
HRESULT WINAPI PutWorkItemEntry(DWORD queue, IMFAsyncCallback* callback, IUnknown*) {
  return installed->PutWorkItem(queue, callback);
}

// The single work queue handle. AllocateWorkQueue hands it out on each call, and PutWorkItem
// rejects any other.
constexpr DWORD kQueueId = 0x51;

}  // namespace

HRESULT FakeEventQueue::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IMFMediaEventQueue) {
    *object = this;
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeEventQueue::Release() {
  const ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

// Shutdown takes precedence: the same call that answers E_NOTIMPL on a live queue answers
// MF_E_SHUTDOWN on a shut one.
HRESULT FakeEventQueue::Answer() {
  std::lock_guard<std::mutex> lock(mutex);
  return shutDown ? MF_E_SHUTDOWN : E_NOTIMPL;
}

HRESULT FakeEventQueue::QueueEventParamVar(MediaEventType type, REFGUID, HRESULT status, const PROPVARIANT* value) {
  // Built before the mutex is taken and declared ahead of the lock, so a refused event is also
  // destroyed after the mutex is released.
  QueuedEvent event;
  event.type = type;
  event.status = status;
  if (value != nullptr) {
    // The type tag is kept for any value, the payload only for the three kinds below. Another kind
    // shows up in the record as its vt alone.
    event.vt = value->vt;
    if (value->vt == VT_I8) event.time = value->hVal;
    if (value->vt == VT_R4) event.rate = value->fltVal;
    if (value->vt == VT_UNKNOWN) event.object.copy_from(value->punkVal);
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (shutDown) {
    // A late event is counted but not stored, so a test can detect it without it appearing among
    // the types.
    ++refused;
    return MF_E_SHUTDOWN;
  }
  events.push_back(std::move(event));
  changed.notify_all();
  return S_OK;
}

// Wraps the object in a variant that only borrows it for the call, hence no AddRef or clear here;
// QueueEventParamVar takes its own copy. A null object is still recorded as VT_UNKNOWN.
HRESULT FakeEventQueue::QueueEventParamUnk(MediaEventType type, REFGUID extended, HRESULT status, IUnknown* object) {
  PROPVARIANT value{};
  value.vt = VT_UNKNOWN;
  value.punkVal = object;
  return QueueEventParamVar(type, extended, status, &value);
}

// As the platform's queue, a shut queue lets its events' objects go; the records stay for the test.
HRESULT FakeEventQueue::Shutdown() {
  // Declared outside the locked block so that the objects are let go after the mutex is released.
  // A final Release can run code that calls this queue again, which would deadlock under the lock.
  std::vector<ComRef<IUnknown>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shutDown = true;
    for (auto& event : events) dropped.push_back(std::move(event.object));
    changed.notify_all();
  }
  return S_OK;
}

// Returns all events queued so far, not just the first count: asking for 3 when 5 are there gives
// 5. After a timeout the list is shorter than count. Shutdown does not end the wait early, as the
// condition looks only at the number of events.
std::vector<MediaEventType> FakeEventQueue::WaitForTypes(size_t count) {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait_for(lock, kHangTimeout, [&] { return events.size() >= count; });
  std::vector<MediaEventType> types;
  for (const auto& event : events) types.push_back(event.type);
  return types;
}

// A count of zero is met at once, so this takes a snapshot without waiting.
std::vector<MediaEventType> FakeEventQueue::Types() { return WaitForTypes(0); }

// An index out of range gives a default QueuedEvent instead of an error. The fields are copied one
// by one, so a field added to QueuedEvent must be added here as well.
QueuedEvent FakeEventQueue::Event(size_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  QueuedEvent copy;
  if (index >= events.size()) return copy;
  const QueuedEvent& event = events[index];
  copy.type = event.type;
  copy.status = event.status;
  copy.vt = event.vt;
  copy.time = event.time;
  copy.rate = event.rate;
  copy.object.copy_from(event.object.get());
  return copy;
}

size_t FakeEventQueue::RefusedAfterShutdown() {
  std::lock_guard<std::mutex> lock(mutex);
  return refused;
}

bool FakeEventQueue::IsShutDown() {
  std::lock_guard<std::mutex> lock(mutex);
  return shutDown;
}

HRESULT FakeByteStream::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IMFByteStream) {
    *object = this;
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT FakeByteStream::GetCapabilities(DWORD* capabilities) {
  *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
  return S_OK;
}

HRESULT FakeByteStream::GetLength(QWORD* length) {
  *length = bytes.size();
  return S_OK;
}

HRESULT FakeByteStream::GetCurrentPosition(QWORD* answer) {
  std::lock_guard<std::mutex> lock(mutex);
  *answer = position;
  return S_OK;
}

// Accepts a position beyond the end; Read then delivers 0 bytes with S_OK.
HRESULT FakeByteStream::SetCurrentPosition(QWORD value) {
  std::lock_guard<std::mutex> lock(mutex);
  position = value;
  return S_OK;
}

HRESULT FakeByteStream::Read(BYTE* buffer, ULONG size, ULONG* read) {
  // Comes before the lock, so a read that is held up here does not block the position calls on
  // other threads.
  readHold.Pass();
  std::lock_guard<std::mutex> lock(mutex);
  // Compared before subtracting because the values are unsigned: position 12 in a 10-byte stream
  // would wrap to a huge number. With 10 bytes, position 8 and size 4, left is 2, two bytes are
  // copied and position becomes 10. The next read gives 0 bytes, which is how the end shows.
  const QWORD left = position < bytes.size() ? bytes.size() - position : 0;
  const ULONG count = static_cast<ULONG>(left < size ? left : size);
  // With nothing to copy, the source address is not formed at all, since position may lie beyond
  // the end of the array.
  if (count != 0) std::memcpy(buffer, bytes.data() + position, count);
  position += count;
  *read = count;
  return S_OK;
}

FakeMediaFoundation::FakeMediaFoundation() {
  installed = this;
  table.CreateEventQueue = CreateEventQueueEntry;
  table.CreateMediaType = CreateMediaTypeEntry;
  table.CreateStreamDescriptor = CreateStreamDescriptorEntry;
  table.CreatePresentationDescriptor = CreatePresentationDescriptorEntry;
  table.CreateSample = CreateSampleEntry;
  table.CreateMemoryBuffer = CreateMemoryBufferEntry;
  table.CreateAsyncResult = CreateAsyncResultEntry;
  table.InvokeCallback = InvokeCallbackEntry;
  table.AllocateWorkQueue = AllocateWorkQueueEntry;
  table.UnlockWorkQueue = UnlockWorkQueueEntry;
  table.PutWorkItem = PutWorkItemEntry;
  // Started last, when installed and the table are already in place.
  worker = std::thread([this] { Work(); });
}

FakeMediaFoundation::~FakeMediaFoundation() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex so that the worker cannot miss the change between testing its condition
    // and going to sleep.
    quitting = true;
    changed.notify_all();
  }
  worker.join();
  // After the join no other thread takes items, so the list is walked without the lock. Callbacks
  // still waiting are not run; this gives back the reference PutWorkItem took for each.
  for (IMFAsyncCallback* item : items) item->Release();
  installed = nullptr;
}

// Indexes follow the order of creation. The pointer is borrowed from queues, so the caller must
// not release it or use it after this object is gone.
FakeEventQueue* FakeMediaFoundation::Queue(size_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  return index < queues.size() ? queues[index].get() : nullptr;
}

size_t FakeMediaFoundation::QueueCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return queues.size();
}

// An empty list alone is not enough, because the worker removes an item before invoking it;
// running covers that gap. Do not call this from a work item: running stays true until the
// callback returns, so the wait would last the full timeout.
void FakeMediaFoundation::Drain() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait_for(lock, kHangTimeout, [&] { return items.empty() && !running; });
}

int FakeMediaFoundation::Unlocks() {
  std::lock_guard<std::mutex> lock(mutex);
  return unlocks;
}

size_t FakeMediaFoundation::ItemsRun() {
  std::lock_guard<std::mutex> lock(mutex);
  return itemsRun;
}

HRESULT FakeMediaFoundation::PutWorkItem(DWORD queue, IMFAsyncCallback* callback) {
  if (queue != kQueueId) return E_INVALIDARG;
  // Taken before the item is visible to the worker, which releases it after Invoke. The reference
  // keeps the callback alive while it waits, even if the caller drops its own.
  callback->AddRef();
  std::lock_guard<std::mutex> lock(mutex);
  items.push_back(callback);
  changed.notify_all();
  return S_OK;
}

HRESULT FakeMediaFoundation::CreateEventQueue(IMFMediaEventQueue** queue) {
  auto* made = new FakeEventQueue;
  std::lock_guard<std::mutex> lock(mutex);
  queues.emplace_back();
  // The list keeps its own reference beside the pointer handed out, so a test can read the events
  // after the code under test has released the queue.
  queues.back().copy_from(made);
  *queue = made;
  return S_OK;
}

HRESULT FakeMediaFoundation::AllocateWorkQueue(DWORD* queue) {
  *queue = kQueueId;
  return S_OK;
}

// Only counts: the handle goes on working in PutWorkItem afterwards. An unknown handle also gets
// S_OK but is not counted.
HRESULT FakeMediaFoundation::UnlockWorkQueue(DWORD queue) {
  std::lock_guard<std::mutex> lock(mutex);
  if (queue == kQueueId) ++unlocks;
  return S_OK;
}

// Runs the items one at a time, in the order they were put. The mutex is held throughout except
// around the callback.
void FakeMediaFoundation::Work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [&] { return quitting || !items.empty(); });
    // Tested before items, so quitting wins over pending work, which the destructor then releases.
    if (quitting) return;
    IMFAsyncCallback* item = items.front();
    items.pop_front();
    // Set under the same lock as the removal, so Drain cannot find the list empty and the worker
    // idle while this item is still to run.
    running = true;
    // Released so that the callback can put further items or create event queues, both of which
    // take this mutex. The item's Release also stays outside, as it may destroy the callback.
    lock.unlock();
    item->Invoke(nullptr);
    item->Release();
    lock.lock();
    running = false;
    // Updated in the same locked stretch as running, so a test that returns from Drain finds the
    // finished item counted.
    ++itemsRun;
    changed.notify_all();
  }
}

}  // namespace fakes
