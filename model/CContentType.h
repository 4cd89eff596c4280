// CContentType: the view over the Content-Type value of one entity. Major and minor type go
// through the body view that made it; the parameters come as a parameter map view.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/ContentFieldBinding.h"
#include "model/IBodyOwner.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CMimeBody;

class CContentType
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CContentType, &CLSID_ContentType>,
      public IDispatchImpl<IContentType, &IID_IContentType, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap =
      ComInterfaceMap<ComInterfaceAs<IContentType>, ComInterfaceAs<IDispatch, IContentType>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CContentType() = default;
  ~CContentType();

  // A new view over the Content-Type value of body's entity. It holds references on the body
  // view and on the owner.
  static HRESULT Create(CHeaderValue* value, CMimeBody* body, IBodyOwner* owner,
                        IDispatch** out);

  // IContentType
  HRESULT get_Major(VARIANT* pVal) override;
  HRESULT put_Major(VARIANT newVal) override;
  HRESULT get_Minor(VARIANT* pVal) override;
  HRESULT put_Minor(VARIANT newVal) override;
  HRESULT get_Parameters(IDispatch** pVal) override;

 private:
  // The body view while the viewed value is still in the tree, else null.
  CMimeBody* LiveBody();

  ContentFieldBinding m_binding;
  IBodyOwner* m_pOwner = nullptr;
};
