// CDialupConnection ("Tessaravine.DialupConnection"): one entry of the network connection
// list, its display name and its shell item, which Execute hands to the shell's default
// action. The list makes these; one made through the class has no item and an empty name.
#pragma once

#include <string>

#include "interface/Tessaravine.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"
#include "platform/Shell.h"

class CDialupConnection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CDialupConnection, &CLSID_DialupConnection>,
      public IDispatchImpl<IDialupConnection, &IID_IDialupConnection, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IDialupConnection>,
                                       ComInterfaceAs<IDispatch, IDialupConnection>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CDialupConnection() = default;
  void FinalRelease();

  // A new connection that owns itemIdList (an absolute list from the shell's allocator,
  // freed with it when the connection goes, and also when creation fails).
  static HRESULT Create(std::string name, LPITEMIDLIST itemIdList, IDispatch** out);

  // IDialupConnection
  HRESULT get_ID(VARIANT* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT Execute() override;

 protected:
  ~CDialupConnection() = default;

 private:
  std::string m_name;
  LPITEMIDLIST m_itemIdList = nullptr;
};
