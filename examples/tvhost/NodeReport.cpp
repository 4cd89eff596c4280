// The node report of tvhost: the decoder driven through its node members, its IContextMenu
// into a popup menu the host then reads back, its options through the framework by name, and
// its accessor events counted by a sink of the host's own.
#include "examples/tvhost/NodeReport.h"

#include <atomic>
#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ConnectionPoint.h"
#include "platform/Menu.h"

namespace {

constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 99;

// Counts the accessor events that reach it.
class EventCounter final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid == 4) ++renames;
    return S_OK;
  }
  int renames = 0;

 private:
  std::atomic<ULONG> m_refs{0};
};

// Output is UTF-8 whatever the ANSI code page.
std::string Text(BSTR text) { return BstrToMultiByte(text, CP_UTF8); }

std::string Text(const VARIANT& value) {
  CComVariant text;
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return "?";
  return Text(text.bstrVal);
}

HRESULT Member(IDispatch* object, const OLECHAR* name, WORD flags, CComVariant* args, UINT count,
               VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                        nullptr);
}

std::string Property(IDispatch* object, const OLECHAR* name) {
  CComVariant value;
  if (FAILED(Member(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &value))) return "";
  return Text(value);
}

LONG Count(IDispatch* collection) {
  CComVariant count;
  if (FAILED(Member(collection, u"Count", DISPATCH_PROPERTYGET, nullptr, 0, &count))) return 0;
  return SUCCEEDED(count.ChangeType(VT_I4)) ? count.lVal : 0;
}

CComPtr<IDispatch> Item(IDispatch* collection, LONG index) {
  CComVariant arg(index), item;
  if (FAILED(Member(collection, u"Item", DISPATCH_PROPERTYGET, &arg, 1, &item)) ||
      item.vt != VT_DISPATCH)
    return nullptr;
  return CComPtr<IDispatch>(item.pdispVal);
}

std::string NameOf(IMimeDecoder* decoder) {
  CComBSTR name;
  decoder->get_Name(&name);
  return Text(name.m_str);
}

void PrintMenu(IMimeDecoder* decoder, std::FILE* out) {
  CComQIPtr<IContextMenu> menu(decoder);
  HMENU popup = CreatePopupMenu();
  if (!menu || !popup) return;
  HRESULT used = menu->QueryContextMenu(popup, 0, kFirstCommand, kLastCommand, 0);
  std::fprintf(out, "menu: %d item(s)\n", SUCCEEDED(used) ? static_cast<int>(used) : 0);
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    UINT id = GetMenuItemID(popup, i);
    if (GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) continue;
    char text[256] = {}, verb[64] = {}, help[256] = {};
    GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    menu->GetCommandString(id - kFirstCommand, GCS_VERBA, nullptr, verb, sizeof verb);
    menu->GetCommandString(id - kFirstCommand, GCS_HELPTEXTA, nullptr, help, sizeof help);
    std::fprintf(out, "  %u %s [%s] %s\n", id, text, verb, help);
  }
  DestroyMenu(popup);
}

// Without the option framework the node has no options to show; the rest goes on.
void PrintOptions(IMimeDecoder* decoder, std::FILE* out) {
  CComPtr<IDispatch> options;
  HRESULT hr = decoder->get_Options(&options);
  if (FAILED(hr)) {
    std::fprintf(out, "options: not available (0x%08X)\n", static_cast<unsigned>(hr));
    return;
  }
  LONG count = Count(options);
  std::fprintf(out, "options: %d\n", static_cast<int>(count));
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IDispatch> def = Item(options, i);
    if (!def) continue;
    std::string id = Property(def, u"ID");
    std::fprintf(out, "  %s: \"%s\", %s\n", id.c_str(), Property(def, u"Name").c_str(),
                 Property(def, u"Description").c_str());
    CComPtr<IDispatch> values;
    if (FAILED(decoder->get_CurrentValues(CComVariant(id.c_str()), VARIANT_FALSE, &values)))
      continue;
    std::fprintf(out, "    %d value(s)\n", static_cast<int>(Count(values)));
  }
}

}  // namespace

HRESULT PrintNodeReport(IMimeDecoder* decoder, const char* newName, std::FILE* out,
                        std::FILE* err) {
  CComBSTR id;
  LONG count = 0;
  decoder->get_ID(&id);
  decoder->get_Count(&count);
  std::fprintf(out, "node: %s\nname: %s\nchildren: %d\n", Text(id.m_str).c_str(),
               NameOf(decoder).c_str(), static_cast<int>(count));
  PrintMenu(decoder, out);
  PrintOptions(decoder, out);
  if (!newName) return S_OK;

  CComQIPtr<IConnectionPointContainer> container(decoder);
  CComPtr<IConnectionPoint> point;
  if (container) container->FindConnectionPoint(DIID__IAccessorEvents, &point);
  CComPtr<EventCounter> counter(new EventCounter);
  DWORD cookie = 0;
  if (point) point->Advise(counter, &cookie);
  HRESULT hr = decoder->put_UpdateName(CComBSTR(newName));
  if (point && cookie) point->Unadvise(cookie);
  if (FAILED(hr)) {
    std::fprintf(err, "tvhost: the rename failed (0x%08X)\n", static_cast<unsigned>(hr));
    return hr;
  }
  std::fprintf(out, "renamed: %s (%d rename event(s))\n", NameOf(decoder).c_str(),
               counter->renames);
  return S_OK;
}
