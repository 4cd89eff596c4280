// The storage-backed collection: element walks, items loaded from and saved into elements,
// and the enumerator over a storage's items.
#include "host/IStorageCollectionImpl.h"

#include "host/OptionFramework.h"
#include "host/StorageElementNames.h"
#include "platform/ComCore.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// A new element never replaces one of the same name.
constexpr DWORD kCreateNewMode = STGM_FAILIFTHERE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr DWORD kItemContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

LONG IdOf(const std::u16string& name) { return static_cast<LONG>(ElementNameId(name.c_str())); }

void SetItemData(const VARIANT& item, LONG id) {
  if (item.vt == VT_DISPATCH && item.pdispVal)
    optionframework::Put(item.pdispVal, u"ItemData", CComVariant(id));
}

// The object's stream persistence, IPersistStream before IPersistStreamInit.
template <class Fn>
HRESULT WithStreamPersistence(IUnknown* object, Fn fn) {
  CComPtr<IPersistStream> stream;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&stream))))
    return fn(stream.p);
  CComPtr<IPersistStreamInit> init;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init))))
    return fn(init.p);
  return E_NOINTERFACE;
}

HRESULT LoadItem(IStorage* storage, IUnknown* object, const std::u16string& name, DWORD type) {
  CComPtr<IPersistStorage> persist;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)))) {
    if (type != STGTY_STORAGE) return E_FAIL;
    CComPtr<IStorage> element;
    HRESULT hr = storage->OpenStorage(name.c_str(), nullptr, kOpenMode, nullptr, 0, &element);
    return FAILED(hr) ? hr : persist->Load(element);
  }
  if (type != STGTY_STREAM) return E_FAIL;
  return WithStreamPersistence(object, [&](auto* face) -> HRESULT {
    CComPtr<IStream> element;
    HRESULT hr = storage->OpenStream(name.c_str(), nullptr, kOpenMode, 0, &element);
    return FAILED(hr) ? hr : face->Load(element);
  });
}

void FreeName(STATSTG& stat) {
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  stat.pwcsName = nullptr;
}

// IEnumVARIANT over a storage's items; it holds the storage, not the stack-bound collection.
class CStorageCollectionEnum : public CComObjectRootEx<CComSingleThreadModel>,
                               public IEnumVARIANT {
 public:
  using InterfaceMap = ComInterfaceMap<IEnumVARIANT>;

  void Init(IStorage* storage, REFCLSID itemClass, ULONG position) {
    m_spStorage = storage;
    m_itemClass = itemClass;
    m_position = position;
  }

  HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
    if (!rgVar || (celt != 1 && !pCeltFetched)) return E_POINTER;
    if (pCeltFetched) *pCeltFetched = 0;
    if (!m_spStorage) return E_FAIL;
    ULONG fetched = 0;
    for (; fetched < celt; ++fetched) {
      std::u16string name;
      DWORD type = 0;
      if (!IStorageCollectionImpl::ElementAt(m_spStorage, m_position, name, type)) break;
      VariantInit(&rgVar[fetched]);
      IStorageCollectionImpl::ReadItem(m_spStorage, m_itemClass, name, type, &rgVar[fetched]);
      ++m_position;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG celt) override {
    for (ULONG i = 0; i < celt; ++i) {
      std::u16string name;
      DWORD type = 0;
      if (!m_spStorage || !IStorageCollectionImpl::ElementAt(m_spStorage, m_position, name, type))
        return S_FALSE;
      ++m_position;
    }
    return S_OK;
  }

  HRESULT Reset() override {
    if (!m_spStorage) return E_FAIL;
    m_position = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumVARIANT** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CStorageCollectionEnum>* copy = nullptr;
    HRESULT hr = CComObject<CStorageCollectionEnum>::CreateInstance(&copy);
    if (FAILED(hr)) return hr;
    copy->Init(m_spStorage, m_itemClass, m_position);
    return copy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
  }

 private:
  CComPtr<IStorage> m_spStorage;
  CLSID m_itemClass{};
  ULONG m_position = 0;
};

}  // namespace

// ---- Element walks

bool IStorageCollectionImpl::ElementAt(IStorage* storage, ULONG index, std::u16string& name,
                                       DWORD& type) {
  if (!storage) return false;
  CComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements) return false;
  if (index > 0 && elements->Skip(index) != S_OK) return false;
  STATSTG stat{};
  if (elements->Next(1, &stat, nullptr) != S_OK) return false;
  name = stat.pwcsName ? stat.pwcsName : u"";
  type = stat.type;
  FreeName(stat);
  return true;
}

bool IStorageCollectionImpl::ElementById(LONG id, std::u16string& name, DWORD& type) {
  for (ULONG i = 0; ElementAt(m_pStorage, i, name, type); ++i)
    if (IdOf(name) == id) return true;
  return false;
}

void IStorageCollectionImpl::ReadItem(IStorage* storage, REFCLSID itemClass,
                                      const std::u16string& name, DWORD type, VARIANT* out) {
  VariantInit(out);
  CComPtr<IDispatch> object;
  if (FAILED(CoCreateInstance(itemClass, nullptr, kItemContext, IID_IDispatch,
                              reinterpret_cast<void**>(&object))) ||
      !object)
    return;
  if (FAILED(LoadItem(storage, object, name, type))) return;
  out->vt = VT_DISPATCH;
  out->pdispVal = object.Detach();
  SetItemData(*out, IdOf(name));
}

// ---- Saving and destroying

HRESULT IStorageCollectionImpl::SaveItem(const VARIANT& item, const std::u16string& name,
                                         DWORD mode, VARIANT* saved) {
  CComVariant object;
  if (FAILED(VariantChangeType(&object, &item, 0, VT_DISPATCH)) || !object.pdispVal)
    return E_FAIL;
  if (!m_pStorage) return E_FAIL;
  CComPtr<IPersistStorage> persist;
  HRESULT hr;
  if (SUCCEEDED(object.pdispVal->QueryInterface(IID_IPersistStorage,
                                                reinterpret_cast<void**>(&persist)))) {
    CComPtr<IStorage> element;
    hr = m_pStorage->CreateStorage(name.c_str(), mode, 0, 0, &element);
    if (SUCCEEDED(hr)) hr = persist->Save(element, FALSE);
    if (SUCCEEDED(hr)) element->Commit(STGC_DEFAULT);
  } else {
    hr = WithStreamPersistence(object.pdispVal, [&](auto* face) -> HRESULT {
      CComPtr<IStream> element;
      HRESULT created = m_pStorage->CreateStream(name.c_str(), mode, 0, 0, &element);
      return FAILED(created) ? created : face->Save(element, TRUE);
    });
  }
  if (FAILED(hr)) return E_FAIL;
  m_pStorage->Commit(STGC_DEFAULT);
  SetItemData(object, IdOf(name));
  if (saved) object.Detach(saved);
  return S_OK;
}

bool IStorageCollectionImpl::Destroy(const std::u16string& name) {
  if (FAILED(m_pStorage->DestroyElement(name.c_str()))) return false;
  if (FAILED(m_pStorage->Commit(STGC_CONSOLIDATE))) m_pStorage->Commit(STGC_DEFAULT);
  return true;
}

// ---- Members

HRESULT IStorageCollectionImpl::get__NewEnum(IUnknown** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComObject<CStorageCollectionEnum>* enumerator = nullptr;
  HRESULT hr = CComObject<CStorageCollectionEnum>::CreateInstance(&enumerator);
  if (FAILED(hr)) return hr;
  enumerator->Init(m_pStorage, m_itemClass, 0);
  return enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
}

HRESULT IStorageCollectionImpl::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  VariantInit(item);
  std::u16string name;
  DWORD type = 0;
  if (!ElementAt(m_pStorage, index < 0 ? 0 : static_cast<ULONG>(index), name, type)) return E_FAIL;
  ReadItem(m_pStorage, m_itemClass, name, type, item);
  return S_OK;
}

HRESULT IStorageCollectionImpl::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!m_pStorage) return S_OK;
  CComPtr<IEnumSTATSTG> elements;
  if (FAILED(m_pStorage->EnumElements(0, nullptr, 0, &elements)) || !elements) return S_OK;
  STATSTG stat{};
  while (elements->Next(1, &stat, nullptr) == S_OK) {
    FreeName(stat);
    ++*pVal;
  }
  return S_OK;
}

HRESULT IStorageCollectionImpl::Add(VARIANT item) {
  std::u16string name;
  if (!NextElementName(m_pStorage, name)) return E_FAIL;
  CComVariant saved;
  if (FAILED(SaveItem(item, name, kCreateNewMode, &saved))) return E_FAIL;
  OnItemAdded(saved);
  return S_OK;
}

HRESULT IStorageCollectionImpl::Remove(LONG index) {
  std::u16string name;
  DWORD type = 0;
  // Only Item reads a negative index as the first; here it names no element.
  if (index >= 0 && ElementAt(m_pStorage, static_cast<ULONG>(index), name, type)) Destroy(name);
  OnItemRemoved(CComVariant());
  return S_OK;
}

HRESULT IStorageCollectionImpl::Clear() {
  std::u16string name;
  DWORD type = 0;
  while (ElementAt(m_pStorage, 0, name, type))
    if (!Destroy(name)) break;
  OnItemRemoved(CComVariant());
  return S_OK;
}

HRESULT IStorageCollectionImpl::Modify(LONG index, VARIANT item) {
  std::u16string name;
  DWORD type = 0;
  if (index < 0 || !ElementAt(m_pStorage, static_cast<ULONG>(index), name, type)) return E_FAIL;
  CComVariant saved;
  if (FAILED(SaveItem(item, name, kCreateMode, &saved))) return E_FAIL;
  OnItemModified(saved);
  return S_OK;
}

HRESULT IStorageCollectionImpl::get_ItemID(LONG index, VARIANT* id, VARIANT* item) {
  if (!id || !item) return E_POINTER;
  VariantInit(id);
  HRESULT hr = get_Item(index, item);
  if (FAILED(hr)) return hr;
  std::u16string name;
  DWORD type = 0;
  ElementAt(m_pStorage, index < 0 ? 0 : static_cast<ULONG>(index), name, type);
  id->vt = VT_I4;
  id->lVal = IdOf(name);
  return S_OK;
}

HRESULT IStorageCollectionImpl::get_ItemByID(LONG id, VARIANT* item) {
  if (!item) return E_POINTER;
  VariantInit(item);
  std::u16string name;
  DWORD type = 0;
  if (!ElementById(id, name, type)) return E_FAIL;
  ReadItem(m_pStorage, m_itemClass, name, type, item);
  return S_OK;
}

HRESULT IStorageCollectionImpl::RemoveByID(LONG id) {
  std::u16string name;
  DWORD type = 0;
  CComVariant removed;
  if (ElementById(id, name, type)) {
    ReadItem(m_pStorage, m_itemClass, name, type, &removed);
    Destroy(name);
  }
  OnItemRemoved(removed);
  return S_OK;
}

HRESULT IStorageCollectionImpl::ModifyByID(LONG id, VARIANT item) {
  std::u16string name;
  DWORD type = 0;
  if (!ElementById(id, name, type)) return E_FAIL;
  CComVariant saved;
  if (FAILED(SaveItem(item, name, kCreateMode, &saved))) return E_FAIL;
  OnItemModified(saved);
  return S_OK;
}
