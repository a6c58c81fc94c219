/*
 * Keeps a text record per filter and builds the lines that go into it. Enter starts a record,
 * Append extends it and Remove drops it, each under the store's mutex and keyed by the class's
 * GUID text. The line builders touch no store, so a caller formats a line first and then hands it
 * over; the store adds the line end itself.
 */
#include "tests/support/mapper_store.h"

#include <cstdio>

#include "tests/support/call_log.h"

namespace fakes {

namespace {
std::string GuidOrNull(const GUID* guid) { return guid == nullptr ? "null" : GuidText(*guid); }
}  // namespace

void MapperStore::Enter(const CLSID& filter, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_[GuidText(filter)] = line + "\n";
}

bool MapperStore::Append(const CLSID& filter, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto record = records_.find(GuidText(filter));
  if (record == records_.end()) return false;
  record->second += line + "\n";
  return true;
}

void MapperStore::Remove(const CLSID& filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(GuidText(filter));
}

bool MapperStore::Holds(const CLSID& filter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.count(GuidText(filter)) == 1;
}

// Works on the copy that Records returns, so the store is not locked while the text is built.
std::string RegistrationsText(const MapperStore& store) {
  std::string text;
  for (const auto& record : store.Records()) {
    size_t begin = 0;
    // The piece runs through its '\n': in "a\nbc\n" the first is "a\n" from 0, the second "bc\n"
    // from 2.
    for (size_t end; (end = record.second.find('\n', begin)) != std::string::npos; begin = end + 1) {
      text += record.first + " " + record.second.substr(begin, end - begin + 1);
    }
  }
  return text;
}

std::map<std::string, std::string> MapperStore::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::string FilterLine(LPCWSTR name, DWORD merit) {
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(merit));
  return "filter " + NarrowText(name) + ", merit " + text;
}

std::string PinLine(LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many, const GUID* connectsToFilter,
                    LPCWSTR connectsToPin) {
  // The flags print as numbers, so a BOOL of 2 stays distinct from TRUE, which prints 1.
  return "pin " + NarrowText(name) + ", " + std::to_string(rendered) + ", " + std::to_string(output) + ", " +
         std::to_string(zero) + ", " + std::to_string(many) + ", " + GuidOrNull(connectsToFilter) + ", " +
         NarrowText(connectsToPin);
}

std::string PinTypeLine(LPCWSTR pin, const GUID* majorType, const GUID* subType) {
  return "type of " + NarrowText(pin) + ": " + GuidOrNull(majorType) + ", " + GuidOrNull(subType);
}

}  // namespace fakes
