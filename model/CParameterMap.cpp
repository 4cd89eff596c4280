// Parameter map view: name lookups, positional access in name order and changes, each under
// the view's mutex.
#include "model/CParameterMap.h"

#include <iterator>
#include <string>

#include "coders/EncodedWords.h"
#include "model/CMimeBodyWords.h"
#include "model/CMimeDecoder.h"
#include "model/HeaderSafety.h"
#include "model/PutValue.h"
#include "model/TextConvert.h"
#include "model/ViewShape.h"
#include "module/RegistryScript.h"
#include "platform/ComVariant.h"

namespace {

// Reads bstrVal unchecked: the caller must first have made sure that the index is a VT_BSTR.
std::string NameOf(const VARIANT& index) { return BstrToAnsi(index.bstrVal, CP_THREAD_ACP); }

// The index as a 32-bit number, as scripts pass it in any numeric (or empty) form.
bool ToIndex(const VARIANT& index, LONG& out) {
  CComVariant number;
  // A double 2.0 becomes 2 and an empty VARIANT becomes 0; a value with no numeric form fails.
  if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) return false;
  out = number.lVal;
  return true;
}

// The comparison is exact, so "from" passes and "From" does not.
bool IsReceivedKeyword(const std::string& name) {
  for (const char* keyword : {"from", "by", "via", "with", "id", "for"})
    if (name == keyword) return true;
  return false;
}

// A "for" clause is read as an address: its text must be one run of printable ASCII.
bool IsReceivedAddressText(const VARIANT& item) {
  CComVariant text;
  if (FAILED(VariantCopyInd(&text, &item))) return false;
  if (text.vt != VT_BSTR && FAILED(text.ChangeType(VT_BSTR))) return true;  // changes nothing
  const UINT length = SysStringLen(text.bstrVal);
  if (length == 0) return false;
  // Accepts 0x21 to 0x7E except the semicolon, which in a Received line separates the clauses from
  // the date. "a@b" passes; "a b" fails at the space.
  for (UINT i = 0; i < length; ++i)
    if (text.bstrVal[i] <= 0x20 || text.bstrVal[i] > 0x7E || text.bstrVal[i] == u';') return false;
  return true;
}

// A text about to be stored unquoted must not break the header; values with no text form
// pass (the writer gives them no text either).
bool IsSafeStoredValue(const VARIANT& item) {
  // The copy follows a by-reference VARIANT, so the text checked is that of the value Modify
  // stores.
  CComVariant text;
  if (FAILED(VariantCopyInd(&text, &item))) return true;
  if (text.vt != VT_BSTR && FAILED(text.ChangeType(VT_BSTR))) return true;
  return IsSafeHeaderText(std::u16string_view(text.bstrVal ? text.bstrVal : u"",
                                              SysStringLen(text.bstrVal)));
}

}  // namespace

HRESULT CParameterMap::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CParameterMap>(bRegister);
}

// The mutex belongs to this one view: it serialises calls on this object, not calls made through
// another view of the same map.
CParameterMap::CParameterMap() : m_mutex(CWaitHandle::CreateUnnamedMutex()) {}

CParameterMap::~CParameterMap() {
  // Gives back the owner reference taken in Bind.
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CParameterMap::Create(CHeaderValue* map, IBodyOwner* owner, IDispatch** out,
                              bool receivedClauses) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!map) return E_FAIL;
  // An unset value becomes the Map; a value of another kind is refused rather than emptied.
  if (!map->IsSet()) view_shape::ReshapeInPlace(*map, HeaderValueKind::Map);
  if (map->kind != HeaderValueKind::Map) return E_INVALIDARG;
  CComObject<CParameterMap>* view = nullptr;
  HRESULT hr = CComObject<CParameterMap>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  // A temporary reference for the set-up. After the Release below, the caller's reference from
  // QueryInterface is the only one left; if that call failed, the Release destroys the view.
  view->AddRef();
  view->Bind(map, nullptr, 0, owner);
  view->m_receivedClauses = receivedClauses;
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

HRESULT CParameterMap::CreateForReceived(CHeaderValue* map, IBodyOwner* owner, IDispatch** out) {
  return Create(map, owner, out, true);
}

// Chooses between two kinds of view. Where shaping the parameters would drop nothing, the map is
// made at once and the view is bound to it. Otherwise the view is bound only to the parent value
// and an index, and the shaping waits for the first write, so merely looking at the parameters
// does not cost the stored value anything.
HRESULT CParameterMap::CreateForChild(CHeaderValue* value, size_t index, IBodyOwner* owner,
                                      IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!value) return E_FAIL;
  if (!view_shape::ParametersWouldDrop(*value, index))
    return Create(&view_shape::ShapeParameters(*value, index), owner, out);
  CComObject<CParameterMap>* view = nullptr;
  HRESULT hr = CComObject<CParameterMap>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  view->AddRef();
  view->Bind(nullptr, value, index, owner);
  hr = view->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  view->Release();
  return hr;
}

// Binds either to a map or to a parent with an index; the callers pass null for the other. The
// watches let Target notice later that the value behind the raw pointer has gone.
void CParameterMap::Bind(CHeaderValue* map, CHeaderValue* parent, size_t index,
                         IBodyOwner* owner) {
  m_pNode = map;
  if (map) m_watch = map->Watch();
  m_pParent = parent;
  if (parent) m_parentWatch = parent->Watch();
  m_index = index;
  // The new owner is referenced before the old one is released, so binding again to the same owner
  // cannot drop its last reference.
  if (owner) owner->OwnerAddRef();
  if (m_pOwner) m_pOwner->OwnerRelease();
  m_pOwner = owner;
}

// Has three outcomes: the bound map, E_FAIL when the watched value is gone, or S_OK with a null
// map while the view still waits on its parent. Callers must test for that null and treat it as a
// map without entries.
HRESULT CParameterMap::Target(CHeaderValue** map) {
  *map = nullptr;
  if (m_pNode) {
    if (m_watch.expired()) return E_FAIL;
    *map = m_pNode;
    return S_OK;
  }
  if (!m_pParent || m_parentWatch.expired()) return E_FAIL;
  return S_OK;
}

// Turns a waiting view into a bound one by shaping the parent's parameters now. This can drop
// stored content, so call it only when the change is certain to go ahead.
HRESULT CParameterMap::WritableTarget(CHeaderValue** map) {
  HRESULT hr = Target(map);
  if (FAILED(hr) || *map) return hr;
  m_pNode = &view_shape::ShapeParameters(*m_pParent, m_index);
  m_watch = m_pNode->Watch();
  m_pParent = nullptr;
  m_parentWatch.reset();
  *map = m_pNode;
  return S_OK;
}

void CParameterMap::Modified() {
  if (m_pOwner) m_pOwner->SetModified();
}

// Expects the caller to hold the lock. An entry that is not text is copied as it is; text is
// unfolded and decoded first.
HRESULT CParameterMap::ReadEntry(CHeaderValue& map, const std::string& name, VARIANT* pVal) {
  CComVariant& stored = map.GetParameter(name.c_str());
  if (stored.vt != VT_BSTR) return VariantCopyInd(pVal, &stored);
  // Unfolded and with adjacent encoded words joined, so a long value put reads back whole.
  std::string text = UnfoldEncodedWords(BstrToAnsi(stored.bstrVal, CP_ACP), true);
  std::u16string wide;
  DecodeHeaderText(text, &wide);
  // The explicit length keeps any null characters inside the decoded text.
  BSTR decoded = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!decoded) return E_FAIL;
  VariantClear(pVal);
  pVal->vt = VT_BSTR;
  pVal->bstrVal = decoded;
  return S_OK;
}

HRESULT CParameterMap::get_Item(VARIANT Index, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (Index.vt != VT_BSTR) {
    LONG number = 0;
    if (!ToIndex(Index, number)) return E_FAIL;
    // GetItemByIndex takes the lock itself, so the call is made before this method locks.
    return GetItemByIndex(number, pVal);
  }
  std::string name = NameOf(Index);
  // Reading a missing name adds it, so the name rule holds here too.
  if (!IsSafeHeaderName(name)) return E_INVALIDARG;
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  VariantClear(pVal);
  // A waiting view answers with an empty VARIANT and S_OK, and its parent stays unshaped.
  if (!map) return S_OK;
  return ReadEntry(*map, name, pVal);
}

HRESULT CParameterMap::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  *pVal = map ? static_cast<LONG>(map->map().size()) : 0;
  return S_OK;
}

HRESULT CParameterMap::Remove(VARIANT Index) {
  if (Index.vt != VT_BSTR) {
    LONG number = 0;
    if (!ToIndex(Index, number)) return E_FAIL;
    return RemoveByIndex(number);
  }
  std::string name = NameOf(Index);
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = WritableTarget(&map);
  if (FAILED(hr)) return hr;
  // Removing a name that is not there is no error: the call returns S_OK and the owner is still
  // marked modified.
  map->map().erase(name);
  Modified();
  return S_OK;
}

HRESULT CParameterMap::Clear() {
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = WritableTarget(&map);
  if (FAILED(hr)) return hr;
  map->map().clear();
  Modified();
  return S_OK;
}

// Adds or replaces one entry. Every check on name and item comes before WritableTarget, so a
// refused call neither reshapes a waiting value nor marks the owner modified.
HRESULT CParameterMap::Modify(VARIANT givenIndex, VARIANT givenItem, VARIANT_BOOL bQuote) {
  CComVariant Index, Item;
  if (HRESULT hr = TakePutValue(givenIndex, Index); FAILED(hr)) return hr;
  if (HRESULT hr = TakePutValue(givenItem, Item); FAILED(hr)) return hr;
  if (Index.vt != VT_BSTR) return E_FAIL;
  std::string name = NameOf(Index);
  if (!IsSafeHeaderName(name)) return E_INVALIDARG;
  const bool quote = bQuote != VARIANT_FALSE;
  // Only the unquoted path stores the item as given, so only there is its text checked here; the
  // quoted path goes through SetParameter's encoding.
  if (!quote && !IsSafeStoredValue(Item)) return E_INVALIDARG;
  // On a Received map the name "date" is refused, and so is "for" with the item "a b", because of
  // its space.
  if (m_receivedClauses &&
      (!IsReceivedKeyword(name) || (name == "for" && !IsReceivedAddressText(Item)))) {
    CMimeDecoder::SetErrorDescription(
        "A Received line takes the clauses from, by, via, with, id and for (an address)");
    return E_INVALIDARG;
  }
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  // Target comes first because it reports a vanished value without shaping anything; each branch
  // calls WritableTarget once it is sure to write.
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  if (quote) {
    // An item with no text form changes nothing, so a raw value keeps its text.
    CComVariant text(Item);
    if (text.vt != VT_BSTR && FAILED(text.ChangeType(VT_BSTR))) return S_OK;
    hr = WritableTarget(&map);
    if (FAILED(hr)) return hr;
    map->SetParameter(name.c_str(), text, nullptr);
    // The encoder folds long values, inside words too; a parameter keeps its value on one line.
    CComVariant& stored = map->map()[name];
    if (stored.vt == VT_BSTR) {
      std::string unfolded = UnfoldEncodedWords(BstrToAnsi(stored.bstrVal, CP_ACP), false);
      BSTR replaced = AnsiToBstr(unfolded, CP_ACP);
      if (replaced) {
        // The old string is freed only once the replacement exists; if none could be made, the
        // entry keeps the text SetParameter stored.
        stored.Clear();
        stored.vt = VT_BSTR;
        stored.bstrVal = replaced;
      }
    }
  } else {
    hr = WritableTarget(&map);
    if (FAILED(hr)) return hr;
    // Indexing adds a new name before the copy runs, so the map may have changed even when the
    // copy fails. That is why Modified runs in either case and the copy's result is returned after
    // it.
    hr = VariantCopyInd(&map->map()[name], &Item);
  }
  Modified();
  return hr;
}

HRESULT CParameterMap::get_ParameterName(LONG Index, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  // The cast turns a negative index into a very large number, so this one comparison refuses both
  // ends of the range.
  if (!map || static_cast<ULONG>(Index) >= map->map().size()) return E_INVALIDARG;
  auto entry = std::next(map->map().begin(), Index);
  CComVariant name;
  name.vt = VT_BSTR;
  name.bstrVal = AnsiToBstr(entry->first, CP_THREAD_ACP);
  VariantClear(pVal);
  return VariantCopy(pVal, &name);
}

HRESULT CParameterMap::get_Exists(VARIANT Index, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  // An index that is not text gives VARIANT_FALSE, not an error. The lookup uses count, which adds
  // no entry, unlike reading a missing name through get_Item.
  if (Index.vt != VT_BSTR || !map) return S_OK;
  if (map->map().count(NameOf(Index))) *pVal = VARIANT_TRUE;
  return S_OK;
}

HRESULT CParameterMap::GetItemByIndex(LONG index, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CWaitLock lock(m_mutex);
  CHeaderValue* map = nullptr;
  HRESULT hr = Target(&map);
  if (FAILED(hr)) return hr;
  if (!map || map->map().empty()) return E_FAIL;
  // A negative index reads the first entry, so -3 gives the same as 0; RemoveByIndex refuses such
  // an index instead.
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) >= map->map().size()) return E_FAIL;
  // The position is turned into a name so that ReadEntry decodes the value just as it does for a
  // lookup by name.
  std::string name = std::next(map->map().begin(), index)->first;
  VariantClear(pVal);
  return ReadEntry(*map, name, pVal);
}

// Uses Target, not WritableTarget: a waiting view has no entries to remove, so the call is refused
// and the parent keeps its value. The inner block releases the lock before the owner is told of
// the change.
HRESULT CParameterMap::RemoveByIndex(LONG index) {
  {
    CWaitLock lock(m_mutex);
    CHeaderValue* map = nullptr;
    HRESULT hr = Target(&map);
    if (FAILED(hr)) return hr;
    if (!map || static_cast<ULONG>(index) >= map->map().size()) return E_INVALIDARG;
    map->map().erase(std::next(map->map().begin(), index));
  }
  Modified();
  return S_OK;
}
