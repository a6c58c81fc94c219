#include "tests/kit/result_code_printer.h"

#include <cinttypes>
#include <cstdio>

#include "platform/com.h"
#include "platform/dshow_types.h"
#include "platform/stream.h"

namespace velmora_test {
namespace {
struct NamedCode {
  HRESULT code;
  const char* name;
};

#define NAMED(code) {code, #code}
// Every result code the platform layer declares, but S_OK and S_FALSE: 0 and 1 are counts as
// often as codes, and print as themselves.
constexpr NamedCode namedCodes[] = {
    NAMED(E_NOTIMPL), NAMED(E_NOINTERFACE), NAMED(E_POINTER), NAMED(E_FAIL), NAMED(E_UNEXPECTED),
    NAMED(E_OUTOFMEMORY), NAMED(E_INVALIDARG), NAMED(CLASS_E_NOAGGREGATION),
    NAMED(CLASS_E_CLASSNOTAVAILABLE), NAMED(REGDB_E_CLASSNOTREG), NAMED(RPC_E_CHANGED_MODE),
    NAMED(STG_E_MEDIUMFULL), NAMED(VFW_S_NO_MORE_ITEMS), NAMED(VFW_S_STATE_INTERMEDIATE),
    NAMED(VFW_S_NO_STOP_TIME), NAMED(VFW_E_INVALIDMEDIATYPE), NAMED(VFW_E_INVALIDSUBTYPE),
    NAMED(VFW_E_ENUM_OUT_OF_SYNC), NAMED(VFW_E_ALREADY_CONNECTED), NAMED(VFW_E_NO_TYPES),
    NAMED(VFW_E_NO_ACCEPTABLE_TYPES), NAMED(VFW_E_INVALID_DIRECTION), NAMED(VFW_E_NOT_CONNECTED),
    NAMED(VFW_E_NO_ALLOCATOR), NAMED(VFW_E_RUNTIME_ERROR), NAMED(VFW_E_BUFFER_NOTSET),
    NAMED(VFW_E_BUFFER_OVERFLOW), NAMED(VFW_E_BADALIGN), NAMED(VFW_E_ALREADY_COMMITTED),
    NAMED(VFW_E_BUFFERS_OUTSTANDING), NAMED(VFW_E_NOT_COMMITTED), NAMED(VFW_E_SIZENOTSET),
    NAMED(VFW_E_NO_CLOCK), NAMED(VFW_E_NOT_FOUND), NAMED(VFW_E_CANNOT_CONNECT),
    NAMED(VFW_E_STATE_CHANGED), NAMED(VFW_E_NOT_STOPPED), NAMED(VFW_E_NOT_PAUSED),
    NAMED(VFW_E_NOT_RUNNING), NAMED(VFW_E_WRONG_STATE), NAMED(VFW_E_TYPE_NOT_ACCEPTED),
    NAMED(VFW_E_TIMEOUT), NAMED(VFW_E_INVALID_FILE_FORMAT), NAMED(VFW_E_INVALID_FILE_VERSION),
    NAMED(VFW_E_SAMPLE_TIME_NOT_SET), NAMED(VFW_E_MEDIA_TIME_NOT_SET),
};
#undef NAMED

std::string Hex(uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, bits);
  return text;
}
}  // namespace

std::string ComparedIntegerText(long long value) {
  if (value < INT32_MIN || value > UINT32_MAX) return std::to_string(value);
  const auto bits = static_cast<uint32_t>(value);
  for (const NamedCode& named : namedCodes) {
    if (static_cast<uint32_t>(named.code) == bits) return Hex(bits) + " (" + named.name + ")";
  }
  // The failure bit with a facility below 0x800: a result code, whatever its name.
  if ((bits & 0xF8000000u) == 0x80000000u) {
    if ((bits & 0xFFFF0000u) == 0x80070000u) return Hex(bits) + " (Win32 error " + std::to_string(bits & 0xFFFFu) + ")";
    return Hex(bits) + " (" + std::to_string(value) + ")";
  }
  return std::to_string(value);
}
}  // namespace velmora_test
