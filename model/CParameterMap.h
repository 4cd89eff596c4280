// CParameterMap: the live view of the parameters of one parsed header value (a Map value of
// the tree): Content-Type and Content-Disposition parameters, the keyword pairs of a Received
// line. It changes the Map in place and reports every change to the owner decoder.
#pragma once

#include <cstddef>
#include <memory>

#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/CWaitHandle.h"
#include "model/IBodyOwner.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CParameterMap
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CParameterMap, &CLSID_ParameterMap>,
      public IDispatchImpl<IParameterMap, &IID_IParameterMap, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap =
      ComInterfaceMap<ComInterfaceAs<IParameterMap>, ComInterfaceAs<IDispatch, IParameterMap>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CParameterMap();
  ~CParameterMap();

  // A new view over a Map value (an unset value is made one; E_INVALIDARG for a value of another
  // kind). The view holds a reference on the owner.
  static HRESULT Create(CHeaderValue* map, IBodyOwner* owner, IDispatch** out,
                        bool receivedClauses = false);
  // The same over the keyword clauses of a Received line, whose reader knows only the keywords
  // from, by, via, with, id and for: Modify refuses other names, and a "for" value that cannot
  // go out as an address, with E_INVALIDARG, since neither would read back.
  static HRESULT CreateForReceived(CHeaderValue* map, IBodyOwner* owner, IDispatch** out);
  // A new view over the parameters of a List value, held in child `index` (1 for a
  // Content-Disposition, 2 for a Content-Type). The value is shaped for it at once when that
  // drops nothing; a value that still holds its raw text reads as an empty map and is shaped
  // by the first change made through the view.
  static HRESULT CreateForChild(CHeaderValue* value, size_t index, IBodyOwner* owner,
                                IDispatch** out);

  // IParameterMap
  HRESULT get_Item(VARIANT Index, VARIANT* pVal) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT Remove(VARIANT Index) override;
  HRESULT Clear() override;
  HRESULT Modify(VARIANT Index, VARIANT Item, VARIANT_BOOL bQuote) override;
  HRESULT get_ParameterName(LONG Index, VARIANT* pVal) override;
  HRESULT get_Exists(VARIANT Index, VARIANT_BOOL* pVal) override;

  // Positional access in name order: a low index reads the first entry, one past the last fails.
  HRESULT GetItemByIndex(LONG index, VARIANT* pVal);
  HRESULT RemoveByIndex(LONG index);

 private:
  void Bind(CHeaderValue* map, CHeaderValue* parent, size_t index, IBodyOwner* owner);
  // E_FAIL for a view with no value or one whose value left the tree. Otherwise S_OK with the
  // Map, or with null while the value is still raw (reads as empty).
  HRESULT Target(CHeaderValue** map);
  // As Target, but a raw value is shaped first: the caller is about to change it.
  HRESULT WritableTarget(CHeaderValue** map);
  HRESULT ReadEntry(CHeaderValue& map, const std::string& name, VARIANT* pVal);
  void Modified();

  CWaitHandle m_mutex;
  CHeaderValue* m_pNode = nullptr;
  std::weak_ptr<void> m_watch;
  // Set while the viewed value is raw: the value and the place its parameters will take.
  CHeaderValue* m_pParent = nullptr;
  std::weak_ptr<void> m_parentWatch;
  size_t m_index = 0;
  IBodyOwner* m_pOwner = nullptr;
  bool m_receivedClauses = false;
};
