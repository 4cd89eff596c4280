// The standard class object: an IClassFactory bound to one class's instance creator. The
// module caches one per CLSID; while a client holds it (or has locked the server through it)
// the module counts a lock.
#pragma once

#include "platform/ComModule.h"
#include "platform/ComObject.h"

class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  using InterfaceMap = ComInterfaceMap<IClassFactory>;

  void SetCreator(CComModule::Creator creator) { m_creator = creator; }

  // No class can be aggregated.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (!m_creator) return E_UNEXPECTED;
    return m_creator(nullptr, riid, ppvObject);
  }

  HRESULT LockServer(BOOL fLock) override {
    if (fLock)
      ComponentModule().Lock();
    else
      ComponentModule().Unlock();
    return S_OK;
  }

  // The class-object creator of a class-map entry: a new factory bound to creator, made to be
  // cached (its first reference belongs to the cache and holds no module lock).
  static HRESULT CreateClassObject(CComModule::Creator creator, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!creator) return E_INVALIDARG;
    CComObjectCached<CComClassFactory>* factory = nullptr;
    HRESULT hr = CComObjectCached<CComClassFactory>::CreateInstance(&factory);
    if (FAILED(hr)) return hr;
    factory->SetCreator(creator);
    factory->AddRef();
    hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }

 private:
  CComModule::Creator m_creator = nullptr;
};
