/* A client that creates the parser by its class, as any program does, and prints the file of the
   module the class was loaded from: the registered module of the client's own architecture. */
#include <windows.h>
#include <initguid.h>
#include <dshow.h>
#include <stdio.h>

#include "velmora_lpcm.h"

int main(void) {
  IBaseFilter* filter = NULL;
  HMODULE module = NULL;
  char path[MAX_PATH];
  HRESULT hr;

  CoInitialize(NULL);
  hr = CoCreateInstance(&CLSID_PcmStreamFilter, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&filter);
  if (FAILED(hr)) {
    printf("create CLSID_PcmStreamFilter: 0x%08lX\n", (unsigned long)hr);
    return 1;
  }
  /* The object's method table lies in the module that made it. */
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCSTR)filter->lpVtbl, &module) ||
      GetModuleFileNameA(module, path, MAX_PATH) == 0) {
    printf("no module holds the filter (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  printf("%d-bit client: %s\n", (int)(sizeof(void*) * 8), path);
  filter->lpVtbl->Release(filter);
  CoUninitialize();
  return 0;
}
