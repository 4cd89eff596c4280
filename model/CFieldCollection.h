// CFieldCollection: the live view of the header list of one MIME entity. It lists the names of
// the entity's fields (an extension field by its own name) and removes fields, telling the
// owner decoder after each change.
#pragma once

#include <memory>
#include <string>

#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/CWaitHandle.h"
#include "model/IBodyOwner.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CFieldCollection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CFieldCollection, &CLSID_FieldCollection>,
      public IDispatchImpl<IFieldCollection, &IID_IFieldCollection, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IFieldCollection>,
                                       ComInterfaceAs<IDispatch, IFieldCollection>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CFieldCollection();
  ~CFieldCollection();

  // A new view over the fields of an entity (a body node of the tree). It reads the node's
  // header list on every call, so a header list made later is seen too. The view holds a
  // reference on the owner.
  static HRESULT Create(CHeaderValue* bodyNode, IBodyOwner* owner, IDispatch** out);

  // IFieldCollection
  HRESULT get_Item(LONG Index, BSTR* FieldName) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT Remove(VARIANT Index) override;
  HRESULT Clear() override;

  HRESULT RemoveAt(LONG Index);

  // The name of a field entry: an extension field's own name, else the text of child 0.
  static std::string EntryName(const CHeaderValue& entry);

 private:
  // E_FAIL for a view with no node or one whose node left the tree; else S_OK with the header
  // list, null when the entity has none yet.
  HRESULT HeaderList(CHeaderValue** list);
  HRESULT RemoveByName(BSTR name);
  void Modified();

  CWaitHandle m_mutex;
  CHeaderValue* m_pNode = nullptr;
  std::weak_ptr<void> m_watch;
  IBodyOwner* m_pOwner = nullptr;
};
