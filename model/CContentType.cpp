// Content-type view: type members through the body view, parameters through a map view over
// child 2 of the value.
#include "model/CContentType.h"

#include "model/CMimeBody.h"
#include "model/CParameterMap.h"
#include "module/RegistryScript.h"

namespace {
// Presents one content type value to COM clients. Major and minor type are forwarded to the body
// view, with LiveBody as the gate, while the parameters come from a map over child 2 of the value
// itself. The value is looked up again on each call, so a view that outlives it answers E_FAIL.
constexpr size_t kParametersChild = 2;
}  // namespace

HRESULT CContentType::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CContentType>(bRegister);
}

CContentType::~CContentType() {
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CContentType::Create(CHeaderValue* value, CMimeBody* body, IBodyOwner* owner,
                             IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A body is required here because the type members have no other way to reach their data.
  if (!value || !body) return E_FAIL;
  CComObject<CContentType>* view = nullptr;
  HRESULT hr = CComObject<CContentType>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  view->AddRef();
  view->m_binding.Bind(value, body, "Content-Type");
  if (owner) owner->OwnerAddRef();
  view->m_pOwner = owner;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

CMimeBody* CContentType::LiveBody() {
  // The value is tested first, so a body view is not used on behalf of a value that has left the
  // tree.
  return m_binding.Live() ? m_binding.Body() : nullptr;
}

HRESULT CContentType::get_Major(VARIANT* pVal) {
  CMimeBody* body = LiveBody();
  // On E_FAIL from here pVal has not been touched.
  return body ? body->get_MajorContentType(pVal) : E_FAIL;
}

HRESULT CContentType::put_Major(VARIANT newVal) {
  CMimeBody* body = LiveBody();
  return body ? body->put_MajorContentType(newVal) : E_FAIL;
}

HRESULT CContentType::get_Minor(VARIANT* pVal) {
  CMimeBody* body = LiveBody();
  return body ? body->get_MinorContentType(pVal) : E_FAIL;
}

HRESULT CContentType::put_Minor(VARIANT newVal) {
  CMimeBody* body = LiveBody();
  return body ? body->put_MinorContentType(newVal) : E_FAIL;
}

HRESULT CContentType::get_Parameters(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CHeaderValue* value = m_binding.Live();
  if (!value) return E_FAIL;
  return CParameterMap::CreateForChild(value, kParametersChild, m_pOwner, pVal);
}
