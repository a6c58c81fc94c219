#include "pins/packet_delivery.h"

#include <cstring>

#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "framework/peer_calls.h"
#include "framework/reference_time.h"

namespace {
// The pump may append while no more than this many entries wait.
constexpr size_t kAdmitAtMost = 8;
}  // namespace

PacketDelivery::PacketDelivery(DeliveryPin& pin)
    : pin(pin),
      flushGate(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      deliveryIdle(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

PacketDelivery::~PacketDelivery() = default;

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
    const HRESULT status = QueueStatus();
    if (status != S_OK) {
      FreePacket(packet);
      return status;
    }
    if (queued <= kAdmitAtMost) break;
    // No event signals free room: the producer polls.
    admissionWaits.fetch_add(1, std::memory_order_relaxed);
    Sleep(1);
  }
  CriticalSectionLock lock(&queueLock);
  // Checked again under the lock: a flush that drained the queue since the admission check must not
  // find a packet of the abandoned segment left behind when it ends.
  const HRESULT status = QueueStatus();
  if (status != S_OK) {
    FreePacket(packet);
    return status;
  }
  // An entry that cannot be stored is freed and reported, not lost silently.
  if (!packets.Append(packet)) {
    FreePacket(packet);
    return E_OUTOFMEMORY;
  }
  return QueueStatus();
}

HRESULT PacketDelivery::SendBeginFlush() {
  CloseGate();
  {
    CriticalSectionLock lock(&queueLock);
    // Under the lock, so that the end of a re-sizing flush cannot reopen the queue in between, and
    // so that the delivery thread, which decides under it whether to deliver what it takes, either
    // has an entry on its way already (which SendEndFlush waits for) or discards what it takes.
    EnterFlushing();
    ++outsideFlushes;
    ++flushGeneration;
    packets.FreeAll();
  }
  return PassBeginFlushDownstream();
}

HRESULT PacketDelivery::SendEndFlush() {
  WaitUntilDeliveryIdle();
  // Without a delivery thread the downstream flush is still completed, so that a BeginFlush passed
  // on is never left unbalanced.
  const HRESULT hr = CallDownstreamFlush(false);
  bool reopen;
  {
    CriticalSectionLock lock(&queueLock);
    if (outsideFlushes > 0) --outsideFlushes;
    reopen = ReopenUnlessOutsideFlushOpen();
  }
  FinishEndFlush(reopen);
  return hr;
}

HRESULT PacketDelivery::BeginResizeFlush() {
  CloseGate();
  {
    CriticalSectionLock lock(&queueLock);
    EnterFlushing();
    const bool entryCurrent = flushGeneration == entryGeneration;
    ++flushGeneration;
    // The packet in hand is kept: it moves on to the generation this flush begins, unless another
    // flush has made it stale already.
    if (entryCurrent) entryGeneration = flushGeneration;
    packets.FreeAll();
  }
  return PassBeginFlushDownstream();
}

HRESULT PacketDelivery::EndResizeFlush() {
  // On the delivery thread inside its own delivery: there is no delivery to wait for.
  const HRESULT hr = CallDownstreamFlush(false);
  bool reopen;
  {
    CriticalSectionLock lock(&queueLock);
    reopen = ReopenUnlessOutsideFlushOpen();
  }
  FinishEndFlush(reopen);
  return hr;
}

void PacketDelivery::CloseGate() {
  gateClosed.store(true, std::memory_order_release);
  ResetEvent(flushGate.get());
  endFlushSeen.store(false, std::memory_order_relaxed);
}

void PacketDelivery::EnterFlushing() { queueState.store(QueueState::Flushing, std::memory_order_relaxed); }

HRESULT PacketDelivery::PassBeginFlushDownstream() {
  const HRESULT hr = CallDownstreamFlush(true);
  // A refused flush must not hold the delivery thread at the gate.
  if (hr != S_OK) OpenGate();
  return hr;
}

bool PacketDelivery::ReopenUnlessOutsideFlushOpen() {
  // Normally empty: the queue has refused packets since the flush began.
  packets.FreeAll();
  // Another flush from outside (upstream's and a seek's may overlap), or the one a re-sizing flush
  // ran inside, is still open: the queue stays closed until the last of them ends, so the packets
  // it abandons are refused, not delivered late.
  if (outsideFlushes > 0) return false;
  queueState.store(QueueState::Flowing, std::memory_order_relaxed);
  return true;
}

void PacketDelivery::FinishEndFlush(bool reopen) {
  endFlushSeen.store(true, std::memory_order_relaxed);
  if (reopen) OpenGate();
}

HRESULT PacketDelivery::QueueStatus() const {
  switch (queueState.load(std::memory_order_acquire)) {
    case QueueState::Flowing:
      return S_OK;
    case QueueState::Flushing:
      return S_FALSE;
    case QueueState::Failed:
      break;
  }
  return latchedFailure.load(std::memory_order_relaxed);
}

void PacketDelivery::LatchFailure(HRESULT hr) {
  // The code first: a reader that sees Failed reads the code latched with it.
  latchedFailure.store(hr, std::memory_order_relaxed);
  queueState.store(QueueState::Failed, std::memory_order_release);
}

void PacketDelivery::OpenGate() {
  SetEvent(flushGate.get());
  gateClosed.store(false, std::memory_order_release);
}

void PacketDelivery::WaitUntilDeliveryIdle() {
  if (!HasThread() || IsCurrentThread()) return;
  {
    CriticalSectionLock lock(&queueLock);
    if (!deliveryBusy) return;
    // Only a flusher that waits touches the event: the delivery signals it only for a waiter.
    ++idleWaiters;
    ResetEvent(deliveryIdle.get());
  }
  WaitForSingleObject(deliveryIdle.get(), INFINITE);
  CriticalSectionLock lock(&queueLock);
  --idleWaiters;
}

HRESULT PacketDelivery::CallDownstreamFlush(bool begin) {
  CriticalSectionLock calls(&flushCallLock);
  // Under flushCallLock, and on graph threads under filterLock: the platform's model flushes on
  // the thread that holds the filter's lock. Downstream's BeginFlush may wait for a Receive under
  // way (the platform's renderers do), and that Receive may call back on the delivery thread; the
  // filter's lock is held as one that may wait for a streaming thread, so a seek made there is
  // handed over. EndFlush comes only once the delivery thread is idle.
  PeerCallsUnderLock(UnderLock::flushCall);
  IPin* downstream = pin.ConnectedPin();
  if (downstream == nullptr) return S_OK;
  return begin ? peer::BeginFlush(downstream) : peer::EndFlush(downstream);
}

bool PacketDelivery::StartDelivery() {
  if (HasThread()) return false;
  {
    CriticalSectionLock lock(&queueLock);
    queueState.store(QueueState::Flowing, std::memory_order_relaxed);
    outsideFlushes = 0;
    deliveryBusy = false;
  }
  endFlushSeen.store(false, std::memory_order_relaxed);
  OpenGate();
  return StartThread();
}

void PacketDelivery::StopDelivery() {
  if (!HasThread()) return;
  SendRequest(0);
  JoinThread();
}

DWORD PacketDelivery::ThreadMain() {
  ThreadRoleScope role(deliveryThread);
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
  AudioPacket* packet = nullptr;
  size_t queued = 0;
  bool deliver = false;
  {
    CriticalSectionLock lock(&queueLock);
    queued = packets.Count();
    if (queued == 0) return 0;
    packet = packets.RemoveHead();
    entryGeneration = flushGeneration;
    // Flushing or failed: what is taken out is discarded, the marker too. Decided under the lock,
    // so that a flush beginning from here on finds this entry on its way and waits for it.
    deliver = queueState.load(std::memory_order_relaxed) == QueueState::Flowing;
    deliveryBusy = deliver;
  }
  if (!deliver) {
    FreePacket(packet);
    return queued;
  }
  endFlushSeen.store(false, std::memory_order_relaxed);
  HRESULT hr;
  {
    PeerCall downstream;
    hr = packet ? DeliverPacket(packet) : DeliverEndOfStream();
  }
  {
    CriticalSectionLock lock(&queueLock);
    deliveryBusy = false;
    if (idleWaiters > 0) SetEvent(deliveryIdle.get());
  }
  // The event only while a flush holds the gate closed: no call into the system per delivery.
  if (gateClosed.load(std::memory_order_acquire)) WaitForSingleObject(flushGate.get(), INFINITE);
  FreePacket(packet);
  if (hr == S_OK) return queued;
  CriticalSectionLock lock(&queueLock);
  // A failure that a flush explains is not latched: one that ended since the delivery began, or
  // one that began since the entry was taken.
  if (endFlushSeen.load(std::memory_order_relaxed) || flushGeneration != entryGeneration) return queued;
  LatchFailure(hr);
  return 0;
}

bool PacketDelivery::EntryStillCurrent() {
  CriticalSectionLock lock(&queueLock);
  return flushGeneration == entryGeneration;
}

HRESULT PacketDelivery::DeliverEndOfStream() {
  // Taken before a flush that has begun since: the end of an abandoned segment is dropped.
  if (!EntryStillCurrent()) return S_OK;
  return pin.SendEndOfStream();
}

// Every step of a delivery is compared with S_OK, not only for failure: a downstream Receive answers
// S_FALSE to take no more samples, and that, like any answer but S_OK, ends the delivery and is
// latched as the queue's status.
HRESULT PacketDelivery::DeliverPacket(AudioPacket* packet) {
  if (packet->length == 0) return S_OK;
  double rate = 1.0;
  // Read for every packet, so a new rate applies to the next one delivered.
  if (SUCCEEDED(pin.GetRate(&rate))) {
    const double factor = 1.0 / rate;
    packet->start = TruncateToInt64(static_cast<double>(packet->start) * factor);
    packet->stop = TruncateToInt64(static_cast<double>(packet->stop) * factor);
  }
  // A sample handed out with an unexpected result is not kept either.
  ComRef<IMediaSample> sample;
  HRESULT hr = pin.GetEmptySample(sample.put(), nullptr, nullptr, 0);
  if (hr != S_OK) return hr;
  bool resized = false;
  if (static_cast<LONG>(packet->length) > sample->GetSize()) {
    sample.reset();
    hr = ResizeBuffers(packet->length);
    if (hr != S_OK) return hr;
    hr = pin.GetEmptySample(sample.put(), nullptr, nullptr, 0);
    if (hr != S_OK) return hr;
    resized = true;
  }
  return FillAndDeliver(sample.get(), *packet, resized);
}

HRESULT PacketDelivery::ResizeBuffers(uint32_t length) {
  // The flush makes downstream hand back the samples it holds, so the allocator can be re-sized.
  // It also empties the queue behind the packet in hand, which it keeps: the packet moves on to
  // the generation this flush begins.
  HRESULT hr = BeginResizeFlush();
  if (hr != S_OK) return hr;
  hr = EndResizeFlush();
  if (hr != S_OK) return hr;
  IMemAllocator* allocator = pin.OutputAllocator();
  hr = peer::Decommit(allocator);
  if (hr != S_OK) return hr;
  ALLOCATOR_PROPERTIES request{};
  hr = peer::GetProperties(allocator, &request);
  if (hr != S_OK) return hr;
  request.cbBuffer = static_cast<LONG>(3 * static_cast<int64_t>(length) / 2);
  ALLOCATOR_PROPERTIES actual{};
  hr = peer::SetProperties(allocator, &request, &actual);
  if (hr != S_OK) return hr;
  return peer::Commit(allocator);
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

  REFERENCE_TIME start = packet.start;
  REFERENCE_TIME stop = packet.stop;
  hr = sample->SetActualDataLength(static_cast<LONG>(copied));
  if (hr != S_OK) return hr;
  hr = sample->SetTime(&start, &stop);
  if (hr != S_OK) return hr;
  hr = sample->SetMediaTime(nullptr, nullptr);
  if (hr != S_OK) return hr;
  hr = sample->SetDiscontinuity(discontinuity);
  if (hr != S_OK) return hr;
  hr = sample->SetSyncPoint(packet.syncPoint);
  if (hr != S_OK) return hr;
  hr = sample->SetPreroll(start < 0 ? TRUE : FALSE);
  if (hr != S_OK) return hr;
  // Taken before a flush that has begun since: dropped rather than delivered into it. A flush that
  // begins after this check finds the sample on its way and ends only once Receive has returned.
  if (!EntryStillCurrent()) return S_OK;
  // Only a sample that goes out leaves a gap for the next one to mark.
  discontinuityPending = copied < packet.length;
  return pin.DeliverSample(sample);
}
