// The parser filter's entry in the system's filter registry: "Velmora LPCM Parser" at normal merit,
// an input that takes the headerless LPCM stream of any major type and an output of audio of any
// subtype. The setup data of the filter's row of the class table.
#pragma once

#include "framework/filter_setup_data.h"

extern const FilterSetupData PcmStreamFilterSetupData;
