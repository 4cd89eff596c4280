// The data source behind a node of a host's tree: it answers the node's questions (children,
// name, icon, type identifier), describes its options, hands out their current values and
// choices as option-framework objects, applies the values a value collection reports back,
// serves the context menu's commands and keeps the nodes that show it. It is no COM object.
// A derived class fills it through the tables and virtual operations below.
#pragma once

#include <string>
#include <vector>

#include "host/CAccessorEventsCallback.h"
#include "host/COptionSupplierEvents.h"
#include "host/OptionTables.h"
#include "model/CWaitHandle.h"
#include "platform/Dispatch.h"
#include "platform/Storage.h"

class COptionSupplier : public CAccessorEventsCallback {
 public:
  COptionSupplier();
  virtual ~COptionSupplier();
  COptionSupplier(const COptionSupplier&) = delete;
  COptionSupplier& operator=(const COptionSupplier&) = delete;

  // ---- What a value collection's sink calls: events 1 to 4 apply the collection's values.
  void OnCollectionEvent1(CAccessorEvents* sink, IDispatch* source, VARIANT* item) override;
  void OnCollectionEvent2(CAccessorEvents* sink, IDispatch* source, VARIANT* item) override;
  void OnCollectionEvent3(CAccessorEvents* sink, IDispatch* source, VARIANT* item) override;
  void OnCollectionEvent4(CAccessorEvents* sink, IDispatch* source, VARIANT* item) override;
  void OnCollectionEvent5(CAccessorEvents* sink, IDispatch* source, VARIANT* item,
                          VARIANT_BOOL flag) override {}
  HRESULT OnCollectionInvoke(CAccessorEvents* sink, DISPID dispid, REFIID riid, LCID lcid,
                             WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                             UINT* argErr) override {
    return E_FAIL;
  }

  // ---- The node's questions
  virtual LONG GetChildCount() = 0;
  virtual void GetName(std::string& name) = 0;
  // The child at index: a supplier of its own, or null with *chained set to an automation
  // object that stands in its place (or left alone when there is none).
  virtual COptionSupplier* GetChild(LONG index, IDispatch** chained) = 0;
  virtual HICON GetIcon(int size) = 0;
  virtual const char* GetID() = 0;

  // ---- Commands of the context menu, over GetCommandTable
  // Item k of the menu: row 0, then the enabled rows after it. True with the menu text (empty
  // for a separator or a text that does not load); false past the end.
  virtual bool GetCommandText(unsigned item, std::string& text);
  // Command k: row 0, then the enabled rows after it that have a menu text.
  virtual bool GetCommandVerb(unsigned command, std::string& verb);
  // The help text of the first row with that verb (compared byte for byte).
  virtual bool GetCommandHelpText(const char* verb, std::string& text);
  virtual void ExecuteCommand(const char* verb, HWND window) {}

  // ---- Tables and values a derived class supplies
  virtual const OptionTableEntry* GetOptionTable() { return nullptr; }
  virtual const CommandTableEntry* GetCommandTable() { return nullptr; }
  virtual const ChoiceTableEntry* GetChoiceTable() { return nullptr; }
  // Value index of the option; true with valueID and value set, false past the last.
  virtual bool GetOptionValue(LONG index, VARIANT* optionID, VARIANT* valueID, VARIANT* value) {
    return false;
  }
  // A value that came back from the framework.
  virtual void SetOptionValue(VARIANT* isValueOfOption, VARIANT* id, VARIANT* value) {}
  // Choice index of the option from the choice table; true with value and text set.
  virtual bool GetChoiceValue(unsigned index, VARIANT* optionID, VARIANT* value, std::string& text);
  virtual IDispatch* GetChainedDispatch(int index) { return nullptr; }
  virtual bool IsModified() { return m_bModified; }

  // ---- Called by the node
  HRESULT GetOptions(IDispatch** out);
  HRESULT GetCurrentValues(VARIANT* id, IDispatch** out);
  HRESULT GetChoiceValues(VARIANT* id, IDispatch** out);
  void AddListener(COptionSupplierEvents* listener);
  void RemoveListener(COptionSupplierEvents* listener);
  size_t ListenerCount();

  // ---- The value routines, shared with other option stores
  void BuildOptionDefinitions(IDispatch* collection);
  // A new framework value for each value of the option, added to the collection. The last
  // failed creation's HRESULT, S_OK when none failed.
  HRESULT FillCurrentValues(VARIANT* optionID, IDispatch* collection);
  // Every value of the collection, read back and handed to SetOptionValue.
  void ApplyOptionValues(CAccessorEvents* sink, IDispatch* collection);
  // The option values kept in a storage (host/COptionSupplierStorage.cpp): one sub-storage
  // per option, wrapped as a value collection. Load is false for a null storage or one whose
  // elements cannot be walked; Save is false for a null storage.
  bool LoadOptionValues(IStorage* storage);
  bool SaveOptionValues(IStorage* storage, BOOL sameAsLoad);
  // value becomes VT_UNKNOWN holding a new memory stream with value in the value-stream
  // layout; false (value unchanged) when it cannot be written.
  static bool VariantToStreamObject(VARIANT& value);

 protected:
  // The module whose string table the tables' ids name.
  virtual HINSTANCE GetResourceInstance();
  // Whether a value read back may create an object of this class; none may by default, as
  // the class is named by the data.
  virtual bool AllowsValueClass(REFCLSID clsid) { return false; }
  // An object to hold while values are applied (the COM object a derived supplier is part
  // of), so that a callback that drops the last outside reference does not end it mid-walk.
  virtual IUnknown* GetLifetimeObject() { return nullptr; }
  // String resource id of the resource module as 8-bit text; empty when it is missing.
  std::string LoadText(int id);

  IDispatch* m_pOptions = nullptr;
  std::vector<COptionSupplierEvents*> m_Listeners;
  CWaitHandle m_Mutex;
  bool m_bModified = false;

 private:
  AccessorCallbackLinkPtr m_callbackLink;
};
