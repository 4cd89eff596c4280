// The generic IDispatch: late binding by name over an interface's type description, so that
// a class implements only the typed slots of its dual interface and scripts reach them by
// name. IDispatchImpl<IFoo> supplies the four IDispatch members; the object supplies
// IUnknown and the IFoo slots.
#pragma once

#include "platform/TypeInfo.h"

// Resolves a member name and the names of its parameters (IDispatch::GetIDsOfNames).
TV_PLATFORM_API HRESULT TvDispatchGetIDsOfNames(const TvTypeDesc& type, REFIID riid,
                                                LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch::Invoke on `self`, a pointer of the described interface's own type: picks the
// slot by DISPID and flags, binds positional (reverse order) and named arguments, coerces each
// to its declared type, fills in defaults of omitted optional arguments, calls the slot
// through the type's invoke thunk and returns its value in pVarResult. pVarResult is written
// without being cleared first (callers pass it empty). A failing slot that left a description
// in the thread's error information gives DISP_E_EXCEPTION with pExcepInfo filled (when
// given; without it the HRESULT comes back and the error information stays on the thread).
TV_PLATFORM_API HRESULT TvDispatchInvoke(const TvTypeDesc& type, void* self, DISPID dispid,
                                         REFIID riid, WORD flags, DISPPARAMS* params,
                                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                         UINT* puArgErr);

// IDispatch::GetTypeInfo: index 0 only.
TV_PLATFORM_API HRESULT TvDispatchGetTypeInfo(const TvTypeDesc& type, UINT index,
                                              ITypeInfo** ppTInfo);

// Accepted as the last argument of IDispatchImpl for classes that name their type-info holder;
// the description tables are static, so there is nothing to hold.
struct CComTypeInfoHolder;

// T is a generated dual interface (it carries kIid and kTypeDesc). The library and version
// arguments are accepted for the classes' declarations and not needed: the description
// knows its library.
template <class T, const IID* piid = &T::kIid, const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0, class Holder = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  using DispatchInterface = T;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    return TvDispatchGetTypeInfo(T::kTypeDesc, iTInfo, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                        DISPID* rgDispId) override {
    return TvDispatchGetIDsOfNames(T::kTypeDesc, riid, rgszNames, cNames, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return TvDispatchInvoke(T::kTypeDesc, static_cast<T*>(this), dispIdMember, riid, wFlags,
                            pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

 protected:
  ~IDispatchImpl() = default;
};
