// Control surface of the hosted string resources: the strings LoadStringA and LoadStringW find.
// The Windows build reads them from the module's resource section; the hosted build has no
// resource compiler, so tests and tools place the strings they need here. Nothing here exists in
// the Windows build.
#pragma once

#include <cstdint>
#include <string>

namespace hosted {

// Makes string `id` exist with `text` (for every module handle).
void SetStringResource(uint32_t id, const std::u16string& text);
void ClearStringResources();

}  // namespace hosted
