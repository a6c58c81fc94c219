// The built module file as Windows loads it: a DLL of this build's architecture (PE32 i386 or
// PE32+ x86-64) whose exports are exactly the entry points, whose imports are system DLLs only,
// and whose class object gives the filter to COM.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

// Initialising this at namespace scope registers the environment before main runs, so it is in
// place for the whole test run. googletest takes ownership of the object, so nothing here may
// delete it.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

// The module's image as the loader mapped it.
const BYTE* ModuleImage() {
  // GetModuleHandleW neither loads the module nor adds a reference. It gives null unless the DLL
  // is already in the process, hence the null check in each caller. The handle is the image's base
  // address, so a relative virtual address can be added to it directly.
  return reinterpret_cast<const BYTE*>(GetModuleHandleW(L"velmora_lpcm.ax"));
}

// What this build's module must be; the headers and thunks below are this architecture's.
#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOptionalHeaderMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalHeaderMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

// Checks both signatures before handing out a pointer, and gives null if either is wrong. The
// image itself must not be null, since its first bytes are read at once.
const IMAGE_NT_HEADERS* Headers(const BYTE* image) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// The machine field of the file on disk, as a loader of either architecture reads it first.
WORD MachineOfFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Every failure path returns 0, which matches neither value of kMachine, so an unreadable file
  // fails the caller's comparison.
  if (file == INVALID_HANDLE_VALUE) return 0;
  BYTE header[4096] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, header, sizeof(header), &read, nullptr);
  CloseHandle(file);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(header);
  if (!ok || read < sizeof(IMAGE_DOS_HEADER) || dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const DWORD at = static_cast<DWORD>(dos->e_lfanew);
  // The signature and file header must lie wholly within the bytes read. With a full 4096-byte
  // read the largest accepted offset is 4096 - 4 - 20 = 4072. The subtraction cannot wrap because
  // at least a 64-byte DOS header was read, and a negative e_lfanew turns into a huge unsigned
  // value that is refused here.
  if (at > read - sizeof(DWORD) - sizeof(IMAGE_FILE_HEADER)) return 0;
  return reinterpret_cast<const IMAGE_FILE_HEADER*>(header + at + sizeof(DWORD))->Machine;
}

std::string Lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a signed char could yield.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(ModuleFileTest, IsADllOfThisBuildsArchitecture) {
  const BYTE* image = ModuleImage();
  ASSERT_NE(nullptr, image);
  const IMAGE_NT_HEADERS* nt = Headers(image);
  ASSERT_NE(nullptr, nt);
  EXPECT_EQ(kMachine, nt->FileHeader.Machine);
  EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
  EXPECT_EQ(kOptionalHeaderMagic, nt->OptionalHeader.Magic);
  // The checks above look at the mapped image; this one reads the built file separately, through
  // its path.
  EXPECT_EQ(kMachine, MachineOfFile(graphkit::ModuleUnderTest::BuiltModulePath())) << "the file on disk";
}

TEST(ModuleFileTest, ExportsExactlyTheEntryPointsUndecorated) {
  const BYTE* image = ModuleImage();
  ASSERT_NE(nullptr, image);
  const IMAGE_DATA_DIRECTORY& directory = Headers(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(0u, directory.VirtualAddress);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + directory.VirtualAddress);
  // The name table holds 32-bit offsets from the image base on both architectures, so DWORD is
  // right for x86-64 too.
  const auto* names = reinterpret_cast<const DWORD*>(image + exports->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.insert(reinterpret_cast<const char*>(image + names[i]));
  // NumberOfFunctions counts address table slots and NumberOfNames counts names. Five names over
  // six slots would mean one slot has no name of its own.
  EXPECT_EQ(exports->NumberOfNames, exports->NumberOfFunctions) << "no export by ordinal only";
  const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                                          "DllUnregisterServer"};
  // Comparing whole sets catches a missing name, an extra one and a decorated one, such as an i386
  // stdcall name with a leading underscore and an @ suffix.
  EXPECT_EQ(expected, exported);
  for (const std::string& name : expected)
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(const_cast<BYTE*>(image)), name.c_str())))
        << name;
}

TEST(ModuleFileTest, ImportsOnlySystemDlls) {
  const BYTE* image = ModuleImage();
  ASSERT_NE(nullptr, image);
  const IMAGE_DATA_DIRECTORY& directory = Headers(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(0u, directory.VirtualAddress);
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll",
                                        "oleaut32.dll", "msvcrt.dll", "comctl32.dll", "winmm.dll"};
  std::vector<std::string> imported;
  std::set<std::string> fromWinmm;
  // The descriptor array has no count; an entry with a zero Name ends it.
  for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    // Import tables may spell a DLL in any case, so KERNEL32.dll has to become kernel32.dll to
    // match the list.
    imported.push_back(Lower(reinterpret_cast<const char*>(image + entry->Name)));
    if (imported.back() != "winmm.dll") continue;
    // The names are read through OriginalFirstThunk because the loader overwrites the FirstThunk
    // table with the resolved addresses.
    for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + entry->OriginalFirstThunk);
         thunk->u1.AddressOfData != 0; ++thunk) {
      if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
        // An import by ordinal has no name to read. This marker stands in for it and makes the
        // final comparison fail.
        fromWinmm.insert("(by ordinal)");
        continue;
      }
      fromWinmm.insert(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + thunk->u1.AddressOfData)->Name);
    }
  }
  // Without this check an empty list would let the loop below pass without testing anything.
  EXPECT_FALSE(imported.empty());
  for (const std::string& name : imported)
    EXPECT_TRUE(system.count(name)) << name << " is not a system DLL: the runtime must be linked statically";
  // The multimedia library only for the timer resolution the filter's threads ask for.
  EXPECT_EQ((std::set<std::string>{"timeBeginPeriod", "timeEndPeriod"}), fromWinmm);
}

TEST(ModuleFileTest, CarriesItsDialogStringsAndVersion) {
  HMODULE module = GetModuleHandleW(L"velmora_lpcm.ax");
  ASSERT_NE(nullptr, module);
  EXPECT_NE(nullptr, FindResourceW(module, MAKEINTRESOURCEW(101), reinterpret_cast<LPCWSTR>(RT_DIALOG)));
  wchar_t text[64] = {};
  // LoadStringW returns the number of characters copied, or 0 if the string is missing.
  ASSERT_GT(LoadStringW(module, 1, text, 64), 0);
  EXPECT_EQ(std::wstring(L"Audio Setting"), text);
  EXPECT_NE(nullptr, FindResourceW(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_VERSION)));
}

TEST(ModuleFileTest, EntryPointsAnswerAClientDirectly) {
  HMODULE module = GetModuleHandleW(L"velmora_lpcm.ax");
  ASSERT_NE(nullptr, module);
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  using CanUnloadFunction = HRESULT(WINAPI*)();
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  auto canUnload = reinterpret_cast<CanUnloadFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  ASSERT_TRUE(getClassObject && canUnload);

  EXPECT_EQ(E_POINTER, getClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, nullptr));
  void* out = nullptr;
  // A known class asked for an interface its factory lacks gives E_NOINTERFACE, while the next two
  // calls pass identifiers the module does not serve as classes and get a different code.
  EXPECT_EQ(E_NOINTERFACE, getClassObject(CLSID_PcmStreamFilter, IID_IBaseFilter, &out));
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_FilterGraph, IID_IClassFactory, &out));
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IPcmFormatSettings, IID_IClassFactory, &out));
  // Checked once after the three failed calls: none of them may leave a pointer behind.
  EXPECT_EQ(nullptr, out);
  // The class object registered for this program keeps the module loaded.
  EXPECT_EQ(S_FALSE, canUnload());

  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, getClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&filter)));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  // A count of 0 shows that neither the failed nor the successful CreateInstance kept a reference
  // to the factory. The filter is released afterwards, so it must outlive its factory.
  EXPECT_EQ(0u, factory->Release());
  EXPECT_EQ(0u, filter->Release());
}

TEST(ModuleFileTest, ComCreatesTheFilterWithItsPinsAndDefaultFormat) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PcmStreamFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  IPin* pin = nullptr;
  EXPECT_EQ(S_OK, filter->FindPin(L"Input", &pin));
  // The pin reference is given back before the variable is reused, and before the filter's final
  // count is checked.
  if (pin) pin->Release();
  EXPECT_EQ(S_OK, filter->FindPin(L"Output", &pin));
  if (pin) pin->Release();

  IPcmFormatSettings* settings = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IPcmFormatSettings, reinterpret_cast<void**>(&settings)));
  WAVEFORMATEX format = {};
  EXPECT_EQ(S_OK, settings->GetFormat(&format));
  const WAVEFORMATEX defaults = VelmoraPcmFormat(44100, 16, 2);
  // WAVEFORMATEX is packed to 18 bytes with no padding, so a byte comparison covers exactly its
  // fields, cbSize included.
  EXPECT_EQ(0, memcmp(&defaults, &format, sizeof(format)));
  settings->Release();

  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
  CAUUID ids = {};
  EXPECT_EQ(S_OK, pages->GetPages(&ids));
  // This must stop the test on failure, because the next line reads the first element.
  ASSERT_EQ(1u, ids.cElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_PcmFormatPage, ids.pElems[0]));
  // The array returned by GetPages belongs to the caller and comes from the COM task allocator.
  CoTaskMemFree(ids.pElems);
  pages->Release();
  // Reaches 0 only if every interface obtained from the filter above has been released.
  EXPECT_EQ(0u, filter->Release());
}

TEST(ModuleFileTest, ComCreatesThePageTheFilterNames) {
  IPropertyPage* page = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PcmFormatPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page)));
  PROPPAGEINFO info = {};
  info.cb = sizeof(info);
  // The title comes from the module's own string table, through the handle DllMain recorded.
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  // A null title must end the test here, since the comparison below reads it as a string.
  ASSERT_NE(nullptr, info.pszTitle);
  EXPECT_EQ(std::wstring(L"Audio Setting"), info.pszTitle);
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(0u, page->Release());
}

}  // namespace
