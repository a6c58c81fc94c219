// The one stream of an LpcmMediaSource: its own event queue, its descriptor, and its sample
// requests, which the source carries out. It holds a reference to its source, which holds one to
// it until the source is shut down.
#pragma once

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "platform/media_foundation.h"

class LpcmMediaSource;

class LpcmMediaStream final : public ComObjectBase, public IMFMediaStream {
 public:
  // The stream takes over the reference `events` holds; answers one reference.
  static LpcmMediaStream* Create(LpcmMediaSource* source, IMFStreamDescriptor* descriptor,
                                 IMFMediaEventQueue* events);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
  HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                       const PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** source) override;
  HRESULT STDMETHODCALLTYPE GetStreamDescriptor(IMFStreamDescriptor** descriptor) override;
  HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* token) override;

  // The stream's event queue, for the source's events of this stream. Never changed.
  IMFMediaEventQueue* Events() const { return events.get(); }

 private:
  LpcmMediaStream(LpcmMediaSource* source, IMFStreamDescriptor* descriptor, IMFMediaEventQueue* events);

  ComRef<LpcmMediaSource> source;
  ComRef<IMFStreamDescriptor> descriptor;
  ComRef<IMFMediaEventQueue> events;
};
