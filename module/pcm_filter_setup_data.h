// The parser filter's entry in the system's filter registry: "Velmora LPCM Parser" at the merit of
// a filter that graph building never picks by itself, an input that takes the headerless LPCM
// stream of any major type and an output of audio of any subtype. The setup data of the filter's
// row of the class table.
#pragma once

#include "framework/filter_setup_data.h"

// The parser is used only where a client adds it to its graph: the stream has no header, so any
// file that nothing else reads would match its input. Graph building passes over filters of this
// merit (the platform's MERIT_DO_NOT_USE) when it looks for an intermediate filter.
constexpr DWORD kMeritOnlyWhenAddedByClient = MERIT_DO_NOT_USE;
static_assert(kMeritOnlyWhenAddedByClient == 0x00200000, "the merit registered for the parser");

extern const FilterSetupData PcmStreamFilterSetupData;
