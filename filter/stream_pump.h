// The stream pump: the body of the filter's worker thread. It reads the upstream byte source in
// pieces of at most 1024 bytes, swaps every byte pair, stamps each piece from its byte position and
// hands it to the output's packet queue; at the end of the data it queues the end-of-stream marker
// and waits for the next command. A seek abandons the current segment and begins a new one.
//
// Every sender of a command brackets it with BeginPumpFlush / EndPumpFlush; the pump waits at
// `resumeEvent` after taking a command until the bracket has ended.
#pragma once

#include <atomic>

#include "framework/peer_call.h"
#include "framework/thread_role.h"
#include "framework/worker_thread.h"
#include "pins/audio_packet.h"
#include "pins/packet_sink.h"
#include "platform/dshow.h"

// What the pump reads from: the input side's reader, the stream's format and the playback rate.
// The filter offers it; tests offer a small substitute. Where the pump sends is its PacketSink.
class StreamSource {
 public:
  // The upstream reader, or null when the input holds none. No reference is handed out: the input
  // keeps its reference while the pump runs (it can only disconnect while the filter is stopped).
  virtual IAsyncReader* Reader() = 0;
  // The stream's format; read once at the start of every segment.
  virtual WAVEFORMATEX CurrentFormat() = 0;
  // The playback rate for the new-segment notice; read without a lock.
  virtual double PlaybackRate() = 0;

 protected:
  ~StreamSource() = default;
};

// Request values of the pump's worker. Any other value acts as PumpSeek.
enum PumpCommand : DWORD {
  PumpExit = 0,
  PumpSeek = 1,
  PumpFirstRun = 0xFFFFFFFFu,  // the first segment's command, never sent
};

class StreamPump : public WorkerThread {
 public:
  explicit StreamPump(StreamSource& source);
  // The owner stops the thread (StopPump) before destroying the pump.
  ~StreamPump() override;

  // Where the pump sends; named once by the owner, before it starts the thread or sends a command.
  // Until then the flush bracket passes nothing on.
  void SendTo(PacketSink& target) { sink = &target; }

  // The flush bracket, called on graph threads around every command sent to the pump.
  void BeginPumpFlush();
  void EndPumpFlush();

  // The positions the next segment begins with; written on graph threads before a command is
  // sent (or before the thread starts).
  void SetRequestedPositions(REFERENCE_TIME start, REFERENCE_TIME stop);
  REFERENCE_TIME RequestedStart() const { return requestedStart.load(std::memory_order_relaxed); }
  REFERENCE_TIME RequestedStop() const { return requestedStop.load(std::memory_order_relaxed); }

  // Records new positions and, while the pump runs, restarts it there through the flush bracket.
  // Returns once the pump has taken the positions. On the pump thread itself (a peer seeking from
  // inside SyncRead, Length or NewSegment) the pump cannot answer its own command: the flush is
  // made at once and the pump, back from that call, drops what it was reading and begins the new
  // segment.
  void SeekPump(REFERENCE_TIME start, REFERENCE_TIME stop);
  // Ends and joins the pump thread through the flush bracket; harmless without a thread.
  void StopPump();
  // False when the platform refused one of the pump's events; the owner then fails its
  // construction, and no pump thread is ever started.
  bool HasPumpEvents() const { return HasEvents() && resumeEvent; }

  // The stop of the segment the pump took last, and its read position in bytes; both may be read
  // on any thread.
  REFERENCE_TIME SegmentStop() const { return segmentStop.load(std::memory_order_relaxed); }
  int64_t ReadPosition() const { return readPosition.load(std::memory_order_relaxed); }

 protected:
  DWORD ThreadMain() final;

 private:
  void AlignSegmentStart() REQUIRES(pumpThread);
  void PumpSegment() REQUIRES(pumpThread);
  // Reads, swaps and queues one piece at readPosition; false when the segment ends.
  bool PumpPacket(IAsyncReader* reader, int64_t available, REFERENCE_TIME& stampTime) REQUIRES(pumpThread);
  // Whether the segment under way is to be left: a command is pending or the pump sought itself.
  bool SegmentAbandoned() REQUIRES(pumpThread);
  // Returns only on the pump thread (checked in debug builds).
  void AssertOnPumpThread() const ASSERT_CAPABILITY(pumpThread);

  StreamSource& source;
  PacketSink* sink = nullptr;
  // What only the pump thread touches.
  ThreadRole pumpThread;
  // Written by SetRequestedPositions on graph threads, read by the pump when a segment begins. The
  // request handshake orders them, except against a first pass that a following seek overrides.
  std::atomic<REFERENCE_TIME> requestedStart{0};
  std::atomic<REFERENCE_TIME> requestedStop{0};
  REFERENCE_TIME segmentStart GUARDED_BY(pumpThread) = 0;
  WAVEFORMATEX segmentFormat GUARDED_BY(pumpThread){};
  // Written by the pump; read by graph threads (current and stop position queries).
  std::atomic<REFERENCE_TIME> segmentStop{0};
  std::atomic<int64_t> readPosition{0};
  // Auto reset: one signal lets the pump begin its segment after a flush bracket.
  UniqueHandle resumeEvent;
  // Written by the flush bracket (graph threads) and the pump at thread start; read by the pump
  // after the gate. The gate orders the write that matters; a later flush may be seen or not.
  std::atomic<bool> flushing{false};
  // A seek made on the pump thread, which the pump takes up once it is back from the call in which
  // a peer made it.
  bool selfSeekPending GUARDED_BY(pumpThread) = false;
};

// The read position is read whole by other threads, also on i686.
static_assert(std::atomic<int64_t>::is_always_lock_free, "64-bit positions must be lock-free atomics");
static_assert(alignof(std::atomic<int64_t>) == 8, "64-bit atomics must be 8-byte aligned");
