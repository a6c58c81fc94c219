#include "filter/stream_pump.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "audio/audio_format.h"
#include "framework/peer_calls.h"
#include "framework/reference_time.h"
#include "framework/scope_exit.h"
#include "platform/heap.h"

namespace {
constexpr uint32_t kPieceBytes = 1024;
}  // namespace

StreamPump::StreamPump(StreamSource& source)
    : source(source), resumeEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

StreamPump::~StreamPump() = default;

void StreamPump::BeginPumpFlush() {
  flushing.store(true, std::memory_order_relaxed);
  if (sink != nullptr) sink->SendBeginFlush();
}

void StreamPump::EndPumpFlush() {
  if (sink != nullptr) sink->SendEndFlush();
  flushing.store(false, std::memory_order_relaxed);
  SetEvent(resumeEvent.get());
}

void StreamPump::SetRequestedPositions(REFERENCE_TIME start, REFERENCE_TIME stop) {
  requestedStart.store(start, std::memory_order_relaxed);
  requestedStop.store(stop, std::memory_order_relaxed);
}

void StreamPump::SeekPump(REFERENCE_TIME start, REFERENCE_TIME stop) {
  SetRequestedPositions(start, stop);
  if (!HasThread()) return;
  if (IsCurrentThread()) {
    AssertOnPumpThread();
    BeginPumpFlush();
    selfSeekPending = true;
    EndPumpFlush();
    return;
  }
  BeginPumpFlush();
  SendRequest(PumpSeek);
  EndPumpFlush();
}

void StreamPump::StopPump() {
  BeginPumpFlush();
  SendRequest(PumpExit);
  JoinThread();
  EndPumpFlush();
}

void StreamPump::AssertOnPumpThread() const { assert(IsCurrentThread() && "pump thread only"); }

DWORD StreamPump::ThreadMain() {
  assert(sink != nullptr && "the owner names the pump's sink before it starts the thread");
  ThreadRoleScope role(pumpThread);
  SetEvent(resumeEvent.get());
  flushing.store(false, std::memory_order_relaxed);
  // The first pass is told by this flag, not by the command value, so that every request taken
  // is answered, even one that carries the first-run value.
  bool firstPass = true;
  for (;;) {
    // A seek made on this thread has had its flush already and answers no command.
    const bool selfSeek = std::exchange(selfSeekPending, false);
    if (!firstPass && !selfSeek) {
      if (WaitForRequest() == PumpExit) {
        AnswerRequest(0);
        return 0;
      }
    }
    AlignSegmentStart();
    if (!firstPass && !selfSeek) AnswerRequest(0);
    firstPass = false;

    WaitForSingleObject(resumeEvent.get(), INFINITE);
    const bool connected = sink->IsOutputConnected();
    // The flag is read last, so that a flush begun meanwhile is seen as late as possible. Such a
    // segment is about to be abandoned, and a command always follows a flush's beginning: the
    // pump neither announces nor reads it, so no packet of a segment that downstream was never
    // told of can slip into the queue before the flush empties it.
    if (flushing.load(std::memory_order_relaxed)) continue;
    if (connected) {
      PeerCall downstream;
      sink->SendNewSegment(segmentStart, segmentStop.load(std::memory_order_relaxed), source.PlaybackRate());
    }
    PumpSegment();
    if (sink->IsOutputConnected() && !SegmentAbandoned()) sink->QueuePacket(nullptr);
  }
}

bool StreamPump::SegmentAbandoned() { return selfSeekPending || PeekRequest(); }

void StreamPump::AlignSegmentStart() {
  segmentFormat = source.CurrentFormat();
  segmentStart = requestedStart.load(std::memory_order_relaxed);
  segmentStop.store(requestedStop.load(std::memory_order_relaxed), std::memory_order_relaxed);
  readPosition.store(MediaTimeToByteStart(segmentStart, segmentFormat), std::memory_order_relaxed);
}

void StreamPump::PumpSegment() {
  IAsyncReader* reader = source.Reader();
  if (!reader) return;
  LONGLONG total = 0;
  LONGLONG available = 0;
  {
    PeerCall upstream;
    if (FAILED(peer::Length(reader, &total, &available))) return;
  }
  if (selfSeekPending) return;
  // The requested stop never limits reading: a segment runs to the end of the available data.
  REFERENCE_TIME stampTime = segmentStart;
  while (!SegmentAbandoned()) {
    if (readPosition.load(std::memory_order_relaxed) >= available) return;
    if (!PumpPacket(reader, available, stampTime)) return;
  }
}

bool StreamPump::PumpPacket(IAsyncReader* reader, int64_t available, REFERENCE_TIME& stampTime) {
  const int64_t position = readPosition.load(std::memory_order_relaxed);
  AudioPacket* packet = NewObject<AudioPacket>();
  if (!packet) return false;
  // Until it is queued, every way out frees the packet.
  ScopeExit freePacket([packet] { FreePacket(packet); });
  // position < available, so the unsigned difference is exact even for a wild negative position.
  const uint64_t remaining = static_cast<uint64_t>(available) - static_cast<uint64_t>(position);
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes, remaining));
  packet->data = NewArray<uint8_t>(length);
  if (!packet->data) return false;
  packet->length = length;
  packet->discontinuity = FALSE;
  packet->syncPoint = TRUE;
  packet->start = WrappingDifference(stampTime, segmentStart);
  packet->stop = WrappingSum(packet->start, 1);

  HRESULT read;
  {
    uint8_t* scratch = NewArray<uint8_t>(length);
    if (!scratch) return false;
    ScopeExit freeScratch([scratch] { delete[] scratch; });
    // Zeroed, so that a read that answers success with fewer bytes never passes stale heap memory on.
    std::memset(scratch, 0, length);
    {
      PeerCall upstream;
      read = peer::SyncRead(reader, position, static_cast<LONG>(length), scratch);
    }
    if (SUCCEEDED(read)) SwapBytePairs(scratch, packet->data, length);
  }
  // Advanced past the piece also when the read failed.
  readPosition.store(position + length, std::memory_order_relaxed);
  // A peer sought from inside the read: the piece belongs to the segment being left.
  if (FAILED(read) || selfSeekPending) return false;
  // The queue owns the packet from here, whatever it answers.
  freePacket.Dismiss();
  const HRESULT queued = sink->QueuePacket(packet);
  stampTime = BytesToStampTime(position + length, segmentFormat);
  return SUCCEEDED(queued);
}
