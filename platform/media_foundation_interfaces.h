// Media Foundation's interfaces that the module implements (the byte-stream handler, the media
// source and its stream, rate support and control, the callback of its work items) or calls (the
// platform's attributes, media types, descriptors, samples, buffers, event queue, async results,
// byte stream and property store). Method order as the platform defines it.
#pragma once

#include "com.h"
#include "media_foundation_types.h"

// Lays out, as abstract C++ structs, the COM vtables through which the module and Media Foundation
// call each other. Calls go by vtable slot, so base, method order and parameter types form a
// binary contract that the compiler cannot check. Asynchronous work runs in pairs: a Begin method
// takes an IMFAsyncCallback, whose Invoke receives an IMFAsyncResult that the matching End method
// takes back. Sources and streams report through IMFMediaEventGenerator, and presentation
// descriptors lead through stream descriptors and type handlers to media types. The IIDs at the
// end are what QueryInterface compares to hand out these vtables.
struct IMFAsyncResult;

// Base of media types, events, samples and both descriptors, so its 30 methods stay even where the
// module calls none of them. After IUnknown's three they put a derived interface's first method in
// slot 33: byte 132 of the vtable on i686, 264 on x86-64. Dropping or moving one here shifts all
// five derived interfaces.
struct IMFAttributes : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetItem(REFGUID key, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* equal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE match, BOOL* equal) = 0;
  // The typed getters do not convert: a value stored with SetUINT64 cannot be read with GetUINT32,
  // even if it would fit.
  virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, ULONGLONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDouble(REFGUID key, double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) = 0;
  // The length leaves out the terminating null, so GetString needs one character more: a length of
  // 5 calls for a capacity of 6.
  virtual HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID key, UINT* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetString(REFGUID key, LPWSTR buffer, UINT capacity, UINT* length) = 0;
  // The callee allocates the string as task memory and the caller frees it with CoTaskMemFree;
  // GetAllocatedBlob follows the same rule.
  virtual HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, BYTE* buffer, UINT capacity, UINT* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID key, BYTE** buffer, UINT* size) = 0;
  // Hands out a new reference that the caller must release.
  virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID key, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetItem(REFGUID key, REFPROPVARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAllItems() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, ULONGLONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDouble(REFGUID key, double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetString(REFGUID key, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const BYTE* buffer, UINT size) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID key, IUnknown* object) = 0;
  // Keeps other threads out of the store until UnlockStore. Walking the items takes GetCount
  // followed by GetItemByIndex calls, and without the lock a change in between could shift the
  // indices.
  virtual HRESULT STDMETHODCALLTYPE LockStore() = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockStore() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT index, GUID* key, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* destination) = 0;
};

// The module never calls a media type's own methods; it only sets its attributes.
struct IMFMediaType : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* majorType) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* other, DWORD* flags) = 0;
  // The GUID goes by value here, unlike the REFGUID parameters elsewhere. Under i686 __stdcall the
  // callee pops 4 + 16 + 4 = 24 bytes; declared as a reference it would be 12, and the stack would
  // be off after the call.
  virtual HRESULT STDMETHODCALLTYPE GetRepresentation(GUID representation, void** data) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID representation, void* data) = 0;
};

struct IMFMediaEvent : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetType(MediaEventType* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* type) = 0;
  // Two results are in play: the return value tells whether the call worked, and `status` receives
  // the result of the operation that the event reports.
  virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* value) = 0;
};

struct IMFAsyncCallback : IUnknown {
  // An implementation may return E_NOTIMPL, and the platform then uses its default flags and work
  // queue.
  virtual HRESULT STDMETHODCALLTYPE GetParameters(DWORD* flags, DWORD* queue) = 0;
  // Runs when the operation has finished; the result passed in must go to the End method that
  // matches the Begin call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) = 0;
};

struct IMFAsyncResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetState(IUnknown** state) = 0;
  // The return value is the operation's own status, so a failure code here does not mean that the
  // call itself failed.
  virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatus(HRESULT status) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObject(IUnknown** object) = 0;
  // Returns the state without adding a reference: the caller must not release it, and may use it
  // only while something else keeps it alive. GetState, by contrast, returns a reference to
  // release.
  virtual IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() = 0;
};

struct IMFMediaEventGenerator : IUnknown {
  // Without the no-wait flag this blocks until an event arrives. An implementation that forwards
  // it to its queue must not hold a lock that QueueEvent or Shutdown also needs, or the event that
  // would end the wait can never be queued.
  virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                               const PROPVARIANT* value) = 0;
};

// Not a generator, although its first three slots look the same. From the fourth on they differ:
// QueueEvent here takes a finished event, and the generator's four-argument QueueEvent corresponds
// to QueueEventParamVar. A generator can forward its calls here, but the pointers are not
// interchangeable.
struct IMFMediaEventQueue : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* event) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType type, REFGUID extendedType,
                                                       HRESULT status, const PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType type, REFGUID extendedType,
                                                       HRESULT status, IUnknown* object) = 0;
  // After this the queue's methods answer MF_E_SHUTDOWN.
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

struct IMFMediaBuffer : IUnknown {
  // The pointer is valid only until Unlock, and every successful Lock needs one.
  virtual HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) = 0;
  // Writing through the locked pointer does not change the length. A new buffer of 4096 bytes that
  // receives 1024 still reports 0 until SetCurrentLength(1024); the value may not exceed the
  // maximum length.
  virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) = 0;
};

struct IMFSample : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* time) = 0;
  // Times and durations count units of 100 ns: 10 ms is 100,000.
  virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG time) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD index) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* buffer) = 0;
};

struct IMFByteStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLength(QWORD length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL* atEnd) = 0;
  // May deliver fewer bytes than asked for, so `read` decides how much of the buffer is valid. It
  // starts at the stream's current position and advances it; a SetCurrentPosition and the Read
  // after it are separate calls, and readers sharing one stream must keep others from moving the
  // position in between.
  virtual HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG size, ULONG* read) = 0;
  // The buffer must stay alive and untouched until the callback has run and EndRead has returned
  // the byte count.
  virtual HRESULT STDMETHODCALLTYPE BeginRead(BYTE* buffer, ULONG size, IMFAsyncCallback* callback,
                                              IUnknown* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult* result, ULONG* read) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const BYTE* buffer, ULONG size, ULONG* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE* buffer, ULONG size, IMFAsyncCallback* callback,
                                               IUnknown* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE Seek(MF_BYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags,
                                         QWORD* position) = 0;
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

struct IPropertyStore : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) = 0;
  // A property that is absent still succeeds and yields VT_EMPTY, so check `vt` before reading the
  // union. The caller clears the value with PropVariantClear.
  virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

struct IMFMediaTypeHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* type, IMFMediaType** closest) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD index, IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* type) = 0;
  // Fails until SetCurrentMediaType has chosen a type; listing types when the descriptor is
  // created does not choose one.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* majorType) = 0;
};

struct IMFStreamDescriptor : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* identifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeHandler(IMFMediaTypeHandler** handler) = 0;
};

struct IMFPresentationDescriptor : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* count) = 0;
  // `index` is the position in the presentation, not the stream's identifier, and SelectStream and
  // DeselectStream count the same way. The descriptor comes with a reference to release.
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(DWORD index, BOOL* selected,
                                                               IMFStreamDescriptor** descriptor) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectStream(DWORD index) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeselectStream(DWORD index) = 0;
  // A shallow copy: the stream descriptors are shared, so a current media type set through one
  // copy shows in the other.
  virtual HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** copy) = 0;
};

struct IMFMediaSource : IMFMediaEventGenerator {
  virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* characteristics) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) = 0;
  // A null `timeFormat` or GUID_NULL means 100 ns units. The position is then VT_I8 with the time
  // in `hVal` (2 s is 20,000,000), or VT_EMPTY to start from the current position.
  virtual HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                                          const PROPVARIANT* startPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

struct IMFMediaStream : IMFMediaEventGenerator {
  virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** source) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptor(IMFStreamDescriptor** descriptor) = 0;
  // A token that is not null must travel on the sample that answers the request, under
  // MFSampleExtension_Token, so that the caller can match the two.
  virtual HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* token) = 0;
};

// BeginCreateObject completes through the callback; EndCreateObject hands over the object.
// Unchecked: the toolchain's headers do not declare it. Method order and IID from the platform's
// published reference for mfidl.h.
struct IMFByteStreamHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream* stream, LPCWSTR url, DWORD flags,
                                                      IPropertyStore* properties, IUnknown** cancelCookie,
                                                      IMFAsyncCallback* callback, IUnknown* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* type,
                                                    IUnknown** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown* cancelCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) = 0;
};

struct IMFGetService : IUnknown {
  // Unlike QueryInterface, the answer depends on the service as well as the interface, and may be
  // a different object.
  virtual HRESULT STDMETHODCALLTYPE GetService(REFGUID service, REFIID iid, void** object) = 0;
};

struct IMFRateSupport : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFastestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) = 0;
  // `thin` asks about playback that drops samples; a negative rate means reverse. `nearest` may be
  // null.
  virtual HRESULT STDMETHODCALLTYPE IsRateSupported(BOOL thin, float rate, float* nearest) = 0;
};

struct IMFRateControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetRate(BOOL thin, float rate) = 0;
  // `thin` may be null when the caller wants only the rate.
  virtual HRESULT STDMETHODCALLTYPE GetRate(BOOL* thin, float* rate) = 0;
};

// The first three fields are integers and the last eight bytes stand in text order, so this one
// reads 2CD2D921-C447-44A7-A13C-4ADABFC247E3. Nothing ties an IID to its struct but the name: a
// wrong pairing compiles and hands out the wrong vtable.
constexpr IID IID_IMFAttributes = {0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};
constexpr IID IID_IMFMediaBuffer = {0x045FA593, 0x8799, 0x42B8, {0xBC, 0x8D, 0x89, 0x68, 0xC6, 0x45, 0x35, 0x07}};
constexpr IID IID_IMFSample = {0xC40A00F2, 0xB93A, 0x4D80, {0xAE, 0x8C, 0x5A, 0x1C, 0x63, 0x4F, 0x58, 0xE4}};
constexpr IID IID_IMFMediaType = {0x44AE0FA8, 0xEA31, 0x4109, {0x8D, 0x2E, 0x4C, 0xAE, 0x49, 0x97, 0xC5, 0x55}};
constexpr IID IID_IMFAsyncResult = {0xAC6B7889, 0x0740, 0x4D51, {0x86, 0x19, 0x90, 0x59, 0x94, 0xA5, 0x5C, 0xC6}};
constexpr IID IID_IMFAsyncCallback = {0xA27003CF, 0x2354, 0x4F2A, {0x8D, 0x6A, 0xAB, 0x7C, 0xFF, 0x15, 0x43, 0x7E}};
constexpr IID IID_IMFMediaEvent = {0xDF598932, 0xF10C, 0x4E39, {0xBB, 0xA2, 0xC3, 0x08, 0xF1, 0x01, 0xDA, 0xA3}};
// A source or stream has to answer this IID as well as its own, since its interface derives from
// the generator.
constexpr IID IID_IMFMediaEventGenerator = {0x2CD0BD52, 0xBCD5, 0x4B89, {0xB6, 0x2C, 0xEA, 0xDC, 0x0C, 0x03, 0x1E, 0x7D}};
constexpr IID IID_IMFByteStream = {0xAD4C1B00, 0x4BF7, 0x422F, {0x91, 0x75, 0x75, 0x66, 0x93, 0xD9, 0x13, 0x0D}};
constexpr IID IID_IMFMediaEventQueue = {0x36F846FC, 0x2256, 0x48B6, {0xB5, 0x8E, 0xE2, 0xB6, 0x38, 0x31, 0x65, 0x81}};
constexpr IID IID_IMFGetService = {0xFA993888, 0x4383, 0x415A, {0xA9, 0x30, 0xDD, 0x47, 0x2A, 0x8C, 0xF6, 0xF7}};
constexpr IID IID_IMFMediaTypeHandler = {0xE93DCF6C, 0x4B07, 0x4E1E, {0x81, 0x23, 0xAA, 0x16, 0xED, 0x6E, 0xAD, 0xF5}};
constexpr IID IID_IMFStreamDescriptor = {0x56C03D9C, 0x9DBB, 0x45F5, {0xAB, 0x4B, 0xD8, 0x0F, 0x47, 0xC0, 0x59, 0x38}};
constexpr IID IID_IMFPresentationDescriptor = {0x03CB2711, 0x24D7, 0x4DB6, {0xA1, 0x7F, 0xF3, 0xA7, 0xA4, 0x79, 0xA5, 0x36}};
constexpr IID IID_IMFMediaSource = {0x279A808D, 0xAEC7, 0x40C8, {0x9C, 0x6B, 0xA6, 0xB4, 0x92, 0xC7, 0x8A, 0x66}};
constexpr IID IID_IMFMediaStream = {0xD182108F, 0x4EC6, 0x443F, {0xAA, 0x42, 0xA7, 0x11, 0x06, 0xEC, 0x82, 0x5F}};
constexpr IID IID_IMFRateControl = {0x88DDCD21, 0x03C3, 0x4275, {0x91, 0xED, 0x55, 0xEE, 0x39, 0x29, 0x32, 0x8F}};
constexpr IID IID_IMFRateSupport = {0x0A9CCDBC, 0xD797, 0x4563, {0x96, 0x67, 0x94, 0xEC, 0x5D, 0x79, 0x29, 0x2D}};
constexpr IID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
// Not in the toolchain's headers either: from the platform's published reference for mfidl.h.
constexpr IID IID_IMFByteStreamHandler = {0xBB420AA4, 0x765B, 0x4A1F, {0x91, 0xFE, 0xD6, 0xA8, 0xA1, 0x43, 0x92, 0x4C}};
