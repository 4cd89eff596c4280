// The option supplier's values: option definitions, current values and choices as framework
// objects, values applied back from a collection's events, and the listener list.
#include "host/COptionSupplier.h"

#include <new>

#include "host/CAccessorEvents.h"
#include "host/OptionFramework.h"
#include "host/VariantStream.h"
#include "interface/Tessaravine.h"
#include "model/CISSHelper.h"
#include "platform/ComVariant.h"
#include "platform/ProxyBlanket.h"
#include "platform/Resource.h"
#include "resources/ComponentResources.h"

namespace {

constexpr int kTextBufferSize = 512;

// Call security as the framework's objects expect it; in process nothing needs setting.
void SetCallSecurity(IUnknown* object) {
  if (!object) return;
  CoSetProxyBlanket(object, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                    RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE);
}

bool SameText(const OLECHAR* a, const OLECHAR* b) {
  return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

}  // namespace

COptionSupplier::COptionSupplier() : m_callbackLink(std::make_shared<AccessorCallbackLink>()) {
  m_Mutex.handle = CWaitHandle::CreateUnnamedMutex();
  m_callbackLink->target = this;
}

// Sinks this supplier made may outlive it (their collection holds them): the link tells them
// it is gone.
COptionSupplier::~COptionSupplier() {
  m_callbackLink->target = nullptr;
  if (m_pOptions) m_pOptions->Release();
}

void COptionSupplier::OnCollectionEvent1(CAccessorEvents* sink, IDispatch* source, VARIANT*) {
  ApplyOptionValues(sink, source);
}
void COptionSupplier::OnCollectionEvent2(CAccessorEvents* sink, IDispatch* source, VARIANT*) {
  ApplyOptionValues(sink, source);
}
void COptionSupplier::OnCollectionEvent3(CAccessorEvents* sink, IDispatch* source, VARIANT*) {
  ApplyOptionValues(sink, source);
}
void COptionSupplier::OnCollectionEvent4(CAccessorEvents* sink, IDispatch* source, VARIANT*) {
  ApplyOptionValues(sink, source);
}

HINSTANCE COptionSupplier::GetResourceInstance() { return ComponentResourceInstance(); }

std::string COptionSupplier::LoadText(int id) {
  if (id < 0) return {};
  char buffer[kTextBufferSize] = {};
  int length = LoadStringA(GetResourceInstance(), static_cast<UINT>(id), buffer, kTextBufferSize);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// ---- Options

HRESULT COptionSupplier::GetOptions(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT created = S_OK;
  if (!m_pOptions) {
    CComPtr<IDispatch> collection;
    created = optionframework::Create(kOptionCollectionProgId, collection);
    if (SUCCEEDED(created)) {
      m_pOptions = collection.Detach();
      BuildOptionDefinitions(m_pOptions);
    }
  }
  if (!m_pOptions) return created;
  return m_pOptions->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

void COptionSupplier::BuildOptionDefinitions(IDispatch* collection) {
  const OptionTableEntry* row = GetOptionTable();
  for (; row && row->name; ++row) {
    if (SameText(row->name, kChainToDispatchOption)) {
      if (IDispatch* chained = GetChainedDispatch(row->chainedIndex))
        optionframework::Put(chained, u"Options", CComVariant(collection));
      continue;
    }
    if (!row->defined) continue;
    CComPtr<IDispatch> def;
    if (FAILED(optionframework::Create(kOptionDefProgId, def))) continue;
    optionframework::Put(def, u"ID", CComVariant(row->name));
    optionframework::Put(def, u"ShortName", CComVariant(row->name));
    std::string name = LoadText(row->nameStringId);
    if (!name.empty()) optionframework::Put(def, u"Name", CComVariant(name.c_str()));
    std::string description = LoadText(row->descriptionStringId);
    if (!description.empty())
      optionframework::Put(def, u"Description", CComVariant(description.c_str()));
    optionframework::Put(def, u"Enabled", CComVariant(row->enabled));
    if (row->dataFormat) optionframework::Put(def, u"DataFormat", CComVariant(row->dataFormat));
    optionframework::Put(def, u"Type", CComVariant(static_cast<LONG>(row->type)));
    optionframework::Add(collection, def);
  }
}

// ---- Current values and choices

HRESULT COptionSupplier::GetCurrentValues(VARIANT* id, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IDispatch> collection;
  HRESULT hr = optionframework::Create(kOptionValueCollectionProgId, collection);
  if (FAILED(hr)) return hr;
  hr = FillCurrentValues(id, collection);
  if (hr != S_OK) return hr;
  CComPtr<IDispatch> handed;
  hr = collection->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&handed));
  if (FAILED(hr)) return hr;
  // The sink lives as long as the collection holds it; one that could not be advised goes
  // with the reference taken here.
  if (auto* sink = new (std::nothrow) CAccessorEvents(true, DIID__IAccessorEvents)) {
    sink->SetCallbackLink(m_callbackLink);
    sink->AddRef();
    CComPtr<IUnknown> unknown;
    if (SUCCEEDED(collection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))))
      sink->Advise(unknown);
    sink->Release();
  }
  *out = handed.Detach();
  return S_OK;
}

HRESULT COptionSupplier::FillCurrentValues(VARIANT* optionID, IDispatch* collection) {
  HRESULT last = S_OK;
  for (LONG i = 0;; ++i) {
    CComVariant valueID, value;
    if (!GetOptionValue(i, optionID, &valueID, &value)) break;
    if (!VariantToStreamObject(value)) break;
    CComPtr<IDispatch> item;
    last = optionframework::Create(kOptionValueProgId, item);
    if (FAILED(last)) continue;
    optionframework::Put(item, u"ID", valueID);
    CComVariant owner;
    if (optionID) owner.Copy(optionID);
    optionframework::Put(item, u"IsValueOfOption", owner);
    optionframework::Put(item, u"XValue", value);
    optionframework::Add(collection, item);
  }
  return last;
}

HRESULT COptionSupplier::GetChoiceValues(VARIANT* id, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IDispatch> collection;
  HRESULT hr = optionframework::Create(kOptionValueCollectionProgId, collection);
  if (FAILED(hr)) return hr;
  for (unsigned i = 0;; ++i) {
    CComVariant choice;
    std::string text;
    if (!GetChoiceValue(i, id, &choice, text)) break;
    CComVariant stream(text.c_str());
    if (!VariantToStreamObject(stream)) break;
    CComPtr<IDispatch> item;
    if (FAILED(optionframework::Create(kOptionValueProgId, item))) continue;
    optionframework::Put(item, u"ID", choice);
    CComVariant owner;
    if (id) owner.Copy(id);
    optionframework::Put(item, u"IsValueOfOption", owner);
    optionframework::Put(item, u"XValue", stream);
    optionframework::Add(collection, item);
  }
  return collection->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

bool COptionSupplier::GetChoiceValue(unsigned index, VARIANT* optionID, VARIANT* value,
                                     std::string& text) {
  const ChoiceTableEntry* row = GetChoiceTable();
  if (!row || !optionID || optionID->vt != VT_BSTR) return false;
  unsigned matched = 0;
  for (; row->optionName; ++row) {
    CComVariant name(row->optionName);
    if (VarCmp(optionID, &name, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) continue;
    if (matched++ != index) continue;
    if (value) {
      if (row->vartype == VT_BSTR) {
        std::string loaded = LoadText(row->value);
        if (!loaded.empty()) CComVariant(loaded.c_str()).Detach(value);
      } else {
        CComVariant number(static_cast<LONG>(row->value));
        if (row->vartype != VT_I4) number.ChangeType(static_cast<VARTYPE>(row->vartype));
        number.Detach(value);
      }
    }
    std::string loaded = LoadText(row->textStringId);
    if (!loaded.empty()) text = loaded;
    return true;
  }
  return false;
}

bool COptionSupplier::VariantToStreamObject(VARIANT& value) {
  auto* stream = new (std::nothrow) CISSHelper(true);
  if (!stream) return false;
  stream->AddRef();
  if (FAILED(WriteVariantToStream(stream, value))) {
    stream->Release();
    return false;
  }
  VariantClear(&value);
  value.vt = VT_UNKNOWN;
  value.punkVal = stream;  // the reference taken above
  return true;
}

// ---- Values coming back

void COptionSupplier::ApplyOptionValues(CAccessorEvents* /*sink*/, IDispatch* collection) {
  if (!collection) return;
  CComPtr<IUnknown> keepAlive(GetLifetimeObject());
  SetCallSecurity(collection);
  CComVariant count;
  if (FAILED(optionframework::Get(collection, u"Count", &count))) return;
  if (count.vt != VT_I4 && FAILED(count.ChangeType(VT_I4))) return;
  for (LONG i = 0; i < count.lVal; ++i) {
    CComVariant item;
    if (optionframework::ItemAt(collection, i, &item) != S_OK || item.vt != VT_DISPATCH ||
        !item.pdispVal)
      continue;
    IDispatch* value = item.pdispVal;
    SetCallSecurity(value);
    CComVariant id, owner, xvalue;
    optionframework::Get(value, u"ID", &id);
    optionframework::Get(value, u"IsValueOfOption", &owner);
    if (FAILED(optionframework::Get(value, u"XValue", &xvalue))) continue;
    if (xvalue.vt != VT_UNKNOWN || !xvalue.punkVal) continue;
    SetCallSecurity(xvalue.punkVal);
    CComPtr<IStream> stream;
    if (FAILED(xvalue.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
      continue;
    SetCallSecurity(stream);
    // The same stream may come back at every event: it is read from its start each time.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    CComVariant read;
    if (FAILED(ReadVariantFromStream(stream, &read,
                                     [this](REFCLSID clsid) { return AllowsValueClass(clsid); })))
      continue;
    SetOptionValue(&owner, &id, &read);
    m_bModified = true;
  }
}

// ---- Listeners

void COptionSupplier::AddListener(COptionSupplierEvents* listener) {
  CWaitLock lock(m_Mutex, false);
  m_Listeners.push_back(listener);
}

void COptionSupplier::RemoveListener(COptionSupplierEvents* listener) {
  CWaitLock lock(m_Mutex, false);
  for (auto it = m_Listeners.begin(); it != m_Listeners.end(); ++it) {
    if (*it != listener) continue;
    m_Listeners.erase(it);
    return;
  }
}

size_t COptionSupplier::ListenerCount() {
  CWaitLock lock(m_Mutex, false);
  return m_Listeners.size();
}
