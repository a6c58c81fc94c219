// Hosted COM library: task memory with fault injection, a class table that tests fill, apartment
// bookkeeping and GUID formatting.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/com.h"
#include "platform/hosted/hosted_faults.h"
#include "platform/hosted/hosted_mutex.h"

namespace {
std::atomic<int64_t> liveTaskBlocks{0};
std::atomic<int64_t> comDepth{0};

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
hosted::HostedMutex classMutex;
std::map<GUID, hosted::ClassCreator, GuidLess>& ClassTable() REQUIRES(classMutex) {
  static std::map<GUID, hosted::ClassCreator, GuidLess> table;
  return table;
}

// Each block carries its size in front so that frees can be checked and counted.
struct alignas(16) BlockHeader {
  size_t size;
};
}  // namespace

namespace hosted {
int64_t LiveTaskBlocks() { return liveTaskBlocks.load(); }
int64_t ComInitialisationDepth() { return comDepth.load(); }

void RegisterClass(REFCLSID classId, ClassCreator creator) {
  hosted::HostedLock lock(classMutex);
  ClassTable()[classId] = std::move(creator);
}
void UnregisterClass(REFCLSID classId) {
  hosted::HostedLock lock(classMutex);
  ClassTable().erase(classId);
}
void ClearClassTable() {
  hosted::HostedLock lock(classMutex);
  ClassTable().clear();
}
}  // namespace hosted

extern "C" {

void* WINAPI CoTaskMemAlloc(size_t size) {
  if (!hosted::PermitCall(hosted::Fault::TaskMemory, __builtin_return_address(0))) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (size ? size : 1)));
  if (!header) return nullptr;
  header->size = size;
  ++liveTaskBlocks;
  return header + 1;
}

void WINAPI CoTaskMemFree(void* block) {
  if (!block) return;
  --liveTaskBlocks;
  std::free(static_cast<BlockHeader*>(block) - 1);
}

// As in the real library, a thread stays in the apartment kind it entered first until its last
// CoUninitialize; asking for the other kind meanwhile is refused and needs no CoUninitialize.
thread_local int64_t threadComDepth = 0;
thread_local bool threadSingleThreaded = false;

HRESULT WINAPI CoInitializeEx(void*, DWORD flags) {
  const bool singleThreaded = (flags & COINIT_APARTMENTTHREADED) != 0;
  if (threadComDepth > 0 && singleThreaded != threadSingleThreaded) return RPC_E_CHANGED_MODE;
  if (threadComDepth == 0) threadSingleThreaded = singleThreaded;
  ++threadComDepth;
  ++comDepth;
  return S_OK;
}
HRESULT WINAPI CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
// An unbalanced call still lowers the process-wide depth, so that tests see it.
void WINAPI CoUninitialize() {
  if (threadComDepth > 0) --threadComDepth;
  --comDepth;
}
void WINAPI CoFreeUnusedLibraries() {}

HRESULT WINAPI CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  hosted::ClassCreator creator;
  {
    hosted::HostedLock lock(classMutex);
    auto it = ClassTable().find(classId);
    if (it == ClassTable().end()) return REGDB_E_CLASSNOTREG;
    creator = it->second;
  }
  return creator(outer, iid, object);
}

int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
  constexpr int kLength = 39;  // {8-4-4-4-12} and the terminator
  if (!buffer || capacity < kLength) return 0;
  static const char digits[] = "0123456789ABCDEF";
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
  bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
  bytes[5] = static_cast<uint8_t>(guid.Data2);
  bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
  bytes[7] = static_cast<uint8_t>(guid.Data3);
  std::memcpy(bytes + 8, guid.Data4, 8);
  int out = 0;
  buffer[out++] = u'{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) buffer[out++] = u'-';
    buffer[out++] = static_cast<char16_t>(digits[bytes[i] >> 4]);
    buffer[out++] = static_cast<char16_t>(digits[bytes[i] & 0xF]);
  }
  buffer[out++] = u'}';
  buffer[out++] = 0;
  return out;
}

}  // extern "C"
