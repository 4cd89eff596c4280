// IPersistStorage of a node of a host's tree: the node's option values under "OptionValues"
// and each child node's own layout under "OptionGroups", one sub-storage per child named by
// its ID. T is the node class: an option supplier with the node members Count and Item.
#pragma once

#include <set>
#include <string>

#include "host/OptionFramework.h"
#include "host/StorageElementNames.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Storage.h"

inline constexpr const OLECHAR* kOptionValuesStorage = u"OptionValues";
inline constexpr const OLECHAR* kOptionGroupsStorage = u"OptionGroups";

template <class T>
class IPersistStorageOnNodeImpl : public IPersistStorage {
 public:
  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = T::GetObjectCLSID();
    return S_OK;
  }
  HRESULT IsDirty() override { return static_cast<T*>(this)->IsModified() ? S_OK : S_FALSE; }
  HRESULT InitNew(IStorage*) override { return S_OK; }

  HRESULT Load(IStorage* pStg) override {
    if (!pStg) return E_POINTER;
    CComPtr<IStorage> values;
    if (SUCCEEDED(pStg->OpenStorage(kOptionValuesStorage, nullptr, kOpenMode, nullptr, 0,
                                    &values)) &&
        !static_cast<T*>(this)->LoadOptionValues(values))
      return E_FAIL;
    CComPtr<IStorage> groups;
    HRESULT hr = pStg->OpenStorage(kOptionGroupsStorage, nullptr, kOpenMode, nullptr, 0, &groups);
    if (FAILED(hr)) return hr;
    ForEachChild([&](IPersistStorage* child, const std::u16string& name) {
      CComPtr<IStorage> own;
      if (SUCCEEDED(groups->OpenStorage(name.c_str(), nullptr, kOpenMode, nullptr, 0, &own)))
        child->Load(own);
    });
    return hr;
  }

  // The modified flag stays as it is: the values also live in the host's framework.
  HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) override {
    if (!pStgSave) return E_POINTER;
    CComPtr<IStorage> values;
    if (SUCCEEDED(pStgSave->CreateStorage(kOptionValuesStorage, kCreateMode, 0, 0, &values)) &&
        !static_cast<T*>(this)->SaveOptionValues(values, fSameAsLoad))
      return E_FAIL;
    CComPtr<IStorage> groups;
    HRESULT hr = pStgSave->CreateStorage(kOptionGroupsStorage, kCreateMode, 0, 0, &groups);
    if (FAILED(hr)) return hr;
    ForEachChild([&](IPersistStorage* child, const std::u16string& name) {
      CComPtr<IStorage> own;
      if (SUCCEEDED(groups->CreateStorage(name.c_str(), kCreateMode, 0, 0, &own)))
        child->Save(own, fSameAsLoad);
    });
    return hr;
  }

  HRESULT SaveCompleted(IStorage*) override { return E_NOTIMPL; }
  HRESULT HandsOffStorage() override { return E_NOTIMPL; }

 protected:
  ~IPersistStorageOnNodeImpl() = default;

 private:
  static constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  static constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;

  // Each child that persists into a storage, with the element name its ID gives. An ID that
  // cannot name an element, or names one an earlier child already has (it would replace that
  // child's data), leaves the child out.
  template <class Fn>
  void ForEachChild(Fn fn) {
    T* self = static_cast<T*>(this);
    LONG count = 0;
    if (FAILED(self->get_Count(&count))) return;
    std::set<std::u16string> used;
    for (LONG i = 0; i < count; ++i) {
      CComVariant index(i);
      CComVariant child;
      if (FAILED(self->get_Item(index, &child)) || child.vt != VT_DISPATCH || !child.pdispVal)
        continue;
      CComPtr<IPersistStorage> persist;
      if (FAILED(child.pdispVal->QueryInterface(IID_IPersistStorage,
                                                reinterpret_cast<void**>(&persist))))
        continue;
      std::u16string name;
      if (!ChildElementName(child.pdispVal, name) || !used.insert(name).second) continue;
      fn(persist.p, name);
    }
  }

  static bool ChildElementName(IDispatch* child, std::u16string& name) {
    CComVariant id;
    if (FAILED(optionframework::Get(child, u"ID", &id)) || id.vt != VT_BSTR || !id.bstrVal)
      return false;
    UINT length = SysStringLen(id.bstrVal);
    if (!IsStorageElementName(id.bstrVal, length)) return false;
    name.assign(id.bstrVal, length);
    return true;
  }
};
