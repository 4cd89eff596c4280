// Element names of the option-value storage: the ten-digit form, reading an ID back, the
// check of names from outside, and the choice of a new element's name.
#include "host/StorageElementNames.h"

#include <cstdint>
#include <set>

#include "platform/ComCore.h"
#include "platform/ComPtr.h"

namespace {

constexpr ULONG kLargestId = 0xFFFFFFFFu;

void FreeName(STATSTG& stat) {
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  stat.pwcsName = nullptr;
}

}  // namespace

std::u16string FormatElementName(ULONG id) {
  std::u16string name(10, u'0');
  for (size_t i = name.size(); i-- > 0 && id; id /= 10)
    name[i] = static_cast<OLECHAR>(u'0' + id % 10);
  return name;
}

ULONG ElementNameId(const OLECHAR* name) {
  if (!name) return 0;
  uint64_t value = 0;
  for (; *name >= u'0' && *name <= u'9'; ++name) {
    value = value * 10 + static_cast<uint64_t>(*name - u'0');
    if (value > kLargestId) return kLargestId;
  }
  return static_cast<ULONG>(value);
}

bool IsStorageElementName(const OLECHAR* name, size_t length) {
  if (!name || length == 0 || length > kStorageNameMax) return false;
  for (size_t i = 0; i < length; ++i) {
    OLECHAR c = name[i];
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'!') return false;
  }
  return true;
}

bool NextElementName(IStorage* storage, std::u16string& name) {
  if (!storage) return false;
  CComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements) return false;
  // Every element's ID, not only the last one's: a name that is not a number, or the
  // largest ID, would otherwise lead to a name some element already has.
  std::set<ULONG> taken;
  bool any = false;
  ULONG last = 0;
  STATSTG stat{};
  while (elements->Next(1, &stat, nullptr) == S_OK) {
    last = ElementNameId(stat.pwcsName);
    taken.insert(last);
    any = true;
    FreeName(stat);
  }
  ULONG id = any ? last + 1 : 0;
  if (any && (last == kLargestId || taken.count(id))) {
    id = 0;
    for (ULONG used : taken) {
      if (used != id) break;
      if (id == kLargestId) return false;
      ++id;
    }
  }
  name = FormatElementName(id);
  return true;
}
