// The late-bound test client: name lookup, argument arrays in the order IDispatch wants them,
// the EXCEPINFO of a failed call, and For Each over _NewEnum.
#include "support/LateBound.h"

namespace testsupport {

namespace {

// Runs only after DISP_E_EXCEPTION. A server may leave the strings for later and set
// pfnDeferredFillIn, so that callback has to run before any field is read. The three BSTRs belong
// to the caller: the texts are copied into the result first, then freed, and SysFreeString accepts
// the null ones.
void TakeExcepInfo(EXCEPINFO& info, LateResult& result) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  result.scode = info.scode;
  result.description = BstrToU16(info.bstrDescription);
  result.source = BstrToU16(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
}

}  // namespace

LateBound::LateBound(const VARIANT& value) {
  // The smart pointer takes its own reference here, so the VARIANT may be cleared afterwards. A
  // value of any other type, or a failed QueryInterface, leaves object_ null, and later calls then
  // report E_POINTER.
  if (value.vt == VT_DISPATCH) {
    object_ = value.pdispVal;
  } else if (value.vt == VT_UNKNOWN && value.punkVal) {
    value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object_));
  }
}

HRESULT LateBound::IdOf(std::u16string_view name, DISPID* id) const {
  std::vector<DISPID> ids;
  HRESULT hr = IdsOf({std::u16string(name)}, &ids);
  *id = ids.empty() ? DISPID_UNKNOWN : ids[0];
  return hr;
}

HRESULT LateBound::IdsOf(const std::vector<std::u16string>& names, std::vector<DISPID>* ids) const {
  // Filled before the null check, so the caller gets one DISPID_UNKNOWN per name even when there
  // is no object.
  ids->assign(names.size(), DISPID_UNKNOWN);
  if (!object_) return E_POINTER;
  // GetIDsOfNames takes non-const string pointers, hence the copies. They must stay unmodified
  // while pointers refers to their buffers.
  std::vector<std::u16string> copies(names);
  std::vector<LPOLESTR> pointers;
  for (auto& n : copies) pointers.push_back(n.data());
  return object_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                LOCALE_USER_DEFAULT, ids->data());
}

LateResult LateBound::Invoke(DISPID id, WORD flags, const Args& args,
                             const NamedArgs& named) const {
  LateResult result;
  if (!object_) {
    result.hr = E_POINTER;
    return result;
  }
  // DISPPARAMS: the named arguments first, then the positional ones from last to first.
  std::vector<VARIANT> rgvarg;
  std::vector<DISPID> names;
  // With value v put at index (a, b), rgvarg becomes {v, b, a} and names {DISPID_PROPERTYPUT},
  // giving cArgs 3 and cNamedArgs 1; an argErr of 0 then means v. The entries are shallow copies
  // that borrow strings and objects from args and named, so nothing here clears them.
  for (const auto& [dispid, value] : named) {
    rgvarg.push_back(value);
    names.push_back(dispid);
  }
  for (auto it = args.rbegin(); it != args.rend(); ++it) rgvarg.push_back(*it);
  DISPPARAMS params{rgvarg.empty() ? nullptr : rgvarg.data(),
                    names.empty() ? nullptr : names.data(), static_cast<UINT>(rgvarg.size()),
                    static_cast<UINT>(names.size())};
  EXCEPINFO info{};
  result.hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.value,
                              &info, &result.argErr);
  if (result.hr == DISP_E_EXCEPTION) TakeExcepInfo(info, result);
  return result;
}

LateResult LateBound::InvokeByName(std::u16string_view name, WORD flags, const Args& args,
                                   const NamedArgs& named) const {
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOf(name, &id);
  // A failed lookup is returned as the call's own result, and the object's Invoke is not reached.
  if (FAILED(hr)) {
    LateResult result;
    result.hr = hr;
    return result;
  }
  return Invoke(id, flags, args, named);
}

LateResult LateBound::Get(std::u16string_view name, const Args& args) const {
  return InvokeByName(name, DISPATCH_PROPERTYGET, args);
}

LateResult LateBound::Call(std::u16string_view name, const Args& args) const {
  // Both flags are passed because the syntax obj.Name(args) cannot tell a method from a property
  // with parameters.
  return InvokeByName(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

LateResult LateBound::Put(std::u16string_view name, const VARIANT& value, const Args& index) const {
  return Put(name, DISPATCH_PROPERTYPUT, value, index);
}

LateResult LateBound::PutRef(std::u16string_view name, const VARIANT& value,
                             const Args& index) const {
  return Put(name, DISPATCH_PROPERTYPUTREF, value, index);
}

LateResult LateBound::Put(std::u16string_view name, WORD flags, const VARIANT& value,
                          const Args& index) const {
  // The new value travels as the named argument, which keeps it apart from the positional index
  // arguments.
  return InvokeByName(name, flags, index, {{DISPID_PROPERTYPUT, CComVariant(value)}});
}

HRESULT LateBound::ForEach(const std::function<void(const VARIANT&)>& body) const {
  LateResult got = Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  if (FAILED(got.hr)) return got.hr;
  if (got.value.vt != VT_UNKNOWN && got.value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  // punkVal also serves for VT_DISPATCH: the two pointers share the union, and IDispatch derives
  // from IUnknown.
  if (!got.value.punkVal) return E_POINTER;
  CComPtr<IEnumVARIANT> items;
  HRESULT hr =
      got.value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
  if (FAILED(hr)) return hr;
  for (;;) {
    // A fresh variant for each round releases the previous item, so body must copy whatever it
    // wants to keep.
    CComVariant item;
    ULONG fetched = 0;
    hr = items->Next(1, &item, &fetched);
    if (FAILED(hr)) return hr;
    // S_FALSE is the normal end: three items take four Next calls, and the fourth ends the loop
    // with S_OK.
    if (hr != S_OK || fetched != 1) return S_OK;
    body(item);
  }
}

std::vector<CComVariant> LateBound::Items() const {
  std::vector<CComVariant> items;
  // A failure at the third Next discards the two items already collected, so callers never see a
  // partial list.
  if (FAILED(ForEach([&](const VARIANT& v) { items.emplace_back(v); }))) items.clear();
  return items;
}

}  // namespace testsupport
