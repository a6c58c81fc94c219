// The module's class table. Walks run from the first row to FactoryTemplateCount; there is no
// terminating row.
#pragma once

#include "module/factory_template.h"

extern const FactoryTemplate FactoryTemplates[];
extern const int FactoryTemplateCount;
