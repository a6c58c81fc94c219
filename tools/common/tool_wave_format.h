// The WAVEFORMATEX and VelmoraPcmFormat of the tools' own code: the SDK's record in the Windows
// programs, which include <windows.h> beside it, and the platform layer's declaration of the same
// record in the native build, where the command line, the guess and the WAV header are tested
// under the sanitizers.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmreg.h>
#else
#include "platform/wave_format.h"
#endif

#include "velmora_pcm_format.h"
