// DllRegisterServer and DllUnregisterServer with every platform call they make failing once in turn:
// every registry call, every creation of a filter mapper and every call into one, every allocation.
// A run whose call failed answers a failure code; it may answer success only where the failed call
// has an alternative that completes the work (IFilterMapper when IFilterMapper2 cannot be made, a
// removal of the earlier registration that the new one replaces anyway), and then with the complete
// result. After every run, a DllUnregisterServer without faults answers S_OK and leaves nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module/dll_registration.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/registry.h"
#include "tests/support/call_log.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_filter_mapper2.h"
#include "tests/support/registry_tree.h"

namespace reliability {
namespace {

using fakes::ComRef;
using Records = std::map<std::string, std::string>;

const std::string kModuleFile = "C:\\Program Files\\Velmora\\velmora_lpcm.ax";
const std::string kFilterKey = "CLSID\\{438605F1-1312-4999-AFE1-739760C78EFA}";
const std::string kPageKey = "CLSID\\{31A42FB9-3A18-4813-8DFC-5D0551C8E4F4}";
constexpr HRESULT kRefused = E_FAIL;
// More calls of one kind than either entry point makes.
constexpr uint64_t kMostCallsOfAKind = 200;

enum class Mappers { Both, OnlyFirstGeneration };

// The platform a registration run meets: the hosted registry and COM serving fake mappers that
// share one store, as the platform's two mappers do. Creating a mapper can be made to fail.
class Platform {
 public:
  explicit Platform(Mappers offered) {
    hosted::ClearRegistry();
    hosted::ClearClassTable();
    hosted::SetModuleFileName(kModuleFile);
    if (offered == Mappers::Both) {
      hosted::RegisterClass(CLSID_FilterMapper2, [this](IUnknown*, REFIID iid, void** object) {
        return Create(mapper2.get(), iid, object);
      });
    }
    hosted::RegisterClass(CLSID_FilterMapper, [this](IUnknown*, REFIID iid, void** object) {
      return Create(mapper.get(), iid, object);
    });
  }
  ~Platform() {
    hosted::ClearClassTable();
    hosted::ClearRegistry();
  }

  std::string Keys() const { return fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey) +
                                    fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey); }
  Records Registered() const { return store->Records(); }

  // Makes the `occurrence`th call of `entry`'s method ("mapper2.RegisterFilter(...)") fail; false
  // for a method the fakes cannot fail.
  bool FailMapperCall(const std::string& entry, size_t occurrence) {
    const std::string method = entry.substr(0, entry.find('('));
    std::map<std::string, fakes::AnswerScript*> scripts = {
        {"mapper2.UnregisterFilter", &mapper2->unregisterFilter}, {"mapper2.RegisterFilter", &mapper2->registerFilter},
        {"mapper.UnregisterFilter", &mapper->unregisterFilter},   {"mapper.RegisterFilter", &mapper->registerFilter},
        {"mapper.RegisterPin", &mapper->registerPin},             {"mapper.RegisterPinType", &mapper->registerPinType}};
    auto script = scripts.find(method);
    if (script == scripts.end()) return false;
    script->second->SetNth(occurrence, kRefused);
    return true;
  }
  void ClearMapperScripts() {
    for (fakes::AnswerScript* script : {&mapper2->unregisterFilter, &mapper2->registerFilter, &mapper->unregisterFilter,
                                        &mapper->registerFilter, &mapper->registerPin, &mapper->registerPinType}) {
      script->Restart();
    }
  }

  const fakes::SharedLog log = fakes::NewLog();
  const fakes::SharedMapperStore store = fakes::NewMapperStore();
  ComRef<fakes::FakeFilterMapper2> mapper2{new fakes::FakeFilterMapper2(log, "mapper2", store)};
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(log, "mapper", store)};
  size_t creations = 0;
  size_t failCreation = 0;  // the ordinal of the creation that fails; 0: none

 private:
  template <class Mapper>
  HRESULT Create(Mapper* which, REFIID iid, void** object) {
    if (++creations == failCreation) return E_OUTOFMEMORY;
    return which->QueryInterface(iid, object);
  }
};

// One call to fail: arms it on the platform, and tells afterwards whether the run reached it. The
// faults of one family fail the calls of one kind by their ordinal: once one is not reached, no
// later one of the family is.
struct Fault {
  std::string family;
  std::string name;
  std::function<void(Platform&)> arm;
  std::function<bool(Platform&)> reached;
};

std::vector<Fault> RegistryFaults() {
  using hosted::RegistryCall;
  struct Call {
    RegistryCall call;
    const char* name;
  };
  // A failing RegCloseKey has no result anyone could act on: the module does not look at it.
  const Call calls[] = {{RegistryCall::CreateKey, "RegCreateKeyA"},   {RegistryCall::OpenKey, "RegOpenKeyExA"},
                        {RegistryCall::DeleteKey, "RegDeleteKeyA"},   {RegistryCall::EnumKey, "RegEnumKeyExA"},
                        {RegistryCall::EnumValue, "RegEnumValueA"},   {RegistryCall::SetValue, "RegSetValueA"},
                        {RegistryCall::SetValueEx, "RegSetValueExA"}, {RegistryCall::QueryValue, "RegQueryValueA"},
                        {RegistryCall::QueryValueEx, "RegQueryValueExA"}};
  std::vector<Fault> faults;
  for (const Call& c : calls) {
    for (uint64_t n = 1; n <= kMostCallsOfAKind; ++n) {
      faults.push_back({c.name, std::string(c.name) + " #" + std::to_string(n),
                        [c, n](Platform&) { hosted::FailRegistryCall(c.call, n, ERROR_ACCESS_DENIED); },
                        [c, n](Platform&) { return hosted::RegistryCallsSeen(c.call) >= n; }});
    }
  }
  return faults;
}

std::vector<Fault> AllocationFaults() {
  struct Kind {
    hosted::Fault kind;
    const char* name;
  };
  const Kind kinds[] = {{hosted::Fault::Heap, "heap allocation"},
                        {hosted::Fault::TaskMemory, "task memory"},
                        {hosted::Fault::EventCreation, "event creation"},
                        {hosted::Fault::ThreadCreation, "thread creation"}};
  std::vector<Fault> faults;
  for (const Kind& k : kinds) {
    for (uint64_t n = 1; n <= kMostCallsOfAKind; ++n) {
      faults.push_back({k.name, std::string(k.name) + " #" + std::to_string(n),
                        [k, n](Platform&) { hosted::FailNth(k.kind, n); },
                        [k](Platform&) { return hosted::FailedCallSite(k.kind) != nullptr; }});
    }
  }
  return faults;
}

// The mapper creations and calls of a run without faults, each failed in a run of its own.
std::vector<Fault> MapperFaults(size_t creations, const std::vector<std::string>& calls) {
  std::vector<Fault> faults;
  for (size_t n = 1; n <= creations; ++n) {
    faults.push_back({"mapper creation", "mapper creation #" + std::to_string(n), [n](Platform& p) { p.failCreation = n; },
                      [n](Platform& p) { return p.creations >= n; }});
  }
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& entry = calls[i];
    const size_t occurrence = ++seen[entry.substr(0, entry.find('('))];
    faults.push_back({"mapper call " + std::to_string(i + 1), entry + " #" + std::to_string(occurrence),
                      [entry, occurrence](Platform& p) { EXPECT_TRUE(p.FailMapperCall(entry, occurrence)) << entry; },
                      [i](Platform& p) { return p.log->Entries().size() > i; }});
  }
  return faults;
}

struct Outcome {
  HRESULT result = S_OK;
  std::string keys;
  Records registered;
};

enum class Operation { Register, Unregister };
const char* NameOf(Operation o) { return o == Operation::Register ? "DllRegisterServer" : "DllUnregisterServer"; }

// Runs `operation` (an unregistration after a clean registration) with `fault` armed, then a clean
// DllUnregisterServer; answers what the faulted run did and records every problem.
Outcome RunWith(Mappers offered, Operation operation, const Fault* fault, bool* reached,
                std::vector<std::string>& problems, std::vector<std::string>* calls = nullptr,
                size_t* creations = nullptr) {
  Platform platform(offered);
  if (operation == Operation::Unregister && DllRegisterServer() != S_OK) problems.push_back("registering first failed");
  // The faulted run's calls are counted from here.
  platform.log->Clear();
  platform.ClearMapperScripts();
  platform.creations = 0;
  if (fault != nullptr) fault->arm(platform);
  Outcome outcome;
  outcome.result = operation == Operation::Register ? DllRegisterServer() : DllUnregisterServer();
  if (reached != nullptr) *reached = fault != nullptr && fault->reached(platform);
  hosted::ResetFaults();
  for (hosted::RegistryCall c = hosted::RegistryCall::CreateKey; c <= hosted::RegistryCall::QueryValueEx;
       c = static_cast<hosted::RegistryCall>(static_cast<int>(c) + 1)) {
    hosted::FailRegistryCall(c, 0, 0);
  }
  platform.failCreation = 0;
  platform.ClearMapperScripts();
  if (calls != nullptr) *calls = platform.log->Entries();
  if (creations != nullptr) *creations = platform.creations;
  outcome.keys = platform.Keys();
  outcome.registered = platform.Registered();

  if (hosted::OpenRegistryKeyCount() != 0) problems.push_back("a registry key was left open");
  if (hosted::ComInitialisationDepth() != 0) problems.push_back("COM initialisation not balanced");
  const HRESULT cleanup = DllUnregisterServer();
  if (cleanup != S_OK) problems.push_back("the following DllUnregisterServer answered " + fakes::HexResult(cleanup));
  if (!platform.Keys().empty()) problems.push_back("keys left after the following DllUnregisterServer");
  if (!platform.Registered().empty()) problems.push_back("the filter is still registered with the mapper");
  if (platform.mapper2->RefCount() != 1 || platform.mapper->RefCount() != 1) problems.push_back("a mapper kept");
  return outcome;
}

TEST(RegistrationFaultWalk, EveryFailedCallOfRegistrationAndUnregistrationIsReported) {
  size_t runs = 0;
  size_t failures = 0;
  std::vector<std::string> recovered;  // runs that completed the work through an alternative
  for (Mappers offered : {Mappers::Both, Mappers::OnlyFirstGeneration}) {
    for (Operation operation : {Operation::Register, Operation::Unregister}) {
      const std::string label = std::string(NameOf(operation)) +
                                (offered == Mappers::Both ? "" : " with only the first generation mapper");
      SCOPED_TRACE(label);
      std::vector<std::string> problems;
      std::vector<std::string> calls;
      size_t creations = 0;
      const Outcome reference = RunWith(offered, operation, nullptr, nullptr, problems, &calls, &creations);
      ASSERT_EQ(S_OK, reference.result);
      ASSERT_TRUE(problems.empty()) << problems.front();
      ASSERT_FALSE(calls.empty());
      if (operation == Operation::Register) {
        ASSERT_NE("", reference.keys);
        ASSERT_EQ(1u, reference.registered.size());
      }

      std::vector<Fault> faults = RegistryFaults();
      const std::vector<Fault> allocations = AllocationFaults();
      const std::vector<Fault> mapperFaults = MapperFaults(creations, calls);
      faults.insert(faults.end(), allocations.begin(), allocations.end());
      faults.insert(faults.end(), mapperFaults.begin(), mapperFaults.end());
      std::set<std::string> exhausted;
      for (const Fault& fault : faults) {
        if (exhausted.count(fault.family)) continue;
        std::vector<std::string> runProblems;
        bool reached = false;
        const Outcome run = RunWith(offered, operation, &fault, &reached, runProblems);
        if (!reached) {
          exhausted.insert(fault.family);
          continue;
        }
        ++runs;
        if (SUCCEEDED(run.result)) recovered.push_back(label + ", failing " + fault.name);
        // Success after a failed call only with the whole work done.
        if (SUCCEEDED(run.result) && (run.keys != reference.keys || run.registered != reference.registered)) {
          runProblems.push_back("answered " + fakes::HexResult(run.result) + " with the work undone");
        }
        if (runProblems.empty()) continue;
        ++failures;
        std::string all;
        for (const std::string& p : runProblems) all += "\n  " + p;
        ADD_FAILURE() << label << ", failing " << fault.name << ":" << all;
        ASSERT_LT(failures, 20u) << "too many faulty runs to go on";
      }
    }
  }
  std::printf("registration fault walk: %zu runs with a failed call, %zu of them completed otherwise:\n", runs,
              recovered.size());
  for (const std::string& run : recovered) std::printf("  %s\n", run.c_str());
  EXPECT_GT(runs, 0u);
}

}  // namespace
}  // namespace reliability
