// The filter's IMediaSeeking: media time only. The duration comes from the upstream length and the
// format; a changed position restarts the pump through its flush bracket; the rate scales the
// stamps on the delivery side.
#include "audio/audio_format.h"
#include "filter/pcm_stream_filter.h"
#include "framework/critical_section.h"
#include "framework/peer_calls.h"
#include "framework/reference_time.h"
#include "platform/heap.h"

namespace {
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
}  // namespace

HRESULT PcmStreamFilter::GetCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  *capabilities = kCapabilities;
  return S_OK;
}

HRESULT PcmStreamFilter::CheckCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  const DWORD requested = *capabilities;
  if (requested == 0) return S_OK;
  const DWORD granted = requested & kCapabilities;
  if (granted == 0) return E_FAIL;
  return granted == requested ? S_OK : S_FALSE;
}

HRESULT PcmStreamFilter::IsFormatSupported(const GUID* format) {
  if (format == nullptr) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT PcmStreamFilter::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

HRESULT PcmStreamFilter::GetTimeFormat(GUID* format) {
  if (format == nullptr) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT PcmStreamFilter::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

HRESULT PcmStreamFilter::SetTimeFormat(const GUID* format) {
  // S_FALSE: a format the filter does not support.
  if (IsFormatSupported(format) != S_OK) return E_INVALIDARG;
  return S_OK;
}

HRESULT PcmStreamFilter::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_INVALIDARG;
  // A reference of our own: another thread may disconnect the input meanwhile.
  const ComRef<IAsyncReader> reader = inputPin.HoldReader();
  if (reader == nullptr) return E_FAIL;
  REFERENCE_TIME known = 0;
  if (!streamFormat.KnownDuration(&known)) {
    // The format is read with its version before the length is asked for, so that a format
    // changed meanwhile makes the result go uncached.
    uint64_t version = 0;
    const WAVEFORMATEX format = streamFormat.GetForDuration(&version);
    LONGLONG total = 0;
    LONGLONG available = 0;
    HRESULT hr;
    {
      PeerCall upstream;
      hr = peer::Length(reader.get(), &total, &available);
    }
    if (FAILED(hr)) return hr;
    known = BytesToMediaTime(total, format);
    streamFormat.StoreDuration(version, known);
  }
  *duration = known;
  return S_OK;
}

HRESULT PcmStreamFilter::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

HRESULT PcmStreamFilter::GetCurrentPosition(LONGLONG* current) {
  if (current == nullptr) return E_NOTIMPL;
  *current = BytesToMediaTime(pump.ReadPosition(), streamFormat.Get());
  return S_OK;
}

HRESULT PcmStreamFilter::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }

HRESULT PcmStreamFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  if (current == nullptr && stop == nullptr) return S_OK;
  SeekRequest request;
  request.currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
  request.stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
  if (request.currentHow == AM_SEEKING_NoPositioning && request.stopHow == AM_SEEKING_NoPositioning) return S_OK;
  request.hasCurrent = current != nullptr;
  request.hasStop = stop != nullptr;
  if (current != nullptr) request.current = *current;
  if (stop != nullptr) request.stop = *stop;

  if (!OnStreamingThread()) {
    StreamingLockGuard lock(&filterLock, streamingLock);
    SeekLocked(request);
    return S_OK;
  }
  return SeekOnStreamingThread(request);
}

// A peer seeking on our pump or delivery thread, from inside one of our calls. The filter's lock
// may be held by a thread that waits for this very thread (Stop joins it, a seek waits for the
// pump's answer, a flush for the delivery to go idle or for downstream's BeginFlush, which waits
// for a Receive under way): waiting for the lock would never end. Such a holder is marked, and
// takes the seek over. (A peer that seeks inside its own Receive while the lock is free makes the
// seek here, and the seek's BeginFlush goes to that peer: if its BeginFlush waits for its own
// Receive, the peer has deadlocked itself, whatever source it is connected to.)
HRESULT PcmStreamFilter::SeekOnStreamingThread(const SeekRequest& request) {
  for (;;) {
    if (filterLock.TryEnter()) {
      StreamingLockGuard lock(&filterLock, streamingLock, StreamingLockGuard::Adopt());
      SeekLocked(request);
      return S_OK;
    }
    uint64_t serial = 0;
    if (!HandOverSeek(request, &serial)) return E_OUTOFMEMORY;
    // Handed over first, then looked: a marked holder seen here makes it before it lets go.
    if (streamingLock.HolderMayWait()) return S_OK;
    // The holder waits for no streaming thread. Taken back, unless a holder has made it already,
    // and made once that holder lets go, unless one that may wait comes first: then handed over.
    if (!TakeBackSeek(serial)) return S_OK;
    if (streamingLock.EnterUnlessHolderMayWait(&filterLock)) {
      StreamingLockGuard lock(&filterLock, streamingLock, StreamingLockGuard::Adopt());
      SeekLocked(request);
      return S_OK;
    }
  }
}

void PcmStreamFilter::SeekLocked(const SeekRequest& request) {
  const REFERENCE_TIME oldCurrent = currentPosition.load(std::memory_order_relaxed);
  // The stop last asked for, so that a stop set while stopped counts for the next request too.
  const REFERENCE_TIME oldStop = pump.RequestedStop();
  REFERENCE_TIME newCurrent = oldCurrent;
  REFERENCE_TIME newStop = oldStop;
  if (request.hasCurrent) {
    if (request.currentHow == AM_SEEKING_AbsolutePositioning) newCurrent = request.current;
    // Relative and incremental both count from the current position.
    else if (request.currentHow != AM_SEEKING_NoPositioning) newCurrent = WrappingSum(oldCurrent, request.current);
  }
  if (request.hasStop) {
    if (request.stopHow == AM_SEEKING_AbsolutePositioning) newStop = request.stop;
    else if (request.stopHow == AM_SEEKING_RelativePositioning) newStop = WrappingSum(oldStop, request.stop);
    else if (request.stopHow == AM_SEEKING_IncrementalPositioning) newStop = WrappingSum(newCurrent, request.stop);
  }
  // A repeat of the same positions is no seek, except at 0: seeking to the start always restarts.
  if (newCurrent == oldCurrent && newStop == oldStop && newCurrent != 0) return;

  currentPosition.store(newCurrent, std::memory_order_relaxed);
  // Records the positions and, while the pump runs, restarts it there through the flush bracket.
  pump.SeekPump(newCurrent, newStop);
}

bool PcmStreamFilter::HandOverSeek(const SeekRequest& request, uint64_t* serial) {
  HandedOverSeek* entry = NewObject<HandedOverSeek>();
  if (entry == nullptr) return false;
  entry->request = request;
  CriticalSectionLock lock(&seekLock);
  entry->serial = *serial = ++handOverSerial;
  if (handedOverLast != nullptr) handedOverLast->next = entry;
  else handedOverFirst = entry;
  handedOverLast = entry;
  return true;
}

bool PcmStreamFilter::TakeBackSeek(uint64_t serial) {
  HandedOverSeek* found = nullptr;
  {
    CriticalSectionLock lock(&seekLock);
    HandedOverSeek* before = nullptr;
    for (HandedOverSeek* entry = handedOverFirst; entry != nullptr; before = entry, entry = entry->next) {
      if (entry->serial != serial) continue;
      found = entry;
      (before != nullptr ? before->next : handedOverFirst) = entry->next;
      if (handedOverLast == entry) handedOverLast = before;
      break;
    }
  }
  delete found;
  return found != nullptr;
}

void PcmStreamFilter::RunHandedOver() {
  filterLock.AssertHeld();
  for (;;) {
    HandedOverSeek* entry;
    {
      CriticalSectionLock lock(&seekLock);
      entry = handedOverFirst;
      if (entry == nullptr) return;
      handedOverFirst = entry->next;
      if (handedOverFirst == nullptr) handedOverLast = nullptr;
    }
    SeekLocked(entry->request);
    delete entry;
  }
}

bool PcmStreamFilter::HasHandedOver() {
  CriticalSectionLock lock(&seekLock);
  return handedOverFirst != nullptr;
}

bool PcmStreamFilter::OnStreamingThread() const {
  return pump.IsCurrentThread() || (outputPin != nullptr && outputPin->Delivery().IsCurrentThread());
}

HRESULT PcmStreamFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (current != nullptr) *current = currentPosition.load(std::memory_order_relaxed);
  if (stop != nullptr) *stop = pump.SegmentStop();
  return S_OK;
}

HRESULT PcmStreamFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (earliest != nullptr) *earliest = 0;
  return GetDuration(latest);
}

HRESULT PcmStreamFilter::SetRate(double newRate) {
  // Written so that NaN is refused as well.
  if (!(newRate > 0.0)) return E_INVALIDARG;
  rate.store(newRate, std::memory_order_relaxed);
  return S_OK;
}

HRESULT PcmStreamFilter::GetRate(double* current) {
  if (current == nullptr) return E_POINTER;
  *current = rate.load(std::memory_order_relaxed);
  return S_OK;
}

HRESULT PcmStreamFilter::GetPreroll(LONGLONG* preroll) {
  if (preroll == nullptr) return E_POINTER;
  *preroll = 0;
  return S_OK;
}
