// The parser filter: a filter with one input pin that reads a headerless big-endian PCM stream
// through the upstream IAsyncReader and one output pin that delivers it as timed little-endian
// PCM audio. Its stream pump runs on the filter's worker thread from the first Pause out of the
// stopped state until Stop. It answers IMediaSeeking in media time, takes its format through
// IPcmFormatSettings, and names its property page through ISpecifyPropertyPages.
//
// Every lock of the module, outermost first: the one table of them. Rank 1 is taken first; a
// thread holding a lock takes only locks of a higher rank. "Innermost" means rank 5 and nothing
// else: no other lock is taken under it, no thread is waited for, and nothing is called but an
// AddRef, an event's set or reset and the memory allocator. Every lock is ordered after the
// `peerCalls` role (framework/peer_call.h); the peer calls made under a lock of ours are listed,
// with their reasons, by `grep -rn "PeerCallsUnderLock(" filter framework pins`.
//
// | rank | lock                                | guards                                           | may wait for a streaming thread | calls into a peer |
// |------|-------------------------------------|--------------------------------------------------|---------------------------------|-------------------|
// | 1    | formatLock (filter)                 | SetFormat, GetFormat, Load: one change at a time | no (only filterLock's holders)  | yes: QueryAccept, the graph's ReconnectEx (formatChange) |
// | 2    | the graph's lock                    | (the graph's own)                                | -                               | -                 |
// | 3    | filterLock (filter), the filter base's and every pin's `stateLock` | the filter's and both pins' state | yes, held only through StreamingLockGuard then | yes: connectionWhileStopped, allocatorOnStateChange, streamEventPassedOn, flushCall, eventSink |
// | 4    | a worker's accessLock (framework: the pump's, the delivery's) | its one-slot request channel | yes: the answer (under filterLock's guard) | no |
// | 4    | flushCallLock (pins: the delivery)  | one downstream flush call at a time              | yes: BeginFlush may wait for a Receive, a graph thread may wait here for the delivery's re-sizing flush | yes: BeginFlush, EndFlush (flushCall) |
// | 5    | innermost: entrantLock (framework: the hand-over), seekLock (filter), queueLock (pins: the delivery), the format record's lock (filter), readerLock (pins: the input), each pin's typeLock and the filter base's infoLock (framework) | the streaming threads waiting to enter; the seeks handed over; the packet queue, flush generation and idle count; the format; the reader; the connection type; the name, clock and graph | no | no (an AddRef only) |
//
// The page and the module have no lock of their own: the module's counts are atomics.
//
// A graph that saves itself asks IsDirty and Save holding its lock, so they take the record's
// lock only; a graph that loads a saved graph calls Load on a filter it has just made, which
// nobody else can be changing the format of.
//
// The rule that keeps a graph alive: a path that holds filterLock may wait for the pump or the
// delivery thread (Stop joins them, a seek hands the pump its command, a flush waits for the
// delivery to go idle and passes BeginFlush downstream, where a renderer waits for its Receive),
// and those threads call into other filters (SyncRead upstream; NewSegment, GetBuffer, Receive,
// EndOfStream, the re-sizing flush downstream), which may call back into ours on the same thread.
// So
//   - the pump and the delivery thread never wait for filterLock while its holder may wait for
//     them: every such holder holds it through a StreamingLockGuard, which marks it from before it
//     enters until it leaves. That is the one mark: Stop, Pause, Run, a graph thread's seek, the
//     input's flushes and what it passes downstream, and a streaming thread's own seek;
//   - a peer that seeks on our pump or delivery thread takes the lock when it is free, hands the
//     seek to a marked holder (who makes every handed-over seek, in order, before it lets the lock
//     go) and returns, or waits behind an unmarked holder, which waits for no streaming thread and
//     lets it go first when a marked one comes; it never polls;
//   - nothing else a peer may call back with takes filterLock: the output's QueryAccept and type
//     list, ConnectionMediaType, ConnectedTo, QueryPinInfo, QueryId, QueryFilterInfo, GetState,
//     the seeking getters and SetRate read atomics or the innermost locks only;
//   - a flush passes BeginFlush downstream first, so downstream's Receive, GetBuffer and
//     EndOfStream return, and then waits until the delivery thread is out of every call downstream
//     before it passes EndFlush on: a flush is complete before EndFlush goes downstream;
//   - GetSyncSource and FindPin take no lock but the innermost ones.
#pragma once

#include <atomic>
#include <memory>

#include "filter/stream_format.h"
#include "filter/stream_pump.h"
#include "filter/timer_resolution_request.h"
#include "framework/com_ref.h"
#include "framework/filter_base.h"
#include "framework/streaming_lock.h"
#include "identifiers/pcm_identifiers.h"
#include "pins/packet_delivery.h"
#include "pins/pcm_input_pin.h"
#include "pins/pcm_output_pin.h"
#include "platform/stream.h"

// Creates a filter for the module's class table: the new object's non-delegating unknown with a
// count of 0, or null (and `result` untouched) when it cannot be allocated. A construction failure
// is left in `result`; the caller then destroys the object.
IUnknown* CreatePcmStreamFilter(IUnknown* outer, HRESULT* result);

namespace pcm_filter_detail {
// The critical sections the filter owns; a base of the filter so that filterLock exists before
// the filter base and the pins that are given it, and goes after them.
struct FilterLocks {
  // The order is the lock table's above: formatLock, the graph's lock, filterLock, then the locks
  // of the objects below the filter (`innerLocks`). filterLock is held through a
  // StreamingLockGuard wherever its holder may wait for a streaming thread.
  CriticalSection filterLock ACQUIRED_AFTER(peerCalls) ACQUIRED_BEFORE(innerLocks, seekLock);
  CriticalSection formatLock ACQUIRED_AFTER(peerCalls) ACQUIRED_BEFORE(filterLock);
  // Innermost: guards the seeks that streaming threads handed to filterLock's holder.
  CriticalSection seekLock ACQUIRED_AFTER(peerCalls, innerLocks);
};
}  // namespace pcm_filter_detail

class PcmStreamFilter final : private pcm_filter_detail::FilterLocks,
                              public FilterBase,
                              public IMediaSeeking,
                              public IPcmFormatSettings,
                              public ISpecifyPropertyPages,
                              public IPersistStream,
                              private StreamSource,
                              private PcmInputPinHost,
                              private PcmOutputPinHost,
                              private StreamingLock::Owner {
 public:
  PcmStreamFilter(IUnknown* outer, HRESULT* result);
  // A filter released while not stopped is stopped first, so no pump or delivery thread outlives it.
  ~PcmStreamFilter() override;

  // The non-delegating query: the filter's own interfaces, then the filter base's.
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  // FilterBase hooks.
  LONG PinCount() override { return 2; }
  PinBase* PinAt(LONG index) override;
  const FilterSetupData* SetupData() override { return nullptr; }

  // IUnknown of every face: forwarded to the owning unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMediaFilter. Stop always ends the pump and answers S_OK.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

  // IMediaSeeking, in media time only. Only SetPositions takes filterLock.
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
  // Asks the upstream reader, so it is never called with a lock of the filter held.
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override EXCLUDES(filterLock, formatLock);
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) override;
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                         DWORD stopFlags) override;
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
  HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

  // IPcmFormatSettings, serialised by formatLock.
  HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override;
  HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override;

  // ISpecifyPropertyPages: the format page.
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // IPersistStream; the IPersist of both faces answers the filter base's class. Load is serialised
  // with SetFormat by formatLock. Save and IsDirty take no lock of the filter's: a graph calls them
  // holding its own lock, which a SetFormat in its reconnection waits for.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

  // The pins, the stream pump, and the allocator the upstream filter last notified the input pin
  // of (no reference added, or null), for diagnostics. The output pin is null only while the
  // filter is being made.
  PcmInputPin& InputPin() { return inputPin; }
  PcmOutputPin* OutputPin() override { return outputPin.get(); }
  const StreamPump& Pump() const { return pump; }
  IMemAllocator* NotifiedAllocator();
  IMediaSeeking* SeekingFace() { return this; }

 private:
  // StreamSource: what the pump reads from. CurrentFormat and PlaybackRate below serve the pump
  // and the output pin alike. The pump sends into the output pin's delivery directly.
  IAsyncReader* Reader() override { return inputPin.Reader(); }

  // Whether a format change has a connection downstream to renegotiate.
  bool IsOutputConnected() { return outputPin != nullptr && outputPin->IsConnected(); }

  // PcmInputPinHost: called by the input pin under filterLock. The notified allocator is held
  // with one reference; the duration belongs to the stream of the reader that computed it, so a
  // new source computes anew.
  void ReplaceNotifiedAllocator(IMemAllocator* allocator) override;
  void ForgetDuration() override { streamFormat.ForgetDuration(); }
  StreamingLock& StateLockHandOver() override { return streamingLock; }

  // SetFormat's rules for a record: valid, only while stopped, and with the output connected the
  // graph's reconnection, restoring the old record when that fails.
  HRESULT ApplyFormat(const WAVEFORMATEX& format) REQUIRES(formatLock);
  // Whether the output's connection type carries `format`.
  bool OutputCarries(const WAVEFORMATEX& format) const REQUIRES(filterLock);
  // Before a pump starts: a change whose reconnection the graph has not made (it may make it on a
  // thread of its own, after ReconnectEx answered, or never) is undone, as a failed one is; then
  // VFW_E_WRONG_STATE unless the output is unconnected or carries the record.
  HRESULT SettleFormatForRun() REQUIRES(filterLock);

  // A seek as SetPositions was asked for it; the positions are worked out when it is made.
  struct SeekRequest {
    LONGLONG current = 0;
    LONGLONG stop = 0;
    DWORD currentHow = AM_SEEKING_NoPositioning;
    DWORD stopHow = AM_SEEKING_NoPositioning;
    bool hasCurrent = false;
    bool hasStop = false;
  };
  void SeekLocked(const SeekRequest& request) REQUIRES(filterLock);
  // A seek on the pump's or the delivery's thread: made at once when the lock is free, handed over
  // while a holder that may wait for a streaming thread has it, else made once the lock is free.
  HRESULT SeekOnStreamingThread(const SeekRequest& request);
  // Queues `request` for filterLock's marked holder; false when there is no storage for it.
  bool HandOverSeek(const SeekRequest& request, uint64_t* serial) EXCLUDES(seekLock);
  // Takes the handed-over seek `serial` back; false when a holder has made it already.
  bool TakeBackSeek(uint64_t serial) EXCLUDES(seekLock);
  // StreamingLock::Owner: the handed-over seeks, made in the order handed over.
  void RunHandedOver() override;
  bool HasHandedOver() override EXCLUDES(seekLock);
  // Whether the calling thread is the pump's or the delivery's.
  bool OnStreamingThread() const;

  // PcmOutputPinHost, and for the format and the rate StreamSource too. The connection state,
  // the format and the rate take no lock but the format record's; the input's allocator is asked
  // for under filterLock, as a connection holds it.
  bool IsInputConnected() override { return inputPin.IsConnected(); }
  HRESULT GetInputAllocator(IMemAllocator** allocator) override;
  WAVEFORMATEX CurrentFormat() override { return streamFormat.Get(); }
  double PlaybackRate() override { return rate.load(std::memory_order_relaxed); }

  // How a streaming thread hands a seek to filterLock's holder; made before the pins.
  StreamingLock streamingLock{static_cast<StreamingLock::Owner&>(*this)};
  // The stream's format record. Written only by SetFormat, while the filter is stopped; read whole
  // on any thread.
  StreamFormat streamFormat;
  // Before the pins, so that its events are made first and it goes after them.
  StreamPump pump{static_cast<StreamSource&>(*this)};
  PcmInputPin inputPin;
  std::unique_ptr<PcmOutputPin> outputPin;
  ComRef<IMemAllocator> notifiedAllocator GUARDED_BY(filterLock);
  // Written by SetPositions under filterLock, read by GetPositions without it.
  std::atomic<REFERENCE_TIME> currentPosition{0};
  // The seeks handed over by streaming threads, oldest first, each with its serial; freed by
  // whoever takes one out.
  struct HandedOverSeek {
    SeekRequest request;
    uint64_t serial = 0;
    HandedOverSeek* next = nullptr;
  };
  HandedOverSeek* handedOverFirst GUARDED_BY(seekLock) = nullptr;
  HandedOverSeek* handedOverLast GUARDED_BY(seekLock) = nullptr;
  uint64_t handOverSerial GUARDED_BY(seekLock) = 0;
  // Set while SetFormat has a new record in place whose reconnection has not yet gone through or
  // been undone: no pump may start with a record that may yet be taken back.
  bool formatChangeOpen GUARDED_BY(filterLock) = false;
  // Set when SetFormat's change answered success while the connection did not carry it yet, with
  // the record to put back if it never does by the next Pause.
  bool reconnectionPending GUARDED_BY(filterLock) = false;
  StreamFormat::Saved formatBeforeReconnection GUARDED_BY(filterLock){};
  // Written by SetRate on graph threads; read by the delivery thread for every packet and by the
  // pump for every new-segment notice. Always above 0.
  std::atomic<double> rate{1.0};
  // Held while the pump and the delivery thread run; changed under filterLock.
  TimerResolutionRequest timerResolution;
};
