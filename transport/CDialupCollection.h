// CDialupCollection ("Tessaravine.DialupCollection"): the network connections the shell
// lists in its connections folder, read once when the collection is made, one
// DialupConnection each; items are found by position or by their names as IDs.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CollectionTemplates.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CDialupCollection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CDialupCollection, &CLSID_DialupCollection>,
      public IVariantWithStandardIDCollectionImpl<
          IDispatchImpl<IDialupCollection, &IID_IDialupCollection, &LIBID_TESSARAVINELib, 1, 0>> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IDialupCollection>,
                                       ComInterfaceAs<IDispatch, IDialupCollection>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CDialupCollection() = default;
  // Fills the list; a shell that fails leaves it as far as it got, and that is no error.
  HRESULT FinalConstruct();

 protected:
  ~CDialupCollection() override = default;
};
