// The half of the layout test that sees only platform/: an implementation of each declared
// interface whose every method answers its slot, and the declared structures' sizes and offsets.
#include "tests/platform/declared_abi.h"

#include <cstring>

#include "platform/dshow.h"
#include "platform/kernel.h"
#include "platform/media_foundation.h"
#include "platform/property_page.h"
#include "platform/registry.h"
#include "platform/stream.h"
#include "platform/wave_format.h"
#include "platform/window.h"
#include "declared_abi_list.h"

namespace {
// Each implementation's own virtual methods follow the interface's in its vtable: a call through
// a slot that our declaration does not have lands there and says so, not past the vtable's end.
#define VELMORA_BEYOND                                                               \
  virtual HRESULT STDMETHODCALLTYPE Beyond0() { return declared_abi::beyond + 0; } \
  virtual HRESULT STDMETHODCALLTYPE Beyond1() { return declared_abi::beyond + 1; } \
  virtual HRESULT STDMETHODCALLTYPE Beyond2() { return declared_abi::beyond + 2; } \
  virtual HRESULT STDMETHODCALLTYPE Beyond3() { return declared_abi::beyond + 3; }

struct Unused {
#define VELMORA_INTERFACE(I, BASE) \
  };                               \
  struct Answering##I final : I {  \
    VELMORA_BEYOND
#define VELMORA_METHOD(I, SLOT, NAME, RESULT, PARAMETERS, ZEROS) \
  RESULT STDMETHODCALLTYPE NAME PARAMETERS override { return declared_abi::AsResult<RESULT>(SLOT); }
  VELMORA_DECLARED_INTERFACES
#undef VELMORA_INTERFACE
#undef VELMORA_METHOD
};

struct Answering {
  const char* name;
  void* (*object)();
};

#define VELMORA_INTERFACE(I, BASE)                                                    \
  {#I, []() -> void* {                                                                \
     static Answering##I object;                                                      \
     return static_cast<I*>(&object);                                                 \
   }},
#define VELMORA_METHOD(I, SLOT, NAME, RESULT, PARAMETERS, ZEROS)
const Answering answering[] = {VELMORA_DECLARED_INTERFACES};
#undef VELMORA_INTERFACE
#undef VELMORA_METHOD
}  // namespace

namespace declared_abi {
void* AnsweringObject(const char* interfaceName) {
  for (const Answering& a : answering) {
    if (std::strcmp(a.name, interfaceName) == 0) return a.object();
  }
  return nullptr;
}

bool OurIid(const char* interfaceName, unsigned char (&iid)[16]) {
#define VELMORA_IID(I)                                 \
  if (std::strcmp(#I, interfaceName) == 0) {           \
    static_assert(sizeof(IID_##I) == sizeof iid, #I); \
    std::memcpy(iid, &IID_##I, sizeof iid);            \
    return true;                                       \
  }
  VELMORA_DECLARED_IIDS
#undef VELMORA_IID
  return false;
}

const Layout ourLayouts[] = {VELMORA_DECLARED_STRUCTS};
const size_t ourLayoutCount = sizeof ourLayouts / sizeof ourLayouts[0];
}  // namespace declared_abi
