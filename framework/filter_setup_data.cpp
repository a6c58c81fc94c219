#include "framework/filter_setup_data.h"

namespace {

constexpr HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT NotRegisteredAsSuccess(HRESULT hr) { return hr == kNotRegistered ? S_OK : hr; }

// A failure ends the walk, except the mapper's "not registered", which the walk passes over.
bool EndsWalk(HRESULT hr) { return FAILED(hr) && hr != kNotRegistered; }

// `hr` is the result of the call before; the result of the last call made is returned.
HRESULT RegisterPins(const FilterSetupData& setup, IFilterMapper* mapper, HRESULT hr) {
  for (UINT p = 0; p < setup.pinCount; ++p) {
    const REGFILTERPINS& pin = setup.pins[p];
    hr = mapper->RegisterPin(*setup.classId, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                             *pin.clsConnectsToFilter, pin.strConnectsToPin);
    if (EndsWalk(hr)) return hr;
    for (UINT t = 0; t < pin.nMediaTypes; ++t) {
      const REGPINTYPES& type = pin.lpMediaType[t];
      hr = mapper->RegisterPinType(*setup.classId, pin.strName, *type.clsMajorType, *type.clsMinorType);
      if (EndsWalk(hr)) return hr;
    }
  }
  return hr;
}

}  // namespace

HRESULT RegisterWithFilterMapper2(const FilterSetupData* setup, IFilterMapper2* mapper, BOOL registering) {
  if (setup == nullptr) return S_FALSE;
  HRESULT hr = mapper->UnregisterFilter(nullptr, nullptr, *setup->classId);
  if (registering) {
    REGFILTER2 registration{};
    registration.dwVersion = 1;
    registration.dwMerit = setup->merit;
    registration.cPins = setup->pinCount;
    registration.rgPins = setup->pins;
    hr = mapper->RegisterFilter(*setup->classId, setup->name, nullptr, nullptr, nullptr, &registration);
  }
  return NotRegisteredAsSuccess(hr);
}

HRESULT RegisterWithFilterMapper(const FilterSetupData* setup, IFilterMapper* mapper, BOOL registering) {
  if (setup == nullptr) return S_FALSE;
  HRESULT hr = mapper->UnregisterFilter(*setup->classId);
  if (!registering) return NotRegisteredAsSuccess(hr);
  hr = mapper->RegisterFilter(*setup->classId, setup->name, setup->merit);
  if (EndsWalk(hr)) return hr;
  return NotRegisteredAsSuccess(RegisterPins(*setup, mapper, hr));
}
