// The generic IDispatch over type descriptions: choosing the slot for a DISPID and flags,
// binding and coercing the arguments as a script host sends them, calling the typed slot
// through the interface's thunk, and turning the thread's error information into EXCEPINFO.
#include "platform/DispatchImpl.h"

#include <vector>

#include "platform/ErrorInfo.h"

namespace {

constexpr WORD kPutFlags = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

bool IsMissing(const VARIANT* v) {
  return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// A by-reference put is accepted where the value can hold an object.
bool AcceptsReference(VARTYPE vt) {
  return vt == VT_VARIANT || vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

int SelectMember(const TvTypeDesc& type, DISPID dispid, WORD flags) {
  int fallback = -1;
  for (UINT i = 0; i < type.memberCount; ++i) {
    const TvMemberDesc& m = type.members[i];
    if (m.dispid != dispid) continue;
    if (flags & kPutFlags) {
      if ((flags & DISPATCH_PROPERTYPUT) && m.invkind == INVOKE_PROPERTYPUT)
        return static_cast<int>(i);
      if ((flags & DISPATCH_PROPERTYPUTREF) && m.invkind == INVOKE_PROPERTYPUTREF)
        return static_cast<int>(i);
      if ((flags & DISPATCH_PROPERTYPUTREF) && m.invkind == INVOKE_PROPERTYPUT &&
          m.paramCount > 0 && AcceptsReference(m.params[m.paramCount - 1].vt))
        fallback = static_cast<int>(i);
      continue;
    }
    if ((flags & DISPATCH_METHOD) && m.invkind == INVOKE_FUNC) return static_cast<int>(i);
    if ((flags & DISPATCH_PROPERTYGET) && m.invkind == INVOKE_PROPERTYGET)
      return static_cast<int>(i);
  }
  return fallback;
}

HRESULT CoercionFailure(HRESULT hr) {
  return (hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY) ? hr : DISP_E_TYPEMISMATCH;
}

// Converts a caller's argument to the declared type into dst (owned by the caller of this).
HRESULT Coerce(const VARIANT& given, VARTYPE vt, VARIANT* dst) {
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, &given);
  if (FAILED(hr)) return CoercionFailure(hr);
  if (value.vt == vt) {
    *dst = value;
    return S_OK;
  }
  if (vt == VT_UNKNOWN && value.vt == VT_DISPATCH) {
    dst->vt = VT_UNKNOWN;
    dst->punkVal = value.pdispVal;  // the reference moves over
    return S_OK;
  }
  if (vt == VT_DISPATCH && value.vt == VT_UNKNOWN) {
    dst->vt = VT_DISPATCH;
    dst->pdispVal = nullptr;
    hr = value.punkVal ? value.punkVal->QueryInterface(IID_IDispatch,
                                                       reinterpret_cast<void**>(&dst->pdispVal))
                       : S_OK;
    VariantClear(&value);
    if (FAILED(hr)) {
      VariantInit(dst);
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }
  hr = VariantChangeType(dst, &value, 0, vt);
  VariantClear(&value);
  if (FAILED(hr)) {
    VariantInit(dst);
    return CoercionFailure(hr);
  }
  return S_OK;
}

// The arguments of one call: what the slot sees, what this call owns, where outs go.
class CallFrame {
 public:
  // Value-initialised VARIANTs: VT_EMPTY with every byte of the value zero.
  explicit CallFrame(USHORT count)
      : given_(count, nullptr),
        argIndex_(count, 0),
        args_(count, VARIANT{}),
        temps_(count, VARIANT{}),
        stores_(count, VARIANT{}),
        local_(count, false),
        targets_(count, nullptr) {}
  ~CallFrame() {
    for (auto& v : temps_) VariantClear(&v);
    for (auto& v : stores_) VariantClear(&v);
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  std::vector<const VARIANT*> given_;  // the caller's argument per parameter, or null
  std::vector<UINT> argIndex_;         // its index in rgvarg, for puArgErr
  std::vector<VARIANT> args_;          // handed to the slot
  std::vector<VARIANT> temps_;         // coerced copies and defaults
  std::vector<VARIANT> stores_;        // storage of outs (vt set once the slot has written)
  std::vector<bool> local_;            // the slot writes this out into stores_
  std::vector<VARIANT*> targets_;      // a caller's VARIANT that receives an out after the call

  // Points the slot's argument at local storage of the declared type.
  void UseLocalOut(USHORT i, VARTYPE vt) {
    local_[i] = true;
    if (vt == VT_VARIANT) {
      args_[i].vt = VT_BYREF | VT_VARIANT;
      args_[i].pvarVal = &stores_[i];
      return;
    }
    args_[i].vt = static_cast<VARTYPE>(VT_BYREF | vt);
    args_[i].byref = &stores_[i].llVal;  // every member of the union starts here
  }
  // After the slot: a written out of a non-VARIANT type becomes a VARIANT of its type.
  void SealStore(USHORT i, VARTYPE vt) {
    if (local_[i] && vt != VT_VARIANT) stores_[i].vt = vt;
  }
  // Hands a store over to dst (which is overwritten, not cleared).
  void MoveStore(USHORT i, VARIANT* dst) {
    *dst = stores_[i];
    VariantInit(&stores_[i]);
  }
};

class Binder {
 public:
  Binder(const TvMemberDesc& member, DISPPARAMS& params, UINT* argErr)
      : m_(member), dp_(params), argErr_(argErr), frame_(member.paramCount) {}

  HRESULT Bind(bool put) {
    const USHORT n = m_.paramCount;
    int retval = (n > 0 && (m_.params[n - 1].flags & PARAMFLAG_FRETVAL)) ? n - 1 : -1;
    int value = put && n > 0 ? n - 1 : -1;
    UINT indexParams = n - (retval >= 0 ? 1 : 0) - (value >= 0 ? 1 : 0);

    UINT userNamed = 0;
    for (UINT k = 0; k < dp_.cNamedArgs; ++k) {
      DISPID d = dp_.rgdispidNamedArgs[k];
      int target = -1;
      if (d == DISPID_PROPERTYPUT && put) {
        target = value;
      } else if (d >= 0 && static_cast<UINT>(d) < indexParams) {
        target = d;
        ++userNamed;
      }
      if (target < 0 || frame_.given_[target]) return Fail(DISP_E_PARAMNOTFOUND, k);
      Give(target, k);
    }

    UINT positional = dp_.cArgs - dp_.cNamedArgs;
    if (value >= 0 && !frame_.given_[value]) {
      if (positional == 0) return DISP_E_BADPARAMCOUNT;
      Give(value, dp_.cNamedArgs);  // the last positional argument is the value
      --positional;
    }
    if (positional > indexParams) return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < positional; ++j) {
      UINT at = dp_.cArgs - 1 - j;
      if (frame_.given_[j]) return Fail(DISP_E_PARAMNOTFOUND, at);
      Give(j, at);
    }

    for (USHORT i = 0; i < n; ++i) {
      const TvParamDesc& p = m_.params[i];
      if (static_cast<int>(i) == retval) continue;
      bool optional = p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
      if (IsMissing(frame_.given_[i]) && !optional)
        return (!frame_.given_[i] && userNamed == 0) ? DISP_E_BADPARAMCOUNT
                                                     : DISP_E_PARAMNOTOPTIONAL;
    }
    for (USHORT i = 0; i < n; ++i) {
      HRESULT hr = static_cast<int>(i) == retval ? BindLocalOut(i) : BindParam(i);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Writes the outs back after a successful call and hands the value to result.
  void Complete(VARIANT* result) {
    for (USHORT i = 0; i < m_.paramCount; ++i) {
      const TvParamDesc& p = m_.params[i];
      if (!(p.flags & PARAMFLAG_FOUT)) continue;
      if (!frame_.local_[i]) continue;
      frame_.SealStore(i, p.vt);
      if (frame_.targets_[i]) {
        VariantClear(frame_.targets_[i]);
        frame_.MoveStore(i, frame_.targets_[i]);
      } else if ((p.flags & PARAMFLAG_FRETVAL) && result) {
        frame_.MoveStore(i, result);
      }
    }
  }

  // After a failed call whatever the slot left in local outs is released with the frame.
  void Discard() {
    for (USHORT i = 0; i < m_.paramCount; ++i)
      if (m_.params[i].flags & PARAMFLAG_FOUT) frame_.SealStore(i, m_.params[i].vt);
  }

  VARIANT* Args() { return frame_.args_.data(); }

 private:
  void Give(int param, UINT rgIndex) {
    frame_.given_[param] = &dp_.rgvarg[rgIndex];
    frame_.argIndex_[param] = rgIndex;
  }
  HRESULT Fail(HRESULT hr, UINT rgIndex) {
    if (argErr_) *argErr_ = rgIndex;
    return hr;
  }

  HRESULT BindLocalOut(USHORT i) {
    frame_.UseLocalOut(i, m_.params[i].vt);
    return S_OK;
  }

  HRESULT BindParam(USHORT i) {
    const TvParamDesc& p = m_.params[i];
    const VARIANT* given = frame_.given_[i];
    VARIANT& arg = frame_.args_[i];
    if (p.flags & PARAMFLAG_FOUT) {
      if (IsMissing(given)) return BindLocalOut(i);  // an omitted optional out is dropped
      if (given->vt == (VT_BYREF | p.vt)) {
        arg = *given;
        return S_OK;
      }
      if (given->vt == (VT_BYREF | VT_VARIANT) && given->pvarVal) {
        frame_.UseLocalOut(i, p.vt);
        frame_.targets_[i] = given->pvarVal;
        return S_OK;
      }
      return Fail(DISP_E_TYPEMISMATCH, frame_.argIndex_[i]);
    }
    if (IsMissing(given)) {
      if (TvMakeDefaultValue(p, &frame_.temps_[i])) {
        arg = frame_.temps_[i];
      } else if (p.vt == VT_VARIANT) {
        arg.vt = VT_ERROR;
        arg.scode = DISP_E_PARAMNOTFOUND;
      } else {
        arg.vt = p.vt;  // an optional argument without a default: the zero value
      }
      return S_OK;
    }
    if (p.vt == VT_VARIANT || given->vt == p.vt) {
      arg = *given;  // lent for the call, as the caller passed it
      return S_OK;
    }
    HRESULT hr = Coerce(*given, p.vt, &frame_.temps_[i]);
    if (FAILED(hr)) return Fail(hr, frame_.argIndex_[i]);
    arg = frame_.temps_[i];
    return S_OK;
  }

  const TvMemberDesc& m_;
  DISPPARAMS& dp_;
  UINT* argErr_;
  CallFrame frame_;
};

// A failed slot's description travels in EXCEPINFO; without one the HRESULT stands.
HRESULT ReportFailure(HRESULT hr, EXCEPINFO* excepInfo) {
  if (!excepInfo) return hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
  BSTR description = nullptr;
  info->GetDescription(&description);
  if (SysStringLen(description) == 0) {
    SysFreeString(description);
    SetErrorInfo(0, info);  // left for the caller as it was
    info->Release();
    return hr;
  }
  *excepInfo = EXCEPINFO{};
  excepInfo->scode = hr;
  excepInfo->bstrDescription = description;
  info->GetSource(&excepInfo->bstrSource);
  info->GetHelpFile(&excepInfo->bstrHelpFile);
  info->GetHelpContext(&excepInfo->dwHelpContext);
  info->Release();
  return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT TvDispatchGetIDsOfNames(const TvTypeDesc& type, REFIID riid, LPOLESTR* names, UINT count,
                                DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  return TvResolveNames(type, names, count, ids);
}

HRESULT TvDispatchGetTypeInfo(const TvTypeDesc& type, UINT index, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return CreateTypeInfoFromDesc(&type, ppTInfo);
}

HRESULT TvDispatchInvoke(const TvTypeDesc& type, void* self, DISPID dispid, REFIID riid, WORD flags,
                         DISPPARAMS* params, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  DISPPARAMS& dp = params ? *params : none;
  if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) ||
      (dp.cNamedArgs && !dp.rgdispidNamedArgs))
    return E_INVALIDARG;
  if (!type.invoke) return DISP_E_MEMBERNOTFOUND;

  int index = SelectMember(type, dispid, flags);
  if (index < 0) return DISP_E_MEMBERNOTFOUND;
  const TvMemberDesc& member = type.members[index];
  bool put = member.invkind == INVOKE_PROPERTYPUT || member.invkind == INVOKE_PROPERTYPUTREF;

  Binder binder(member, dp, puArgErr);
  HRESULT hr = binder.Bind(put);
  if (FAILED(hr)) return hr;

  SetErrorInfo(0, nullptr);  // what the slot leaves is then its own
  hr = type.invoke(self, static_cast<UINT>(index), binder.Args());
  if (FAILED(hr)) {
    binder.Discard();
    return ReportFailure(hr, pExcepInfo);
  }
  binder.Complete(pVarResult);
  return hr;
}
