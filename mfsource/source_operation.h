// One operation of a media source, put on its private work queue: the queue calls Invoke on its
// own thread, in the order the operations were put, and the operation runs the source's step.
#pragma once

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "mfsource/lpcm_media_source.h"

class SourceOperation final : public ComObjectBase, public IMFAsyncCallback {
 public:
  // Holds a reference to `source` until the queue releases the operation, and takes over the
  // reference of a request's `token` (released with the operation if it never ran). Answers the
  // operation with one reference, or null when it could not be allocated.
  static SourceOperation* Create(LpcmMediaSource* source, LpcmMediaSource::Operation operation,
                                 const PROPVARIANT& argument, IUnknown* token);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  // The queue the operation was put on decides where it runs: no parameters of its own.
  HRESULT STDMETHODCALLTYPE GetParameters(DWORD* flags, DWORD* queue) override;
  HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override;

 private:
  SourceOperation(LpcmMediaSource* source, LpcmMediaSource::Operation operation, const PROPVARIANT& argument,
                  IUnknown* token);
  ~SourceOperation() override;

  ComRef<LpcmMediaSource> source;
  const LpcmMediaSource::Operation operation;
  // A position or a rate: never a value that owns memory.
  const PROPVARIANT argument;
  IUnknown* token;  // a request's token and its reference, until the source takes it
};
