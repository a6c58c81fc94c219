/*
 * Delivers headerless PCM from a byte stream as timed Media Foundation samples. The public
 * transport methods check their arguments, note what was asked for and queue an operation; Run
 * carries it out on the source's own work queue, so starts, stops and sample requests take effect
 * in the order they were made. Samples and state changes reach the host as events, on the source's
 * queue or its stream's. `stateLock` guards the state, the read position, the pending requests and
 * the stream reference, and is released before events are sent or tokens released, since both call
 * foreign code. Initialize must have succeeded before any operation is queued, and Shutdown must
 * end the source's life.
 */
#include "mfsource/lpcm_media_source.h"

#include <cstring>
#include <new>
#include <utility>

#include "audio/audio_format.h"
#include "mfsource/lpcm_media_stream.h"
#include "mfsource/source_operation.h"

namespace {

PROPVARIANT EmptyValue() { return PROPVARIANT{}; }

PROPVARIANT TimeValue(int64_t time) {
  PROPVARIANT value{};
  value.vt = VT_I8;
  value.hVal = time;
  return value;
}

// The pointer is borrowed: no reference is added and the value is not cleared afterwards, so the
// caller's own reference must last as long as the value is used.
PROPVARIANT UnknownValue(IUnknown* object) {
  PROPVARIANT value{};
  value.vt = VT_UNKNOWN;
  value.punkVal = object;
  return value;
}

}  // namespace

// A tenth of a second, rounded down to whole blocks so that no sample splits a frame. At 11025 Hz,
// 16 bit, mono: 22050 / 10 = 2205, then 2205 / 2 * 2 = 2204 bytes. At rates below 10 Hz the
// division gives 0, and one block is used instead. The block alignment must not be 0.
DWORD LpcmMediaSource::SampleBytes(const WAVEFORMATEX& format) {
  const DWORD block = format.nBlockAlign;
  const DWORD bytes = format.nAvgBytesPerSec / 10 / block * block;
  return bytes < block ? block : bytes;
}

// On success the caller owns one reference to the source and must call Shutdown before dropping
// it. On failure `*source` stays null, once the pointers have been checked.
HRESULT LpcmMediaSource::Create(const MediaFoundationFunctions& platform, IMFByteStream* byteStream,
                                const WAVEFORMATEX& format, LpcmMediaSource** source) {
  if (byteStream == nullptr || source == nullptr) return E_POINTER;
  *source = nullptr;
  DWORD capabilities = 0;
  HRESULT hr = byteStream->GetCapabilities(&capabilities);
  if (FAILED(hr)) return hr;
  // Every sample is read at its own position, and a seek moves that position.
  const DWORD needed = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
  if ((capabilities & needed) != needed) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  QWORD length = 0;
  hr = byteStream->GetLength(&length);
  if (FAILED(hr)) return hr;
  // An unknown length (all bits set) leaves no exact duration to publish.
  if (length > static_cast<QWORD>(INT64_MAX)) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;

  LpcmMediaSource* created = new (std::nothrow) LpcmMediaSource(platform, byteStream, format, length);
  if (created == nullptr) return E_OUTOFMEMORY;
  // This is the reference the caller receives. It is taken before Initialize, which passes `this`
  // to the stream, so that references added and dropped in there cannot end the object early.
  created->AddRef();
  hr = created->Initialize();
  if (FAILED(hr)) {
    // Shutdown breaks the reference cycle with a stream already made.
    created->Shutdown();
    created->Release();
    return hr;
  }
  *source = created;
  return S_OK;
}

LpcmMediaSource::LpcmMediaSource(const MediaFoundationFunctions& platform, IMFByteStream* byteStream,
                                 const WAVEFORMATEX& format, QWORD length)
    : ComObjectBase(nullptr), platform(platform), format(format), length(length) {
  this->byteStream.copy_from(byteStream);
}

LpcmMediaSource::~LpcmMediaSource() { delete[] readBuffer; }

// A failure part way leaves what was already made in place; Create then calls Shutdown, which
// checks for each piece before it takes it down.
HRESULT LpcmMediaSource::Initialize() {
  PeerCall platformCalls;
  readBufferBytes = SampleBytes(format);
  readBuffer = new (std::nothrow) BYTE[readBufferBytes];
  if (readBuffer == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = platform.AllocateWorkQueue(&workQueue);
  if (FAILED(hr)) return hr;
  // Set only after success, so that Shutdown does not unlock a queue that was never obtained.
  workQueueAllocated = true;
  hr = platform.CreateEventQueue(events.put());
  if (FAILED(hr)) return hr;
  return BuildPresentationDescriptor();
}

// Builds from the inside out: the media type, the stream descriptor that offers it, the
// presentation descriptor around that, and then the stream object. The stream comes last because
// it ties a reference cycle with the source, and an earlier failure then leaves no cycle behind.
HRESULT LpcmMediaSource::BuildPresentationDescriptor() {
  ComRef<IMFMediaType> type;
  HRESULT hr = platform.CreateMediaType(type.put());
  if (FAILED(hr)) return hr;
  const struct {
    const GUID* key;
    UINT value;
  } numbers[] = {
      {&MF_MT_AUDIO_NUM_CHANNELS, format.nChannels},
      {&MF_MT_AUDIO_SAMPLES_PER_SECOND, format.nSamplesPerSec},
      {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, format.nAvgBytesPerSec},
      {&MF_MT_AUDIO_BLOCK_ALIGNMENT, format.nBlockAlign},
      {&MF_MT_AUDIO_BITS_PER_SAMPLE, format.wBitsPerSample},
      {&MF_MT_ALL_SAMPLES_INDEPENDENT, 1},
  };
  hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (FAILED(hr)) return hr;
  hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (FAILED(hr)) return hr;
  for (const auto& number : numbers) {
    hr = type->SetUINT32(*number.key, number.value);
    if (FAILED(hr)) return hr;
  }

  ComRef<IMFStreamDescriptor> descriptor;
  IMFMediaType* types[] = {type.get()};
  hr = platform.CreateStreamDescriptor(0, 1, types, descriptor.put());
  if (FAILED(hr)) return hr;
  ComRef<IMFMediaTypeHandler> handler;
  hr = descriptor->GetMediaTypeHandler(handler.put());
  if (FAILED(hr)) return hr;
  // With a single type on offer it is made current here, so a host need not choose one before
  // starting.
  hr = handler->SetCurrentMediaType(type.get());
  if (FAILED(hr)) return hr;

  IMFStreamDescriptor* streams[] = {descriptor.get()};
  hr = platform.CreatePresentationDescriptor(1, streams, presentation.put());
  if (FAILED(hr)) return hr;
  // The copies handed out by CreatePresentationDescriptor inherit this selection, so a host that
  // changes nothing gets the stream.
  hr = presentation->SelectStream(0);
  if (FAILED(hr)) return hr;
  // In 100 ns units: 1,764,000 bytes at 176,400 bytes per second last 10 s, which is 100,000,000.
  // The cast to a signed length holds because Create refuses longer streams.
  hr = presentation->SetUINT64(MF_PD_DURATION,
                               static_cast<ULONGLONG>(BytesToMediaTime(static_cast<int64_t>(length), format)));
  if (FAILED(hr)) return hr;

  ComRef<IMFMediaEventQueue> streamEvents;
  hr = platform.CreateEventQueue(streamEvents.put());
  if (FAILED(hr)) return hr;
  LpcmMediaStream* made = LpcmMediaStream::Create(this, descriptor.get(), streamEvents.detach());
  if (made == nullptr) return E_OUTOFMEMORY;
  CriticalSectionLock lock(&stateLock);
  stream.reset(made);
  return S_OK;
}

HRESULT LpcmMediaSource::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IMFMediaSource derives from IMFMediaEventGenerator, so one pointer answers for both.
  if (iid == IID_IMFMediaSource || iid == IID_IMFMediaEventGenerator) {
    return HandOutInterface(static_cast<IMFMediaSource*>(this), object);
  }
  if (iid == IID_IMFGetService) return HandOutInterface(static_cast<IMFGetService*>(this), object);
  if (iid == IID_IMFRateSupport) return HandOutInterface(static_cast<IMFRateSupport*>(this), object);
  if (iid == IID_IMFRateControl) return HandOutInterface(static_cast<IMFRateControl*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

// The answer can be out of date as soon as the lock is released. It serves for an early refusal;
// code that goes on to change state checks `shutDown` again under the lock.
bool LpcmMediaSource::IsShutDown() {
  CriticalSectionLock lock(&stateLock);
  return shutDown;
}

// The event queue answers MF_E_SHUTDOWN itself once Shutdown has shut it down.
HRESULT LpcmMediaSource::GetEvent(DWORD flags, IMFMediaEvent** event) {
  if (IsShutDown()) return MF_E_SHUTDOWN;
  // Called without `stateLock`, because GetEvent may block until an event arrives and would
  // otherwise keep Shutdown and the work queue out.
  return events->GetEvent(flags, event);
}

HRESULT LpcmMediaSource::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
  if (IsShutDown()) return MF_E_SHUTDOWN;
  return events->BeginGetEvent(callback, state);
}

HRESULT LpcmMediaSource::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
  if (IsShutDown()) return MF_E_SHUTDOWN;
  return events->EndGetEvent(result, event);
}

HRESULT LpcmMediaSource::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                    const PROPVARIANT* value) {
  if (IsShutDown()) return MF_E_SHUTDOWN;
  return events->QueueEventParamVar(type, extendedType, status, value);
}

HRESULT LpcmMediaSource::GetCharacteristics(DWORD* characteristics) {
  if (characteristics == nullptr) return E_POINTER;
  if (IsShutDown()) return MF_E_SHUTDOWN;
  *characteristics = MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE;
  return S_OK;
}

HRESULT LpcmMediaSource::CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) {
  if (descriptor == nullptr) return E_POINTER;
  if (IsShutDown()) return MF_E_SHUTDOWN;
  // A host selects and deselects on its own copy, which leaves the source's descriptor as it was.
  return presentation->Clone(descriptor);
}

// Checks the request and queues it; the move itself happens in RunStart, and the host learns of it
// through events. A null or GUID_NULL time format means 100 ns units, and the position is either
// VT_I8 or VT_EMPTY for no position.
HRESULT LpcmMediaSource::Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                               const PROPVARIANT* startPosition) {
  if (descriptor == nullptr || startPosition == nullptr) return E_INVALIDARG;
  if (timeFormat != nullptr && *timeFormat != GUID_NULL) return MF_E_UNSUPPORTED_TIME_FORMAT;
  if (startPosition->vt != VT_EMPTY && startPosition->vt != VT_I8) return MF_E_UNSUPPORTED_TIME_FORMAT;
  if (startPosition->vt == VT_I8 && startPosition->hVal < 0) return E_INVALIDARG;
  if (IsShutDown()) return MF_E_SHUTDOWN;

  PeerCall platformCalls;
  DWORD count = 0;
  HRESULT hr = descriptor->GetStreamDescriptorCount(&count);
  if (FAILED(hr)) return hr;
  if (count != 1) return E_INVALIDARG;
  BOOL selected = FALSE;
  ComRef<IMFStreamDescriptor> chosen;
  hr = descriptor->GetStreamDescriptorByIndex(0, &selected, chosen.put());
  if (FAILED(hr)) return hr;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    // Recorded now rather than in RunStart, so that a RequestSample made straight after Start is
    // accepted although the start is still queued.
    streamSelected = selected != FALSE;
    // `requested` is the state asked for last, while `state` is what the work queue has reached.
    // Pause is judged by the former, so a Pause right after a Start is valid even if RunStart has
    // not run yet.
    requested = State::Running;
  }
  return Put(Operation::Start, *startPosition);
}

HRESULT LpcmMediaSource::Pause() {
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    if (requested == State::Stopped) return MF_E_INVALID_STATE_TRANSITION;
    requested = State::Paused;
  }
  PeerCall platformCalls;
  return Put(Operation::Pause, EmptyValue());
}

HRESULT LpcmMediaSource::Stop() {
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    requested = State::Stopped;
  }
  PeerCall platformCalls;
  return Put(Operation::Stop, EmptyValue());
}

// The first call does the work and later ones get MF_E_SHUTDOWN. The requests and the stream are
// moved out under the lock, which also breaks the cycle between source and stream; the calls into
// other objects follow once the lock is free.
HRESULT LpcmMediaSource::Shutdown() {
  std::vector<IUnknown*> dropped;
  ComRef<LpcmMediaStream> ownStream;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    shutDown = true;
    dropped = TakeRequests();
    ownStream = std::move(stream);
  }
  PeerCall platformCalls;
  // The null checks matter when Create cleans up after an Initialize that failed part way.
  if (events != nullptr) events->Shutdown();
  if (ownStream != nullptr) ownStream->Events()->Shutdown();
  // Operations still on the queue find the source shut down and do nothing.
  if (workQueueAllocated) platform.UnlockWorkQueue(workQueue);
  ReleaseAll(dropped);
  return S_OK;
}

HRESULT LpcmMediaSource::GetService(REFGUID service, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (IsShutDown()) return MF_E_SHUTDOWN;
  if (service != MF_RATE_CONTROL_SERVICE) return MF_E_UNSUPPORTED_SERVICE;
  if (iid != IID_IMFRateSupport && iid != IID_IMFRateControl) return E_NOINTERFACE;
  return QueryInterface(iid, object);
}

HRESULT LpcmMediaSource::GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin, float* answer) {
  if (answer == nullptr) return E_POINTER;
  if (IsShutDown()) return MF_E_SHUTDOWN;
  if (direction == MFRATE_REVERSE) return MF_E_REVERSE_UNSUPPORTED;
  if (thin) return MF_E_THINNING_UNSUPPORTED;
  *answer = kSlowestRate;
  return S_OK;
}

HRESULT LpcmMediaSource::GetFastestRate(MFRATE_DIRECTION direction, BOOL thin, float* answer) {
  if (answer == nullptr) return E_POINTER;
  if (IsShutDown()) return MF_E_SHUTDOWN;
  if (direction == MFRATE_REVERSE) return MF_E_REVERSE_UNSUPPORTED;
  if (thin) return MF_E_THINNING_UNSUPPORTED;
  *answer = kFastestRate;
  return S_OK;
}

HRESULT LpcmMediaSource::IsRateSupported(BOOL thin, float candidate, float* nearest) {
  if (IsShutDown()) return MF_E_SHUTDOWN;
  if (thin) return MF_E_THINNING_UNSUPPORTED;
  if (candidate < 0) return MF_E_REVERSE_UNSUPPORTED;
  float closest = candidate;
  // Written so that NaN is refused as well.
  const bool supported = candidate >= kSlowestRate && candidate <= kFastestRate;
  // `nearest` is filled for a refused rate too: one above the range gives kFastestRate, one below
  // it kSlowestRate. NaN fails both comparisons and ends at kSlowestRate. Thinning and negative
  // rates return before `nearest` is written.
  if (!supported) closest = candidate > kFastestRate ? kFastestRate : kSlowestRate;
  if (nearest != nullptr) *nearest = closest;
  return supported ? S_OK : MF_E_UNSUPPORTED_RATE;
}

// The rate is stored and announced, but it changes neither the size nor the time stamps of
// samples, which MakeSample derives from byte positions. GetRate reports the new value at once,
// possibly before the host sees MESourceRateChanged.
HRESULT LpcmMediaSource::SetRate(BOOL thin, float newRate) {
  const HRESULT hr = IsRateSupported(thin, newRate, nullptr);
  if (FAILED(hr)) return hr;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    rate = newRate;
  }
  PROPVARIANT value{};
  value.vt = VT_R4;
  value.fltVal = newRate;
  PeerCall platformCalls;
  return Put(Operation::SetRate, value);
}

HRESULT LpcmMediaSource::GetRate(BOOL* thin, float* answer) {
  if (answer == nullptr) return E_POINTER;
  CriticalSectionLock lock(&stateLock);
  if (shutDown) return MF_E_SHUTDOWN;
  if (thin != nullptr) *thin = FALSE;
  *answer = rate;
  return S_OK;
}

HRESULT LpcmMediaSource::RequestSample(IUnknown* token) {
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return MF_E_SHUTDOWN;
    if (!streamSelected) return MF_E_INVALIDREQUEST;
  }
  PeerCall platformCalls;
  // This reference travels with the queued operation until Run moves it into `requests`. A null
  // token is a valid request, simply one without a mark.
  if (token != nullptr) token->AddRef();
  // The request joins the others on the work queue, so that it counts after every Start, Stop or
  // seek asked for before it and before every one asked for after it.
  return Put(Operation::Request, EmptyValue(), token);
}

HRESULT LpcmMediaSource::Put(Operation operation, const PROPVARIANT& argument, IUnknown* token) {
  SourceOperation* item = SourceOperation::Create(this, operation, argument, token);
  if (item == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = platform.PutWorkItem(workQueue, item, nullptr);
  // Gives up our own reference; a queued item lives on through the one the work queue holds.
  item->Release();
  return hr;
}

void LpcmMediaSource::Run(Operation operation, const PROPVARIANT& argument, IUnknown** token) {
  PeerCall platformCalls;
  switch (operation) {
    case Operation::Request: {
      // Leaves null in the operation, so that the reference has a single owner from here on.
      IUnknown* taken = std::exchange(*token, nullptr);
      {
        CriticalSectionLock lock(&stateLock);
        if (!shutDown) {
          // A request after the end is taken and dropped, not refused with MF_E_END_OF_STREAM: a
          // host asks before it has seen MEEndOfStream (Wine's Source Reader, after a seek past the
          // end, failed its ReadSample with that code in about one run of four).
          // Kept in every state: a request made while stopped or paused is served once running
          // again. Wine's media session asks for samples between its Stop and its next Start, and
          // a source that refused them would leave the session waiting after the restart.
          requests.push_back(taken);
          taken = nullptr;
        }
      }
      // Releases the token only if the source was shut down; otherwise the list owns it by now and
      // `taken` is null.
      ReleaseAll({taken});
      return ServeRequests();
    }
    case Operation::Start:
      return RunStart(argument);
    case Operation::Pause:
      return RunPause();
    case Operation::Stop:
      return RunStop();
    case Operation::SetRate:
      return RunSetRate(argument);
  }
}

// Works out the new position and state under the lock, then announces them and serves waiting
// requests. Everything the events need is copied to locals first, because Shutdown can intervene
// once the lock is released.
void LpcmMediaSource::RunStart(const PROPVARIANT& startPosition) {
  bool seek = false;
  bool announce = false;
  bool selected = false;
  bool endAtOnce = false;
  int64_t time = 0;
  ComRef<LpcmMediaStream> ownStream;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return;
    const bool given = startPosition.vt == VT_I8;
    // A position while running or paused is a seek; from stopped it is a start, as is VT_EMPTY
    // (carry on from where the source is, or from the beginning when stopped).
    seek = given && state != State::Stopped;
    // A given position applies in any state. Without one, a stopped source begins at byte 0, while
    // a paused or running source keeps its position and its `ended` flag; after the end, such a
    // resume therefore does not announce the end a second time.
    if (given) {
      position = MediaTimeToByteStart(startPosition.hVal, format);
      ended = false;
    } else if (state == State::Stopped) {
      position = 0;
      ended = false;
    }
    // With 176,400 bytes per second and a length of 352,800, a start at 30,000,000 (3 s) maps to
    // byte 529,200 and is cut to 352,800, so the stream ends at once. The events still carry the 3
    // s that were asked for.
    if (position > static_cast<int64_t>(length)) position = static_cast<int64_t>(length);
    time = given ? startPosition.hVal : BytesToMediaTime(position, format);
    selected = streamSelected;
    // The stream is introduced with MENewStream the first time it starts selected, and with
    // MEUpdatedStream from then on, even after a stop.
    announce = selected && !streamAnnounced;
    if (announce) streamAnnounced = true;
    state = State::Running;
    // A start at or past the end has no sample to give: the stream ends at once.
    endAtOnce = selected && !ended && position >= static_cast<int64_t>(length);
    // Our own reference keeps the stream alive through the events below if Shutdown drops the
    // member meanwhile.
    ownStream.copy_from(stream.get());
  }
  if (ownStream == nullptr) return;
  if (selected) {
    const PROPVARIANT streamValue = UnknownValue(static_cast<IMFMediaStream*>(ownStream.get()));
    SendSourceEvent(announce ? MENewStream : MEUpdatedStream, S_OK, streamValue);
  }
  // Without a given position both events carry an empty value; with one they carry the time asked
  // for, not the time of the byte it was rounded or cut to.
  const bool resumed = startPosition.vt == VT_EMPTY && !seek;
  const PROPVARIANT timeValue = startPosition.vt == VT_EMPTY ? EmptyValue() : TimeValue(time);
  // The stream's event goes first: a host may read the stream's state as soon as it has the
  // source's (Wine's Source Reader, after a seek from the end, then answered end of stream at once
  // in about one seek of three).
  if (selected) SendStreamEvent(seek ? MEStreamSeeked : MEStreamStarted, S_OK, resumed ? EmptyValue() : timeValue);
  SendSourceEvent(seek ? MESourceSeeked : MESourceStarted, S_OK, resumed ? EmptyValue() : timeValue);
  if (endAtOnce) {
    // The end is announced without waiting for a request. Requests still pending get no sample, so
    // their tokens are released after the end events.
    std::vector<IUnknown*> dropped;
    {
      CriticalSectionLock lock(&stateLock);
      ended = true;
      dropped = TakeRequests();
    }
    SendEnd();
    ReleaseAll(dropped);
    return;
  }
  // Requests that arrived while the source was stopped or paused get their samples now.
  ServeRequests();
}

// Position and pending requests are kept, so a later Start with VT_EMPTY carries on from the same
// byte.
void LpcmMediaSource::RunPause() {
  bool selected = false;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return;
    state = State::Paused;
    selected = streamSelected;
  }
  SendSourceEvent(MESourcePaused, S_OK, EmptyValue());
  if (selected) SendStreamEvent(MEStreamPaused, S_OK, EmptyValue());
}

void LpcmMediaSource::RunStop() {
  bool selected = false;
  std::vector<IUnknown*> dropped;
  {
    CriticalSectionLock lock(&stateLock);
    if (shutDown) return;
    state = State::Stopped;
    // A later Start without a position thus begins at the start of the stream, unlike one after a
    // pause.
    position = 0;
    ended = false;
    selected = streamSelected;
    // Requests made before the stop belong to the presentation that ended with it.
    dropped = TakeRequests();
  }
  ReleaseAll(dropped);
  SendSourceEvent(MESourceStopped, S_OK, EmptyValue());
  if (selected) SendStreamEvent(MEStreamStopped, S_OK, EmptyValue());
}

void LpcmMediaSource::RunSetRate(const PROPVARIANT& value) {
  if (IsShutDown()) return;
  SendSourceEvent(MESourceRateChanged, S_OK, value);
}

// Answers requests in order until none is left or the source may not deliver. With samples of
// 17,640 bytes and a length of 40,000, three requests get 17,640, 17,640 and 4,720 bytes, the
// fourth sends the end events and a fifth is dropped. The lock is taken anew for each request, so
// Shutdown can come in between.
void LpcmMediaSource::ServeRequests() {
  for (;;) {
    IUnknown* token = nullptr;
    int64_t at = 0;
    DWORD bytes = 0;
    bool drop = false;
    {
      CriticalSectionLock lock(&stateLock);
      if (shutDown || state != State::Running || !streamSelected || requests.empty()) return;
      token = requests.front();
      requests.erase(requests.begin());
      drop = ended;
      at = position;
      const int64_t left = static_cast<int64_t>(length) - at;
      bytes = left < static_cast<int64_t>(readBufferBytes) ? static_cast<DWORD>(left > 0 ? left : 0) : readBufferBytes;
      // The range is claimed before it is read, so a request whose read fails has used it up and
      // the next one continues behind it.
      position = at + bytes;
      // The request after the last sample is the one that ends the stream.
      if (bytes == 0) ended = true;
    }
    if (drop) {
      ReleaseAll({token});
      continue;
    }
    ServeOne(token, at, bytes);
  }
}

// Uses up the list's reference to the token on both paths. A failure is reported as MEError, and
// the request is not tried again.
void LpcmMediaSource::ServeOne(IUnknown* token, int64_t at, DWORD bytes) {
  if (bytes == 0) {
    SendEnd();
    ReleaseAll({token});
    return;
  }
  const HRESULT hr = SendSample(token, at, bytes);
  if (FAILED(hr)) ReportError(hr);
  ReleaseAll({token});
}

HRESULT LpcmMediaSource::SendSample(IUnknown* token, int64_t at, DWORD bytes) {
  ComRef<IMFSample> sample;
  HRESULT hr = MakeSample(at, bytes, sample.put());
  if (FAILED(hr)) return hr;
  // The token comes back on the sample, which lets the host match it to its request.
  if (token != nullptr) {
    hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (FAILED(hr)) return hr;
  }
  ComRef<LpcmMediaStream> ownStream;
  {
    CriticalSectionLock lock(&stateLock);
    ownStream.copy_from(stream.get());
  }
  // `hr` is a success code here: a stream already dropped by Shutdown means the sample has no
  // receiver, which is not an error to report.
  if (ownStream == nullptr) return hr;
  return ownStream->Events()->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.get());
}

// Runs on the work queue alone, which is why `readBuffer` and the byte stream's position are used
// without `stateLock`. `*answer` is written only on success.
HRESULT LpcmMediaSource::MakeSample(int64_t at, DWORD bytes, IMFSample** answer) {
  HRESULT hr = byteStream->SetCurrentPosition(static_cast<QWORD>(at));
  if (FAILED(hr)) return hr;
  DWORD filled = 0;
  // Read may return fewer bytes than asked for without being at the end, so it is repeated until
  // the range is full.
  while (filled < bytes) {
    ULONG read = 0;
    hr = byteStream->Read(readBuffer + filled, bytes - filled, &read);
    if (FAILED(hr)) return hr;
    if (read == 0) break;  // the stream grew shorter than it was: deliver what there is
    filled += read;
  }
  // Nothing at all could be read although the length promised data; the caller reports this as an
  // error, not as a normal end of stream.
  if (filled == 0) return MF_E_END_OF_STREAM;

  ComRef<IMFMediaBuffer> buffer;
  hr = platform.CreateMemoryBuffer(filled, buffer.put());
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  DWORD capacity = 0;
  hr = buffer->Lock(&data, &capacity, nullptr);
  if (FAILED(hr)) return hr;
  if (capacity < filled) {
    buffer->Unlock();
    return E_UNEXPECTED;
  }
  // 16-bit samples are stored most significant byte first; 8-bit samples are bytes as they are.
  if (format.wBitsPerSample == 16) {
    // Swaps while copying: the bytes 12 34 in `readBuffer` become 34 12 in the sample.
    SwapBytePairs(readBuffer, data, filled);
  } else {
    std::memcpy(data, readBuffer, filled);
  }
  buffer->Unlock();
  // A new buffer has a current length of 0, so without this the sample would count as empty.
  hr = buffer->SetCurrentLength(filled);
  if (FAILED(hr)) return hr;

  ComRef<IMFSample> sample;
  hr = platform.CreateSample(sample.put());
  if (FAILED(hr)) return hr;
  const int64_t start = BytesToStampTime(at, format);
  hr = sample->AddBuffer(buffer.get());
  if (FAILED(hr)) return hr;
  hr = sample->SetSampleTime(start);
  if (FAILED(hr)) return hr;
  // The duration is the difference between two stamps, not a conversion of `filled`. A full
  // sample's end and the next one's start come from the same byte position, so they meet exactly
  // and rounding does not add up. At 176,400 bytes per second, 17,640 bytes from byte 17,640 start
  // at 1,000,000 and last 1,000,000.
  hr = sample->SetSampleDuration(BytesToStampTime(at + filled, format) - start);
  if (FAILED(hr)) return hr;
  *answer = sample.detach();
  return S_OK;
}

void LpcmMediaSource::SendSourceEvent(MediaEventType type, HRESULT status, const PROPVARIANT& value) {
  // The result is ignored: once Shutdown has closed the queue, an event that comes too late is
  // simply refused.
  events->QueueEventParamVar(type, GUID_NULL, status, &value);
}

void LpcmMediaSource::SendStreamEvent(MediaEventType type, HRESULT status, const PROPVARIANT& value) {
  ComRef<LpcmMediaStream> ownStream;
  {
    CriticalSectionLock lock(&stateLock);
    ownStream.copy_from(stream.get());
  }
  if (ownStream != nullptr) ownStream->Events()->QueueEventParamVar(type, GUID_NULL, status, &value);
}

void LpcmMediaSource::SendEnd() {
  // The stream ends before the presentation that contains it.
  SendStreamEvent(MEEndOfStream, S_OK, EmptyValue());
  SendSourceEvent(MEEndOfPresentation, S_OK, EmptyValue());
}

void LpcmMediaSource::ReportError(HRESULT status) {
  // A failure after Shutdown is a consequence of it and no news to the host.
  if (IsShutDown()) return;
  SendSourceEvent(MEError, status, EmptyValue());
}

// The caller must hold `stateLock`, and takes over the tokens' references, to be given to
// ReleaseAll after unlocking.
std::vector<IUnknown*> LpcmMediaSource::TakeRequests() {
  std::vector<IUnknown*> taken;
  taken.swap(requests);
  return taken;
}

// Call without `stateLock`: a token belongs to the host, and its final Release may run code that
// calls back into the source. Null entries are requests made without a token.
void LpcmMediaSource::ReleaseAll(const std::vector<IUnknown*>& tokens) {
  for (IUnknown* token : tokens) {
    if (token != nullptr) token->Release();
  }
}
