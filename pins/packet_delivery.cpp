#include "pins/packet_delivery.h"

#include <cstring>

#include "filter/audio_format.h"
#include "framework/critical_section_lock.h"

namespace {
// The pump may append while no more than this many entries wait.
constexpr size_t kAdmitAtMost = 8;
}  // namespace

PacketDelivery::PacketDelivery(DeliveryPin& pin)
    : pin(pin), flushGate(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&queueLock);
  InitializeCriticalSection(&deliveryLock);
}

PacketDelivery::~PacketDelivery() {
  DeleteCriticalSection(&deliveryLock);
  DeleteCriticalSection(&queueLock);
  if (flushGate) CloseHandle(flushGate);
}

size_t PacketDelivery::QueuedCount() {
  CriticalSectionLock lock(&queueLock);
  return packets.Count();
}

HRESULT PacketDelivery::QueuePacket(AudioPacket* packet) {
  if (!HasThread()) {
    FreePacket(packet);
    return S_FALSE;
  }
  for (;;) {
    size_t queued;
    {
      CriticalSectionLock lock(&queueLock);
      queued = packets.Count();
    }
    const HRESULT status = queueStatus.load(std::memory_order_relaxed);
    if (status != S_OK) {
      FreePacket(packet);
      return status;
    }
    if (queued <= kAdmitAtMost) break;
    // No event signals free room: the producer polls.
    Sleep(1);
  }
  CriticalSectionLock lock(&queueLock);
  // Checked again under the lock: a flush that drained the queue since the admission check must not
  // find a packet of the abandoned segment left behind when it ends.
  const HRESULT status = queueStatus.load(std::memory_order_relaxed);
  if (status != S_OK) {
    FreePacket(packet);
    return status;
  }
  // An entry that cannot be stored is freed and reported, not lost silently.
  if (!packets.Append(packet)) {
    FreePacket(packet);
    return E_OUTOFMEMORY;
  }
  return queueStatus.load(std::memory_order_relaxed);
}

HRESULT PacketDelivery::SendBeginFlush() {
  ResetEvent(flushGate);
  endFlushSeen.store(false, std::memory_order_relaxed);
  queueStatus.store(S_FALSE, std::memory_order_relaxed);
  CriticalSectionLock lock(&queueLock);
  packets.FreeAll();
  IPin* downstream = pin.ConnectedPin();
  const HRESULT hr = downstream ? downstream->BeginFlush() : S_OK;
  // A refused flush must not hold the delivery thread at the gate.
  if (hr != S_OK) SetEvent(flushGate);
  return hr;
}

HRESULT PacketDelivery::SendEndFlush() {
  // Waits for a delivery under way, so that nothing taken before the flush reaches downstream after
  // it. Without a delivery thread the downstream flush is still completed, so that a BeginFlush
  // passed on is never left unbalanced.
  CriticalSectionLock delivering(&deliveryLock);
  IPin* downstream = pin.ConnectedPin();
  const HRESULT hr = downstream ? downstream->EndFlush() : S_OK;
  {
    CriticalSectionLock lock(&queueLock);
    // Normally empty. A flush of the delivery thread's own (re-sizing) inside this one reopens the
    // queue early; what the pump queued since then belongs to what this flush abandons.
    packets.FreeAll();
    queueStatus.store(S_OK, std::memory_order_relaxed);
  }
  endFlushSeen.store(true, std::memory_order_relaxed);
  SetEvent(flushGate);
  return hr;
}

void PacketDelivery::StopDelivery() {
  if (!HasThread()) return;
  SendRequest(0);
  JoinThread();
}

DWORD PacketDelivery::ThreadMain() {
  // Whatever flush state was left from before the thread started is cleared.
  queueStatus.store(S_OK, std::memory_order_relaxed);
  endFlushSeen.store(false, std::memory_order_relaxed);
  SetEvent(flushGate);
  for (;;) {
    Sleep(1);
    if (PeekRequest()) break;
    // Entry by entry without sleeping while more than the taken one were queued.
    while (DeliverNextEntry() > 1) {
    }
  }
  // Any request ends the loop; entries still queued stay queued.
  WaitForRequest();
  AnswerRequest(0);
  return 0;
}

size_t PacketDelivery::DeliverNextEntry() {
  HRESULT hr = S_OK;
  AudioPacket* packet = nullptr;
  size_t queued = 0;
  {
    // Taking the entry, judging the state and delivering form one step that a flush's end waits
    // for: an entry taken before a flush is never delivered after it.
    CriticalSectionLock delivering(&deliveryLock);
    {
      CriticalSectionLock lock(&queueLock);
      queued = packets.Count();
      if (queued > 0) packet = packets.RemoveHead();
    }
    if (queued == 0) return 0;
    // Flushing or failed: what is taken out is discarded, the marker too.
    if (queueStatus.load(std::memory_order_relaxed) != S_OK) {
      FreePacket(packet);
      return queued;
    }
    endFlushSeen.store(false, std::memory_order_relaxed);
    hr = packet ? DeliverPacket(packet) : pin.SendEndOfStream();
  }
  WaitForSingleObject(flushGate, INFINITE);
  FreePacket(packet);
  if (hr == S_OK) return queued;
  CriticalSectionLock delivering(&deliveryLock);
  // A failure that a flush explains is not latched.
  if (endFlushSeen.load(std::memory_order_relaxed)) return queued;
  CriticalSectionLock lock(&queueLock);
  queueStatus.store(hr, std::memory_order_relaxed);
  return 0;
}

HRESULT PacketDelivery::DeliverPacket(AudioPacket* packet) {
  if (packet->length == 0) return S_OK;
  double rate = 1.0;
  // Read for every packet, so a new rate applies to the next one delivered.
  if (SUCCEEDED(pin.GetRate(&rate))) {
    const double factor = 1.0 / rate;
    packet->start = TruncateToInt64(static_cast<double>(packet->start) * factor);
    packet->stop = TruncateToInt64(static_cast<double>(packet->stop) * factor);
  }
  IMediaSample* sample = nullptr;
  HRESULT hr = pin.GetEmptySample(&sample, nullptr, nullptr, 0);
  if (hr != S_OK) {
    // A sample handed out with an unexpected result is not kept.
    if (sample) sample->Release();
    return hr;
  }
  bool resized = false;
  if (static_cast<LONG>(packet->length) > sample->GetSize()) {
    sample->Release();
    sample = nullptr;
    hr = ResizeBuffers(packet->length);
    if (hr != S_OK) return hr;
    hr = pin.GetEmptySample(&sample, nullptr, nullptr, 0);
    if (hr != S_OK) {
      if (sample) sample->Release();
      return hr;
    }
    resized = true;
  }
  hr = FillAndDeliver(sample, *packet, resized);
  sample->Release();
  return hr;
}

HRESULT PacketDelivery::ResizeBuffers(uint32_t length) {
  // The flush makes downstream hand back the samples it holds, so the allocator can be re-sized.
  // It also empties the queue behind the packet in hand.
  HRESULT hr = SendBeginFlush();
  if (hr != S_OK) return hr;
  hr = SendEndFlush();
  if (hr != S_OK) return hr;
  IMemAllocator* allocator = pin.OutputAllocator();
  hr = allocator->Decommit();
  if (hr != S_OK) return hr;
  ALLOCATOR_PROPERTIES request{};
  hr = allocator->GetProperties(&request);
  if (hr != S_OK) return hr;
  request.cbBuffer = static_cast<LONG>(3 * static_cast<int64_t>(length) / 2);
  ALLOCATOR_PROPERTIES actual{};
  hr = allocator->SetProperties(&request, &actual);
  if (hr != S_OK) return hr;
  return allocator->Commit();
}

HRESULT PacketDelivery::FillAndDeliver(IMediaSample* sample, const AudioPacket& packet, bool resized) {
  BYTE* buffer = nullptr;
  HRESULT hr = sample->GetPointer(&buffer);
  if (hr != S_OK) return hr;
  if (!buffer) return S_OK;  // nothing to fill: the packet is dropped
  uint32_t copied = packet.length;
  if (resized) {
    // A sample still smaller than its packet after re-sizing gets only what it holds; the sample
    // after it is marked as a discontinuity, so the loss is visible downstream.
    const LONG size = sample->GetSize();
    if (size < static_cast<LONG>(copied)) copied = size < 0 ? 0 : static_cast<uint32_t>(size);
  }
  std::memcpy(buffer, packet.data, copied);
  const BOOL discontinuity = packet.discontinuity || discontinuityPending ? TRUE : FALSE;
  discontinuityPending = copied < packet.length;

  REFERENCE_TIME start = packet.start;
  REFERENCE_TIME stop = packet.stop;
  if ((hr = sample->SetActualDataLength(static_cast<LONG>(copied))) != S_OK) return hr;
  if ((hr = sample->SetTime(&start, &stop)) != S_OK) return hr;
  if ((hr = sample->SetMediaTime(nullptr, nullptr)) != S_OK) return hr;
  if ((hr = sample->SetDiscontinuity(discontinuity)) != S_OK) return hr;
  if ((hr = sample->SetSyncPoint(packet.syncPoint)) != S_OK) return hr;
  if ((hr = sample->SetPreroll(start < 0 ? TRUE : FALSE)) != S_OK) return hr;
  return pin.DeliverSample(sample);
}
