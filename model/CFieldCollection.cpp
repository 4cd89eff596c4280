// Field collection view: names by position and removal by position or by name (any letter
// case, extension fields by their own name), each under the view's mutex.
#include "model/CFieldCollection.h"

#include <string_view>

#include "model/BodyNode.h"
#include "model/HeaderSafety.h"
#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/ComVariant.h"

namespace {

// Lists and removes the header fields of one MIME entity directly in its tree node. An entry is a
// List whose child 0 names the field; an extension entry has "ExtField" there and its own name as
// child 0 of the List in child 1. Create binds a view to a node and its owner. Reads and removals
// then take the view's mutex and look the header list up afresh, failing if the node is gone; a
// removal also tells the owner.
constexpr const char* kExtField = "ExtField";

// Only A to Z are folded, whatever the locale; other bytes must be equal.
bool EqualAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view TextOf(const CHeaderValue& value) {
  const char* text = value.ToText();
  return text ? std::string_view(text) : std::string_view();
}

// Child 0 of child 1 of an extension entry, or null when the entry is none.
const CHeaderValue* ExtensionName(const CHeaderValue& entry) {
  if (entry.kind != HeaderValueKind::List || entry.list().size() < 2) return nullptr;
  if (TextOf(entry.list()[0]) != kExtField) return nullptr;
  const CHeaderValue& inner = entry.list()[1];
  if (inner.kind != HeaderValueKind::List || inner.list().size() < 2) return nullptr;
  return &inner.list()[0];
}

bool Matches(const CHeaderValue& entry, std::string_view name) {
  if (const CHeaderValue* ext = ExtensionName(entry))
    if (EqualAsciiNoCase(TextOf(*ext), name)) return true;
  if (entry.kind != HeaderValueKind::List || entry.list().empty()) return false;
  return EqualAsciiNoCase(TextOf(entry.list()[0]), name);
}

}  // namespace

HRESULT CFieldCollection::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CFieldCollection>(bRegister);
}

CFieldCollection::CFieldCollection() : m_mutex(CWaitHandle::CreateUnnamedMutex()) {}

CFieldCollection::~CFieldCollection() {
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CFieldCollection::Create(CHeaderValue* bodyNode, IBodyOwner* owner, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!bodyNode) return E_FAIL;
  CComObject<CFieldCollection>* view = nullptr;
  HRESULT hr = CComObject<CFieldCollection>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  // A new object starts without a reference, so this one keeps it alive while it is filled in. The
  // Release below leaves only the caller's reference or, if the query failed, destroys the view,
  // whose destructor releases the owner.
  view->AddRef();
  view->m_pNode = bodyNode;
  // The bare pointer cannot show that the node is gone; the watch can, and HeaderList tests it
  // before following the pointer.
  view->m_watch = bodyNode->Watch();
  if (owner) owner->OwnerAddRef();
  view->m_pOwner = owner;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

std::string CFieldCollection::EntryName(const CHeaderValue& entry) {
  if (const CHeaderValue* ext = ExtensionName(entry)) return std::string(TextOf(*ext));
  if (entry.kind != HeaderValueKind::List || entry.list().empty()) return std::string();
  return std::string(TextOf(entry.list()[0]));
}

HRESULT CFieldCollection::HeaderList(CHeaderValue** list) {
  *list = nullptr;
  if (!m_pNode || m_watch.expired()) return E_FAIL;
  *list = body_node::HeaderList(*m_pNode);
  return S_OK;
}

void CFieldCollection::Modified() {
  if (m_pOwner) m_pOwner->SetModified();
}

HRESULT CFieldCollection::get_Item(LONG Index, BSTR* FieldName) {
  if (!FieldName) return E_POINTER;
  CWaitLock lock(m_mutex);
  CHeaderValue* list = nullptr;
  HRESULT hr = HeaderList(&list);
  if (FAILED(hr)) return hr;
  if (!list || static_cast<ULONG>(Index) >= list->list().size()) return E_INVALIDARG;
  *FieldName = AnsiToBstr(EntryName(list->list()[static_cast<size_t>(Index)]), CP_THREAD_ACP);
  return *FieldName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFieldCollection::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  CWaitLock lock(m_mutex);
  CHeaderValue* list = nullptr;
  HRESULT hr = HeaderList(&list);
  if (FAILED(hr)) return hr;
  *pVal = list ? static_cast<LONG>(list->list().size()) : 0;
  return S_OK;
}

HRESULT CFieldCollection::Remove(VARIANT Index) {
  // A BSTR is taken as a name, so the text "2" looks for a field called 2, while the number 2.0
  // becomes position 2.
  if (Index.vt == VT_BSTR) return RemoveByName(Index.bstrVal);
  CComVariant number;
  if (FAILED(VariantChangeType(&number, &Index, 0, VT_I4))) return E_FAIL;
  return RemoveAt(number.lVal);
}

HRESULT CFieldCollection::RemoveByName(BSTR bstrName) {
  std::string name = BstrToAnsi(bstrName, CP_THREAD_ACP);
  if (!IsSafeHeaderName(name)) return E_INVALIDARG;
  CWaitLock lock(m_mutex);
  CHeaderValue* list = nullptr;
  HRESULT hr = HeaderList(&list);
  if (FAILED(hr)) return hr;
  bool removed = false;
  for (size_t i = 0; list && i < list->list().size();) {
    if (!Matches(list->list()[i], name)) {
      ++i;
      continue;
    }
    list->list().erase(i);
    removed = true;
    Modified();
    // The notice may write the entity back; look the header list up again.
    hr = HeaderList(&list);
    if (FAILED(hr)) return S_OK;
  }
  return removed ? S_OK : E_FAIL;
}

HRESULT CFieldCollection::Clear() {
  CWaitLock lock(m_mutex);
  CHeaderValue* list = nullptr;
  HRESULT hr = HeaderList(&list);
  if (FAILED(hr)) return hr;
  if (list) list->list().clear();
  Modified();
  return S_OK;
}

HRESULT CFieldCollection::RemoveAt(LONG Index) {
  {
    CWaitLock lock(m_mutex);
    CHeaderValue* list = nullptr;
    HRESULT hr = HeaderList(&list);
    if (FAILED(hr)) return hr;
    if (!list || static_cast<ULONG>(Index) >= list->list().size()) return E_INVALIDARG;
    list->list().erase(static_cast<size_t>(Index));
  }
  Modified();
  return S_OK;
}
