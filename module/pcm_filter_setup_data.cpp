#include "module/pcm_filter_setup_data.h"

#include "identifiers/pcm_identifiers.h"

namespace {

// "Any type" and "no particular filter" are pointers to GUID_NULL: the IFilterMapper walk reads
// through every one of these pointers.
const REGPINTYPES kInputTypes[] = {{&GUID_NULL, &MEDIASUBTYPE_LpcmStream}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

const REGFILTERPINS kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, kInputTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, kOutputTypes},
};

}  // namespace

const FilterSetupData PcmStreamFilterSetupData = {&CLSID_PcmStreamFilter, u"Velmora LPCM Parser",
                                                  kMeritOnlyWhenAddedByClient, 2, kPins};
