#include "module/factory_templates.h"

#include "filter/pcm_identifiers.h"
#include "filter/pcm_stream_filter.h"
#include "module/filter_setup_data.h"

const FactoryTemplate FactoryTemplates[] = {
    {u"Velmora LPCM Quorbell", &CLSID_PcmStreamFilter, CreatePcmStreamFilter, nullptr, &PcmStreamFilterSetupData},
};
const int FactoryTemplateCount = sizeof(FactoryTemplates) / sizeof(FactoryTemplates[0]);
