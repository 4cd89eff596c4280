// Late-bound calls into the option framework: GetIDsOfNames with one name, then Invoke.
#include "host/OptionFramework.h"

#include "model/CDispatchHelper.h"
#include "platform/ComVariant.h"

namespace optionframework {

namespace {

HRESULT IdOf(IDispatch* object, const OLECHAR* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

bool PutsByReference(VARTYPE vt) {
  return vt == VT_UNKNOWN || vt == VT_DISPATCH || (vt & VT_ARRAY) || (vt & VT_BYREF);
}

}  // namespace

HRESULT Create(const char* progId, CComPtr<IDispatch>& out) {
  return CreateDispatchFromProgID(out, progId);
}

HRESULT Put(IDispatch* object, const OLECHAR* name, const VARIANT& value) {
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOf(object, name, &id);
  if (FAILED(hr)) return hr;
  VARIANT arg = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  if (PutsByReference(value.vt)) {
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params,
                        nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr)) return hr;
  }
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                        nullptr, nullptr);
}

HRESULT Get(IDispatch* object, const OLECHAR* name, VARIANT* out) {
  return GetPropertyByName(object, name, out);
}

HRESULT Add(IDispatch* collection, IDispatch* item) {
  if (!collection) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOf(collection, u"Add", &id);
  if (FAILED(hr)) return hr;
  CComVariant arg(item);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  return collection->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr);
}

HRESULT ItemAt(IDispatch* collection, LONG index, VARIANT* out) {
  if (!collection || !out) return E_POINTER;
  CComVariant arg(index);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  CComVariant result;
  HRESULT hr = collection->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &params, &result, nullptr, nullptr);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  return result.Detach(out);
}

}  // namespace optionframework
