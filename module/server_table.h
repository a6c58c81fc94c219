// The class table as registration reads it. The module's entry point owns the real table
// (FactoryTemplates and ModuleInstance) and hands registration this view of it, so registration
// needs nothing else of the entry point and tests can register tables of their own.
#pragma once

#include "platform/com.h"

struct FilterSetupData;

// One class of the table.
struct ServerRow {
  LPCWSTR name;                  // written as the default value of the class key
  const CLSID* classId;
  const FilterSetupData* setup;  // handed to the filter mapper; null for classes that are not filters
};

class ServerTable {
 public:
  // The module whose file COM is to load for every row.
  virtual HMODULE Module() const = 0;
  virtual int RowCount() const = 0;
  // Row `index`, 0 <= index < RowCount(), in table order.
  virtual ServerRow Row(int index) const = 0;

 protected:
  ~ServerTable() = default;
};

// The module's own table, defined beside FactoryTemplates; DllRegisterServer and DllUnregisterServer
// register it.
const ServerTable& ModuleServerTable();
