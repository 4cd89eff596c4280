// Body view: binding to a node, the part walk (Item, Count, AddNew, Remove, Clear) and the
// embedded decoder of a message part.
#include "coders/CMIMECode.h"
#include "model/BodyNode.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "platform/ComPtr.h"

namespace {
// No embedded decoder is built below this many decoders.
constexpr LONG kMaxEmbeddedDepth = 63;
}  // namespace

// Gives back the references this view holds: the root handed over by LoadEmbedded, and the parent
// and owner taken in Attach.
CMimeBody::~CMimeBody() {
  if (m_pEmbedded) m_pEmbedded->Release();
  if (m_Parent) m_Parent->Release();
  if (m_pOwner) m_pOwner->OwnerRelease();
}

HRESULT CMimeBody::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_MimeBody;
  return S_OK;
}

// Gives null both for a view that was never bound and for one whose node has since gone, so the
// stale pointer is not handed out.
CHeaderValue* CMimeBody::LiveNode() const {
  if (!m_pNode || m_watch.expired()) return nullptr;
  return m_pNode;
}

void CMimeBody::Modified() {
  if (m_pOwner) m_pOwner->SetModified();
}

// Without a node the view keeps only its parent. Without an owner it is bound to the node, but no
// embedded decoder becomes pending. Each new pointer gets its AddRef before the old one is
// released, so attaching the same object again cannot destroy it in between.
void CMimeBody::Attach(CHeaderValue* node, IDispatch* parent, IBodyOwner* owner, bool noEmbedded,
                       bool headerOnly) {
  m_pNode = node;
  m_bHeaderOnly = headerOnly;
  if (parent) {
    parent->AddRef();
    if (m_Parent) m_Parent->Release();
    m_Parent = parent;
  }
  if (!node) return;
  // An entity node is a list: header fields at 0, content at 1 and, where present, the stored-form
  // flag at 2.
  if (node->kind != HeaderValueKind::List) node->SetKind(HeaderValueKind::List);
  m_watch = node->Watch();
  if (!owner) return;
  owner->OwnerAddRef();
  if (m_pOwner) m_pOwner->OwnerRelease();
  m_pOwner = owner;
  m_bEmbeddedPending = !noEmbedded;
}

// The embedded decoder is built when the part is first opened through this view, not when the
// view is made: every view of a level would otherwise build the whole chain below it again.
IDispatch* CMimeBody::Embedded() {
  if (m_bEmbeddedPending) {
    // Cleared before the build, so there is one attempt: if it yields nothing, later calls return
    // null without trying again.
    m_bEmbeddedPending = false;
    BuildEmbedded();
  }
  return m_pEmbedded;
}

void CMimeBody::BuildEmbedded() {
  if (!m_pOwner || m_pEmbedded || !m_pNode || NodeLost()) return;
  if (!m_pOwner->GetInterpretEmbeddedMails()) return;
  // An owner at depth 62 still gets an embedded decoder; one at depth 63 does not, which ends the
  // chain for deeply nested messages.
  if (m_pOwner->GetParentDepth() >= kMaxEmbeddedDepth) return;
  if (!IsMessage() || !IsPlainUnencoded()) return;
  CISSHelper* exported = new CISSHelper(true);
  exported->growFactor = 1;
  exported->AddRef();
  VARIANT_BOOL ok = VARIANT_FALSE;
  Export(static_cast<IStream*>(exported), &ok);
  CHeaderValue* content = body_node::GetContent(*m_pNode, nullptr, false);
  if (ok && content && content->kind == HeaderValueKind::Stream) {
    IDispatch* root = nullptr;
    LARGE_INTEGER zero{};
    // Export wrote through this same stream, so it is rewound for LoadEmbedded to read from the
    // start.
    exported->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Only S_OK with a root counts. That reference then passes to m_pEmbedded; a root that comes
    // with any other result is released here.
    if (m_pOwner->LoadEmbedded(exported, content->stream, &root) == S_OK && root) {
      m_pEmbedded = root;
      WatchStoredFlag();
    } else if (root) {
      root->Release();
    }
  }
  exported->Release();
}

// A stored-decoded part hands its flag to the embedded decoder, whose write-backs replace the
// content with text in written form.
void CMimeBody::WatchStoredFlag() {
  CHeaderValue* flag = nullptr;
  body_node::GetContent(*m_pNode, &flag, false);
  if (!flag || flag->kind != HeaderValueKind::Number || flag->number == body_node::kAsLoaded) return;
  CComQIPtr<IMimeBody> root(m_pEmbedded);
  IBodyOwner* embedded = root ? static_cast<CMimeBody*>(root.p)->Owner() : nullptr;
  if (embedded) embedded->WatchParentPartFlag(flag);
}

HRESULT CMimeBody::MakePartView(CHeaderValue* part, bool noEmbedded, REFIID riid, void** ppv) {
  CComObjectNoLock<CMimeBody>* view = nullptr;
  HRESULT hr = CComObjectNoLock<CMimeBody>::CreateInstance(&view);
  if (FAILED(hr)) return hr;
  hr = view->QueryInterface(riid, ppv);
  if (FAILED(hr)) {
    // No reference has been handed out yet, so the object is deleted directly. On success the
    // caller owns the one from QueryInterface, and Attach makes the new view hold this one as its
    // parent.
    delete view;
    return hr;
  }
  view->Attach(part, static_cast<IMimeBody*>(this), m_pOwner, noEmbedded, false);
  return S_OK;
}

namespace {
// Code 0 is multipart. A type that cannot be read, or is not held as a number, matches no code.
bool IsMajor(CMimeBody& body, LONG code) {
  CComVariant major;
  return SUCCEEDED(body.get_MajorContentType(&major)) && major.vt == VT_I4 && major.lVal == code;
}
}  // namespace

HRESULT CMimeBody::get_Item(LONG Index, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  if (IsMajor(*this, 0)) {
    CHeaderValue* content = m_pNode ? body_node::GetContent(*m_pNode, nullptr, false) : nullptr;
    // The unsigned cast covers both ends of the range: with 3 parts, index 3 fails, and so does
    // -1, which becomes 4294967295.
    if (!content || content->kind != HeaderValueKind::List ||
        static_cast<ULONG>(Index) >= content->list().size())
      return E_INVALIDARG;
    VariantClear(pVal);
    IDispatch* part = nullptr;
    HRESULT hr = MakePartView(&content->list()[static_cast<size_t>(Index)], false, IID_IDispatch,
                              reinterpret_cast<void**>(&part));
    if (FAILED(hr)) return hr;
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = part;
    return S_OK;
  }
  // A message has a single item, the embedded root view, and Index is not looked at in this case.
  if (IsMessage() && IsPlainUnencoded() && Embedded()) {
    VariantClear(pVal);
    m_pEmbedded->AddRef();
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = m_pEmbedded;
    return S_OK;
  }
  return E_INVALIDARG;
}

// Asking for the count can itself build the embedded decoder. A message counts 1 only if that
// succeeded; other non-multipart bodies count 0.
HRESULT CMimeBody::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (NodeLost()) return E_FAIL;
  if (IsMajor(*this, 0)) {
    CHeaderValue* content = m_pNode ? body_node::GetContent(*m_pNode, nullptr, false) : nullptr;
    if (content && content->kind == HeaderValueKind::List)
      *pVal = static_cast<LONG>(content->list().size());
  } else if (IsMessage() && IsPlainUnencoded() && Embedded()) {
    *pVal = 1;
  }
  return S_OK;
}

HRESULT CMimeBody::AddNew(IDispatch** pVal) {
  if (NodeLost()) return E_FAIL;
  if (!IsMajor(*this, 0)) return E_INVALIDARG;
  if (!m_pNode) return E_FAIL;
  CHeaderValue* content = body_node::GetContent(*m_pNode, nullptr, true);
  if (content->kind != HeaderValueKind::List) content->SetKind(HeaderValueKind::List);
  CHeaderValue part;
  part.StartList(CHeaderValue());
  // The view must bind to the element inside the list, since the local part has been moved from.
  CHeaderValue& added = content->list().push_back(std::move(part));
  Modified();
  // A caller that wants no view may pass null; the part has been added all the same.
  if (!pVal) return S_OK;
  *pVal = nullptr;
  return MakePartView(&added, false, IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CMimeBody::Remove(LONG Index) {
  if (NodeLost()) return E_FAIL;
  // A body that is not multipart has no parts to remove, which counts as success and leaves the
  // owner unmarked.
  if (!IsMajor(*this, 0)) return S_OK;
  if (!m_pNode) return E_FAIL;
  CHeaderValue* content = body_node::GetContent(*m_pNode, nullptr, false);
  if (!content || content->kind != HeaderValueKind::List) return S_OK;
  if (static_cast<ULONG>(Index) >= content->list().size()) return E_INVALIDARG;
  content->list().erase(static_cast<size_t>(Index));
  Modified();
  return S_OK;
}

HRESULT CMimeBody::Clear() {
  if (NodeLost()) return E_FAIL;
  if (!IsMajor(*this, 0)) return S_OK;
  if (!m_pNode) return E_FAIL;
  CHeaderValue* content = body_node::GetContent(*m_pNode, nullptr, false);
  if (content && content->kind == HeaderValueKind::List) {
    // The content stays a list, now empty, so the count reads 0 and AddNew can append again.
    content->list().clear();
    Modified();
  }
  return S_OK;
}

// Hands out the decoder itself, where get_Item gives its root view. Having no embedded message is
// not an error: the result is S_OK with null.
HRESULT CMimeBody::get_EmbeddedMessage(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!Embedded()) return S_OK;
  // m_pEmbedded is the embedded decoder's root view, which keeps that decoder alive.
  CComQIPtr<IMimeBody> root(m_pEmbedded);
  IBodyOwner* owner = root ? static_cast<CMimeBody*>(root.p)->Owner() : nullptr;
  IDispatch* decoder = owner ? owner->OwnerDispatch() : nullptr;
  if (!decoder) return E_FAIL;
  // This reference is for the caller, who releases it.
  decoder->AddRef();
  *pVal = decoder;
  return S_OK;
}
