// The filter's IMediaSeeking: media time only. The duration comes from the upstream length and the
// format; a changed position restarts the pump through its flush bracket; the rate scales the
// stamps on the delivery side.
#include "filter/audio_format.h"
#include "filter/pcm_stream_filter.h"
#include "framework/critical_section_lock.h"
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
  IAsyncReader* reader = inputPin.Reader();
  if (reader == nullptr) return E_FAIL;
  REFERENCE_TIME known = 0;
  if (!streamFormat.KnownDuration(&known)) {
    // The format is read with its version before the length is asked for, so that a format
    // changed meanwhile makes the result go uncached.
    uint64_t version = 0;
    const WAVEFORMATEX format = streamFormat.GetForDuration(&version);
    LONGLONG total = 0;
    LONGLONG available = 0;
    const HRESULT hr = reader->Length(&total, &available);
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
  CriticalSectionLock lock(&filterLock);
  if (current == nullptr && stop == nullptr) return S_OK;
  const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
  if (currentHow == AM_SEEKING_NoPositioning && stopHow == AM_SEEKING_NoPositioning) return S_OK;

  const REFERENCE_TIME oldCurrent = currentPosition.load(std::memory_order_relaxed);
  const REFERENCE_TIME oldStop = pump.SegmentStop();
  REFERENCE_TIME newCurrent = oldCurrent;
  REFERENCE_TIME newStop = oldStop;
  if (current != nullptr) {
    if (currentHow == AM_SEEKING_AbsolutePositioning) newCurrent = *current;
    // Relative and incremental both count from the current position.
    else if (currentHow != AM_SEEKING_NoPositioning) newCurrent = WrappingSum(oldCurrent, *current);
  }
  if (stop != nullptr) {
    if (stopHow == AM_SEEKING_AbsolutePositioning) newStop = *stop;
    else if (stopHow == AM_SEEKING_RelativePositioning) newStop = WrappingSum(oldStop, *stop);
    else if (stopHow == AM_SEEKING_IncrementalPositioning) newStop = WrappingSum(newCurrent, *stop);
  }
  // A repeat of the same positions is no seek, except at 0: seeking to the start always restarts.
  if (newCurrent == oldCurrent && newStop == oldStop && newCurrent != 0) return S_OK;

  currentPosition.store(newCurrent, std::memory_order_relaxed);
  // Records the positions and, while the pump runs, restarts it there through the flush bracket.
  pump.SeekPump(newCurrent, newStop);
  return S_OK;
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
