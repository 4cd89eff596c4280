// The component's collections of VARIANTs, in layers over the dispatch implementation of a
// collection interface: items with 0-based positions, a count and an enumerator; adding,
// removing, changing and clearing with hooks; and the face of the interface, either without
// access by ID or with access by each item's "ID" property.
#pragma once

#include <new>
#include <vector>

#include "model/CDispatchHelper.h"
#include "platform/ComVariant.h"
#include "platform/EnumVariant.h"

// Copy policy of the items: an item leaves the collection as a copy with references followed.
struct _CopyVariant {
  static void init(VARIANT* p) { VariantInit(p); }
  static HRESULT copy(VARIANT* dest, const VARIANT* src) { return VariantCopyInd(dest, src); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

// Layer 1: the items (m_coll, owned by the collection), _NewEnum, Count and the item by a
// position. Base is the dispatch implementation of the interface (IDispatchImpl<IFoo, ...>).
// The enumerator holds a reference on the collection and walks m_coll by index, so it stays
// valid when the collection changes while it runs.
template <class Base, class Container = std::vector<CComVariant>, class ItemType = VARIANT,
          class CopyPolicy = _CopyVariant,
          class EnumType = CComEnumVariantOnContainer<Container, CComSingleThreadModel>>
class IMyCollectionOnSTLImpl : public Base {
 public:
  // A new enumerator over the live items; E_POINTER for a null out, the enumerator's
  // failure with a null out.
  HRESULT get__NewEnum(IUnknown** ppUnk) override {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    IUnknown* owner = static_cast<IDispatch*>(this);
    return EnumType::Create(owner, &m_coll, IID_IUnknown, reinterpret_cast<void**>(ppUnk));
  }

  HRESULT get_Count(LONG* pcount) override {
    if (!pcount) return E_POINTER;
    *pcount = static_cast<LONG>(m_coll.size());
    return S_OK;
  }

  // The item at Index (an Index of 0 or less is the first item) copied into pvar with
  // references followed; E_FAIL with pvar untouched past the last item or when there are
  // none; E_POINTER for a null pvar.
  HRESULT ItemAt(LONG Index, VARIANT* pvar) {
    if (!pvar) return E_POINTER;
    size_t position = Index <= 0 ? 0 : static_cast<size_t>(Index);
    if (position >= m_coll.size()) return E_FAIL;
    return CopyPolicy::copy(pvar, &m_coll[position]);
  }

  Container m_coll;

 protected:
  virtual ~IMyCollectionOnSTLImpl() = default;
};

// Layer 2: Add, Clear, and Remove and Modify by position, each followed by its hook. Items
// are stored by value: a by-reference VARIANT is stored as the value it refers to, never as
// the caller's variable.
template <class Base, class Container = std::vector<CComVariant>>
class IMyVariantCollectionOnSTLImpl : public IMyCollectionOnSTLImpl<Base, Container> {
 public:
  using IMyCollectionOnSTLImpl<Base, Container>::m_coll;

  // Appends a copy of Item, then OnAdd(Item). A value that cannot be copied is refused with
  // the copy's failure and the items stay as they were.
  HRESULT Add(VARIANT Item) override {
    CComVariant copy;
    HRESULT hr = VariantCopyInd(&copy, &Item);
    if (FAILED(hr)) return hr;
    try {
      m_coll.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    OnAdd(Item);
    return S_OK;
  }

  // Removes every item, then OnRemove(VT_EMPTY).
  HRESULT Clear() override {
    m_coll.clear();
    CComVariant empty;
    OnRemove(empty);
    return S_OK;
  }

  // E_FAIL for an Index outside the items; otherwise the item is removed (later ones move up),
  // then OnRemove(the removed item).
  HRESULT RemoveAt(LONG Index) {
    if (!IsPosition(Index)) return E_FAIL;
    CComVariant removed(std::move(m_coll[static_cast<size_t>(Index)]));
    m_coll.erase(m_coll.begin() + Index);
    OnRemove(removed);
    return S_OK;
  }

  // E_FAIL for an Index outside the items; otherwise the item is replaced by a copy of Item,
  // then OnModify(Item). A value that cannot be copied is refused and changes nothing.
  HRESULT ModifyAt(LONG Index, const VARIANT& Item) {
    if (!IsPosition(Index)) return E_FAIL;
    CComVariant copy;
    HRESULT hr = VariantCopyInd(&copy, &Item);
    if (FAILED(hr)) return hr;
    m_coll[static_cast<size_t>(Index)] = std::move(copy);
    OnModify(Item);
    return S_OK;
  }

  // Hooks each change calls; they do nothing here.
  virtual void OnAdd(const VARIANT& /*item*/) {}
  virtual void OnModify(const VARIANT& /*item*/) {}
  virtual void OnRemove(const VARIANT& /*item*/) {}

 protected:
  bool IsPosition(LONG Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < m_coll.size();
  }
};

// Layer 3 for interfaces whose Item, Remove and Modify take a long position (ICollection):
// the ID members are not supported and change nothing.
template <class Base, class Container = std::vector<CComVariant>>
class IVariantCollectionImpl : public IMyVariantCollectionOnSTLImpl<Base, Container> {
 public:
  HRESULT get_Item(LONG Index, VARIANT* pVal) override { return this->ItemAt(Index, pVal); }
  HRESULT Remove(LONG Index) override { return this->RemoveAt(Index); }
  HRESULT Modify(LONG Index, VARIANT Item) override { return this->ModifyAt(Index, Item); }

  HRESULT get_ItemID(LONG /*Index*/, VARIANT* /*pID*/, VARIANT* /*pVal*/) override {
    return E_NOTIMPL;
  }
  HRESULT get_ItemByID(LONG /*ID*/, VARIANT* /*pVal*/) override { return E_NOTIMPL; }
  HRESULT RemoveByID(LONG /*ID*/) override { return E_NOTIMPL; }
  HRESULT ModifyByID(LONG /*ID*/, VARIANT /*Item*/) override { return E_NOTIMPL; }
};

// Layer 3 for interfaces whose indexes are VARIANTs (IDialupCollection): a VT_I4 index is a
// position, any other index is an ID, matched against each object item's "ID" property. An
// index or ID that arrives by reference is read through first.
template <class Base, class Container = std::vector<CComVariant>>
class IVariantWithStandardIDCollectionImpl : public IMyVariantCollectionOnSTLImpl<Base, Container> {
 public:
  HRESULT get_Item(VARIANT Index, VARIANT* pVal) override {
    CComVariant index;
    HRESULT hr = ReadThrough(Index, index);
    if (FAILED(hr)) return hr;
    if (index.vt == VT_I4) return this->ItemAt(index.lVal, pVal);
    return get_ItemByID(index, pVal);
  }
  HRESULT Remove(VARIANT Index) override {
    CComVariant index;
    HRESULT hr = ReadThrough(Index, index);
    if (FAILED(hr)) return hr;
    if (index.vt == VT_I4) return this->RemoveAt(index.lVal);
    return RemoveByID(index);
  }
  HRESULT Modify(VARIANT Index, VARIANT Item) override {
    CComVariant index;
    HRESULT hr = ReadThrough(Index, index);
    if (FAILED(hr)) return hr;
    if (index.vt == VT_I4) return this->ModifyAt(index.lVal, Item);
    return ModifyByID(index, Item);
  }

  // The item at Index into pVal as by Item; E_FAIL when that fails or the item is not an
  // object; otherwise its "ID" property into pID and that read's result.
  HRESULT get_ItemID(LONG Index, VARIANT* pID, VARIANT* pVal) override {
    if (!pID) return E_POINTER;
    HRESULT hr = this->ItemAt(Index, pVal);
    if (FAILED(hr) || pVal->vt != VT_DISPATCH || !pVal->pdispVal) return E_FAIL;
    return ReadID(pVal->pdispVal, pID);
  }
  HRESULT get_ItemByID(VARIANT ID, VARIANT* pVal) override {
    LONG position = FindIndexByID(ID);
    if (position < 0) return E_FAIL;
    return this->ItemAt(position, pVal);
  }
  HRESULT RemoveByID(VARIANT ID) override {
    LONG position = FindIndexByID(ID);
    if (position < 0) return E_FAIL;
    return this->RemoveAt(position);
  }
  HRESULT ModifyByID(VARIANT ID, VARIANT Item) override {
    LONG position = FindIndexByID(ID);
    if (position < 0) return E_FAIL;
    return this->ModifyAt(position, Item);
  }

  // The first position whose item is an object with an "ID" equal to ID (IsSameID); items
  // that are not objects, or whose "ID" cannot be read, are passed over. -1 when none.
  LONG FindIndexByID(const VARIANT& ID) {
    CComVariant id;
    if (FAILED(ReadThrough(ID, id))) return -1;
    LONG count = 0;
    this->get_Count(&count);
    for (LONG position = 0; position < count; ++position) {
      CComVariant item;
      if (this->ItemAt(position, &item) != S_OK) continue;
      if (item.vt != VT_DISPATCH || !item.pdispVal) continue;
      CComVariant itemID;
      if (ReadID(item.pdispVal, &itemID) == S_OK && IsSameID(itemID, id)) return position;
    }
    return -1;
  }

  // Both VT_UI4: equal numbers; both VT_NULL: equal; different types: not equal; otherwise
  // what VarCmp says.
  static bool IsSameID(const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_UI4 && b.vt == VT_UI4) return a.ulVal == b.ulVal;
    if (a.vt == VT_NULL && b.vt == VT_NULL) return true;
    if (a.vt != b.vt) return false;
    return VarCmp(&a, &b, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
  }

 private:
  static HRESULT ReadThrough(const VARIANT& value, CComVariant& out) {
    return VariantCopyInd(&out, &value);
  }
  // The object's "ID" property into out (its old value cleared on success only).
  static HRESULT ReadID(IDispatch* object, VARIANT* out) {
    CComVariant value;
    HRESULT hr = GetPropertyByName(object, u"ID", &value);
    if (FAILED(hr)) return hr;
    HRESULT stored = value.Detach(out);
    return FAILED(stored) ? stored : hr;
  }
};
