// The node face of a host's tree over an option supplier: the node members of the dual
// interface (identifier, name, icons as image-list streams, children, options, rename), the
// context menu's callbacks and the listener handlers that fire the accessor events. T is the
// node class (with the accessor-event connection point), DispatchBase its dual-interface
// implementation, NodeClass the class a child node is made of.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "host/COptionSupplier.h"
#include "host/COptionSupplierEvents.h"
#include "host/IContextMenuImpl.h"
#include "model/CISSHelper.h"
#include "platform/CodePage.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ImageList.h"
#include "platform/Resource.h"
#include "platform/SystemMetrics.h"

template <class T, class DispatchBase, class NodeClass = T, class Supplier = COptionSupplier,
          class Events = COptionSupplierEvents>
class IAccessorOnOptionSupplierImpl
    : public DispatchBase,
      public Events,
      public IContextMenuImpl<
          IAccessorOnOptionSupplierImpl<T, DispatchBase, NodeClass, Supplier, Events>> {
 public:
  using Interface = typename DispatchBase::DispatchInterface;

  // ---- Binding to a supplier. The owner's reference passes to the node.
  void SetOptionSupplier(Supplier* supplier, IUnknown* owner) {
    DetachOptionSupplier();
    if (!supplier) return;
    m_pSupplier = supplier;
    m_spOwner = owner;
    m_pSupplier->AddListener(this);
  }

  void DetachOptionSupplier() {
    if (!m_pSupplier) return;
    m_pSupplier->RemoveListener(this);
    IUnknown* owner = m_spOwner;
    m_pSupplier = nullptr;
    m_spOwner = nullptr;
    if (owner) owner->Release();
  }

  Supplier* OptionSupplier() const { return m_pSupplier; }

  // ---- Node members
  HRESULT get_Item(VARIANT Index, VARIANT* pVal) override {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    CComObject<NodeClass>* node = nullptr;
    if (FAILED(CComObject<NodeClass>::CreateInstance(&node))) return E_FAIL;
    // The new node is held by the out VARIANT from here; clearing it ends the node.
    IDispatch* nodeDispatch = nullptr;
    node->AddRef();
    HRESULT hr = node->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&nodeDispatch));
    node->Release();
    if (FAILED(hr) || !nodeDispatch) return E_FAIL;
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = nodeDispatch;
    if (!m_pSupplier) {
      VariantClear(pVal);
      return E_FAIL;
    }

    Supplier* child = nullptr;
    IDispatch* chained = nullptr;
    if (Index.vt != VT_BSTR) {
      child = static_cast<Supplier*>(m_pSupplier->GetChild(Index.lVal, &chained));
    } else {
      std::string wanted = BstrToMultiByte(Index.bstrVal, CP_THREAD_ACP);
      for (LONG i = 0; i < m_pSupplier->GetChildCount(); ++i) {
        IDispatch* candidate = nullptr;
        Supplier* found = static_cast<Supplier*>(m_pSupplier->GetChild(i, &candidate));
        if (found) {
          const char* id = found->GetID();
          if (id && TextEqualNoCase(id, wanted)) {
            child = found;
            chained = candidate;
            break;
          }
          if (candidate) candidate->Release();
          continue;
        }
        if (!candidate) continue;
        if (ChainedIdMatches(candidate, Index.bstrVal)) {
          chained = candidate;
          break;
        }
        candidate->Release();
      }
    }
    if (child) {
      node->SetOptionSupplier(child, chained);
      return S_OK;
    }
    VariantClear(pVal);
    if (!chained) return E_FAIL;
    hr = chained->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pVal->pdispVal));
    if (SUCCEEDED(hr)) pVal->vt = VT_DISPATCH;
    chained->Release();
    return hr;
  }

  HRESULT get_Count(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    if (!m_pSupplier) return E_UNEXPECTED;
    *pVal = m_pSupplier->GetChildCount();
    return S_OK;
  }

  HRESULT get_SmallImageList(IUnknown** pVal) override {
    return ImageListStream(SM_CXSMICON, m_hSmallImageList, pVal);
  }
  HRESULT get_LargeImageList(IUnknown** pVal) override {
    return ImageListStream(SM_CXICON, m_hLargeImageList, pVal);
  }

  HRESULT get_HasChildren(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    if (!m_pSupplier) return E_UNEXPECTED;
    *pVal = m_pSupplier->GetChildCount() > 0 ? 1 : 0;
    return S_OK;
  }

  HRESULT get_Image(VARIANT* pVal) override {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    Interface* self = this;
    self->AddRef();
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = self;
    return S_OK;
  }

  HRESULT get_CanSeeEnd(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 1;
    return S_OK;
  }

  HRESULT get_IsSameSiblingImage(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }

  HRESULT get_Options(IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    if (!m_pSupplier) return E_UNEXPECTED;
    return m_pSupplier->GetOptions(pVal);
  }

  HRESULT get_CurrentValues(VARIANT ID, VARIANT_BOOL /*bPut*/, IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    if (!m_pSupplier) return E_UNEXPECTED;
    return m_pSupplier->GetCurrentValues(&ID, pVal);
  }

  HRESULT get_ChoiceValues(VARIANT ID, VARIANT_BOOL /*bPut*/, IDispatch** pVal) override {
    if (!pVal) return E_POINTER;
    if (!m_pSupplier) return E_UNEXPECTED;
    return m_pSupplier->GetChoiceValues(&ID, pVal);
  }

  HRESULT get_ID(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_pSupplier) return E_UNEXPECTED;
    const char* id = m_pSupplier->GetID();
    if (!id) return S_OK;
    *pVal = BstrFromMultiByte(id, -1, CP_THREAD_ACP);
    return *pVal ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT get_Name(BSTR* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!m_pSupplier) return E_UNEXPECTED;
    std::string name;
    m_pSupplier->GetName(name);
    *pVal = BstrFromMultiByte(name.c_str(), static_cast<int>(name.size()), CP_THREAD_ACP);
    return *pVal ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT get_CanUpdateName(VARIANT_BOOL* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_TRUE;
    return S_OK;
  }

  // A rename is a Subject put, with what that put does (encoding, modified flag, event 4).
  HRESULT put_UpdateName(BSTR newVal) override {
    CComVariant name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocStringLen(newVal, SysStringLen(newVal));
    if (newVal && !name.bstrVal) return E_OUTOFMEMORY;
    return static_cast<T*>(this)->put_Subject(name);
  }

  // ---- Menu callbacks (the context menu's; hooks for a derived node)
  virtual void OnMenuBegin(HMENU) {}
  virtual void OnMenuEnd(HMENU) {}

  virtual BOOL GetMenuItem(int item, UINT /*flags*/, char* text, int cch, BOOL* enabled,
                           BOOL* /*isDefault*/) {
    std::string found;
    if (!m_pSupplier || item < 0 ||
        !m_pSupplier->GetCommandText(static_cast<unsigned>(item), found))
      return FALSE;
    if (!found.empty()) CopyText(found, text, cch);
    if (enabled) *enabled = TRUE;
    return TRUE;
  }

  virtual BOOL GetMenuHelpText(int command, char* text, int cch) {
    std::string verb, help;
    if (!m_pSupplier || command < 0 ||
        !m_pSupplier->GetCommandVerb(static_cast<unsigned>(command), verb) ||
        !m_pSupplier->GetCommandHelpText(verb.c_str(), help) || help.empty())
      return FALSE;
    CopyText(help, text, cch);
    return TRUE;
  }

  virtual BOOL GetMenuVerb(int command, char* text, int cch) {
    std::string verb;
    if (!m_pSupplier || command < 0 ||
        !m_pSupplier->GetCommandVerb(static_cast<unsigned>(command), verb) || verb.empty())
      return FALSE;
    CopyText(verb, text, cch);
    return TRUE;
  }

  virtual void InvokeMenuCommand(int command, HWND window) {
    std::string verb;
    if (m_pSupplier && command >= 0 &&
        m_pSupplier->GetCommandVerb(static_cast<unsigned>(command), verb))
      m_pSupplier->ExecuteCommand(verb.c_str(), window);
  }

  // ---- Listener handlers: each fires the matching accessor event with the node as source.
  void OnSupplierEvent0(COptionSupplier* child) override { FireForChild(1, child); }
  void OnSupplierEvent1(COptionSupplier* child) override { FireForChild(3, child); }
  void OnSupplierEvent2(COptionSupplier* child) override { FireForChild(2, child); }
  void OnSupplierEvent3(bool flag) override {
    CComVariant empty;
    static_cast<T*>(this)->Fire_Event5(Self(), empty, flag);
  }
  void OnSupplierEvent4(COptionSupplier* child, bool flag) override {
    CComVariant item;
    ChildItem(child, item);
    static_cast<T*>(this)->Fire_Event5(Self(), item, flag);
  }

 protected:
  IAccessorOnOptionSupplierImpl() = default;
  virtual ~IAccessorOnOptionSupplierImpl() {
    DetachOptionSupplier();
    if (m_hLargeImageList) ImageList_Destroy(m_hLargeImageList);
    if (m_hSmallImageList) ImageList_Destroy(m_hSmallImageList);
  }

  // The list of the icon at the metric's size, built at the first request.
  void CreateImageList(int metric, HIMAGELIST& slot) {
    if (!m_pSupplier) return;
    int size = GetSystemMetrics(metric);
    HICON icon = m_pSupplier->GetIcon(size);
    if (!icon) return;
    if (slot) ImageList_Destroy(slot);
    slot = ImageList_Create(size, size, ILC_MASK, 0, 1);
    if (slot) ImageList_ReplaceIcon(slot, -1, icon);
    DestroyIcon(icon);
  }

  // A new memory stream holding the list, read position at its start.
  static HRESULT SaveImageList(HIMAGELIST list, IUnknown** out) {
    auto* stream = new (std::nothrow) CISSHelper(true);
    if (!stream) return E_OUTOFMEMORY;
    stream->AddRef();
    if (!ImageList_Write(list, stream)) {
      stream->Release();
      return E_FAIL;
    }
    *out = stream;
    return S_OK;
  }

  Supplier* m_pSupplier = nullptr;
  IUnknown* m_spOwner = nullptr;
  HIMAGELIST m_hLargeImageList = nullptr;
  HIMAGELIST m_hSmallImageList = nullptr;

 private:
  IDispatch* Self() { return static_cast<Interface*>(this); }

  HRESULT ImageListStream(int metric, HIMAGELIST& slot, IUnknown** pVal) {
    if (!pVal) return E_POINTER;
    if (!slot) CreateImageList(metric, slot);
    if (!slot) return E_FAIL;
    return SaveImageList(slot, pVal);
  }

  static void CopyText(const std::string& from, char* to, int cch) {
    if (!to || cch < 1) return;
    size_t length = std::min(from.size(), static_cast<size_t>(cch) - 1);
    std::memcpy(to, from.data(), length);
    to[length] = '\0';
  }

  static bool TextEqualNoCase(const char* a, const std::string& b) {
    size_t length = std::strlen(a);
    if (length != b.size()) return false;
    for (size_t i = 0; i < length; ++i)
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
  }
  static char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

  // The chained object's ID read by name, compared without regard to case.
  static bool ChainedIdMatches(IDispatch* object, BSTR wanted) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"ID")};
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant value;
    if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                              &value, nullptr, nullptr)) ||
        value.vt != VT_BSTR)
      return false;
    CComVariant left(value), right;
    right.vt = VT_BSTR;
    right.bstrVal = SysAllocStringLen(wanted, SysStringLen(wanted));
    return VarCmp(&left, &right, LOCALE_USER_DEFAULT, NORM_IGNORECASE) == VARCMP_EQ;
  }

  // The node's Item for the child's identifier; VT_EMPTY for no child.
  void ChildItem(COptionSupplier* child, CComVariant& item) {
    if (!child) return;
    const char* id = child->GetID();
    CComVariant index(id ? id : "");
    get_Item(index, &item);
  }

  void FireForChild(DISPID dispid, COptionSupplier* child) {
    CComVariant item;
    ChildItem(child, item);
    T* self = static_cast<T*>(this);
    if (dispid == 1)
      self->Fire_Event1(Self(), item);
    else if (dispid == 2)
      self->Fire_Event2(Self(), item);
    else
      self->Fire_Event3(Self(), item);
  }
};
