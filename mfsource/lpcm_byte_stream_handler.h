// The Media Foundation byte-stream handler of ".lpcm" files: the source resolver hands it the
// file's byte stream and the host's property store, and it makes an LpcmMediaSource read with the
// format that ChooseSourceFormat picks. Creation completes through the platform's async result.
#pragma once

#include "framework/com_object_base.h"
#include "platform/media_foundation.h"

class ComObjectBase;

class LpcmByteStreamHandler final : public ComObjectBase, public IMFByteStreamHandler {
 public:
  // The class table's create function. Without Media Foundation the handler is not made:
  // `result` becomes kMediaFoundationAbsent.
  static ComObjectBase* Create(IUnknown* outer, HRESULT* result);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  HRESULT STDMETHODCALLTYPE BeginCreateObject(IMFByteStream* stream, LPCWSTR url, DWORD flags,
                                              IPropertyStore* properties, IUnknown** cancelCookie,
                                              IMFAsyncCallback* callback, IUnknown* state) override;
  HRESULT STDMETHODCALLTYPE EndCreateObject(IMFAsyncResult* result, MF_OBJECT_TYPE* type, IUnknown** object) override;
  // Creation completes before BeginCreateObject returns: there is never anything to cancel.
  HRESULT STDMETHODCALLTYPE CancelObjectCreation(IUnknown* cancelCookie) override;
  // A headerless stream: nothing of it need be read to know it is ours.
  HRESULT STDMETHODCALLTYPE GetMaxNumberOfBytesRequiredForResolution(QWORD* bytes) override;

 private:
  LpcmByteStreamHandler(IUnknown* outer, const MediaFoundationFunctions& platform);

  const MediaFoundationFunctions& platform;
};
