// IEnumVARIANT over a collection's live items. It holds a reference on the collection and a
// position index, never an iterator, so adding or removing items while it runs (which may
// move the item storage) leaves it valid: it goes on from the same index.
#pragma once

#include <cstddef>

#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/EnumSnapshot.h"
#include "platform/Variant.h"

// Container: size() and operator[](size_t) giving a VARIANT or a class derived from it (for
// instance std::vector<CComVariant>). It must live as long as its owner does.
template <class Container, class ThreadModel = CComSingleThreadModel>
class CComEnumVariantOnContainer : public CComObjectRootEx<ThreadModel>, public IEnumVARIANT {
 public:
  using InterfaceMap = ComInterfaceMap<IEnumVARIANT>;

  ~CComEnumVariantOnContainer() {
    if (m_owner) m_owner->Release();
  }

  // A new enumerator over owner's items, at position 0, asked for riid. E_POINTER for a null
  // ppv, E_INVALIDARG without an owner or items.
  static HRESULT Create(IUnknown* owner, const Container* items, REFIID riid, void** ppv) {
    return CreateAt(owner, items, 0, riid, ppv);
  }

  HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
    if (pCeltFetched) *pCeltFetched = 0;
    if (!rgVar || (!pCeltFetched && celt != 1)) return E_POINTER;
    ULONG fetched = 0;
    while (fetched < celt && m_position < m_items->size()) {
      VARIANT* dest = &rgVar[fetched];
      VariantInit(dest);
      HRESULT hr = VariantCopyInd(dest, &static_cast<const VARIANT&>((*m_items)[m_position]));
      if (FAILED(hr)) {
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&rgVar[i]);
        m_position -= fetched;
        return hr;
      }
      ++m_position;
      ++fetched;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG celt) override {
    size_t size = m_items->size();
    size_t left = m_position < size ? size - m_position : 0;
    if (celt > left) {
      m_position = size > m_position ? size : m_position;
      return S_FALSE;
    }
    m_position += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumVARIANT** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    return CreateAt(m_owner, m_items, m_position, IID_IEnumVARIANT,
                    reinterpret_cast<void**>(ppEnum));
  }

 private:
  static HRESULT CreateAt(IUnknown* owner, const Container* items, size_t position, REFIID riid,
                          void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!owner || !items) return E_INVALIDARG;
    CComObject<CComEnumVariantOnContainer>* enumerator = nullptr;
    HRESULT hr = CComObject<CComEnumVariantOnContainer>::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    owner->AddRef();
    enumerator->m_owner = owner;
    enumerator->m_items = items;
    enumerator->m_position = position;
    enumerator->AddRef();
    hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
  }

  IUnknown* m_owner = nullptr;
  const Container* m_items = nullptr;
  size_t m_position = 0;
};
