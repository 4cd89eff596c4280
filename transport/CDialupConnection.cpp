// One network connection: its name as the ID the list finds it by, and Execute, which asks
// the shell for the item's default action and reports nothing of what the shell did.
#include "transport/CDialupConnection.h"

#include <utility>

#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

void FreeIdList(LPITEMIDLIST list) {
  if (!list) return;
  CComPtr<IMalloc> allocator;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) allocator->Free(list);
}

}  // namespace

HRESULT CDialupConnection::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CDialupConnection>(bRegister);
}

void CDialupConnection::FinalRelease() {
  FreeIdList(m_itemIdList);
  m_itemIdList = nullptr;
}

HRESULT CDialupConnection::Create(std::string name, LPITEMIDLIST itemIdList, IDispatch** out) {
  if (!out) {
    FreeIdList(itemIdList);
    return E_POINTER;
  }
  *out = nullptr;
  CComObject<CDialupConnection>* connection = nullptr;
  HRESULT hr = CComObject<CDialupConnection>::CreateInstance(&connection);
  if (FAILED(hr)) {
    FreeIdList(itemIdList);
    return hr;
  }
  connection->m_name = std::move(name);
  connection->m_itemIdList = itemIdList;
  connection->AddRef();
  *out = static_cast<IDialupConnection*>(connection);
  return S_OK;
}

HRESULT CDialupConnection::get_ID(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  BSTR text = AnsiToBstr(m_name, CP_THREAD_ACP);
  if (!text) return E_OUTOFMEMORY;
  CComVariant id;
  id.vt = VT_BSTR;
  id.bstrVal = text;
  return id.Detach(pVal);
}

HRESULT CDialupConnection::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = AnsiToBstr(m_name, CP_THREAD_ACP);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDialupConnection::Execute() {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
  info.lpIDList = m_itemIdList;
  info.nShow = SW_SHOWDEFAULT;
  ShellExecuteExA(&info);
  return S_OK;
}
