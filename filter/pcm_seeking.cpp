// The filter's IMediaSeeking: media time only. The duration comes from the upstream length and the
// format; a changed position restarts the pump through its flush bracket; the rate scales the
// stamps on the delivery side.
#include "audio/audio_format.h"
#include "filter/pcm_stream_filter.h"
#include "framework/critical_section.h"
#include "framework/peer_calls.h"
#include "framework/reference_time.h"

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
  return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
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
    CriticalSectionLock lock(&filterLock);
    SeekLocked(request);
    RunDeferredSeeks();
    return S_OK;
  }
  // A peer seeking on our pump or delivery thread, from inside one of our calls. The filter's lock
  // may be held by a thread that waits for this very thread (Stop joins it, a seek waits for its
  // answer or for the delivery to end): waiting for the lock would never end. So the seek is taken
  // when the lock is free, and otherwise, while its holder waits for a streaming thread, handed to
  // the holder, which makes it before it lets the lock go.
  for (;;) {
    if (filterLock.TryEnter()) {
      SeekLocked(request);
      RunDeferredSeeks();
      filterLock.Leave();
      return S_OK;
    }
    if (DeferSeek(request)) return S_OK;
    Sleep(1);
  }
}

void PcmStreamFilter::SeekLocked(const SeekRequest& request) {
  const REFERENCE_TIME oldCurrent = currentPosition.load(std::memory_order_relaxed);
  const REFERENCE_TIME oldStop = pump.SegmentStop();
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

bool PcmStreamFilter::DeferSeek(const SeekRequest& request) {
  uint64_t mine;
  {
    CriticalSectionLock lock(&seekLock);
    deferredSeek = request;
    hasDeferredSeek = true;
    mine = ++deferredSeekSerial;
  }
  // Left first, then looked whether anybody waits for a streaming thread: a holder that stops
  // waiting after this look runs the deferred seeks before it lets the lock go, and so finds it.
  if (StreamingThreadAwaited()) return true;
  CriticalSectionLock lock(&seekLock);
  // Nobody waits for us after all: taken back, unless the holder took it or a later one replaced it.
  if (!hasDeferredSeek || deferredSeekSerial != mine) return true;
  hasDeferredSeek = false;
  return false;
}

void PcmStreamFilter::RunDeferredSeeks() {
  for (;;) {
    SeekRequest request;
    {
      CriticalSectionLock lock(&seekLock);
      if (!hasDeferredSeek) return;
      request = deferredSeek;
      hasDeferredSeek = false;
    }
    SeekLocked(request);
  }
}

bool PcmStreamFilter::OnStreamingThread() const {
  return pump.IsCurrentThread() || (outputPin != nullptr && outputPin->Delivery().IsCurrentThread());
}

bool PcmStreamFilter::StreamingThreadAwaited() const {
  return pump.IsAwaited() || (outputPin != nullptr && outputPin->Delivery().IsAwaited());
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
