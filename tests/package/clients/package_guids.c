/* Defines the header's identifiers the first way the SDK offers: INITGUID before every header. */
#define INITGUID
#include <windows.h>

#include "velmora_lpcm.h"
