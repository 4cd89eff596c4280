// The SMTP client object's members: the envelope read from a decoder by name, the dialogue's
// outcomes with their error information, and the stream face that carries the message data.
#include "transport/CClientSocket.h"

#include <vector>

#include "model/CDispatchHelper.h"
#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/CodePage.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"

namespace {

// An address object's "RouteAddress" as 8-bit text; empty when it cannot be read. unsafe is
// set when the text holds CR, LF or NUL (the NUL would be cut off by the conversion).
std::string RouteAddressOf(IDispatch* address, bool& unsafe) {
  if (!address) return std::string();
  CComVariant value;
  if (FAILED(GetPropertyByName(address, u"RouteAddress", &value))) return std::string();
  if (value.vt != VT_BSTR && FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)))
    return std::string();
  if (!value.bstrVal) return std::string();
  std::u16string_view text(value.bstrVal, SysStringLen(value.bstrVal));
  if (text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos)
    unsafe = true;
  std::string out;
  BstrToString(value.bstrVal, out);
  return out;
}

void SetClientError(const std::string& text) {
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  std::u16string wide = AnsiToWide(text, CP_THREAD_ACP);
  create->SetDescription(wide.data());
  create->SetSource(const_cast<LPOLESTR>(u"Tessaravine.ClientSocket"));
  create->SetGUID(IID_IClientSocket);
  CComQIPtr<IErrorInfo> info(create);
  if (info) SetErrorInfo(0, info);
}

}  // namespace

HRESULT CClientSocket::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CClientSocket>(bRegister);
}

VARIANT_BOOL CClientSocket::Outcome(bool ok, const std::string& cause, bool withReply) {
  if (ok) {
    SetErrorInfo(0, nullptr);
    return VARIANT_TRUE;
  }
  std::string text = cause.empty() ? std::string("the SMTP step failed") : cause;
  if (withReply && !smtp.LastReply().empty())
    text += "; the server's last reply: " + smtp.LastReply();
  SetClientError(text);
  return VARIANT_FALSE;
}

HRESULT CClientSocket::ConnectSMTP(BSTR strServer, LONG nPort, VARIANT_BOOL* pRet) {
  if (!pRet) return E_POINTER;
  if (strServer) {
    std::string name = BstrToAnsi(strServer, CP_THREAD_ACP);
    smtp.SetServer(name.c_str(), static_cast<ULONG>(nPort));
  }
  bool ok = smtp.Connect();
  *pRet = Outcome(ok, smtp.LastFailure());
  return S_OK;
}

HRESULT CClientSocket::DisconnectSMTP(VARIANT_BOOL* pRet) {
  if (!pRet) return E_POINTER;
  bool ok = smtp.Disconnect();
  *pRet = Outcome(ok, smtp.LastFailure());
  return S_OK;
}

HRESULT CClientSocket::PrepareSMTP(IDispatch* pDecoder, VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  CDispatchHelper decoder(pDecoder);
  bool unsafe = false;
  std::string sender;
  CComPtr<IDispatch> senderObject;
  decoder.GetDispatchProperty(u"Sender", senderObject);
  if (senderObject) {
    sender = RouteAddressOf(senderObject, unsafe);
  } else {
    CComPtr<IDispatch> from;
    decoder.GetDispatchProperty(u"From", from);
    if (!from) {
      *pbvarResult = Outcome(false, "the message has no sender (neither Sender nor From)", false);
      return S_OK;
    }
    CComVariant first(static_cast<LONG>(0));
    CComPtr<IDispatch> address;
    CDispatchHelper(from).GetItemDispatch(&first, address);
    sender = RouteAddressOf(address, unsafe);
  }
  CComPtr<IDispatch> to;
  decoder.GetDispatchProperty(u"To", to);
  if (!to) {
    *pbvarResult = Outcome(false, "the message has no recipients (no To)", false);
    return S_OK;
  }
  std::vector<std::string> recipients;
  CDispatchHelper list(to);
  for (LONG i = 0; i < list.GetCount(); ++i) {
    CComVariant index(i);
    CComPtr<IDispatch> address;
    list.GetItemDispatch(&index, address);
    recipients.push_back(RouteAddressOf(address, unsafe));
  }
  if (unsafe) {
    *pbvarResult = Outcome(false, "an envelope address holds a line break or NUL", false);
    return S_OK;
  }
  bool ok = smtp.Prepare(sender, recipients);
  *pbvarResult = Outcome(ok, smtp.LastFailure());
  return S_OK;
}

HRESULT CClientSocket::GetResultSMTP(VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  bool ok = smtp.GetResult();
  *pbvarResult = Outcome(ok, smtp.LastFailure());
  return S_OK;
}

HRESULT CClientSocket::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  return smtp.ReceiveData(pv, cb, pcbRead) ? S_OK : E_FAIL;
}

HRESULT CClientSocket::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  return smtp.SendData(pv, cb, pcbWritten) ? S_OK : E_FAIL;
}
