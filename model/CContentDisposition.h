// CContentDisposition: the view over the Content-Disposition value of one entity: the
// disposition type as text and the parameters as a parameter map view.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/ContentFieldBinding.h"
#include "model/IBodyOwner.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CMimeBody;

class CContentDisposition
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CContentDisposition, &CLSID_ContentDisposition>,
      public IDispatchImpl<IContentDisposition, &IID_IContentDisposition, &LIBID_TESSARAVINELib,
                           1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IContentDisposition>,
                                       ComInterfaceAs<IDispatch, IContentDisposition>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CContentDisposition() = default;
  ~CContentDisposition();

  // A new view over a Content-Disposition value. body (may be null) is the view of the entity
  // that holds the value; the view holds references on it and on the owner.
  static HRESULT Create(CHeaderValue* value, CMimeBody* body, IBodyOwner* owner,
                        IDispatch** out);

  // IContentDisposition
  HRESULT get_Value(VARIANT* pVal) override;
  HRESULT put_Value(VARIANT newVal) override;
  HRESULT get_Parameters(IDispatch** pVal) override;

 private:
  ContentFieldBinding m_binding;
  IBodyOwner* m_pOwner = nullptr;
};
