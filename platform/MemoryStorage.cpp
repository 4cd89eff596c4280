// The in-memory storage: a tree of named elements under one mutex, storage handles that open
// elements exclusively, and element enumerations over a snapshot taken when they start.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/Bstr.h"
#include "platform/ComCore.h"
#include "platform/MemoryStorageInternal.h"

namespace tv_storage {

// The whole subtree is searched because a handle on an inner element can outlive the handle on its
// parent: with a/b open and a closed again, a has openCount 0 yet is busy through b. Destroying,
// renaming and replacing rely on this to keep open handles off detached nodes. Call with the tree
// locked.
bool IsBusy(const Node& node) {
  if (node.openCount != 0) return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [](const auto& child) { return IsBusy(*child.second); });
}

// Storage handles, stream handles and EnumElements get their records here. The node's fields are
// read without locking, so the caller holds the tree's mutex.
HRESULT FillStat(const std::u16string& name, const Node& node, DWORD mode, DWORD flag,
                 STATSTG* out) {
  if (!out) return STG_E_INVALIDPOINTER;
  if (flag & ~DWORD{STATFLAG_NONAME | STATFLAG_NOOPEN}) return STG_E_INVALIDFLAG;
  // Zeroing first leaves pwcsName null with STATFLAG_NONAME and when the allocation below fails,
  // so a caller has no stray pointer to free.
  std::memset(out, 0, sizeof *out);
  if (!(flag & STATFLAG_NONAME)) {
    // The terminator is counted and copied too: a name of 3 units takes (3 + 1) * 2 = 8 bytes. The
    // caller releases the copy with CoTaskMemFree.
    size_t bytes = (name.size() + 1) * sizeof(OLECHAR);
    out->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!out->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(out->pwcsName, name.c_str(), bytes);
  }
  out->type = node.type;
  // A storage reports size 0, whatever its elements hold.
  out->cbSize.QuadPart = node.type == STGTY_STREAM ? node.bytes.size() : 0;
  out->mtime = node.mtime;
  out->ctime = node.ctime;
  out->atime = node.atime;
  out->grfMode = mode;
  out->clsid = node.clsid;
  out->grfStateBits = node.stateBits;
  return S_OK;
}

namespace {

constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;

// A name that may name an element: 1 to 31 units, none of \ / : !
HRESULT CheckName(const OLECHAR* name, std::u16string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  out.assign(name, OleStrLen(name));
  if (out.empty() || out.size() > kStorageNameMax) return STG_E_INVALIDNAME;
  if (out.find_first_of(u"\\/:!") != std::u16string::npos) return STG_E_INVALIDNAME;
  return S_OK;
}

// Exclusive sharing and a valid access mode, with STGM_CREATE only where it is allowed.
HRESULT CheckMode(DWORD mode, bool creating) {
  // Creating and opening differ in one bit: STGM_CREATE passes for a new element and is an invalid
  // flag when an existing one is opened.
  DWORD allowed = kAccessMask | kShareMask | (creating ? STGM_CREATE : 0);
  if (mode & ~allowed) return STG_E_INVALIDFLAG;
  // Access value 3 passes the test above, since both of its bits are allowed, but it is neither
  // read, write nor read-write.
  if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
  // The sharing bits must be given: a mode of STGM_READ alone has them all zero and is refused.
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  return S_OK;
}

// One element of a snapshot. The name is kept apart and stat.pwcsName stays null, so a snapshot
// owns no task memory and can be copied and destroyed member by member.
struct StatEntry {
  std::u16string name;
  STATSTG stat;
};

// Works on its own copy of the entries and holds no reference to the tree, so it needs no lock and
// may outlive the storage handle that made it. Elements created or destroyed later do not show.
class ElementEnum final : public IEnumSTATSTG {
 public:
  explicit ElementEnum(std::vector<StatEntry> entries, size_t next = 0)
      : m_entries(std::move(entries)), m_next(next) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumSTATSTG) return E_NOINTERFACE;
    *ppv = static_cast<IEnumSTATSTG*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    LONG count = --m_refs;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  // Delivers up to celt records from m_next on, each with a name the caller must free. With 3
  // entries left and celt 5 it delivers 3, reports 3 and returns S_FALSE.
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    // Without pceltFetched a caller could not tell how many records came back, so it may be left
    // out for a request of exactly one.
    if (!rgelt || (celt != 1 && !pceltFetched)) return STG_E_INVALIDPOINTER;
    ULONG fetched = 0;
    while (fetched < celt && m_next < m_entries.size()) {
      const StatEntry& entry = m_entries[m_next];
      STATSTG& out = rgelt[fetched];
      // This copies a null pwcsName; the caller's own copy of the name is attached next.
      out = entry.stat;
      size_t bytes = (entry.name.size() + 1) * sizeof(OLECHAR);
      out.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (!out.pwcsName) {
        // Nothing half-delivered: the names given by this call go back.
        for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(rgelt[i].pwcsName);
        // Stepping back lets a later call deliver the same entries again; *pceltFetched is still 0
        // from the start of the call.
        m_next -= fetched;
        return STG_E_INSUFFICIENTMEMORY;
      }
      std::memcpy(out.pwcsName, entry.name.c_str(), bytes);
      ++fetched;
      ++m_next;
    }
    if (pceltFetched) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    // m_next does not pass the entry count, so this cannot wrap. Skipping 5 with 3 left moves to
    // the end and returns S_FALSE.
    size_t left = m_entries.size() - m_next;
    m_next += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    // The copy starts at the same entry and moves on its own from there.
    auto* copy = new (std::nothrow) ElementEnum(m_entries, m_next);
    if (!copy) return STG_E_INSUFFICIENTMEMORY;
    copy->AddRef();
    *ppenum = copy;
    return S_OK;
  }

 private:
  ~ElementEnum() = default;

  // Starts at 0; whoever creates the object calls AddRef once, and that reference goes to the
  // caller.
  std::atomic<LONG> m_refs{0};
  std::vector<StatEntry> m_entries;
  size_t m_next;
};

// An open storage element. Its shared pointers keep tree and node alive, and the node's openCount
// includes this handle from construction to the last Release. Methods that touch the node take the
// tree's mutex, which is not recursive, so the private helpers expect it held and do not lock
// again.
class StorageHandle final : public IStorage {
 public:
  StorageHandle(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node, std::u16string name,
                DWORD mode)
      : m_tree(std::move(tree)), m_node(std::move(node)), m_name(std::move(name)), m_mode(mode) {
    // Changes shared state without locking: the tree must be locked here, unless the node is a new
    // root that no other thread can reach yet.
    ++m_node->openCount;
  }

  // The one way handles are made: it hands out the first reference, or leaves *out null when
  // memory runs out.
  static HRESULT Make(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node,
                      std::u16string name, DWORD mode, IStorage** out) {
    *out = nullptr;
    auto* handle = new (std::nothrow)
        StorageHandle(std::move(tree), std::move(node), std::move(name), mode);
    if (!handle) return STG_E_INSUFFICIENTMEMORY;
    handle->AddRef();
    *out = handle;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IStorage) return E_NOINTERFACE;
    *ppv = static_cast<IStorage*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    LONG count = --m_refs;
    if (count != 0) return static_cast<ULONG>(count);
    {
      // Other handles test openCount under this mutex, so the count is lowered under it as well.
      std::lock_guard<std::mutex> lock(m_tree->mutex);
      --m_node->openCount;
    }
    // Outside the block above on purpose: this handle may hold the last reference to the tree, and
    // the mutex must be unlocked before it is destroyed with it.
    delete this;
    return 0;
  }

  HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                       IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    std::u16string name;
    // Held until the stream handle exists, so no other thread can open, replace or destroy the new
    // element before it is counted as open.
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    std::shared_ptr<Node> node;
    HRESULT hr = NewElement(pwcsName, grfMode, STGTY_STREAM, name, node);
    if (FAILED(hr)) return hr;
    // STGM_CREATE concerns this call alone; without it the handle's mode, which Stat reports,
    // holds just access and sharing.
    return NewStreamHandle(m_tree, node, name, grfMode & ~STGM_CREATE, 0, ppstm);
  }

  HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                     IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    std::u16string name;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    std::shared_ptr<Node> node;
    HRESULT hr = FindToOpen(pwcsName, grfMode, STGTY_STREAM, name, node);
    if (FAILED(hr)) return hr;
    return NewStreamHandle(m_tree, node, name, grfMode, 0, ppstm);
  }

  HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                        IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    std::u16string name;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    std::shared_ptr<Node> node;
    HRESULT hr = NewElement(pwcsName, grfMode, STGTY_STORAGE, name, node);
    if (FAILED(hr)) return hr;
    return Make(m_tree, node, name, grfMode & ~STGM_CREATE, ppstg);
  }

  HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                      SNB snbExclude, DWORD reserved, IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    // Priority opening and exclusion lists are refused rather than ignored, so a caller does not
    // believe they took effect.
    if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
    std::u16string name;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    std::shared_ptr<Node> node;
    HRESULT hr = FindToOpen(pwcsName, grfMode, STGTY_STORAGE, name, node);
    if (FAILED(hr)) return hr;
    return Make(m_tree, node, name, grfMode, ppstg);
  }

  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }

  // Written directly: nothing waits for a commit, and nothing can be reverted.
  HRESULT Commit(DWORD grfCommitFlags) override {
    return (grfCommitFlags & ~DWORD{0xF}) ? STG_E_INVALIDFLAG : S_OK;
  }
  HRESULT Revert() override { return S_OK; }

  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                       IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    if (reserved1 || reserved2 || reserved3) return STG_E_INVALIDPARAMETER;
    std::vector<StatEntry> entries;
    {
      // The lock covers the copying of the children alone; the enumerator is built after it is
      // released.
      std::lock_guard<std::mutex> lock(m_tree->mutex);
      try {
        for (const auto& [name, node] : m_node->children) {
          StatEntry entry{name, {}};
          // The result can be ignored: the pointer and flag are valid, and without a name there is
          // no allocation to fail. Next supplies the names.
          FillStat(name, *node, 0, STATFLAG_NONAME, &entry.stat);
          entries.push_back(std::move(entry));
        }
      } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
      }
    }
    auto* enumerator = new (std::nothrow) ElementEnum(std::move(entries));
    if (!enumerator) return STG_E_INSUFFICIENTMEMORY;
    enumerator->AddRef();
    *ppenum = enumerator;
    return S_OK;
  }

  HRESULT DestroyElement(const OLECHAR* pwcsName) override {
    std::u16string name;
    HRESULT hr = CheckName(pwcsName, name);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    auto found = m_node->children.find(name);
    if (found == m_node->children.end()) return STG_E_FILENOTFOUND;
    // Erasing a storage drops its whole subtree, so an open handle at any depth below it blocks
    // the call.
    if (IsBusy(*found->second)) return STG_E_ACCESSDENIED;
    m_node->children.erase(found);
    return S_OK;
  }

  HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override {
    std::u16string from, to;
    HRESULT hr = CheckName(pwcsOldName, from);
    if (SUCCEEDED(hr)) hr = CheckName(pwcsNewName, to);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    auto found = m_node->children.find(from);
    if (found == m_node->children.end()) return STG_E_FILENOTFOUND;
    // Must come before the test for an existing target, which would find the element itself.
    // Renaming to the same name thus succeeds even while the element is open.
    if (from == to) return S_OK;
    if (m_node->children.count(to)) return STG_E_FILEALREADYEXISTS;
    // An open handle keeps the name it was opened with and reports it in Stat, so the name may not
    // change under it.
    if (IsBusy(*found->second)) return STG_E_ACCESSDENIED;
    // Map keys cannot be changed in place, so the entry is removed and added again. This reference
    // keeps the node and its subtree alive in between.
    std::shared_ptr<Node> node = found->second;
    m_node->children.erase(found);
    m_node->children.emplace(std::move(to), std::move(node));
    return S_OK;
  }

  // A null time leaves that field as it is. The element may be open meanwhile, as there is no busy
  // test here.
  HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                          const FILETIME* pmtime) override {
    std::u16string name;
    HRESULT hr = CheckName(pwcsName, name);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    auto found = m_node->children.find(name);
    if (found == m_node->children.end()) return STG_E_FILENOTFOUND;
    if (pctime) found->second->ctime = *pctime;
    if (patime) found->second->atime = *patime;
    if (pmtime) found->second->mtime = *pmtime;
    return S_OK;
  }

  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    m_node->clsid = clsid;
    return S_OK;
  }

  HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override {
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    // Bits outside grfMask keep their value: with 0xC stored, mask 0x6 and new bits 0x2, 0x8 is
    // kept and the result is 0xA.
    m_node->stateBits = (m_node->stateBits & ~grfMask) | (grfStateBits & grfMask);
    return S_OK;
  }

  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    return FillStat(m_name, *m_node, m_mode, grfStatFlag, pstatstg);
  }

 private:
  ~StorageHandle() = default;

  // A new element of kind type under the name, replacing one with STGM_CREATE. Tree locked.
  HRESULT NewElement(const OLECHAR* pwcsName, DWORD grfMode, DWORD type, std::u16string& name,
                     std::shared_ptr<Node>& node) {
    HRESULT hr = CheckName(pwcsName, name);
    if (SUCCEEDED(hr)) hr = CheckMode(grfMode, true);
    if (FAILED(hr)) return hr;
    // A handle's own mode governs changes to its children: one opened for reading cannot add
    // elements.
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    auto found = m_node->children.find(name);
    if (found != m_node->children.end()) {
      if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      // The kind of the old element is not compared: STGM_CREATE lets a stream replace a storage
      // with all it contains, provided nothing in it is open.
      if (IsBusy(*found->second)) return STG_E_ACCESSDENIED;
    }
    try {
      node = std::make_shared<Node>(type);
      // Inserts the entry or overwrites the old one; an overwritten node loses the map's reference
      // here.
      m_node->children[name] = node;
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  // The element of kind type under the name, when it may be opened in grfMode. Tree locked.
  HRESULT FindToOpen(const OLECHAR* pwcsName, DWORD grfMode, DWORD type, std::u16string& name,
                     std::shared_ptr<Node>& node) {
    HRESULT hr = CheckName(pwcsName, name);
    if (SUCCEEDED(hr)) hr = CheckMode(grfMode, false);
    if (FAILED(hr)) return hr;
    // Write access cannot be gained through a parent that lacks it.
    if (CanWrite(grfMode) && !CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    auto found = m_node->children.find(name);
    // An element of the other kind counts as not found: OpenStream on a storage's name gives
    // STG_E_FILENOTFOUND.
    if (found == m_node->children.end() || found->second->type != type) return STG_E_FILENOTFOUND;
    // Tests this element alone, not IsBusy: a storage whose own handle was closed can be opened
    // again while a stream inside it is still open.
    if (found->second->openCount != 0) return STG_E_ACCESSDENIED;
    node = found->second;
    return S_OK;
  }

  std::atomic<LONG> m_refs{0};
  std::shared_ptr<Tree> m_tree;
  std::shared_ptr<Node> m_node;
  std::u16string m_name;
  DWORD m_mode;
};

}  // namespace
}  // namespace tv_storage

// Each call makes a separate tree with its own mutex. The handles share ownership of it, so its
// contents last until the last of them is released.
HRESULT StgCreateMemoryStorage(IStorage** ppstg) {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  try {
    auto tree = std::make_shared<tv_storage::Tree>();
    auto root = std::make_shared<tv_storage::Node>(STGTY_STORAGE);
    // No lock is needed for raising the root's openCount, because nothing else can reach this tree
    // yet.
    return tv_storage::StorageHandle::Make(std::move(tree), std::move(root), std::u16string(),
                                           STGM_READWRITE | STGM_SHARE_EXCLUSIVE, ppstg);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}
