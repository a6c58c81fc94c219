// A filter's constant description for the system's filter registry, and the two walks that hand it
// to a filter mapper. The caller creates and releases the mapper; the walks only call it.
#pragma once

#include "platform/dshow.h"

struct FilterSetupData {
  const CLSID* classId;
  const WCHAR* name;
  DWORD merit;
  UINT pinCount;
  // Handed unchanged to IFilterMapper2 as a version-1 pin array. Every GUID pointer in it points at
  // a GUID (GUID_NULL for "any"), never null: the IFilterMapper walk reads through each.
  const REGFILTERPINS* pins;
};

// Removes any earlier registration, then registers the record (when `registering`). S_FALSE for a
// null record; a filter that is not registered counts as success.
HRESULT RegisterWithFilterMapper2(const FilterSetupData* setup, IFilterMapper2* mapper, BOOL registering);
HRESULT RegisterWithFilterMapper(const FilterSetupData* setup, IFilterMapper* mapper, BOOL registering);
