// The coclass helper: gives a creatable class its CLSID, its instance creator (no
// aggregation) and its class-object creator (a cached class factory), and the macro that
// turns such a class into an entry of the module's class map.
#pragma once

#include "platform/ClassFactory.h"
#include "platform/ComModule.h"
#include "platform/ComObject.h"

template <class T, const CLSID* pclsid>
class CComCoClass {
 public:
  static constexpr const CLSID* kClsid = pclsid;

  static const CLSID& GetObjectCLSID() { return *pclsid; }

  // A new CComObject<T> asked for riid; E_POINTER for a null ppv, CLASS_E_NOAGGREGATION with
  // an outer unknown, E_OUTOFMEMORY when it cannot be allocated.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateComObjectAs<CComObject<T>>(riid, ppv);
  }

  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return CreateInstance(nullptr, IidOf<Q>(), reinterpret_cast<void**>(pp));
  }

  static HRESULT CreateClassObject(CComModule::Creator creator, REFIID riid, void** ppv) {
    return CComClassFactory::CreateClassObject(creator, riid, ppv);
  }

  // Start and stop hook of the class-map entry; classes hide it when they need one.
  static void ObjectMain(bool /*starting*/) {}

 protected:
  ~CComCoClass() = default;
};

// A class-map entry of class T (derived from CComCoClass and providing
// `static HRESULT UpdateRegistry(bool bRegister)`).
#define TV_CLASS_ENTRY(T)                                                              \
  CComModule::ClassEntry {                                                             \
    T::kClsid, &T::UpdateRegistry, &T::CreateClassObject, &T::CreateInstance, nullptr, \
        &T::ObjectMain                                                                 \
  }
