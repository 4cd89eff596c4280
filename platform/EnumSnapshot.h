// An enumerator over a copy of items taken when it was made (connections, connection points,
// VARIANTs), for the IEnumXxx interfaces that share the Next/Skip/Reset/Clone shape. Clones
// share the copy, each with its own position; the copy goes with the last of them.
#pragma once

#include <memory>
#include <vector>

#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

// Copy policies: Init prepares an output slot, Copy fills one (its result fails the fetch),
// Destroy gives back what a copy holds.
template <class I>
struct ComCopyInterfacePointer {
  static void Init(I** p) { *p = nullptr; }
  static HRESULT Copy(I** dest, I* const* src) {
    *dest = *src;
    if (*dest) (*dest)->AddRef();
    return S_OK;
  }
  static void Destroy(I** p) {
    if (*p) (*p)->Release();
    *p = nullptr;
  }
};

// Items come out with one level of reference removed, as VariantCopyInd does.
struct ComCopyVariant {
  static void Init(VARIANT* p) { VariantInit(p); }
  static HRESULT Copy(VARIANT* dest, const VARIANT* src) {
    VariantInit(dest);
    return VariantCopyInd(dest, src);
  }
  static void Destroy(VARIANT* p) { VariantClear(p); }
};

template <class EnumInterface, class Item, class CopyPolicy,
          class ThreadModel = CComMultiThreadModel>
class CComEnumSnapshot : public CComObjectRootEx<ThreadModel>, public EnumInterface {
 public:
  using InterfaceMap = ComInterfaceMap<EnumInterface>;

  // Copies every item of a range whose elements convert to const Item&.
  template <class Range>
  HRESULT InitFrom(const Range& range) {
    auto items = std::make_shared<Items>();
    for (const Item& item : range) {
      items->values.emplace_back();
      Item& slot = items->values.back();
      CopyPolicy::Init(&slot);
      HRESULT hr = CopyPolicy::Copy(&slot, &item);
      if (FAILED(hr)) return hr;
    }
    m_items = std::move(items);
    m_position = 0;
    return S_OK;
  }

  // A new enumerator over a copy of range, asked for riid.
  template <class Range>
  static HRESULT Create(const Range& range, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CComObject<CComEnumSnapshot>* enumerator = nullptr;
    HRESULT hr = CComObject<CComEnumSnapshot>::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    enumerator->AddRef();
    try {
      hr = enumerator->InitFrom(range);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
  }

  HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (!pceltFetched && celt != 1)) return E_POINTER;
    if (!m_items) return E_UNEXPECTED;
    const std::vector<Item>& values = m_items->values;
    ULONG fetched = 0;
    while (fetched < celt && m_position + fetched < values.size()) {
      HRESULT hr = CopyPolicy::Copy(&rgelt[fetched], &values[m_position + fetched]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < fetched; ++i) CopyPolicy::Destroy(&rgelt[i]);
        return hr;
      }
      ++fetched;
    }
    m_position += fetched;
    if (pceltFetched) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG celt) override {
    size_t size = m_items ? m_items->values.size() : 0;
    size_t left = size - m_position;
    if (celt > left) {
      m_position = size;
      return S_FALSE;
    }
    m_position += celt;
    return S_OK;
  }

  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }

  HRESULT Clone(EnumInterface** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumSnapshot>* clone = nullptr;
    HRESULT hr = CComObject<CComEnumSnapshot>::CreateInstance(&clone);
    if (FAILED(hr)) return hr;
    clone->m_items = m_items;
    clone->m_position = m_position;
    clone->AddRef();
    *ppEnum = clone;
    return S_OK;
  }

 private:
  struct Items {
    std::vector<Item> values;
    ~Items() {
      for (Item& value : values) CopyPolicy::Destroy(&value);
    }
  };

  std::shared_ptr<const Items> m_items;
  size_t m_position = 0;
};

// IEnumVARIANT over a copy of the items: for lists that are built for one walk.
using CComEnumVariantSnapshot = CComEnumSnapshot<IEnumVARIANT, VARIANT, ComCopyVariant>;
