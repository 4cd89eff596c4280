// Content-disposition view: the type (child 0, stored text as it stands) and the parameters
// (child 1) of the value.
#include "model/CContentDisposition.h"

#include <string>

#include "model/CParameterMap.h"
#include "model/HeaderSafety.h"
#include "model/TextConvert.h"
#include "model/ViewShape.h"
#include "module/RegistryScript.h"
#include "platform/ComVariant.h"

namespace {
// Gives COM clients access to one stored disposition value as a text and a parameter map. Create
// binds a view to the value and takes a reference on the owner. The accessors fetch the value
// through the binding on every call instead of keeping a pointer, and put_Value writes into the
// tree and then marks the owner modified.
constexpr size_t kParametersChild = 1;
}  // namespace

HRESULT CContentDisposition::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CContentDisposition>(bRegister);
}

CContentDisposition::~CContentDisposition() {
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CContentDisposition::Create(CHeaderValue* value, CMimeBody* body, IBodyOwner* owner,
                                    IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!value) return E_FAIL;
  CComObject<CContentDisposition>* view = nullptr;
  HRESULT hr = CComObject<CContentDisposition>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  // This reference keeps the view alive during setup. If QueryInterface fails, the Release below
  // destroys the view, and its destructor gives the owner reference back.
  view->AddRef();
  view->m_binding.Bind(value, body, "Content-Disposition");
  if (owner) owner->OwnerAddRef();
  view->m_pOwner = owner;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

HRESULT CContentDisposition::get_Value(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantClear(pVal);
  if (!m_binding.IsBound()) return S_OK;
  CHeaderValue* value = m_binding.Live();
  if (!value) return E_FAIL;
  if (value->kind != HeaderValueKind::List || value->list().empty() ||
      value->list()[0].kind != HeaderValueKind::Text)
    return S_OK;
  BSTR text = AnsiToBstr(value->list()[0].text, CP_THREAD_ACP);
  if (!text) return E_OUTOFMEMORY;
  pVal->vt = VT_BSTR;
  pVal->bstrVal = text;
  return S_OK;
}

HRESULT CContentDisposition::put_Value(VARIANT newVal) {
  CHeaderValue* value = m_binding.Live();
  if (!value) return E_FAIL;
  // The argument is checked before the value is touched, so bad input changes nothing.
  CComVariant copy;
  HRESULT hr = VariantCopyInd(&copy, &newVal);
  if (FAILED(hr)) return hr;
  const bool empty = copy.vt == VT_EMPTY;
  std::string text;
  if (!empty) {
    if (copy.vt != VT_BSTR && FAILED(copy.ChangeType(VT_BSTR))) return E_INVALIDARG;
    text = BstrToAnsi(copy.bstrVal, CP_THREAD_ACP);
    if (!IsSafeHeaderText(text)) return E_INVALIDARG;
  }
  if (value->kind != HeaderValueKind::List)
    view_shape::ReshapeInPlace(*value, HeaderValueKind::List);
  if (value->list().empty()) value->list().push_back(CHeaderValue());
  if (empty) value->list()[0].Reset();
  else value->list()[0].SetText(text);
  if (m_pOwner) m_pOwner->SetModified();
  return S_OK;
}

HRESULT CContentDisposition::get_Parameters(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CHeaderValue* value = m_binding.Live();
  if (!value) return E_FAIL;
  return CParameterMap::CreateForChild(value, kParametersChild, m_pOwner, pVal);
}
