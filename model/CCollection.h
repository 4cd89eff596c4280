// The collection object (ProgID "Tessaravine.Collection"): a list of VARIANTs with 0-based
// positions that a client fills and walks, and that the decoder hands out for address lists.
// It has no state beyond its items and is never persisted.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CollectionTemplates.h"
#include "platform/CoClass.h"
#include "platform/ComObject.h"
#include "platform/DispatchImpl.h"

class CCollection
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCollection, &CLSID_Collection>,
      public IVariantCollectionImpl<IDispatchImpl<ICollection, &IID_ICollection,
                                                  &LIBID_TESSARAVINELib, 1, 0, CComTypeInfoHolder>> {
 public:
  using InterfaceMap = ComInterfaceMap<ICollection, ComInterfaceAs<IDispatch, ICollection>>;

  CCollection() = default;

  // The class's registry keys (ProgIDs "Tessaravine.Collection" and ".1").
  static HRESULT UpdateRegistry(bool bRegister);

 protected:
  ~CCollection() override = default;
};
