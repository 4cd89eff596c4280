// The mail-address object: a detached copy of one address (the address text, the display name
// as a header stores it, and the charset a new display name is encoded in). The decoder hands
// these out for its address fields and takes them back in puts; they have no link to a message.
#pragma once

#include <string>

#include "interface/Tessaravine.h"
#include "platform/CoClass.h"
#include "platform/ComObject.h"
#include "platform/DispatchImpl.h"

class CMailAddress
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CMailAddress, &CLSID_MailAddress>,
      public IDispatchImpl<IMailAddress, &IID_IMailAddress, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<IMailAddress, ComInterfaceAs<IDispatch, IMailAddress>>;

  CMailAddress() = default;

  // The class's registry keys (ProgIDs "Tessaravine.MailAddress" and ".1").
  static HRESULT UpdateRegistry(bool bRegister);

  // IMailAddress
  HRESULT get_Address(BSTR* pVal) override;
  HRESULT put_Address(BSTR newVal) override;
  HRESULT get_NameRaw(BSTR* pVal) override;
  HRESULT put_NameRaw(BSTR newVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_RouteAddress(BSTR* pVal) override;
  HRESULT put_Charset(BSTR newVal) override;

  // The address as set: from the parser an addr-spec or a route address with its brackets.
  std::string m_strAddress;
  // The display name as a header stores it (encoded words and quotes kept).
  std::string m_strNameRaw;
  // The charset a display name put through Name is encoded in.
  std::string m_strCharset;

 protected:
  ~CMailAddress() = default;
};
