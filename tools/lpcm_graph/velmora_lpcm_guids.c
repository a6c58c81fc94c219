/* The public header's identifiers, defined once for every program built on lpcm_graph (the
   converter, the bench, the black-box tests); their other sources include the header as it is. */
#include <windows.h>
#include <mmreg.h>

#include <initguid.h>

#include "velmora_lpcm.h"
