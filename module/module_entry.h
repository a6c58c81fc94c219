// The module's entry points that are not about registration, and the table-driven steps behind
// them. The steps take the table as arguments so that they can be driven with any rows.
#pragma once

#include "module/factory_template.h"
#include "platform/kernel.h"

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved);
HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object);
HRESULT WINAPI DllCanUnloadNow();
}

// Process attach: stops thread notifications for `instance`, records PlatformId (the version
// query's answer, else VER_PLATFORM_WIN32_WINDOWS) and ModuleInstance, then calls every row's init
// function with TRUE in table order.
void AttachModule(HINSTANCE instance, const FactoryTemplate* rows, int rowCount);
// Process detach: every row's init function with FALSE, in table order.
void DetachModule(const FactoryTemplate* rows, int rowCount);

// A new class factory, with one reference, for the first row whose class identifier equals
// `classId`. A null `object` gives E_POINTER; an interface other than IID_IUnknown and
// IID_IClassFactory gives E_NOINTERFACE (whatever the class); an unknown class gives
// CLASS_E_CLASSNOTAVAILABLE. *object is written only when a row matched: null if the factory could
// not be allocated (E_OUTOFMEMORY).
HRESULT GetClassObject(const FactoryTemplate* rows, int rowCount, REFCLSID classId, REFIID iid, void** object);

// S_FALSE while ModuleLockCount is above 0 or any counted object lives, else S_OK.
HRESULT CanUnloadModule();
