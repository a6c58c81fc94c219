#include "graph_test_kit.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>

namespace graphkit {

void Recording::OnSample(IMediaSample* sample) {
  DeliveredSample record;
  record.timeResult = sample->GetTime(&record.start, &record.stop);
  record.discontinuity = sample->IsDiscontinuity() == S_OK;
  record.preroll = sample->IsPreroll() == S_OK;
  record.syncPoint = sample->IsSyncPoint() == S_OK;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const long length = sample->GetActualDataLength();
  std::lock_guard<std::mutex> lock(mutex);
  record.offset = bytes.size();
  record.length = static_cast<size_t>(length);
  if (data && length > 0) bytes.insert(bytes.end(), data, data + length);
  samples.push_back(record);
}

std::vector<DeliveredSample> Recording::Samples() {
  std::lock_guard<std::mutex> lock(mutex);
  return samples;
}

size_t Recording::Count() {
  std::lock_guard<std::mutex> lock(mutex);
  return samples.size();
}

std::vector<uint8_t> Recording::Bytes() {
  std::lock_guard<std::mutex> lock(mutex);
  return bytes;
}

void Recording::Clear() {
  std::lock_guard<std::mutex> lock(mutex);
  samples.clear();
  bytes.clear();
}

std::vector<uint8_t> MakeStream(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::vector<uint8_t> Swapped(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out(stream);
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

std::wstring WriteTempFile(const std::vector<uint8_t>& bytes, const wchar_t* tag) {
  static std::atomic<int> counter{0};
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  std::wstring path = std::wstring(directory) + L"velmora-" + tag + L"-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".pcm";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"";
  DWORD written = 0;
  const bool ok = bytes.empty() ||
                  (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  CloseHandle(file);
  return ok ? path : L"";
}

void RemoveFile(const std::wstring& path) {
  if (!path.empty()) DeleteFileW(path.c_str());
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size);
  if (ok) bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
    ok = ReadFile(file, bytes.data() + done, chunk, &got, nullptr) && got > 0;
    done += got;
  }
  CloseHandle(file);
  return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() ||
                  (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  CloseHandle(file);
  return ok;
}

bool WriteHoleFile(const std::wstring& path, LONGLONG size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

namespace {
void RemoveTree(const std::wstring& directory) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((directory + L"*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(directory + name + L"\\");
      else DeleteFileW((directory + name).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(directory.c_str());
}
}  // namespace

ScratchDirectory::ScratchDirectory(const wchar_t* tag) {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path = std::wstring(temp) + L"velmora " + tag + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++) + L"\\";
  created = CreateDirectoryW(path.c_str(), nullptr) != 0;
}

ScratchDirectory::~ScratchDirectory() {
  if (created) RemoveTree(path);
}

std::vector<std::wstring> ScratchDirectory::FilesOtherThan(const std::vector<std::wstring>& except) const {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring file = path + entry.cFileName;
    if (std::find(except.begin(), except.end(), file) == except.end()) found.push_back(file);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return found;
}

int ProcessThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

REFERENCE_TIME StampOf(LONGLONG position, DWORD bytesPerSecond) {
  return static_cast<REFERENCE_TIME>(static_cast<double>(position) * 10000000.0 / static_cast<double>(bytesPerSecond));
}

std::wstring ModuleUnderTest::BuiltModulePath() { return WindowsPathOf(VELMORA_MODULE_FILE); }

HRESULT ModuleUnderTest::Load(const std::wstring& path) {
  module = LoadLibraryW(path.c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) return HRESULT_FROM_WIN32(GetLastError());
  const CLSID* classes[2] = {&CLSID_PcmStreamFilter, &CLSID_PcmFormatPage};
  for (int i = 0; i < 2; ++i) {
    HRESULT hr = getClassObject(*classes[i], IID_IClassFactory, reinterpret_cast<void**>(&factories[i]));
    if (FAILED(hr)) return hr;
    hr = CoRegisterClassObject(*classes[i], factories[i], CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void ModuleUnderTest::Unload() {
  for (int i = 0; i < 2; ++i) {
    if (cookies[i]) CoRevokeClassObject(cookies[i]);
    cookies[i] = 0;
    if (factories[i]) factories[i]->Release();
    factories[i] = nullptr;
  }
  // The module stays loaded: the graph manager may still hold objects until COM is uninitialised.
}

void GraphEnvironment::SetUp() {
  comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ASSERT_TRUE(comInitialised);
  const std::wstring path = ModuleUnderTest::BuiltModulePath();
  const HRESULT hr = moduleUnderTest.Load(path);
  ASSERT_EQ(S_OK, hr) << "loading the module from " << std::string(path.begin(), path.end());
}

void GraphEnvironment::TearDown() {
  moduleUnderTest.Unload();
  if (comInitialised) CoUninitialize();
}

int CountEvents(IMediaEvent* events, long code) {
  int count = 0;
  long event = 0;
  LONG_PTR first = 0, second = 0;
  while (events->GetEvent(&event, &first, &second, 0) == S_OK) {
    if (event == code) ++count;
    events->FreeEventParams(event, first, second);
  }
  return count;
}

HRESULT RunUntilComplete(ParserGraph& graph, DWORD timeoutMs) {
  IMediaEvent* events = graph.Events();
  CountEvents(events, 0);
  HRESULT hr = graph.Control()->Run();
  if (FAILED(hr)) return hr;
  const DWORD begin = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - begin;
    if (spent >= timeoutMs) return E_ABORT;
    long event = 0;
    LONG_PTR first = 0, second = 0;
    if (events->GetEvent(&event, &first, &second, static_cast<long>(timeoutMs - spent)) != S_OK) continue;
    events->FreeEventParams(event, first, second);
    if (event == EC_COMPLETE) return S_OK;
    if (event == EC_ERRORABORT || event == EC_USERABORT) return FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
  }
}

int ThreadBaselineAfterOneRun(IMediaControl* control, Recording& recording) {
  if (FAILED(control->Run())) return -1;
  if (!WaitFor([&] { return !recording.Samples().empty(); })) return -1;
  if (control->Stop() != S_OK) return -1;
  Sleep(200);  // lets threads that end with the stop finish leaving
  return ProcessThreadCount();
}

}  // namespace graphkit
