// The Media Foundation source of a headerless big-endian PCM stream: one presentation with one
// audio stream (MFAudioFormat_PCM in the format it was made with), seekable to any 100 ns position.
//
// Every request (Start, Pause, Stop, a sample request) is checked on the caller's thread and then
// carried out, in order, by an operation on the source's private serial work queue, so no caller
// waits on a read of the byte stream. The source's state is under `stateLock`, which is never held
// across a call into the platform or the byte stream: every such call is made in a PeerCall scope.
#pragma once

#include <atomic>
#include <vector>

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "framework/peer_call.h"
#include "platform/media_foundation.h"
#include "platform/wave_format.h"

class LpcmMediaStream;
class SourceOperation;

class LpcmMediaSource final : public ComObjectBase,
                              public IMFMediaSource,
                              public IMFGetService,
                              public IMFRateSupport,
                              public IMFRateControl {
 public:
  // The operations the work queue carries out.
  enum class Operation { Start, Pause, Stop, Request, SetRate };

  // A source over `byteStream` read with `format` (valid by IsValidPcmFormat), answered with one
  // reference. Its work queue and event queues come from `platform`, which must outlive it.
  static HRESULT Create(const MediaFoundationFunctions& platform, IMFByteStream* byteStream,
                        const WAVEFORMATEX& format, LpcmMediaSource** source);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  // IMFMediaEventGenerator
  HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
  HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                       const PROPVARIANT* value) override;
  // IMFMediaSource
  HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* characteristics) override;
  HRESULT STDMETHODCALLTYPE CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) override;
  HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                                  const PROPVARIANT* startPosition) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Shutdown() override;
  // IMFGetService: rate support and rate control under MF_RATE_CONTROL_SERVICE.
  HRESULT STDMETHODCALLTYPE GetService(REFGUID service, REFIID iid, void** object) override;
  // IMFRateSupport: forward rates from kSlowestRate to kFastestRate, no thinning, no reverse. The
  // rate changes nothing the source delivers: the presentation clock applies it to the stamps.
  HRESULT STDMETHODCALLTYPE GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) override;
  HRESULT STDMETHODCALLTYPE GetFastestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) override;
  HRESULT STDMETHODCALLTYPE IsRateSupported(BOOL thin, float rate, float* nearest) override;
  // IMFRateControl
  HRESULT STDMETHODCALLTYPE SetRate(BOOL thin, float rate) override;
  HRESULT STDMETHODCALLTYPE GetRate(BOOL* thin, float* rate) override;

  // The stream's RequestSample, carried out here where the state is.
  HRESULT RequestSample(IUnknown* token) EXCLUDES(stateLock);
  // The stream's question whether the source is shut down.
  bool IsShutDown() EXCLUDES(stateLock);
  // Called on the work queue for each operation, in the order they were put. A request's token
  // (its reference) is taken from *token, which is left null.
  void Run(Operation operation, const PROPVARIANT& argument, IUnknown** token) EXCLUDES(stateLock);

  static constexpr float kSlowestRate = 1.0f / 128;
  static constexpr float kFastestRate = 128.0f;
  // About a tenth of a second of audio a sample, a whole number of blocks.
  static DWORD SampleBytes(const WAVEFORMATEX& format);

 private:
  enum class State { Stopped, Paused, Running };

  LpcmMediaSource(const MediaFoundationFunctions& platform, IMFByteStream* byteStream, const WAVEFORMATEX& format,
                  QWORD length);
  ~LpcmMediaSource() override;
  HRESULT Initialize();
  HRESULT BuildPresentationDescriptor() REQUIRES(peerCalls);

  // Puts one operation on the work queue; the operation holds a reference to the source.
  HRESULT Put(Operation operation, const PROPVARIANT& argument, IUnknown* token = nullptr) EXCLUDES(stateLock)
      REQUIRES(peerCalls);
  void RunStart(const PROPVARIANT& startPosition) REQUIRES(peerCalls) EXCLUDES(stateLock);
  void RunPause() REQUIRES(peerCalls) EXCLUDES(stateLock);
  void RunStop() REQUIRES(peerCalls) EXCLUDES(stateLock);
  void RunSetRate(const PROPVARIANT& rate) REQUIRES(peerCalls) EXCLUDES(stateLock);
  void ServeRequests() REQUIRES(peerCalls) EXCLUDES(stateLock);
  // Reads, converts and sends the next sample for `token` (adopted), or ends the stream.
  void ServeOne(IUnknown* token, int64_t at, DWORD bytes) REQUIRES(peerCalls) EXCLUDES(stateLock);
  // Makes the sample and queues it on the stream; the first failure is returned, nothing adopted.
  HRESULT SendSample(IUnknown* token, int64_t at, DWORD bytes) REQUIRES(peerCalls) EXCLUDES(stateLock);
  HRESULT MakeSample(int64_t position, DWORD bytes, IMFSample** sample) REQUIRES(peerCalls);
  void SendSourceEvent(MediaEventType type, HRESULT status, const PROPVARIANT& value) REQUIRES(peerCalls);
  void SendStreamEvent(MediaEventType type, HRESULT status, const PROPVARIANT& value) REQUIRES(peerCalls);
  void SendEnd() REQUIRES(peerCalls);
  // A failure on the work queue reaches the host as MEError.
  void ReportError(HRESULT status) REQUIRES(peerCalls);
  // Takes the requests out for release outside the lock.
  std::vector<IUnknown*> TakeRequests() REQUIRES(stateLock);
  static void ReleaseAll(const std::vector<IUnknown*>& tokens) REQUIRES(peerCalls);

  const MediaFoundationFunctions& platform;
  const WAVEFORMATEX format;
  const QWORD length;             // the byte stream's length when the source was made
  ComRef<IMFByteStream> byteStream;  // read only on the work queue; released by the destructor
  // Made by Initialize, then never changed until the destructor: each answers MF_E_SHUTDOWN
  // itself once shut down.
  ComRef<IMFMediaEventQueue> events;
  ComRef<IMFPresentationDescriptor> presentation;
  DWORD workQueue = 0;
  bool workQueueAllocated = false;
  // The bytes of one sample as read, before conversion; used only on the work queue.
  BYTE* readBuffer = nullptr;
  DWORD readBufferBytes = 0;

  CriticalSection stateLock ACQUIRED_AFTER(peerCalls);
  bool shutDown GUARDED_BY(stateLock) = false;
  State state GUARDED_BY(stateLock) = State::Stopped;      // as the work queue has carried it out
  State requested GUARDED_BY(stateLock) = State::Stopped;  // as the callers have asked for it
  // The source's reference to its stream, dropped at shutdown so that the two free each other.
  ComRef<LpcmMediaStream> stream GUARDED_BY(stateLock);
  bool streamSelected GUARDED_BY(stateLock) = false;
  bool streamAnnounced GUARDED_BY(stateLock) = false;  // MENewStream sent once
  bool ended GUARDED_BY(stateLock) = false;            // MEEndOfStream sent for this segment

  int64_t position GUARDED_BY(stateLock) = 0;          // the byte where the next sample begins
  float rate GUARDED_BY(stateLock) = 1.0f;
  // The host's tokens (null for none), each holding the reference RequestSample added, in order.
  std::vector<IUnknown*> requests GUARDED_BY(stateLock);
};
