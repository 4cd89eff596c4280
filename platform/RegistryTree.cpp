// The registry's keys and values in memory: lookup by name without regard to case, creation
// of sub-keys, and the deletion of a key with everything below it.
#include <algorithm>

#include "platform/RegistryInternal.h"

namespace tvplatform {
namespace {

// Holds the registry tree: each key has a list of values and a map of sub-keys, and points back to
// its parent. Names match without regard to ASCII case, and bytes outside A to Z compare as they
// are. RegistryNameEqual serves the value list and the root names, while RegistryNameLess provides
// an ordering under the same folding, so the two must fold alike. Sub-keys are shared objects, so
// one can outlive its removal from the tree; MarkRegistryKeyDeleted leaves such a key empty and
// flagged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool RegistryNameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool RegistryNameLess::operator()(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so those of 0x80 and up sort after ASCII whatever the sign of
    // char.
    auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  // With equal beginnings the shorter name comes first: "Run" before "RunOnce". Only names of
  // equal length and folded content are equivalent, as in RegistryNameEqual.
  return a.size() < b.size();
}

RegistryValue* RegistryKey::FindValue(std::string_view valueName) {
  for (RegistryValue& v : values)
    if (RegistryNameEqual(v.name, valueName)) return &v;
  return nullptr;
}

void RegistryKey::SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data) {
  // An existing value keeps its place and the spelling of its name; only type and data change.
  if (RegistryValue* v = FindValue(valueName)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  values.push_back(RegistryValue{std::string(valueName), type, std::move(data)});
}

bool RegistryKey::DeleteValue(std::string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) {
    return RegistryNameEqual(v.name, valueName);
  });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view subName) {
  auto it = subkeys.find(subName);
  return it == subkeys.end() ? nullptr : it->second.get();
}

RegistryKey* RegistryKey::ObtainSubkey(std::string_view subName, bool& created) {
  created = false;
  if (RegistryKey* existing = FindSubkey(subName)) return existing;
  auto key = std::make_shared<RegistryKey>();
  key->name = std::string(subName);
  key->parent = this;
  // Taken before the emplace, which moves the shared pointer into the map and leaves key empty.
  RegistryKey* raw = key.get();
  subkeys.emplace(key->name, std::move(key));
  created = true;
  return raw;
}

size_t RegistryKey::Depth() const {
  size_t depth = 0;
  // Counts the steps up to the root: a root gives 0, HKEY_USERS\A\B gives 2.
  for (const RegistryKey* k = parent; k; k = k->parent) ++depth;
  return depth;
}

void MarkRegistryKeyDeleted(RegistryKey& key) {
  // Goes down before the clear, which would drop the links to the sub-keys and leave those still
  // held elsewhere unmarked.
  for (auto& entry : key.subkeys) MarkRegistryKeyDeleted(*entry.second);
  key.subkeys.clear();
  key.values.clear();
  key.deleted = true;
  // A key that outlives the tree must not point to a parent that may be gone. The key's entry in
  // its parent's map is not touched here, so removing it is up to the caller.
  key.parent = nullptr;
}

const char* RegistryRootName(size_t index) {
  // The order fixes which index in RegistryRoots each root has.
  static const char* const kNames[kRegistryRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                         "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  return index < kRegistryRootCount ? kNames[index] : "";
}

RegistryRoots MakeEmptyRegistryRoots() {
  RegistryRoots roots;
  for (size_t i = 0; i < kRegistryRootCount; ++i) {
    roots[i] = std::make_shared<RegistryKey>();
    roots[i]->name = RegistryRootName(i);
  }
  return roots;
}

}  // namespace tvplatform
