// The option supplier's values in a structured storage: each option's sub-storage is wrapped
// as a value collection so the same value routines fill it and read it back.
#include "host/COptionSupplier.h"

#include "host/IStorageCollectionImpl.h"
#include "host/OptionFramework.h"
#include "host/OptionTables.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;

// The class of the stored value objects: the framework's value class, so values saved here
// come back as the objects the value routines read.
CLSID ValueItemClass() {
  CLSID clsid{};
  if (FAILED(CLSIDFromProgIDA(kOptionValueProgId, &clsid))) return CLSID{};
  return clsid;
}

bool IsChainRow(const OLECHAR* name) {
  return std::u16string_view(name) == std::u16string_view(kChainToDispatchOption);
}

}  // namespace

bool COptionSupplier::LoadOptionValues(IStorage* storage) {
  if (!storage) return false;
  CComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements) return false;
  CLSID itemClass = ValueItemClass();
  STATSTG stat{};
  while (elements->Next(1, &stat, nullptr) == S_OK) {
    CComPtr<IStorage> option;
    if (stat.type == STGTY_STORAGE &&
        SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, kOpenMode, nullptr, 0, &option))) {
      IStorageCollectionImpl collection(option, itemClass);
      ApplyOptionValues(nullptr, &collection);
    }
    CoTaskMemFree(stat.pwcsName);
    stat.pwcsName = nullptr;
  }
  return true;
}

bool COptionSupplier::SaveOptionValues(IStorage* storage, BOOL /*sameAsLoad*/) {
  if (!storage) return false;
  CLSID itemClass = ValueItemClass();
  for (const OptionTableEntry* row = GetOptionTable(); row && row->name; ++row) {
    if (IsChainRow(row->name)) continue;
    CComPtr<IStorage> option;
    if (FAILED(storage->CreateStorage(row->name, kCreateMode, 0, 0, &option))) continue;
    IStorageCollectionImpl collection(option, itemClass);
    CComVariant optionID(row->name);
    FillCurrentValues(&optionID, &collection);
  }
  return true;
}
