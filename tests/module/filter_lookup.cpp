// A Windows client that asks the system's filter mapper which filters take an input of a given
// subtype, as graph-building tools do, and can create a class through COM alone.
//   filter_lookup SUBTYPE          prints "merit 0xM: name;name;" for M = MERIT_DO_NOT_USE (the merit
//                                  the parser registers) and one above
//   filter_lookup SUBTYPE CLSID    also prints "create CLSID: 0xHRESULT" and, when created,
//                                  "served by PATH, machine 0xMACHINE": the module file that
//                                  COM loaded into this process for it, and its machine type
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <string>

namespace {

bool ParseGuid(const char* text, GUID* guid) {
  wchar_t wide[64];
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) == 0) return false;
  return SUCCEEDED(CLSIDFromString(wide, guid));
}

std::string FriendlyName(IMoniker* moniker) {
  IPropertyBag* bag = nullptr;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) return "?";
  VARIANT value;
  VariantInit(&value);
  std::string name = "?";
  if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) {
    char narrow[512];
    if (WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, narrow, sizeof narrow, nullptr, nullptr) > 0) name = narrow;
  }
  VariantClear(&value);
  bag->Release();
  return name;
}

// The module whose image holds the object's vtable: the one that made the object.
void PrintServingModule(IUnknown* object) {
  HMODULE module = nullptr;
  const auto* vtable = *reinterpret_cast<const void* const*>(object);
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(vtable), &module)) {
    std::printf("served by an unknown module\n");
    return;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  const auto* image = reinterpret_cast<const BYTE*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
  std::printf("served by %s, machine 0x%04X\n", path, static_cast<unsigned>(nt->FileHeader.Machine));
}

void ListMatching(IFilterMapper2* mapper, const GUID& subtype, DWORD merit) {
  const GUID types[2] = {GUID_NULL, subtype};
  IEnumMoniker* found = nullptr;
  std::string names;
  if (SUCCEEDED(mapper->EnumMatchingFilters(&found, 0, FALSE, merit, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE, 0,
                                            nullptr, nullptr, nullptr)) &&
      found != nullptr) {
    IMoniker* moniker = nullptr;
    while (found->Next(1, &moniker, nullptr) == S_OK) {
      names += FriendlyName(moniker) + ";";
      moniker->Release();
    }
    found->Release();
  }
  std::printf("merit 0x%lX: %s\n", static_cast<unsigned long>(merit), names.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  GUID subtype;
  if (argc < 2 || !ParseGuid(argv[1], &subtype)) {
    std::fprintf(stderr, "usage: filter_lookup SUBTYPE [CLSID]\n");
    return 2;
  }
  CoInitialize(nullptr);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) {
    std::fprintf(stderr, "no filter mapper: 0x%08lX\n", static_cast<unsigned long>(hr));
    CoUninitialize();
    return 1;
  }
  ListMatching(mapper, subtype, MERIT_DO_NOT_USE);
  ListMatching(mapper, subtype, MERIT_DO_NOT_USE + 1);
  mapper->Release();

  GUID classId;
  if (argc >= 3 && ParseGuid(argv[2], &classId)) {
    IBaseFilter* filter = nullptr;
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    std::printf("create %s: 0x%08lX\n", argv[2], static_cast<unsigned long>(hr));
    if (filter != nullptr) {
      PrintServingModule(filter);
      filter->Release();
    }
  }
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
