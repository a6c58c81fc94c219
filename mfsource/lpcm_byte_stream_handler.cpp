/*
 * Turns an opened byte stream into a media source while BeginCreateObject is still running on the
 * caller's thread. The outcome travels in an async result, with the source as its object and the
 * creation's code as its status, and EndCreateObject unpacks both from there. The handler keeps no
 * state between the two calls, so one handler can serve several creations.
 */
#include "mfsource/lpcm_byte_stream_handler.h"

#include <new>

#include "framework/com_ref.h"
#include "mfsource/lpcm_media_source.h"
#include "mfsource/media_foundation_binding.h"
#include "mfsource/source_format.h"

namespace {
// The source for `stream` in the format its properties or the saved default choose.
HRESULT CreateSource(const MediaFoundationFunctions& platform, IMFByteStream* stream, IPropertyStore* properties,
                     LpcmMediaSource** source) {
  WAVEFORMATEX format{};
  const HRESULT hr = ChooseSourceFormat(properties, &format);
  if (FAILED(hr)) return hr;
  return LpcmMediaSource::Create(platform, stream, format, source);
}
}  // namespace

ComObjectBase* LpcmByteStreamHandler::Create(IUnknown* outer, HRESULT* result) {
  const MediaFoundationFunctions* platform = BoundMediaFoundation();
  if (platform == nullptr) {
    *result = kMediaFoundationAbsent;
    return nullptr;
  }
  // When the allocation fails, the null return comes with `*result` left as the caller set it.
  return new (std::nothrow) LpcmByteStreamHandler(outer, *platform);
}

// The function table is kept by reference, so it must outlive the handler.
LpcmByteStreamHandler::LpcmByteStreamHandler(IUnknown* outer, const MediaFoundationFunctions& platform)
    : ComObjectBase(outer), platform(platform) {}

HRESULT LpcmByteStreamHandler::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMFByteStreamHandler) return HandOutInterface(static_cast<IMFByteStreamHandler*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

HRESULT LpcmByteStreamHandler::BeginCreateObject(IMFByteStream* stream, LPCWSTR, DWORD flags,
                                                 IPropertyStore* properties, IUnknown** cancelCookie,
                                                 IMFAsyncCallback* callback, IUnknown* state) {
  // Cleared ahead of the argument checks, so a refused call leaves no stale cookie either.
  if (cancelCookie != nullptr) *cancelCookie = nullptr;
  if (callback == nullptr) return E_POINTER;
  // A handler is given the opened stream; it makes media sources only.
  if (stream == nullptr || (flags & MF_RESOLUTION_MEDIASOURCE) == 0) return E_INVALIDARG;

  ComRef<LpcmMediaSource> source;
  // Not returned: the callback hears it through the async result.
  const HRESULT status = CreateSource(platform, stream, properties, source.put());

  ComRef<IMFAsyncResult> result;
  // The source has several interface bases, so IUnknown must be reached through one named base.
  IUnknown* object = source != nullptr ? static_cast<IMFMediaSource*>(source.get()) : nullptr;
  HRESULT hr = platform.CreateAsyncResult(object, callback, state, result.put());
  if (FAILED(hr)) {
    // The source and its stream refer to each other, so dropping our reference alone would not
    // free them; Shutdown breaks that cycle.
    if (source != nullptr) source->Shutdown();
    return hr;
  }
  // Must precede InvokeCallback, because the callback may call EndCreateObject at once and read
  // the status.
  result->SetStatus(status);
  hr = platform.InvokeCallback(result.get());
  if (FAILED(hr) && source != nullptr) source->Shutdown();
  return hr;
}

HRESULT LpcmByteStreamHandler::EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* type, IUnknown** object) {
  if (result == nullptr || type == nullptr || object == nullptr) return E_POINTER;
  *type = MF_OBJECT_INVALID;
  *object = nullptr;
  const HRESULT status = result->GetStatus();
  // A refused format or byte stream surfaces here, although BeginCreateObject itself succeeded.
  if (FAILED(status)) return status;
  ComRef<IUnknown> made;
  const HRESULT hr = result->GetObject(made.put());
  if (FAILED(hr)) return hr;
  *type = MF_OBJECT_MEDIASOURCE;
  *object = made.detach();
  return S_OK;
}

HRESULT LpcmByteStreamHandler::CancelObjectCreation(IUnknown*) { return E_NOTIMPL; }

HRESULT LpcmByteStreamHandler::GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) {
  if (bytes == nullptr) return E_POINTER;
  *bytes = 0;
  return S_OK;
}
