/*
 * Builds a registration table from linked structures: the table points to the filter setup, the
 * setup to its pins and the pins to their media types, with the class ids and subtype held in the
 * same object. The object must therefore outlive every use of its table. Once registered, the
 * filter is looked up again through the system's filter mapper, and two helpers give the program
 * path and the registry text to compare with.
 */
#include "tests/module/test_class_table.h"

#include "platform/com.h"
#include "platform/dshow.h"
#include "platform/kernel.h"
#include "tests/support/call_log.h"

namespace regtest {

namespace {
std::string KeyOf(const CLSID& classId) { return "CLSID\\" + fakes::GuidText(classId); }
}  // namespace

// The addresses go through this-> because the bare names mean the constructor's reference
// parameters, whose targets may be gone once it returns.
TestClassTable::TestClassTable(const CLSID& filterClass, const CLSID& pageClass, const GUID& streamSubtype)
    : filterClass(filterClass),
      pageClass(pageClass),
      streamSubtype(streamSubtype),
      filterKey(KeyOf(filterClass)),
      pageKey(KeyOf(pageClass)),
      inputTypes{{&GUID_NULL, &this->streamSubtype}},
      outputTypes{{&MEDIATYPE_Audio, &GUID_NULL}},
      pins{{u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, inputTypes},
           {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, outputTypes}},
      setup{&this->filterClass, u"Velmora Registration Test Filter", MERIT_NORMAL, 2, pins},
      table(nullptr, {{u"Velmora Registration Test Class", &this->filterClass, &setup},
                      {u"Velmora Registration Test Page", &this->pageClass, nullptr}}) {}

std::u16string TestClassTable::MatchingFilterNames(DWORD merit) const {
  IFilterMapper* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&mapper)))) {
    return u"(no mapper)";
  }
  std::u16string names;
  IEnumRegFilters* filters = nullptr;
  // TRUE asks for filters with an input, and GUID_NULL leaves the major type open, so the subtype
  // does the matching.
  if (SUCCEEDED(mapper->EnumMatchingFilters(&filters, merit, TRUE, GUID_NULL, streamSubtype, FALSE, FALSE, GUID_NULL,
                                            GUID_NULL)) &&
      filters != nullptr) {
    REGFILTER* found = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &found, &fetched) == S_OK && fetched == 1) {
      // The mapper may list other filters too; the name is copied before its record is freed.
      if (found->Clsid == filterClass) names += std::u16string(found->Name) + u";";
      CoTaskMemFree(found);
    }
    filters->Release();
  }
  mapper->Release();
  return names;
}

std::string ProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

std::string ServerKeyTree(const std::string& classKey) {
  return "[" + classKey + "\\InprocServer32]\n@=\"" + ProgramPath() + "\"\n\"ThreadingModel\"=\"Both\"\n";
}

}  // namespace regtest
