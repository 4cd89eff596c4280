// Address values and automation objects: the MailAddress and Collection copies that address
// properties hand out, and the setters that take a text, a MailAddress or a collection of them.
// Texts a setter stores reach the header as they stand, so each one passes the injection rule
// before anything changes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/CDispatchHelper.h"
#include "model/CHeaderValue.h"
#include "model/CMimeDecoder.h"
#include "model/HeaderSafety.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kMailAddressProgId = "Tessaravine.MailAddress";
constexpr const char* kCollectionProgId = "Tessaravine.Collection";

using AddressMap = std::map<std::string, CComVariant>;

CComVariant EmptyBstr() { return CComVariant(u""); }

CComVariant BstrOf(const std::string& text, UINT codePage) {
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = AnsiToBstr(text, codePage);
  return value;
}

std::string CutAtNul(std::string text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// A new MailAddress filled from one address value (an address text, or address and display
// name). The results of the puts are not checked: a MailAddress accepts any text.
HRESULT NewMailAddress(const std::string& address, const VARIANT* nameRaw,
                       CComPtr<IDispatch>& out) {
  CComPtr<IDispatch> object;
  HRESULT hr = CreateDispatchFromProgID(object, kMailAddressProgId);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  CMimeDecoder::PutPropertyByNameA(object, "Address", address.c_str());
  if (nameRaw) CMimeDecoder::PutPropertyByName(object, "NameRaw", *nameRaw);
  out = object;
  return S_OK;
}

HRESULT AddNewMailAddress(CDispatchHelper& collection, const std::string& address,
                          const VARIANT* nameRaw) {
  CComPtr<IDispatch> object;
  HRESULT hr = NewMailAddress(address, nameRaw, object);
  if (FAILED(hr)) return hr;
  CDispatchHelper item(object);
  AddToCollection(collection, item);
  return S_OK;
}

bool CopyObjectOut(IDispatch* object, VARIANT* out) {
  CComVariant value(object);
  VariantClear(out);
  return SUCCEEDED(VariantCopy(out, &value));
}

// One mail address object read by name: its bracketed route address and its raw display name.
bool ReadAddressObject(IDispatch* object, std::string& route, std::string& nameRaw) {
  if (!object) return false;
  CDispatchHelper helper(object);
  std::string name, address;
  if (FAILED(helper.GetStdStringProperty(u"NameRaw", name))) return false;
  if (FAILED(helper.GetStdStringProperty(u"RouteAddress", address))) return false;
  route = std::move(address);
  nameRaw = std::move(name);
  return true;
}

bool SafeEntries(const AddressMap& entries) {
  for (const auto& [name, value] : entries) {
    if (!IsSafeHeaderText(name)) return false;
    if (value.vt == VT_BSTR &&
        !IsSafeHeaderText(
            std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal))))
      return false;
  }
  return true;
}

bool AddObjectEntry(IDispatch* object, AddressMap& entries) {
  std::string route, nameRaw;
  if (!ReadAddressObject(object, route, nameRaw)) return false;
  entries[route] = BstrOf(nameRaw, CP_THREAD_ACP);
  return true;
}

// The entries of an enumerable collection: texts as addresses, objects as mail addresses,
// anything else skipped.
void AddEnumeratedEntries(IEnumVARIANT* items, AddressMap& entries) {
  if (!items) return;
  for (;;) {
    CComVariant item;
    ULONG fetched = 0;
    if (FAILED(items->Next(1, &item, &fetched)) || fetched == 0) return;
    if (item.vt == VT_BSTR)
      entries[BstrToAnsi(item.bstrVal, CP_THREAD_ACP)] = EmptyBstr();
    else if (item.vt == VT_DISPATCH)
      AddObjectEntry(item.pdispVal, entries);
  }
}

// Pieces between commas, empty ones skipped and nothing trimmed.
void AddCommaSeparatedEntries(const std::string& text, AddressMap& entries) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) entries[text.substr(start, end - start)] = EmptyBstr();
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace

bool CHeaderValue::ToMailAddress(VARIANT* out) const {
  if (!out) return false;
  CComPtr<IDispatch> object;
  HRESULT hr;
  switch (kind) {
    case HeaderValueKind::Text:
      hr = NewMailAddress(text, nullptr, object);
      break;
    case HeaderValueKind::Named:
      hr = NewMailAddress(named().first, &named().second, object);
      break;
    // A stored field that did not parse reads as its raw text, as in an address list.
    case HeaderValueKind::Stream:
      hr = NewMailAddress(ToText(), nullptr, object);
      break;
    default:
      hr = NewMailAddress(std::string(), nullptr, object);
      break;
  }
  if (FAILED(hr)) return false;
  return CopyObjectOut(object, out);
}

bool CHeaderValue::ToAddressCollection(VARIANT* out) const {
  if (!out) return false;
  VariantClear(out);
  CComPtr<IDispatch> object;
  if (FAILED(CreateDispatchFromProgID(object, kCollectionProgId)) || !object) return false;
  CDispatchHelper collection(object);
  switch (kind) {
    case HeaderValueKind::None:
      break;
    case HeaderValueKind::Named:
      if (FAILED(AddNewMailAddress(collection, named().first, &named().second))) return false;
      break;
    case HeaderValueKind::Map:
      for (const auto& [address, nameRaw] : map())
        if (FAILED(AddNewMailAddress(collection, address, &nameRaw))) return false;
      break;
    case HeaderValueKind::List:
      // A child that cannot be converted is left out.
      for (const CHeaderValue& child : list()) {
        CComVariant item;
        if (!child.ToMailAddress(&item) || item.vt != VT_DISPATCH) continue;
        CDispatchHelper helper(item.pdispVal);
        AddToCollection(collection, helper);
      }
      break;
    default:
      if (FAILED(AddNewMailAddress(collection, ToText(), nullptr))) return false;
      break;
  }
  return CopyObjectOut(object, out);
}

HRESULT CHeaderValue::SetAddressFromVariant(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    Reset();
    return S_OK;
  }
  NamedVariant address;
  if (value.vt == VT_BSTR) {
    address.first = CutAtNul(BstrToAnsi(value.bstrVal, CP_ACP));
    address.second = EmptyBstr();
  } else if (value.vt == VT_DISPATCH) {
    // An object that is no mail address cannot be one.
    std::string route, nameRaw;
    if (!ReadAddressObject(value.pdispVal, route, nameRaw)) return DISP_E_TYPEMISMATCH;
    if (!IsSafeHeaderText(nameRaw)) return E_INVALIDARG;
    address.first = std::move(route);
    address.second = BstrOf(nameRaw, CP_THREAD_ACP);
  } else {
    // A number, a date, a flag: no address.
    return DISP_E_TYPEMISMATCH;
  }
  if (!IsSafeHeaderText(address.first)) return E_INVALIDARG;
  SetNamed(address);
  return S_OK;
}

HRESULT CHeaderValue::SetAddressListFromVariant(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    Reset();
    return S_OK;
  }
  AddressMap entries;
  if (value.vt == VT_BSTR) {
    AddCommaSeparatedEntries(CutAtNul(BstrToAnsi(value.bstrVal, CP_ACP)), entries);
  } else if (value.vt == VT_DISPATCH && value.pdispVal) {
    CDispatchHelper object(value.pdispVal);
    CComPtr<IEnumVARIANT> items;
    if (SUCCEEDED(GetEnumVariant(object, &items)))
      AddEnumeratedEntries(items, entries);
    else if (!AddObjectEntry(value.pdispVal, entries))
      return DISP_E_TYPEMISMATCH;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  if (!SafeEntries(entries)) return E_INVALIDARG;
  Reset();
  kind = HeaderValueKind::Map;
  map() = std::move(entries);
  return S_OK;
}
