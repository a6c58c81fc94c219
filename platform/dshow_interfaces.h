// The filter model's COM interfaces with their identifiers. Methods are declared in the platform's
// slot order; a method missing or out of place would shift every later slot of the vtable.
#pragma once

#include "com.h"
#include "dshow_types.h"

// A pointer parameter needs no more than a declaration, which lets IPin name IEnumMediaTypes, and
// IMemAllocator name IMediaSample, whatever the order of the definitions.
struct IEnumMediaTypes;
struct IEnumPins;
struct IEnumFilters;
struct IEnumRegFilters;
struct IMemAllocator;
struct IMediaSample;
struct IReferenceClock;

// The 15 methods take slots 3 to 17, after IUnknown's three. On x86-64, with 8-byte slots,
// NewSegment therefore sits at byte 136 of the vtable.
struct IPin : IUnknown {
  // Called on the output pin, which settles a type and then calls ReceiveConnection on
  // `receivePin`. A null `mediaType` leaves the choice of type to the two pins.
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  // The peer comes with a reference that the caller releases; an unconnected pin answers
  // VFW_E_NOT_CONNECTED.
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) = 0;
  // Fills a record the caller provides, unlike IEnumMediaTypes::Next, which allocates one. The
  // caller still has to free the format block inside it.
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;
  // The string is task memory that the caller frees. IBaseFilter::FindPin takes the same string to
  // find the pin again.
  virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) = 0;
  // S_FALSE means the type is refused. It is a success code, so the result has to be compared with
  // S_OK rather than tested with SUCCEEDED.
  virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) = 0;
  // `count` goes in as the room in `pins` and comes out as the number of pins. E_NOTIMPL is a
  // regular answer: every input pin is then taken to feed every output pin.
  virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  // Belongs to the stream like a sample does, so it has to reach the peer after the last sample
  // and not overtake it.
  virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
  // Flush calls overtake the data. They arrive while the streaming thread may be blocked in
  // Receive or GetBuffer, and so cannot wait for that thread before freeing it. From here until
  // EndFlush the pin refuses samples.
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  // Sample times that follow count from `start`, so the call has to come before the first sample
  // of the segment. With `start` at 20,000,000, a sample stamped 0 holds the data 2 seconds into
  // the source.
  virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
  // S_OK means that all `count` pins were delivered, S_FALSE that fewer were. `fetched` may be
  // null only when `count` is 1. The caller releases each pin it receives.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  // The copy starts at the position this enumerator has reached, not at the beginning.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) = 0;
};

// Each record handed out is task memory, with its format block, that the caller frees.
struct IEnumMediaTypes : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) = 0;
};

// A sample wraps a buffer of its allocator. The last Release hands it back to the allocator for
// reuse, so a reference held too long can leave GetBuffer with nothing to give out.
struct IMediaSample : IUnknown {
  // The buffer stays the sample's and may be used only while a reference to the sample is held.
  virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) = 0;
  // The capacity of the buffer; GetActualDataLength tells how many of its bytes hold data.
  virtual LONG STDMETHODCALLTYPE GetSize() = 0;
  // VFW_E_SAMPLE_TIME_NOT_SET reports a sample without times. VFW_S_NO_STOP_TIME is a success in
  // which only the start is real.
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // Times pass by pointer so that null can clear them.
  virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  // Like IsPreroll and IsDiscontinuity, this answers S_OK for yes and S_FALSE for no. Both are
  // success codes, so SUCCEEDED would read a no as a yes.
  virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL isSyncPoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL isPreroll) = 0;
  virtual LONG STDMETHODCALLTYPE GetActualDataLength() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) = 0;
  // The record handed out is task memory that the caller frees; S_FALSE and null when unchanged.
  virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL isDiscontinuity) = 0;
  // Media times number the data within the stream, for example in frames, and are independent of
  // the presentation times of GetTime.
  virtual HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

struct IMediaSample2 : IMediaSample {
  // Fills the first `size` bytes of an AM_SAMPLE2_PROPERTIES; its pMediaType stays the sample's.
  virtual HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) = 0;
};

// The order of use is SetProperties, Commit, GetBuffer as often as needed, then Decommit. Sizes
// can be changed only while the allocator is decommitted and no buffer is out.
struct IMemAllocator : IUnknown {
  // The allocator may settle on other values than `request`, so the caller has to check `actual`
  // for enough buffers of enough size even on success.
  virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
  // Wakes threads blocked in GetBuffer, which then fail with VFW_E_NOT_COMMITTED. Stopping a
  // streaming thread relies on this: joined before the decommit, it could wait for a buffer for
  // ever.
  virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
  // Blocks until a buffer is free, unless `flags` holds AM_GBF_NOWAIT; then an empty pool gives
  // VFW_E_TIMEOUT. The time pointers may be null.
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                              REFERENCE_TIME* end, DWORD flags) = 0;
  // Called by a sample on its own last Release; users of a sample just release it.
  virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) = 0;
};

// The output pin settles the allocator while connecting: it reads the requirements, takes this
// pin's allocator or its own, and announces the choice with NotifyAllocator. Samples come through
// Receive only after that.
struct IMemInputPin : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) = 0;
  // A true `readOnly` forbids the receiving filter to write into the buffers, because others may
  // still read them.
  virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
  // S_OK asks for more. S_FALSE, though a success code, tells the sender to stop, as a failure
  // does. A receiver that keeps the sample after returning needs its own reference.
  virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) = 0;
  // `processed` tells how many samples were taken when the call ends before `count`.
  virtual HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
  // S_FALSE promises that Receive does not block; S_OK means that it may, so the sender may want a
  // thread of its own.
  virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

struct IReferenceClock : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) = 0;
  // Sets the event once, when the clock reaches `baseTime` plus `streamTime`. In units of 100 ns,
  // a base of 50,000,000 and a stream time of 10,000,000 fire at 60,000,000, which is 6 seconds on
  // the clock.
  virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                               HEVENT event, DWORD_PTR* adviseCookie) = 0;
  // Releases the semaphore once each period until the cookie is passed to Unadvise.
  virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                   HSEMAPHORE semaphore, DWORD_PTR* adviseCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR adviseCookie) = 0;
};

// Deriving from IPersist puts GetClassID in slot 3 and Stop in slot 4.
struct IMediaFilter : IPersist {
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // S_FALSE means that the change is still under way, as in a renderer waiting for its first
  // sample. GetState then waits for the end of it, up to its timeout.
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  // `start` is the clock time at which stream time is 0. With `start` at 30,000,000, a sample
  // stamped 5,000,000 is due when the clock shows 35,000,000.
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
  // A null clock is valid and makes the filters run without pacing.
  virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) = 0;
};

// EnumPins is slot 10: three slots of IUnknown, one of IPersist and six of IMediaFilter come
// before it.
struct IBaseFilter : IMediaFilter {
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) = 0;
  // A null `graph` tells the filter that it is leaving. The filter keeps the pointer without a
  // reference, because the graph holds references to its filters and a cycle would keep both
  // alive.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) = 0;
};

struct IEnumFilters : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** enumerator) = 0;
};

struct IFilterGraph : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** enumerator) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  // Connects the two pins without putting other filters between them, unlike
  // IGraphBuilder::Connect.
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
  // Breaks only the side of the pin it is given, so a connection takes two calls, one for each
  // pin.
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin* output) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

struct IFilterGraph2 : IGraphBuilder {
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context,
                                                              LPCWSTR filterName, IBaseFilter** filter) = 0;
  // Breaks the pin's connection and connects it again, with the given type when it is not null.
  virtual HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderEx(IPin* output, DWORD flags, DWORD* context) = 0;
};

struct IMediaEventSink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IQualityControl : IUnknown {
  // The message passes by value, so its 24 bytes are part of the call's layout. Quality messages
  // run against the data flow, from a renderer towards the source.
  virtual HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) = 0;
};

// The pull interface of a source's output pin.
struct IAsyncReader : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                                     IMemAllocator** actual) = 0;
  // The sample's times carry the byte range, multiplied by 10,000,000: a read of bytes 512 to 1024
  // has start 5,120,000,000 and stop 10,240,000,000. The result comes back through WaitForNext.
  virtual HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) = 0;
  // Reads may finish in another order than requested; `user` returns the value given to Request
  // and so identifies the read.
  virtual HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) = 0;
  // Needs neither an allocator nor aligned values, in contrast to SyncReadAligned. S_FALSE reports
  // that fewer bytes than `length` were read, as at the end of the file.
  virtual HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
};

struct IMediaSeeking : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) = 0;
  // `capabilities` holds the wanted bits on entry and the available ones among them on return.
  // Asking for 0x21 where only 0x1 exists returns 0x1 with S_FALSE; S_OK means all were found.
  virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) = 0;
  // A null format pointer stands for the time format in use.
  virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                      LONGLONG source, const GUID* sourceFormat) = 0;
  // Each position has its own flags, so one can move while the other stays. The pointers are also
  // outputs: AM_SEEKING_ReturnTime asks for the position back as a reference time.
  virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                 DWORD stopFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRate(double rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRate(double* rate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) = 0;
};

struct IAMovieSetup : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Register() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unregister() = 0;
};

// The caller frees pages->pElems with CoTaskMemFree.
struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) = 0;
};

struct IEnumRegFilters : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, REGFILTER** filters, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumRegFilters** enumerator) = 0;
};

// The old filter mapper: GUIDs pass by value.
struct IFilterMapper : IUnknown {
  // Registration goes step by step here: the filter first, then its pins with RegisterPin, then
  // each pin's types with RegisterPinType, which finds the pin by its name.
  virtual HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID filter, LPCWSTR name, CLSID* instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                                                BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                                    CLSID subType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID filter, LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit,
                                                        BOOL inputNeeded, CLSID inMajor, CLSID inSub,
                                                        BOOL render, BOOL outputNeeded, CLSID outMajor,
                                                        CLSID outSub) = 0;
};

struct IFilterMapper2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD categoryMerit, LPCWSTR description) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
  // Takes the filter with all its pins and types in one record, where the old mapper needs a call
  // for each. A null `category` selects the default filter category.
  virtual HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                                   const CLSID* category, LPCOLESTR instance,
                                                   const REGFILTER2* registration) = 0;
  // Type counts are in pairs of major type and subtype, so an `inputTypeCount` of 2 means that
  // `inputTypes` holds 4 GUIDs.
  virtual HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch,
                                                        DWORD merit, BOOL inputNeeded, DWORD inputTypeCount,
                                                        const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
                                                        const CLSID* inputPinCategory, BOOL render,
                                                        BOOL outputNeeded, DWORD outputTypeCount,
                                                        const GUID* outputTypes, const REGPINMEDIUM* outputMedium,
                                                        const CLSID* outputPinCategory) = 0;
};

// The identifiers from here to IID_IAsyncReader differ only in the first field. One wrong digit
// can name a neighbouring interface, and the caller would then use the wrong vtable.
constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IEnumFilters = {0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IReferenceClock = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaEventSink = {0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IFilterMapper = {0x56A868A3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IEnumRegFilters = {0x56A868A4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IQualityControl = {0x56A868A5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IAsyncReader = {0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IEnumMediaTypes = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr IID IID_IFilterGraph2 = {0x36B73882, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr IID IID_IMediaSample2 = {0x36B73884, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr IID IID_IAMovieSetup = {0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};
constexpr IID IID_IFilterMapper2 = {0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
constexpr IID IID_ISpecifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID IID_IEnumMoniker = {0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
