// A storage wrapped as a value collection of the option framework: each element holds one
// item object, persisted through its own persistence interface, and named by the item's
// numeric ID. It lives on the caller's stack for one call (its reference count does
// nothing), so the option supplier's value routines can fill or read a storage by name.
#pragma once

#include <string>

#include "interface/Tessaravine.h"
#include "platform/DispatchImpl.h"
#include "platform/Storage.h"

class IStorageCollectionImpl : public IDispatchImpl<IComCollection> {
 public:
  // The storage stays the caller's; items are objects of itemClass.
  IStorageCollectionImpl(IStorage* storage, REFCLSID itemClass)
      : m_pStorage(storage), m_itemClass(itemClass) {}
  virtual ~IStorageCollectionImpl() = default;
  IStorageCollectionImpl(const IStorageCollectionImpl&) = delete;
  IStorageCollectionImpl& operator=(const IStorageCollectionImpl&) = delete;

  // Only ever used by the one call it was made for.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }

  HRESULT get__NewEnum(IUnknown** pVal) override;
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT Add(VARIANT item) override;
  HRESULT Remove(LONG index) override;
  HRESULT Clear() override;
  HRESULT Modify(LONG index, VARIANT item) override;
  HRESULT get_ItemID(LONG index, VARIANT* id, VARIANT* item) override;
  HRESULT get_ItemByID(LONG id, VARIANT* item) override;
  HRESULT RemoveByID(LONG id) override;
  HRESULT ModifyByID(LONG id, VARIANT item) override;

  // The element at index (in name order): its name and kind; false past the end.
  static bool ElementAt(IStorage* storage, ULONG index, std::u16string& name, DWORD& type);
  // The item of the named element, loaded into a new object of the item class, with its
  // ItemData set to the ID; VT_EMPTY when any step fails.
  static void ReadItem(IStorage* storage, REFCLSID itemClass, const std::u16string& name,
                       DWORD type, VARIANT* out);

 protected:
  // Hooks after a change, with the item concerned (VT_EMPTY for Clear).
  virtual void OnItemAdded(const VARIANT&) {}
  virtual void OnItemModified(const VARIANT&) {}
  virtual void OnItemRemoved(const VARIANT&) {}

 private:
  bool ElementById(LONG id, std::u16string& name, DWORD& type);
  HRESULT SaveItem(const VARIANT& item, const std::u16string& name, DWORD mode, VARIANT* saved);
  bool Destroy(const std::u16string& name);

  IStorage* m_pStorage;
  CLSID m_itemClass;
};
