// The option framework stand-in: the four classes a host describes options and passes option
// values with, as a server library of their own, outside the component. Their identifiers are
// this library's; hosts reach them by the "Halvernstrood." ProgIDs.
#pragma once

#include <vector>

#include "interface/Tessaravine.h"
#include "platform/CoClass.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ConnectionPoint.h"
#include "platform/DispatchImpl.h"
#include "platform/Stream.h"

// Implements small COM objects that store what a host puts into them and hand out copies or
// counted references. A host fills option definitions or option values through their property
// setters, adds them to a collection as IDispatch pointers, and the receiver reads them back by
// index. Both collections forward to the same item list, so their index and ownership rules are
// the same. Registration goes through one shared function, to which each class passes its own
// CLSID, ProgID and description. Option values also persist to a stream, and the value collection
// is a connection point container for accessor events.
inline constexpr CLSID CLSID_OptionCollection =
    TV_GUID(0x3431BBFB, 0xA50F, 0x4CFC, 0x88, 0xFF, 0x9C, 0xA1, 0x50, 0x0C, 0x41, 0x9E);
inline constexpr CLSID CLSID_OptionDef =
    TV_GUID(0xDD7358A7, 0x8046, 0x440E, 0x81, 0x4A, 0xE7, 0xBC, 0x5C, 0x52, 0xB1, 0xED);
inline constexpr CLSID CLSID_OptionValueCollection =
    TV_GUID(0x9DCB8BC0, 0x1885, 0x4243, 0xA5, 0x44, 0x1F, 0xE1, 0x43, 0xC7, 0x28, 0x28);
inline constexpr CLSID CLSID_OptionValue =
    TV_GUID(0x8C3F74C6, 0x60FA, 0x4A1D, 0x80, 0x3B, 0xB2, 0xB9, 0x0C, 0x73, 0xA3, 0x3A);

// The registry keys of one class: ProgID and CLSID with this library as in-process server.
HRESULT RegisterFrameworkClass(REFCLSID clsid, const char* progId, const char* description,
                               bool bRegister);

// Items of a framework collection: 0-based, E_INVALIDARG outside the range.
class FrameworkItems {
 public:
  // out is initialized before the range check, so a caller that passes a bad index still gets an
  // empty VARIANT it can clear. With three items, indexes 0 to 2 succeed, while -1 and 3 return
  // E_INVALIDARG.
  HRESULT Item(LONG index, VARIANT* out) const {
    if (!out) return E_POINTER;
    VariantInit(out);
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return E_INVALIDARG;
    // The temporary variant holds the object and Detach moves its content into out, so the caller
    // owns the result and must clear it.
    return CComVariant(m_items[index].p).Detach(out);
  }
  HRESULT Count(LONG* out) const {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(m_items.size());
    return S_OK;
  }
  // Null is refused, so Item has an object to return for an index in range. Nothing checks for
  // repeats: the same object added twice takes two indexes and counts twice.
  HRESULT Add(IDispatch* item) {
    if (!item) return E_INVALIDARG;
    m_items.emplace_back(item);
    return S_OK;
  }

 private:
  // Each entry keeps a reference on its object, so items live at least as long as the collection.
  // Entries are only appended, which keeps an index valid once it has been given out.
  std::vector<CComPtr<IDispatch>> m_items;
};

// "Halvernstrood.OptionCollection": the option definitions of a node.
class COptionCollection : public CComObjectRootEx<CComSingleThreadModel>,
                          public CComCoClass<COptionCollection, &CLSID_OptionCollection>,
                          public IDispatchImpl<IOptionCollection> {
 public:
  using InterfaceMap =
      ComInterfaceMap<IOptionCollection, ComInterfaceAs<IDispatch, IOptionCollection>>;
  // One entry point serves both directions: bRegister is passed on to choose between adding and
  // removing the class's keys.
  static HRESULT UpdateRegistry(bool bRegister) {
    return RegisterFrameworkClass(CLSID_OptionCollection, "Halvernstrood.OptionCollection",
                                  "OptionCollection Class", bRegister);
  }
  HRESULT Add(IDispatch* Item) override { return m_items.Add(Item); }
  HRESULT get_Item(LONG Index, VARIANT* pVal) override { return m_items.Item(Index, pVal); }
  HRESULT get_Count(LONG* pVal) override { return m_items.Count(pVal); }

 private:
  FrameworkItems m_items;
};

// "Halvernstrood.OptionDef": one option's description.
class COptionDef : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<COptionDef, &CLSID_OptionDef>,
                   public IDispatchImpl<IOptionDef> {
 public:
  using InterfaceMap = ComInterfaceMap<IOptionDef, ComInterfaceAs<IDispatch, IOptionDef>>;
  static HRESULT UpdateRegistry(bool bRegister) {
    return RegisterFrameworkClass(CLSID_OptionDef, "Halvernstrood.OptionDef", "OptionDef Class",
                                  bRegister);
  }
  HRESULT get_ID(BSTR* pVal) override { return m_id.CopyTo(pVal); }
  HRESULT put_ID(BSTR newVal) override { return Set(m_id, newVal); }
  HRESULT get_ShortName(BSTR* pVal) override { return m_shortName.CopyTo(pVal); }
  HRESULT put_ShortName(BSTR newVal) override { return Set(m_shortName, newVal); }
  HRESULT get_Name(BSTR* pVal) override { return m_name.CopyTo(pVal); }
  HRESULT put_Name(BSTR newVal) override { return Set(m_name, newVal); }
  HRESULT get_Description(BSTR* pVal) override { return m_description.CopyTo(pVal); }
  HRESULT put_Description(BSTR newVal) override { return Set(m_description, newVal); }
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override { return Out(m_enabled, pVal); }
  // The value is stored as given, not normalized to VARIANT_TRUE or VARIANT_FALSE, so get_Enabled
  // returns exactly what was put.
  HRESULT put_Enabled(VARIANT_BOOL newVal) override {
    m_enabled = newVal;
    return S_OK;
  }
  HRESULT get_DataFormat(BSTR* pVal) override { return m_dataFormat.CopyTo(pVal); }
  HRESULT put_DataFormat(BSTR newVal) override { return Set(m_dataFormat, newVal); }
  HRESULT get_Type(LONG* pVal) override { return Out(m_type, pVal); }
  HRESULT put_Type(LONG newVal) override {
    m_type = newVal;
    return S_OK;
  }

 private:
  // Copies first and replaces afterwards, so when memory runs out the field keeps its old text.
  // The length comes from SysStringLen rather than a terminator search: a five-character BSTR with
  // a zero in the middle keeps all five. A null value skips the allocation and leaves the field
  // null.
  static HRESULT Set(CComBSTR& field, BSTR value) {
    CComBSTR copy;
    if (value && !(copy.m_str = SysAllocStringLen(value, SysStringLen(value))))
      return E_OUTOFMEMORY;
    // Detach gives up the copy before the local goes out of scope; otherwise its destructor would
    // free the string the field now holds.
    field.Attach(copy.Detach());
    return S_OK;
  }
  template <class V>
  static HRESULT Out(V value, V* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }

  CComBSTR m_id, m_shortName, m_name, m_description, m_dataFormat;
  VARIANT_BOOL m_enabled = VARIANT_FALSE;
  LONG m_type = 0;
};

// "Halvernstrood.OptionValue": one value of an option, its data in XValue. It persists into
// a stream (OptionValuePersistence.cpp) so a host can keep values in a storage.
class COptionValue : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<COptionValue, &CLSID_OptionValue>,
                     public IDispatchImpl<IOptionValue>,
                     public IPersistStream {
 public:
  using InterfaceMap =
      ComInterfaceMap<IOptionValue, ComInterfaceAs<IDispatch, IOptionValue>, IPersistStream>;
  static HRESULT UpdateRegistry(bool bRegister) {
    return RegisterFrameworkClass(CLSID_OptionValue, "Halvernstrood.OptionValue",
                                  "OptionValue Class", bRegister);
  }
  HRESULT get_ID(VARIANT* pVal) override { return Out(m_id, pVal); }
  // The setters copy the VARIANT, so the caller still owns newVal and clears it. The copy's
  // HRESULT is returned, which lets a failed copy reach the host.
  HRESULT put_ID(VARIANT newVal) override { return m_id.Copy(&newVal); }
  HRESULT get_IsValueOfOption(VARIANT* pVal) override { return Out(m_owner, pVal); }
  HRESULT put_IsValueOfOption(VARIANT newVal) override { return m_owner.Copy(&newVal); }
  HRESULT get_XValue(VARIANT* pVal) override { return Out(m_value, pVal); }
  HRESULT put_XValue(VARIANT newVal) override { return m_value.Copy(&newVal); }

  // A host that stores the object writes this identifier with it, to know which class to create
  // before calling Load.
  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_OptionValue;
    return S_OK;
  }
  // S_OK means "changed" for this interface. No change flag is kept, so a host that asks before
  // saving is told to save every time.
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* pStm) override;
  HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
  // No upper bound is offered, so a caller cannot size a fixed buffer from this and needs a stream
  // that can grow.
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 private:
  static HRESULT Out(const CComVariant& value, VARIANT* out) {
    if (!out) return E_POINTER;
    // VariantCopy clears its destination first. Without this initialization it would read the
    // caller's possibly uninitialized memory as a live value and try to free it.
    VariantInit(out);
    return VariantCopy(out, &value);
  }
  // These start as empty variants, so reading a property before it is set succeeds and yields
  // VT_EMPTY.
  CComVariant m_id, m_owner, m_value;
};

// "Halvernstrood.OptionValueCollection": values handed between a node and a host, with the
// accessor-event connection point through which it reports changed values.
class COptionValueCollection
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<COptionValueCollection, &CLSID_OptionValueCollection>,
      public IDispatchImpl<IOptionValueCollection>,
      public IConnectionPointContainerImpl<COptionValueCollection>,
      public IConnectionPointImpl<COptionValueCollection, &DIID__IAccessorEvents> {
 public:
  using InterfaceMap =
      ComInterfaceMap<IOptionValueCollection, ComInterfaceAs<IDispatch, IOptionValueCollection>,
                      IConnectionPointContainer>;
  using ConnectionPointMap =
      ComConnectionPointMap<IConnectionPointImpl<COptionValueCollection, &DIID__IAccessorEvents>>;
  static HRESULT UpdateRegistry(bool bRegister) {
    return RegisterFrameworkClass(CLSID_OptionValueCollection,
                                  "Halvernstrood.OptionValueCollection",
                                  "OptionValueCollection Class", bRegister);
  }
  // The index rules and the reference handed to the caller are those of FrameworkItems::Item.
  HRESULT get_Item(LONG Index, VARIANT* pVal) override { return m_items.Item(Index, pVal); }
  HRESULT get_Count(LONG* pVal) override { return m_items.Count(pVal); }
  HRESULT Add(IDispatch* Item) override { return m_items.Add(Item); }
  HRESULT FireEvent(LONG EventId, VARIANT Item) override;

 private:
  FrameworkItems m_items;
};
