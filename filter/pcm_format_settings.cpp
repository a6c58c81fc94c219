// The filter's IPcmFormatSettings. The stream carries no header, so its format is told to the
// filter: SetFormat installs a validated record while the filter is stopped and, with the output
// connected, has the graph reconnect the output with the new type, restoring the old record when
// that fails. The graph may reconnect on a thread of its own after ReconnectEx answered, or never:
// a change that the output's connection does not carry when the next Pause comes is undone there,
// as a failed one. IPersistStream::Load installs a saved record by the same step.
#include <cstring>

#include "audio/audio_format.h"
#include "filter/pcm_stream_filter.h"
#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "framework/peer_calls.h"
#include "pins/pcm_output_pin.h"

namespace {
// The reconnection through the graph the filter is in: E_FAIL when it cannot be attempted.
HRESULT ReconnectOutput(PcmStreamFilter& filter, PcmOutputPin& output, const AM_MEDIA_TYPE& type)
    REQUIRES(peerCalls) {
  FILTER_INFO info{};
  if (FAILED(filter.QueryFilterInfo(&info)) || info.pGraph == nullptr) return E_FAIL;
  ComRef<IFilterGraph2> graph;
  {
    const ComRef<IFilterGraph> infoGraph(info.pGraph);  // the reference the record handed out
    if (FAILED(graph.query_from(infoGraph.get(), IID_IFilterGraph2)) || graph == nullptr) return E_FAIL;
  }
  // The graph breaks the output connection and connects it again with the new type.
  if (!output.IsConnected()) return S_OK;
  return peer::ReconnectEx(graph.get(), output.PinFace(), &type);
}

// Asks downstream whether it takes the type of `format`, then has the graph reconnect the output
// with it.
HRESULT ProposeFormat(PcmStreamFilter& filter, PcmOutputPin& output, const WAVEFORMATEX& format)
    REQUIRES(peerCalls) {
  MediaType proposal;
  const HRESULT hr = PcmOutputPin::BuildPcmType(proposal, format);
  if (FAILED(hr)) return hr;
  // Held for the question, so that a disconnection meanwhile cannot free the pin under it.
  ComRef<IPin> downstream;
  static_cast<IPin*>(&output)->ConnectedTo(downstream.put());
  // Disconnected meanwhile: nothing to reconnect, the new format stands.
  if (downstream == nullptr) return S_OK;
  // Any answer but S_OK, S_FALSE included, refuses the new type before the graph is asked.
  if (peer::QueryAccept(downstream.get(), &proposal) != S_OK) return E_FAIL;
  return ReconnectOutput(filter, output, proposal);
}
}  // namespace

HRESULT PcmStreamFilter::SetFormat(const WAVEFORMATEX* format) {
  CriticalSectionLock settings(&formatLock);
  if (format == nullptr) return E_FAIL;
  const HRESULT hr = ApplyFormat(*format);
  if (SUCCEEDED(hr)) streamFormat.Commit(true);
  return hr;
}

HRESULT PcmStreamFilter::ApplyFormat(const WAVEFORMATEX& format) {
  if (!IsValidPcmFormat(format)) return E_FAIL;

  StreamFormat::Saved previous;
  {
    // The state check and the write are one step under filterLock, so that a Pause cannot start a
    // pump between them: a run uses the old record or the new one, never a part of each.
    CriticalSectionLock state(&filterLock);
    if (State() != State_Stopped) return E_FAIL;
    previous = streamFormat.Set(format);
    if (!IsOutputConnected()) return S_OK;
    // Until the reconnection's outcome is known, Pause refuses to start a pump with this record.
    formatChangeOpen = true;
  }

  // formatLock is held across the downstream question and the graph's reconnection; the graph calls
  // back into our pins meanwhile, which take filterLock only.
  PeerCallsUnderLock(UnderLock::formatChange);
  const HRESULT hr = ProposeFormat(*this, *outputPin, format);
  CriticalSectionLock state(&filterLock);
  formatChangeOpen = false;
  if (FAILED(hr)) {
    streamFormat.Restore(previous);
    return hr;
  }
  // The graph may reconnect on a thread of its own after ReconnectEx has answered: until the
  // connection carries the new record, the change may still fail, and the next Pause decides.
  if (IsOutputConnected() && !OutputCarries(format)) {
    reconnectionPending = true;
    formatBeforeReconnection = previous;
  } else {
    reconnectionPending = false;
  }
  return hr;
}

bool PcmStreamFilter::OutputCarries(const WAVEFORMATEX& format) const {
  const AM_MEDIA_TYPE& type = outputPin->ConnectionType();
  return type.formattype == FORMAT_WaveFormatEx && type.pbFormat != nullptr &&
         type.cbFormat >= sizeof(WAVEFORMATEX) && std::memcmp(type.pbFormat, &format, sizeof(WAVEFORMATEX)) == 0;
}

HRESULT PcmStreamFilter::SettleFormatForRun() {
  if (!IsOutputConnected()) {
    reconnectionPending = false;
    return S_OK;
  }
  const WAVEFORMATEX current = streamFormat.Get();
  if (OutputCarries(current)) {
    reconnectionPending = false;
    return S_OK;
  }
  // A reconnection that the graph has not made by now, or will never make: the change is undone,
  // as one whose reconnection failed at once.
  if (reconnectionPending) {
    reconnectionPending = false;
    streamFormat.Restore(formatBeforeReconnection);
    if (OutputCarries(formatBeforeReconnection.format)) return S_OK;
  }
  return VFW_E_WRONG_STATE;
}

HRESULT PcmStreamFilter::GetFormat(WAVEFORMATEX* format) {
  CriticalSectionLock settings(&formatLock);
  if (format == nullptr) return E_FAIL;
  const WAVEFORMATEX current = streamFormat.Get();
  std::memcpy(format, &current, sizeof(WAVEFORMATEX));
  return S_OK;
}
