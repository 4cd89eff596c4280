// A late-bound test client: drives an automation object by member name the way a script
// host does (GetIDsOfNames with IID_NULL and LOCALE_USER_DEFAULT, then Invoke; puts with the
// named argument DISPID_PROPERTYPUT; For Each through _NewEnum and IEnumVARIANT), and reports
// the HRESULT, the value and what EXCEPINFO said.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Dispatch.h"

namespace testsupport {

// The outcome of one call. For DISP_E_EXCEPTION, scode, description and source come from
// EXCEPINFO; argErr is the caller's puArgErr (index into the reversed argument array).
struct LateResult {
  HRESULT hr = E_UNEXPECTED;
  CComVariant value;
  SCODE scode = S_OK;
  std::u16string description;
  std::u16string source;
  UINT argErr = kNoArgErr;

  static constexpr UINT kNoArgErr = ~0u;
  bool ok() const { return SUCCEEDED(hr); }
};

class LateBound {
 public:
  using Args = std::vector<CComVariant>;
  using NamedArgs = std::vector<std::pair<DISPID, CComVariant>>;

  explicit LateBound(IDispatch* object) : object_(object) {}
  // A VT_DISPATCH value, or VT_UNKNOWN of an object that answers IDispatch.
  explicit LateBound(const VARIANT& value);

  IDispatch* Object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // DISPID of a member name (and of parameter names after it).
  HRESULT IdOf(std::u16string_view name, DISPID* id) const;
  HRESULT IdsOf(const std::vector<std::u16string>& names, std::vector<DISPID>* ids) const;

  // Arguments in calling order (the client reverses them for DISPPARAMS).
  LateResult Get(std::u16string_view name, const Args& args = {}) const;
  LateResult Put(std::u16string_view name, const VARIANT& value, const Args& index = {}) const;
  LateResult PutRef(std::u16string_view name, const VARIANT& value, const Args& index = {}) const;
  // A call as a script writes it, obj.Name(args): DISPATCH_METHOD | DISPATCH_PROPERTYGET.
  LateResult Call(std::u16string_view name, const Args& args = {}) const;

  // Raw Invoke: positional arguments in calling order, then named ones.
  LateResult Invoke(DISPID id, WORD flags, const Args& args = {},
                    const NamedArgs& named = {}) const;
  LateResult InvokeByName(std::u16string_view name, WORD flags, const Args& args = {},
                          const NamedArgs& named = {}) const;

  // For Each: every item that the object's enumerator delivers, one Next at a time.
  HRESULT ForEach(const std::function<void(const VARIANT&)>& body) const;
  // The items For Each sees; empty when the enumeration fails.
  std::vector<CComVariant> Items() const;

 private:
  LateResult Put(std::u16string_view name, WORD flags, const VARIANT& value,
                 const Args& index) const;

  CComPtr<IDispatch> object_;
};

}  // namespace testsupport
