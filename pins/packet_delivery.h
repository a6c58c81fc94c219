// The output side of the stream: the packet queue between the pump and downstream, and the
// delivery thread that empties it. The pump hands packets in with QueuePacket; the delivery thread
// copies each into a media sample from the output allocator, scales its times by the playback rate
// and delivers it; a null entry becomes end-of-stream downstream. A flush (SendBeginFlush ...
// SendEndFlush) empties the queue, refuses packets until it ends, passes the flush downstream and
// holds the delivery thread at `flushGate`. A delivery failure that no flush explains is latched
// and stops the flow until the next flush ends or the thread restarts.
//
// The output pin has a PacketDelivery: its worker thread runs the delivery loop, and the pin starts
// the thread when it is activated and ends it (StopDelivery) when it is deactivated. It is the
// pump's sink: the pump queues, flushes and announces segments through it directly.
//
// The states of the queue (`queueState`) and what holds in each:
//
// | state    | entered by                         | QueuePacket          | an entry taken | the gate               |
// |----------|------------------------------------|----------------------|----------------|------------------------|
// | Flowing  | construction, StartDelivery, the   | appends while 8 or   | delivered      | open                   |
// |          | end of the last flush still open   | fewer wait           |                |                        |
// | Flushing | SendBeginFlush, BeginResizeFlush   | refuses: S_FALSE     | discarded      | closed; open again if  |
// |          | (queue emptied, generation moved)  |                      |                | downstream refused it  |
// | Failed   | a delivery not S_OK, no flush      | refuses: the latched | discarded      | open                   |
// |          | begun or ended while it ran        | code                 |                |                        |
//
// Flushing is left for Flowing by the end of the last flush still open (SendEndFlush, or
// EndResizeFlush when no flush from outside is open) and by StartDelivery; Failed is left by a
// flush's beginning (Flushing) and its end or StartDelivery (Flowing).
//
// In every state: `flushGeneration` moves on with every flush's beginning, and an entry goes out
// only while `entryGeneration` still equals it; `deliveryBusy` is true from the taking of an entry
// to be delivered until the delivery thread is back from its call downstream for it, and SendEndFlush waits until it is false before
// EndFlush goes downstream (a re-size needs no wait: it runs inside that call); `outsideFlushes`
// is the number of SendBeginFlush calls not yet ended, and the queue reopens only at zero.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/critical_section.h"
#include "framework/peer_call.h"
#include "framework/thread_role.h"
#include "framework/worker_thread.h"
#include "pins/audio_packet.h"
#include "pins/packet_queue.h"
#include "pins/packet_sink.h"
#include "platform/dshow.h"

// What delivery needs of the pin that hosts it. None of these may take the filter's lock: the
// pin's deactivation holds it while it waits for the delivery thread.
class DeliveryPin {
 public:
  // An empty sample from the output allocator (GetBuffer).
  virtual HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                 DWORD flags) REQUIRES(peerCalls) = 0;
  // The downstream IMemInputPin's Receive.
  virtual HRESULT DeliverSample(IMediaSample* sample) REQUIRES(peerCalls) = 0;
  // The downstream pin's EndOfStream and NewSegment.
  virtual HRESULT SendEndOfStream() REQUIRES(peerCalls) = 0;
  virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) REQUIRES(peerCalls) = 0;
  // The connection's allocator and the connected downstream pin, or null; no reference is handed
  // out. Both stay while the pin is active.
  virtual IMemAllocator* OutputAllocator() = 0;
  virtual IPin* ConnectedPin() = 0;
  // The filter's playback rate (IMediaSeeking::GetRate).
  virtual HRESULT GetRate(double* rate) = 0;

 protected:
  ~DeliveryPin() = default;
};

class PacketDelivery : public WorkerThread, public PacketSink {
 public:
  explicit PacketDelivery(DeliveryPin& pin);
  // The owner ends the thread (StopDelivery) before destroying this object. Packets still queued
  // are freed.
  ~PacketDelivery() override;

  // PacketSink. The connection is the pin's; the new-segment notice goes downstream at once, on
  // the pump thread, ahead of the packets it announces.
  bool IsOutputConnected() override { return pin.ConnectedPin() != nullptr; }
  HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override REQUIRES(peerCalls) {
    return pin.SendNewSegment(start, stop, rate);
  }
  // Pump thread only. Takes ownership of `packet` (null: the end-of-stream marker) in every case.
  // S_OK: queued. S_FALSE without a delivery thread or during a flush, or a latched failure:
  // refused and freed. E_OUTOFMEMORY: no storage for the entry, freed. Polls while 9 are queued.
  HRESULT QueuePacket(AudioPacket* packet) override;

  // A flush from outside. Graph threads, under the filter's lock; also a streaming thread on which
  // a peer seeks. SendBeginFlush empties the queue, refuses packets, closes the delivery gate and advances the
  // flush generation, then passes BeginFlush downstream and returns its result. SendEndFlush
  // completes the flush before EndFlush goes downstream: it waits until the delivery thread is out
  // of every call downstream (see WaitUntilDeliveryIdle), then passes EndFlush on, empties what
  // slipped into the queue meanwhile and reopens it. Without a delivery thread it still completes
  // the downstream flush. The pump's flush bracket and a flush from upstream (the input pin) both
  // come here.
  HRESULT SendBeginFlush() override;
  HRESULT SendEndFlush() override;

  // Clears whatever flush or failure state was left, then starts the delivery thread; false when
  // a thread runs already or none can be had. The state is cleared before the thread exists, so a
  // flush that begins right after the start is never undone by the new thread.
  bool StartDelivery();
  // Ends and joins the delivery thread; harmless without one. Queued entries stay queued.
  void StopDelivery();
  // False when the platform refused one of the delivery's events; the owning pin then fails its
  // construction.
  bool HasDeliveryEvents() const { return HasEvents() && flushGate && deliveryIdle; }

  // The state as a result code: S_OK Flowing, S_FALSE Flushing, the latched code Failed. What a
  // refused QueuePacket answers; read without a lock. Also for diagnostics and tests, with the
  // number of queued entries and how often a QueuePacket has found the queue full and waited.
  HRESULT QueueStatus() const;
  size_t QueuedCount();
  size_t AdmissionWaits() const { return admissionWaits.load(std::memory_order_relaxed); }

 protected:
  DWORD ThreadMain() final;

 private:
  // Only through StartDelivery.
  using WorkerThread::StartThread;
  // Takes the head entry, delivers or discards it and frees it. Returns the number of entries that
  // were queued when it was taken; 0 when the queue was empty or a failure was latched.
  size_t DeliverNextEntry() REQUIRES(deliveryThread) EXCLUDES(queueLock, flushCallLock);
  // The delivery thread's own flush when it re-sizes the buffers: it keeps the entry in hand and
  // waits for no delivery, since it runs inside one. Its end does not reopen the queue while a
  // flush from outside is still open.
  HRESULT BeginResizeFlush() REQUIRES(deliveryThread);
  HRESULT EndResizeFlush() REQUIRES(deliveryThread);
  // The steps that both kinds of flush share. CloseGate comes first, then EnterFlushing under
  // queueLock with the generation moved on; the end frees what slipped in and reopens the queue
  // unless a flush from outside is still open, then FinishEndFlush opens the gate if it reopened.
  void CloseGate();
  void EnterFlushing() REQUIRES(queueLock);
  HRESULT PassBeginFlushDownstream();
  bool ReopenUnlessOutsideFlushOpen() REQUIRES(queueLock);
  void FinishEndFlush(bool reopen);
  // Failed, with the code that QueuePacket answers from now on; under queueLock.
  void LatchFailure(HRESULT hr) REQUIRES(queueLock);
  // Returns once the delivery thread is in no call downstream for an entry. Downstream has had
  // BeginFlush, so its Receive, GetBuffer and EndOfStream return; what it calls back on the
  // delivery thread meanwhile takes no lock that a flushing thread holds (a seek there is handed
  // to the filter lock's holder, who holds it as one that may wait). Called on the delivery thread
  // itself, a peer seeking from inside one of our calls, it returns at once: the call under way is
  // the caller's own, and the generation check keeps the rest of its segment from downstream.
  void WaitUntilDeliveryIdle();
  // Opens the flush gate and says so.
  void OpenGate();
  // Downstream BeginFlush or EndFlush, one flusher at a time (the graph's and the delivery's own).
  HRESULT CallDownstreamFlush(bool begin);
  // Whether no flush began since the entry in hand was taken; checked just before it goes out.
  bool EntryStillCurrent() EXCLUDES(queueLock);
  // The delivery's calls into downstream and its allocator: no lock of ours is held across them.
  HRESULT DeliverEndOfStream() REQUIRES(peerCalls, deliveryThread);
  HRESULT DeliverPacket(AudioPacket* packet) REQUIRES(peerCalls, deliveryThread);
  HRESULT ResizeBuffers(uint32_t length) REQUIRES(peerCalls, deliveryThread);
  HRESULT FillAndDeliver(IMediaSample* sample, const AudioPacket& packet, bool resized)
      REQUIRES(peerCalls, deliveryThread);

  DeliveryPin& pin;
  // What only the delivery thread touches.
  ThreadRole deliveryThread;
  // The state in the table above. Written under queueLock by the flush operations, the start and
  // the delivery thread's latch; read without the lock by the pump's admission (QueueStatus) and
  // under it by the delivery thread when it takes an entry.
  enum class QueueState : uint8_t { Flowing, Flushing, Failed };
  std::atomic<QueueState> queueState{QueueState::Flowing};
  // The code of the last failure latched; meaningful only in Failed, written before the state.
  std::atomic<HRESULT> latchedFailure{S_OK};
  // Cleared by the delivery thread before each delivery and by SendBeginFlush, set by
  // SendEndFlush; read by the delivery thread once the gate has let it through.
  std::atomic<bool> endFlushSeen{false};
  // Manual reset: open except between SendBeginFlush and SendEndFlush. `gateClosed` says so without
  // a call into the system: set by a flush before it closes the gate, cleared after it opens it;
  // the delivery thread waits at the gate only while it reads it set.
  UniqueHandle flushGate;
  std::atomic<bool> gateClosed{true};
  // Manual reset: set when the delivery thread leaves its call downstream for an entry while a
  // flusher waits for that (`idleWaiters`), reset by such a flusher before it waits; set and reset
  // under queueLock, waited for without it. Untouched while no flusher waits.
  UniqueHandle deliveryIdle;
  // Whether the delivery thread is in a call downstream for an entry (a sample or the end of the
  // stream), and how many flushers wait for it to leave it; both guarded by queueLock.
  bool deliveryBusy GUARDED_BY(queueLock) = false;
  int idleWaiters GUARDED_BY(queueLock) = 0;
  // Serialises the downstream flush calls of a graph thread and of the delivery thread's re-sizing,
  // so that downstream never sees a BeginFlush and an EndFlush at once. Held across those calls
  // only. Downstream's BeginFlush may wait for its Receive under way (the platform's renderers
  // do), and a graph thread may wait here for the delivery thread's re-sizing flush: both are
  // waits for a streaming thread, which the filter lock's holder makes as a marked holder.
  CriticalSection flushCallLock ACQUIRED_AFTER(peerCalls, innerLocks) ACQUIRED_BEFORE(queueLock);
  // Innermost: guards `packets` and `flushGeneration`, never held across a call out.
  CriticalSection queueLock ACQUIRED_AFTER(peerCalls, innerLocks);
  PacketQueue packets GUARDED_BY(queueLock);
  // Advanced by every SendBeginFlush, under queueLock. An entry is stamped with it when it is taken
  // and compared just before its sample or end-of-stream goes downstream, so that an entry taken
  // before a flush is dropped rather than delivered into it; one already on its way when the flush
  // began is waited for by SendEndFlush.
  uint32_t flushGeneration GUARDED_BY(queueLock) = 0;
  // The generation the delivery thread's entry in hand belongs to (its own re-sizing flush moves it
  // along, since that flush keeps the entry). Written by the delivery thread; guarded by queueLock.
  uint32_t entryGeneration GUARDED_BY(queueLock) = 0;
  // Flushes from outside begun and not yet ended (upstream's and a seek's may overlap); the queue
  // reopens when the last one ends. Guarded by queueLock.
  int outsideFlushes GUARDED_BY(queueLock) = 0;
  // Counted by the pump thread for each poll of a full queue; read by tests.
  std::atomic<size_t> admissionWaits{0};
  // A packet lost in part, so the next sample starts after a gap.
  bool discontinuityPending GUARDED_BY(deliveryThread) = false;
};
