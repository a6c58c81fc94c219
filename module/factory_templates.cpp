#include "module/factory_templates.h"

#include <cassert>

#include "filter/pcm_stream_filter.h"
#include "framework/com_object_base.h"
#include "identifiers/pcm_identifiers.h"
#include "mfsource/lpcm_byte_stream_handler.h"
#include "module/module_state.h"
#include "module/pcm_filter_setup_data.h"
#include "module/server_table.h"
#include "page/pcm_format_page.h"

namespace {
// The page's create function answers its object; the table hands out non-delegating unknowns.
IUnknown* CreateFormatPageObject(IUnknown* outer, HRESULT* result) {
  ComObjectBase* page = CreatePcmFormatPage(outer, result);
  return page != nullptr ? page->NonDelegatingUnknown() : nullptr;
}

IUnknown* CreateByteStreamHandlerObject(IUnknown* outer, HRESULT* result) {
  ComObjectBase* handler = LpcmByteStreamHandler::Create(outer, result);
  return handler != nullptr ? handler->NonDelegatingUnknown() : nullptr;
}
}  // namespace

const FactoryTemplate FactoryTemplates[] = {
    {u"Velmora LPCM Quorbell", &CLSID_PcmStreamFilter, CreatePcmStreamFilter, nullptr, &PcmStreamFilterSetupData},
    {u"LPCM Setting", &CLSID_PcmFormatPage, CreateFormatPageObject, nullptr, nullptr},
    {u"Velmora LPCM Byte Stream Handler", &CLSID_LpcmByteStreamHandler, CreateByteStreamHandlerObject, nullptr, nullptr},
};
const int FactoryTemplateCount = sizeof(FactoryTemplates) / sizeof(FactoryTemplates[0]);

namespace {
// Registration's view of the class table: every row's name, class and setup data, served from
// the module DllMain recorded.
class FactoryTemplateServerTable final : public ServerTable {
 public:
  HMODULE Module() const override { return ModuleInstance; }
  int RowCount() const override { return FactoryTemplateCount; }
  ServerRow Row(int index) const override {
    assert(index >= 0 && index < FactoryTemplateCount && "a row of the table");
    const FactoryTemplate& row = FactoryTemplates[index];
    return ServerRow{row.name, row.classId, row.setupData};
  }
};
const FactoryTemplateServerTable serverTable;
}  // namespace

const ServerTable& ModuleServerTable() { return serverTable; }
