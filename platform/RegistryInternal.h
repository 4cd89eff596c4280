// The registry's tree of keys and values, shared by the Reg* calls and by the text form in
// which the tree is saved to and loaded from its file.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace tvplatform {

// Names compare without regard to ASCII case, as the platform's keys and values do.
bool RegistryNameEqual(std::string_view a, std::string_view b);

struct RegistryNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct RegistryValue {
  std::string name;  // empty for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::string name;
  RegistryKey* parent = nullptr;  // null for a root and for a deleted key
  bool deleted = false;
  std::map<std::string, std::shared_ptr<RegistryKey>, RegistryNameLess> subkeys;
  std::vector<RegistryValue> values;

  RegistryValue* FindValue(std::string_view valueName);
  void SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data);
  bool DeleteValue(std::string_view valueName);
  RegistryKey* FindSubkey(std::string_view subName);
  // The sub-key of that name, created when missing (created tells which).
  RegistryKey* ObtainSubkey(std::string_view subName, bool& created);
  // How many keys lie above this one, the root being at depth 0.
  size_t Depth() const;
};

// Marks the key and everything below it deleted and lets go of its contents, so that only
// the keys still held by open handles stay in memory.
void MarkRegistryKeyDeleted(RegistryKey& key);

// Deeper keys than this are refused, as on the platform.
constexpr size_t kRegistryMaxDepth = 512;

constexpr size_t kRegistryRootCount = 4;
using RegistryRoots = std::array<std::shared_ptr<RegistryKey>, kRegistryRootCount>;

// The roots' names in the order of their predefined handles (classes, current user, local
// machine, users).
const char* RegistryRootName(size_t index);
RegistryRoots MakeEmptyRegistryRoots();

// The text form: see RegistryDump in Registry.h.
std::vector<std::string> WriteRegistryText(const RegistryRoots& roots);
// Parses the text form into fresh roots; ERROR_BADKEY for a malformed line.
LONG ReadRegistryText(std::string_view text, RegistryRoots& roots);

}  // namespace tvplatform
