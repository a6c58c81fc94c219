// A class table in the parser filter's shape under test-only identifiers (a filter, a page and an
// input subtype that nothing a graph builds can pick up), for registration against Wine's real
// registry and filter mapper, and what that mapper then lists for the test subtype. Test programs
// that may run at once use tables of different identifiers.
#pragma once

#include <string>

#include "framework/filter_setup_data.h"
#include "tests/support/server_table_value.h"

namespace regtest {

class TestClassTable {
 public:
  TestClassTable(const CLSID& filterClass, const CLSID& pageClass, const GUID& streamSubtype);
  TestClassTable(const TestClassTable&) = delete;
  TestClassTable& operator=(const TestClassTable&) = delete;

  // The test program stands in for the module: its own file is what gets registered.
  const ServerTable& Table() const { return table; }
  const CLSID& FilterClass() const { return filterClass; }
  const CLSID& PageClass() const { return pageClass; }
  // "CLSID\{...}" of the two classes.
  const std::string& FilterKey() const { return filterKey; }
  const std::string& PageKey() const { return pageKey; }
  // The names (each followed by ';') the filter mapper lists for an input of the test subtype at
  // `merit` or better, of the test filter only.
  std::u16string MatchingFilterNames(DWORD merit) const;

 private:
  const CLSID filterClass;
  const CLSID pageClass;
  const GUID streamSubtype;
  const std::string filterKey;
  const std::string pageKey;
  const REGPINTYPES inputTypes[1];
  const REGPINTYPES outputTypes[1];
  const REGFILTERPINS pins[2];
  const FilterSetupData setup;
  const fakes::ServerTableValue table;
};

// This program's file, as GetModuleFileNameA gives it.
std::string ProgramPath();
// The server key tree that registering `classKey` writes for this program.
std::string ServerKeyTree(const std::string& classKey);

}  // namespace regtest
