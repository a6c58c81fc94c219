// The module's part for the page tests: the test program stands in for the module, so its own
// resources are the module's, handed to the pages at start-up as the module's DllMain hands them.
#include "page/dialog_resources.h"
#include "platform/kernel.h"

namespace {
const bool resourcesGiven = (SetPageResourceModule(GetModuleHandleA(nullptr), VER_PLATFORM_WIN32_NT), true);
}  // namespace
