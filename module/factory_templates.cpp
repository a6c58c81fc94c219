#include "module/factory_templates.h"

#include "filter/pcm_identifiers.h"
#include "filter/pcm_stream_filter.h"

// The filter's registration data joins the row together with the module's registration.
const FactoryTemplate FactoryTemplates[] = {
    {u"Velmora LPCM Quorbell", &CLSID_PcmStreamFilter, CreatePcmStreamFilter, nullptr, nullptr},
};
const int FactoryTemplateCount = sizeof(FactoryTemplates) / sizeof(FactoryTemplates[0]);
