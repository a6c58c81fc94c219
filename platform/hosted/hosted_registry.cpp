// Hosted registry: an in-memory tree behind the ANSI registry functions, answering as Windows does
// where the module and its tests can tell: key and value names compare without case and keep the
// case they were created with, a key with subkeys cannot be deleted, handles carry the rights they
// were opened with, and a handle of a deleted key stays open but answers ERROR_KEY_DELETED.
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosted/hosted_mutex.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/registry.h"

namespace {

// Folds ASCII letters only, independent of locale: "Software" becomes "SOFTWARE", while a byte
// above 0x7F stays as it is. Map lookups and insertions must use this form, or two spellings of
// one name would become two entries.
std::string Fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The maps own downwards through shared_ptr, and parent is a plain pointer, so there is no
// ownership cycle. The pointer cannot dangle, because a node leaves the tree only through
// MarkDeleted, which clears parent in the whole subtree.
struct Node {
  std::string name;
  Node* parent = nullptr;  // null for a root and for a deleted key
  bool deleted = false;
  hosted::KeyGuard guard = hosted::KeyGuard::None;
  std::map<std::string, std::shared_ptr<Node>> children;  // by folded name, so enumeration is sorted
  std::map<std::string, Value> values;                    // by folded name
};

// Holding a shared_ptr keeps the node alive after it has left the tree, so a later call can still
// read its deleted flag.
struct OpenKey {
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
};

// One counter and trigger per registry function. failAt counts from 1, and 0 means nothing is
// armed.
struct ArmedFault {
  uint64_t seen = 0;
  uint64_t failAt = 0;
  DWORD error = ERROR_SUCCESS;
};

constexpr int kRoots = 5;
// Sizes the faults array, which is indexed by the enumerator's value, so QueryValueEx has to stay
// the highest one.
constexpr int kCalls = static_cast<int>(hosted::RegistryCall::QueryValueEx) + 1;

// The nodes reached from the roots and the handles are guarded by the mutex too.
struct Registry {
  hosted::HostedMutex mutex;
  std::shared_ptr<Node> roots[kRoots] GUARDED_BY(mutex);
  std::map<ULONG_PTR, OpenKey> handles GUARDED_BY(mutex);
  ULONG_PTR nextHandle GUARDED_BY(mutex) = 0x1000;
  ArmedFault faults[kCalls] GUARDED_BY(mutex);

  Registry() { MakeRoots(); }
  void MakeRoots() REQUIRES(mutex) {
    for (auto& root : roots) root = std::make_shared<Node>();
  }
};

// Built on first use, so callers do not depend on the initialisation order of other translation
// units.
Registry& State() {
  static Registry registry;
  return registry;
}

int RootIndex(HKEY key) {
  const HKEY predefined[kRoots] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                                   HKEY_CURRENT_CONFIG};
  for (int i = 0; i < kRoots; ++i) {
    if (key == predefined[i]) return i;
  }
  return -1;
}

// Covers a wider range than the five roots. Only RegCloseKey asks this; for a value in the range
// that is no root, Resolve still answers ERROR_INVALID_HANDLE.
bool IsPredefined(HKEY key) {
  const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
  return value >= PredefinedKeyValue(0x80000000u) && value <= PredefinedKeyValue(0x800000FFu);
}

// Whether this call of `call` is the armed one, and its error.
bool Injected(Registry& r, hosted::RegistryCall call, LONG* error) REQUIRES(r.mutex) {
  ArmedFault& fault = r.faults[static_cast<int>(call)];
  // Counts even when nothing is armed, which is what RegistryCallsSeen reports. With failAt 3,
  // calls 1 and 2 pass, call 3 fails, and call 4 passes again because seen has moved beyond the
  // trigger.
  ++fault.seen;
  if (fault.failAt == 0 || fault.seen != fault.failAt) return false;
  *error = static_cast<LONG>(fault.error);
  return true;
}

// Turns a key argument into its node and rights. Roots are tried first and carry full access;
// other values must be in the handle table. The outputs are written only on success.
LONG Resolve(Registry& r, HKEY key, std::shared_ptr<Node>* node, REGSAM* granted) REQUIRES(r.mutex) {
  const int root = RootIndex(key);
  if (root >= 0) {
    *node = r.roots[root];
    *granted = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto it = r.handles.find(reinterpret_cast<ULONG_PTR>(key));
  if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
  if (it->second.node->deleted) return ERROR_KEY_DELETED;
  *node = it->second.node;
  *granted = it->second.granted;
  return ERROR_SUCCESS;
}

// Splits "a\b\c"; an empty component (leading, doubled or trailing separator) is refused.
bool SplitPath(LPCSTR path, std::vector<std::string>* parts) {
  // No path yields no parts, so Walk ends on the key it started from.
  if (path == nullptr || *path == '\0') return true;
  std::string part;
  for (const char* c = path;; ++c) {
    // The terminator is handled like a separator so that the last component is stored too. For
    // "a\b" the loop stores "a" at the backslash and "b" at the terminator; for "a\" it meets the
    // terminator with an empty part and refuses.
    if (*c == '\\' || *c == '\0') {
      if (part.empty()) return false;
      parts->push_back(part);
      part.clear();
      if (*c == '\0') return true;
    } else {
      part += *c;
    }
  }
}

// Walks (creating when asked) from `start` to the key named by `path`.
LONG Walk(std::shared_ptr<Node> start, LPCSTR path, bool create, std::shared_ptr<Node>* found) {
  std::vector<std::string> parts;
  // The whole path is split before the first step, so a malformed one creates no keys.
  if (!SplitPath(path, &parts)) return ERROR_BAD_PATHNAME;
  std::shared_ptr<Node> node = std::move(start);
  for (const std::string& part : parts) {
    auto it = node->children.find(Fold(part));
    if (it != node->children.end()) {
      node = it->second;
      continue;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    auto child = std::make_shared<Node>();
    child->name = part;
    child->parent = node.get();
    node->children.emplace(Fold(part), child);
    node = child;
  }
  // Only the guard of the final key counts; guarded keys passed on the way do not stop the walk.
  // An Unnamable key answers as if absent, although enumerating its parent still lists it.
  if (node->guard == hosted::KeyGuard::NoAccess) return ERROR_ACCESS_DENIED;
  if (node->guard == hosted::KeyGuard::Unnamable) return ERROR_FILE_NOT_FOUND;
  *found = node;
  return ERROR_SUCCESS;
}

HKEY NewHandle(Registry& r, std::shared_ptr<Node> node, REGSAM granted) REQUIRES(r.mutex) {
  // Values rise by 4 (0x1000, 0x1004, ...) and closed ones are not recycled, so a stale handle is
  // reported as invalid instead of reaching another key.
  const ULONG_PTR value = r.nextHandle;
  r.nextHandle += 4;
  r.handles.emplace(value, OpenKey{std::move(node), granted});
  return reinterpret_cast<HKEY>(value);
}

// MAXIMUM_ALLOWED grants everything; otherwise bits outside KEY_ALL_ACCESS are dropped. The result
// is what later calls on the handle are checked against.
REGSAM GrantedFor(REGSAM requested) {
  if (requested & MAXIMUM_ALLOWED) return KEY_ALL_ACCESS;
  return requested & KEY_ALL_ACCESS;
}

void MarkDeleted(Node& node) {
  node.deleted = true;
  node.parent = nullptr;
  // Descendants are marked before the map lets go of them, since open handles may keep some alive
  // and must see the flag.
  for (auto& child : node.children) MarkDeleted(*child.second);
  node.children.clear();
}

// The copy-out rule shared by the value queries: size only, too small, or the bytes.
LONG CopyData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* size) {
  const DWORD needed = static_cast<DWORD>(bytes.size());
  // A null buffer is a size query and succeeds even without a size pointer. With a buffer the size
  // is required: 5 stored bytes against a size of 3 copy nothing, set the size to 5 and return
  // ERROR_MORE_DATA.
  if (data == nullptr) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a character buffer whose capacity includes the terminator.
LONG CopyName(const std::string& name, LPSTR buffer, DWORD* length) {
  if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
  // "abc" needs a capacity of 4; with 3 the call fails and leaves the length untouched. On success
  // the length becomes 3, without the terminator.
  if (name.size() >= *length) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *length = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Creates or overwrites a value. A null or empty name means the key's default value, stored under
// "". Null data is accepted only with size 0, which stores an empty value.
LONG StoreValue(Node& node, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const std::string given = name ? name : "";
  Value& value = node.values[Fold(given)];
  // After "Path" is created, writing "PATH" finds the same entry and changes its type and data,
  // but enumeration still returns "Path".
  if (value.name.empty()) value.name = given;  // an existing value keeps the case it was created with
  value.type = type;
  value.data.assign(data, data + size);
  return ERROR_SUCCESS;
}

}  // namespace

namespace hosted {

// Handles are left in the table on purpose of the count: they still show in OpenRegistryKeyCount
// and can be closed, but any other use answers ERROR_KEY_DELETED because the old trees are marked
// before new roots replace them.
void ClearRegistry() {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  for (auto& root : r.roots) MarkDeleted(*root);
  r.MakeRoots();
  for (auto& fault : r.faults) fault = ArmedFault{};
}

size_t OpenRegistryKeyCount() {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  return r.handles.size();
}

// Follows the path itself instead of calling Walk, which would refuse a key already guarded; this
// way a guard can be changed or lifted. It creates nothing and returns false when the root, path
// or key is not found.
bool GuardRegistryKey(HKEY root, const std::string& path, KeyGuard guard) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  const int index = RootIndex(root);
  if (index < 0) return false;
  std::vector<std::string> parts;
  if (!SplitPath(path.c_str(), &parts)) return false;
  Node* node = r.roots[index].get();
  for (const std::string& part : parts) {
    auto it = node->children.find(Fold(part));
    if (it == node->children.end()) return false;
    node = it->second.get();
  }
  node->guard = guard;
  return true;
}

void FailRegistryCall(RegistryCall call, uint64_t failAt, uint32_t error) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  // Restarts the count at 0, so failAt is relative to this call; a failAt of 0 disarms the fault.
  r.faults[static_cast<int>(call)] = ArmedFault{0, failAt, error};
}

// Counts calls since the last FailRegistryCall or ClearRegistry, including those that were made to
// fail or were refused afterwards for bad arguments.
uint64_t RegistryCallsSeen(RegistryCall call) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  return r.faults[static_cast<int>(call)].seen;
}

}  // namespace hosted

using hosted::RegistryCall;

extern "C" {

LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  // Injection comes before the argument checks, here and in the other functions that use it, so an
  // armed call changes nothing in the tree and refused calls are counted as well.
  if (Injected(r, RegistryCall::CreateKey, &error)) return error;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Node> parent;
  REGSAM granted = 0;
  error = Resolve(r, key, &parent, &granted);
  if (error != ERROR_SUCCESS) return error;
  std::shared_ptr<Node> node;
  error = Walk(parent, subKey, true, &node);
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(r, node, KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

// The new handle's rights come from the access argument alone; those of the parent handle are not
// consulted.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::OpenKey, &error)) return error;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Node> parent;
  REGSAM granted = 0;
  error = Resolve(r, key, &parent, &granted);
  if (error != ERROR_SUCCESS) return error;
  std::shared_ptr<Node> node;
  error = Walk(parent, subKey, false, &node);
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(r, node, GrantedFor(access));
  return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::CloseKey, &error)) return error;
  if (IsPredefined(key)) return ERROR_SUCCESS;
  // Looks in the table directly because Resolve would refuse a deleted key, whose handle must
  // still be closable. Erasing the entry may release the last reference to such a node. A second
  // close finds nothing and answers ERROR_INVALID_HANDLE.
  return r.handles.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::DeleteKey, &error)) return error;
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Node> parent;
  REGSAM granted = 0;
  error = Resolve(r, key, &parent, &granted);
  if (error != ERROR_SUCCESS) return error;
  std::shared_ptr<Node> node;
  error = Walk(parent, subKey, false, &node);
  if (error != ERROR_SUCCESS) return error;
  if (node->parent == nullptr) return ERROR_ACCESS_DENIED;  // a root
  // An empty subKey names the key behind the handle itself, so that key can be deleted this way
  // too, under the same conditions.
  if (!node->children.empty() || node->guard != hosted::KeyGuard::None) return ERROR_ACCESS_DENIED;
  // The owner has to be saved first, since MarkDeleted clears parent. The local shared_ptr keeps
  // the node, and the name used for the erase, alive until the function returns.
  Node* owner = node->parent;
  MarkDeleted(*node);
  owner->children.erase(Fold(node->name));
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD*, LPSTR className,
                          DWORD* classLength, FILETIME* lastWriteTime) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::EnumKey, &error)) return error;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  if (!(granted & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  // The index is a position in the sorted map, so deleting a key moves later ones down: after
  // removing index 0, the former index 1 answers at 0. A caller that deletes while enumerating has
  // to allow for that.
  if (index >= node->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = node->children.begin();
  std::advance(it, index);
  error = CopyName(it->second->name, name, nameLength);
  if (error != ERROR_SUCCESS) return error;
  // Keys carry no class here, so a class buffer with room receives an empty string.
  if (className && classLength && *classLength > 0) {
    className[0] = '\0';
    *classLength = 0;
  }
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, DWORD* nameLength, DWORD*, DWORD* type,
                          BYTE* data, DWORD* dataSize) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::EnumValue, &error)) return error;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  if (!(granted & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
  auto it = node->values.begin();
  std::advance(it, index);
  // The name is copied before the data, so when the data buffer is too small the name and type are
  // already filled in and dataSize holds the size needed.
  error = CopyName(it->second.name, valueName, nameLength);
  if (error != ERROR_SUCCESS) return error;
  if (type) *type = it->second.type;
  return CopyData(it->second.data, data, dataSize);
}

LONG WINAPI RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::SetValue, &error)) return error;
  if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  // With a subkey the path is created as needed and the handle's rights are not checked;
  // KEY_SET_VALUE matters only when the write goes to the handle's own key.
  if (subKey && *subKey) {
    error = Walk(node, subKey, true, &node);
    if (error != ERROR_SUCCESS) return error;
  } else if (!(granted & KEY_SET_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  // The size argument is ignored: the string and its terminator are stored.
  return StoreValue(*node, nullptr, REG_SZ, reinterpret_cast<const BYTE*>(data),
                    static_cast<DWORD>(std::strlen(data) + 1));
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::SetValueEx, &error)) return error;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  if (!(granted & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return StoreValue(*node, valueName, type, data, dataSize);
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  LONG error = ERROR_SUCCESS;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  if (!(granted & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // A null name selects the default value, which is stored under "".
  return node->values.erase(Fold(valueName ? valueName : "")) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::QueryValueEx, &error)) return error;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  if (!(granted & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  auto it = node->values.find(Fold(valueName ? valueName : ""));
  if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
  // The type is written before the data is copied, so a size query or an ERROR_MORE_DATA answer
  // delivers it too.
  if (type) *type = it->second.type;
  return CopyData(it->second.data, data, dataSize);
}

LONG WINAPI RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, LONG* dataSize) {
  Registry& r = State();
  hosted::HostedLock lock(r.mutex);
  LONG error = ERROR_SUCCESS;
  if (Injected(r, RegistryCall::QueryValue, &error)) return error;
  std::shared_ptr<Node> node;
  REGSAM granted = 0;
  error = Resolve(r, key, &node, &granted);
  if (error != ERROR_SUCCESS) return error;
  // As in RegSetValueA, the right is checked only for the handle's own key, but here a missing
  // subkey is an error and is not created.
  if (subKey && *subKey) {
    error = Walk(node, subKey, false, &node);
    if (error != ERROR_SUCCESS) return error;
  } else if (!(granted & KEY_QUERY_VALUE)) {
    return ERROR_ACCESS_DENIED;
  }
  auto it = node->values.find("");
  // One zero byte, so a size query on an unset default reports 1.
  static const std::vector<BYTE> kEmpty(1, 0);  // an unset default reads as ""
  // CopyData works on a DWORD while the caller passes a LONG, hence the local copy. It is written
  // back on failure too, so the caller learns the size needed.
  DWORD size = dataSize ? static_cast<DWORD>(*dataSize) : 0;
  error = CopyData(it == node->values.end() ? kEmpty : it->second.data, reinterpret_cast<BYTE*>(data),
                   dataSize ? &size : nullptr);
  if (dataSize) *dataSize = static_cast<LONG>(size);
  return error;
}

}  // extern "C"
