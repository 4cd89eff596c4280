// The SMTP client object ("Tessaravine.ClientSocket"): connects to a server, takes the
// envelope from a decoder by late binding, receives the message text through its stream face
// (the decoder saves into it) and reads the server's reply. A FALSE outcome leaves error
// information with its cause and the server's last reply.
#pragma once

#include "interface/Tessaravine.h"
#include "model/ISmtpDataTarget.h"
#include "platform/CoClass.h"
#include "platform/ComObject.h"
#include "platform/DispatchImpl.h"
#include "platform/Stream.h"
#include "platform/SupportErrorInfo.h"
#include "transport/CSMTP.h"

class CClientSocket
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CClientSocket, &CLSID_ClientSocket>,
      public IDispatchImpl<IClientSocket, &IID_IClientSocket, &LIBID_TESSARAVINELib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_IClientSocket>,
      public IStream,
      public ISmtpDataTarget {
 public:
  using InterfaceMap = ComInterfaceMap<IClientSocket, ComInterfaceAs<IDispatch, IClientSocket>,
                                       ISupportErrorInfo, IStream, ISmtpDataTarget>;

  CClientSocket() : smtp(nullptr, 25) {}

  // The class's registry keys (ProgIDs "Tessaravine.ClientSocket" and ".1").
  static HRESULT UpdateRegistry(bool bRegister);

  // IClientSocket
  HRESULT ConnectSMTP(BSTR strServer, LONG nPort, VARIANT_BOOL* pRet) override;
  HRESULT DisconnectSMTP(VARIANT_BOOL* pRet) override;
  HRESULT PrepareSMTP(IDispatch* pDecoder, VARIANT_BOOL* pbvarResult) override;
  HRESULT GetResultSMTP(VARIANT_BOOL* pbvarResult) override;

  // IStream: Read and Write reach the connection; the rest is not implemented.
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  // The dialogue itself, for callers in C++ that set its time limits.
  CSMTP& Smtp() { return smtp; }

 protected:
  ~CClientSocket() = default;

 private:
  // The outcome as a VARIANT_BOOL; a FALSE one sets error information (with the server's last
  // reply when the step talked to the server), a TRUE one clears it.
  VARIANT_BOOL Outcome(bool ok, const std::string& cause, bool withReply = true);

  CSMTP smtp;
};
