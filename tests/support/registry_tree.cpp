/*
 * Prints a registry subtree as text and writes single strings into it. AppendKey opens a key,
 * collects and sorts its values, then does the same with its subkeys and calls itself for each, so
 * the text does not depend on enumeration order. ValueText decides how each value looks.
 */
#include "tests/support/registry_tree.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "module/registry_key.h"

namespace fakes {
namespace {

constexpr DWORD kNameCapacity = 16384;  // the longest value name the registry allows, and more
constexpr DWORD kDataCapacity = 65536;

// Only a to z are folded, and to upper case, which matters for characters between the two cases:
// '_' sorts after 'Z' and so after every letter.
bool LessWithoutCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(x) < upper(y);
  });
}

std::string ValueText(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  std::string line = name.empty() ? "@=" : "\"" + name + "\"=";
  // The bytes "ab\0" qualify. "a\0b\0" has an inner zero and "ab" no terminator, so both print as
  // hex, as does an empty value; the size test comes first because it guards data[size - 1].
  const bool plainString = type == REG_SZ && size > 0 && data[size - 1] == 0 &&
                           std::find(data, data + size - 1, BYTE{0}) == data + size - 1;
  if (plainString) return line + "\"" + std::string(reinterpret_cast<const char*>(data), size - 1) + "\"";
  char hex[16];
  std::snprintf(hex, sizeof hex, "hex(%u):", static_cast<unsigned>(type));
  line += hex;
  // A REG_DWORD of 1 has type 4 and prints as hex(4):01,00,00,00.
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", data[i]);
    line += hex;
  }
  return line;
}

void AppendKey(HKEY parent, const std::string& name, const std::string& path, std::string* out) {
  RegistryKey key;
  // A key that does not open adds nothing, not even its heading.
  if (key.Open(parent, name.c_str(), KEY_READ) != ERROR_SUCCESS) return;
  *out += "[" + path + "]\n";

  std::vector<std::pair<std::string, std::string>> values;
  std::vector<char> valueName(kNameCapacity);
  std::vector<BYTE> data(kDataCapacity);
  for (DWORD i = 0;; ++i) {
    // Both sizes are set again on each turn, because the call overwrites them with the lengths it
    // found.
    DWORD nameLength = kNameCapacity;
    DWORD type = 0;
    DWORD size = kDataCapacity;
    if (RegEnumValueA(key.get(), i, valueName.data(), &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::string text(valueName.data(), nameLength);
    values.emplace_back(text, ValueText(text, type, data.data(), size));
  }
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return LessWithoutCase(a.first, b.first); });
  for (const auto& value : values) *out += value.second + "\n";

  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    char subKey[MAX_PATH];
    DWORD length = MAX_PATH;
    if (RegEnumKeyExA(key.get(), i, subKey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subKeys.emplace_back(subKey, length);
  }
  std::sort(subKeys.begin(), subKeys.end(), LessWithoutCase);
  // Recurses while this key is still open, since each subkey is opened relative to it.
  for (const std::string& subKey : subKeys) AppendKey(key.get(), subKey, path + "\\" + subKey, out);
}

}  // namespace

std::string RegistryTree(HKEY root, const std::string& path) {
  std::string out;
  AppendKey(root, path, path, &out);
  return out;
}

LONG WriteRegistryString(HKEY root, const std::string& path, const char* valueName, const std::string& data) {
  RegistryKey key;
  LONG error = key.Create(root, path.c_str());
  if (error != ERROR_SUCCESS || valueName == nullptr) return error;
  // The size counts the terminator, so text without inner zeros reads back through ValueText as a
  // quoted string. An empty valueName sets the default value.
  return RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
}

}  // namespace fakes
