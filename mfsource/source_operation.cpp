#include "mfsource/source_operation.h"

#include <new>

SourceOperation* SourceOperation::Create(LpcmMediaSource* source, LpcmMediaSource::Operation operation,
                                         const PROPVARIANT& argument, IUnknown* token) {
  SourceOperation* created = new (std::nothrow) SourceOperation(source, operation, argument, token);
  if (created == nullptr) {
    if (token != nullptr) token->Release();
    return nullptr;
  }
  created->AddRef();
  return created;
}

SourceOperation::SourceOperation(LpcmMediaSource* source, LpcmMediaSource::Operation operation,
                                 const PROPVARIANT& argument, IUnknown* token)
    : ComObjectBase(nullptr), operation(operation), argument(argument), token(token) {
  this->source.copy_from(source);
}

SourceOperation::~SourceOperation() {
  if (token != nullptr) token->Release();
}

HRESULT SourceOperation::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMFAsyncCallback) return HandOutInterface(static_cast<IMFAsyncCallback*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

HRESULT SourceOperation::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

HRESULT SourceOperation::Invoke(IMFAsyncResult*) {
  source->Run(operation, argument, &token);
  return S_OK;
}
