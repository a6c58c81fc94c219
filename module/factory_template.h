// One row of the module's class table: what DllGetClassObject matches a class identifier against,
// how the class factory builds an instance, and what registration writes for the class.
#pragma once

#include "platform/com.h"

struct FilterSetupData;

// Builds one instance. `result` enters as S_OK; the function (and the constructors it runs) may set
// it to a failure. Answers the new object's non-delegating unknown with a reference count of 0, or
// null when the object could not be allocated.
using CreateFunction = IUnknown* (*)(IUnknown* outer, HRESULT* result);
// Called for the row with TRUE when the module is loaded and with FALSE when it is unloaded.
using InitFunction = void (*)(BOOL loading, const CLSID* classId);

struct FactoryTemplate {
  LPCWSTR name;                        // the class key's default value
  const CLSID* classId;
  CreateFunction create;
  InitFunction init;                   // or null
  const FilterSetupData* setupData;    // null for classes that are not filters
};
