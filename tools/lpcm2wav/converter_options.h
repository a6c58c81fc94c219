// The converter's command line and its checks, kept apart from the graph so they can be tested.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

#include "velmora_pcm_format.h"

struct ConverterOptions {
  std::wstring input;
  std::wstring output;
  DWORD rate = 44100;
  WORD bits = 16;
  WORD channels = 2;
  double startSeconds = 0.0;
  bool quiet = false;

  WAVEFORMATEX Format() const;
};

// Parses the arguments after the program name. On failure answers false with a one-line reason
// in `error` (which rule is broken, or which argument is wrong); `syntax` tells a malformed command
// line (worth showing the usage) from a well-formed one that asks for an invalid format.
bool ParseConverterOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                           bool& syntax);

extern const char* const kConverterUsage;
