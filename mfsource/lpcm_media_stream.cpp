#include "mfsource/lpcm_media_stream.h"

#include <new>

#include "mfsource/lpcm_media_source.h"

LpcmMediaStream* LpcmMediaStream::Create(LpcmMediaSource* source, IMFStreamDescriptor* descriptor,
                                         IMFMediaEventQueue* events) {
  LpcmMediaStream* created = new (std::nothrow) LpcmMediaStream(source, descriptor, events);
  if (created == nullptr) {
    events->Release();
    return nullptr;
  }
  created->AddRef();
  return created;
}

LpcmMediaStream::LpcmMediaStream(LpcmMediaSource* source, IMFStreamDescriptor* descriptor,
                                 IMFMediaEventQueue* events)
    : ComObjectBase(nullptr), events(events) {
  this->source.copy_from(source);
  this->descriptor.copy_from(descriptor);
}

HRESULT LpcmMediaStream::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMFMediaStream || iid == IID_IMFMediaEventGenerator) {
    return HandOutInterface(static_cast<IMFMediaStream*>(this), object);
  }
  return ComObjectBase::InnerQueryInterface(iid, object);
}

// The event queue answers MF_E_SHUTDOWN itself once the source has shut it down.
HRESULT LpcmMediaStream::GetEvent(DWORD flags, IMFMediaEvent** event) { return events->GetEvent(flags, event); }

HRESULT LpcmMediaStream::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
  return events->BeginGetEvent(callback, state);
}

HRESULT LpcmMediaStream::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
  return events->EndGetEvent(result, event);
}

HRESULT LpcmMediaStream::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                    const PROPVARIANT* value) {
  return events->QueueEventParamVar(type, extendedType, status, value);
}

HRESULT LpcmMediaStream::GetMediaSource(IMFMediaSource** answer) {
  if (answer == nullptr) return E_POINTER;
  if (source->IsShutDown()) return MF_E_SHUTDOWN;
  *answer = source.get();
  (*answer)->AddRef();
  return S_OK;
}

HRESULT LpcmMediaStream::GetStreamDescriptor(IMFStreamDescriptor** answer) {
  if (answer == nullptr) return E_POINTER;
  if (source->IsShutDown()) return MF_E_SHUTDOWN;
  descriptor.copy_to(answer);
  return S_OK;
}

HRESULT LpcmMediaStream::RequestSample(IUnknown* token) { return source->RequestSample(token); }
