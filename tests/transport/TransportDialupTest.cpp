// The network connection list over a scripted shell namespace (each kind of display name,
// names that point outside their item, allocator and shell failures, what Execute hands the
// shell), driven directly and by name, and one run over this machine's own namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interface/Tessaravine.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Shell.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"
#include "transport/CDialupCollection.h"
#include "transport/CDialupConnection.h"

using testsupport::LateBound;
using testsupport::RegisteredComponent;

namespace {

using Bytes = std::vector<BYTE>;

// An ID list of one item per payload, with its terminator.
Bytes ListOf(std::initializer_list<Bytes> items) {
  Bytes list;
  for (const Bytes& payload : items) {
    // The size counts its own two bytes, and it is stored low byte first: a payload of 6 bytes
    // gives 08 00.
    USHORT cb = static_cast<USHORT>(payload.size() + sizeof(USHORT));
    list.push_back(static_cast<BYTE>(cb & 0xFF));
    list.push_back(static_cast<BYTE>(cb >> 8));
    list.insert(list.end(), payload.begin(), payload.end());
  }
  // An item of size zero ends the list. Tests that join lists cut exactly these two bytes off the
  // first one.
  list.push_back(0);
  list.push_back(0);
  return list;
}
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Unlike Text, this ends the bytes with a NUL, which a display name given as an offset into the
// item needs.
Bytes Bytes0(const std::string& text) {
  Bytes bytes = Text(text);
  bytes.push_back(0);
  return bytes;
}

// Task memory whose every block is tracked, and which fails the allocations a test names.
class FakeAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IMalloc) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // The fakes are members of FakeShell, so a count of zero deletes nothing. The counts start at
  // zero and TearDown expects them back there, which turns a missed Release into a test failure.
  ULONG Release() override { return --refs; }
  void* Alloc(SIZE_T cb) override {
    ++allocations;
    // The test decides by the size asked for, so it can fail one particular block by giving that
    // block a size no other has.
    if (fail && fail(cb)) return nullptr;
    void* block = CoTaskMemAlloc(cb);
    live[block] = cb;
    return block;
  }
  void* Realloc(void*, SIZE_T) override { return nullptr; }
  void Free(void* pv) override {
    if (!pv) return;
    // A block freed twice, or one that came from elsewhere, is not in the map; erase then gives 0
    // and the test fails.
    EXPECT_EQ(live.erase(pv), 1u) << "a block the allocator never gave";
    CoTaskMemFree(pv);
  }
  // An unknown block gives the largest value, which cannot be mistaken for the exact size a test
  // expects.
  SIZE_T GetSize(void* pv) override { return live.count(pv) ? live[pv] : static_cast<SIZE_T>(-1); }
  int DidAlloc(void* pv) override { return live.count(pv) ? 1 : 0; }
  void HeapMinimize() override {}

  // Goes through Alloc so that copied lists are tracked and can be made to fail like other blocks.
  // Gives null when the allocation fails, and its callers turn that into E_OUTOFMEMORY.
  BYTE* Copy(const Bytes& bytes) {
    auto* block = static_cast<BYTE*>(Alloc(bytes.size()));
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
  }

  ULONG refs = 0;
  int allocations = 0;
  std::function<bool(SIZE_T)> fail;
  std::map<void*, SIZE_T> live;
};

// One item of the scripted folder: its payload and how its display name comes back.
struct FakeItem {
  explicit FakeItem(Bytes bytes) : payload(std::move(bytes)) {}
  Bytes payload;
  // Handed out as it stands, except for STRRET_WSTR, where GetDisplayNameOf allocates a new copy
  // of the wide text for each call.
  STRRET name{};
  std::u16string wide;  // for STRRET_WSTR; with wideNull the pointer is null
  bool wideNull = false;
};

FakeItem Wide(const std::string& payload, std::u16string name) {
  FakeItem item{Bytes0(payload)};
  item.name.uType = STRRET_WSTR;
  item.wide = std::move(name);
  return item;
}
FakeItem CText(const std::string& payload, const std::string& name) {
  FakeItem item{Bytes0(payload)};
  item.name.uType = STRRET_CSTR;
  // The count includes the NUL but is capped at the record's size, so a name that fills the record
  // is stored without one.
  std::memcpy(item.name.cStr, name.c_str(), std::min(name.size() + 1, kStrretCStrSize));
  return item;
}
// The tag byte after the payload tells items with the same text apart.
FakeItem Offset(Bytes payload, UINT offset, BYTE tag = 0xEE) {
  // Find compares whole payloads and takes the first match, so without the tag every item made
  // from the same text would get the first one's name.
  payload.push_back(tag);
  FakeItem item{std::move(payload)};
  item.name.uType = STRRET_OFFSET;
  // Counted from the start of the list and not of the payload: for "zzName", offset 2 is the first
  // z and offset 4 gives "Name".
  item.name.uOffset = offset;
  return item;
}

class FakeShell;

class FakeEnum final : public IEnumIDList {
 public:
  explicit FakeEnum(FakeShell& shell) : m_shell(shell) {}
  // Offers no other interface, so the code under test has to work with the pointer that
  // EnumObjects gave it.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* fetched) override;
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumIDList**) override { return E_NOTIMPL; }

  ULONG refs = 0;
  // There is one enumerator for the whole shell and EnumObjects rewinds it, so two enumerations
  // running at once would disturb each other.
  size_t next = 0;

 private:
  FakeShell& m_shell;
};

// One class plays both the desktop and the connections folder. The methods compare this with the
// shell's two members to tell which role they have, so each role refuses the calls meant for the
// other.
class FakeFolder final : public IShellFolder {
 public:
  explicit FakeFolder(FakeShell& shell) : m_shell(shell) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IShellFolder) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST*, ULONG*) override {
    return E_NOTIMPL;
  }
  HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override;
  HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx*, REFIID riid, void** ppv) override;
  HRESULT BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
  HRESULT CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT GetAttributesOf(UINT, LPCITEMIDLIST*, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void**) override {
    return E_NOTIMPL;
  }
  HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) override;
  HRESULT SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, DWORD, LPITEMIDLIST*) override {
    return E_NOTIMPL;
  }

  ULONG refs = 0;

 private:
  FakeShell& m_shell;
};

// The scripted namespace: a desktop that binds only the connections folder's list, and a
// folder whose items and names a test sets. Execute records what it was handed.
class FakeShell final : public ShellNamespace {
 public:
  // The members only store the reference here, so it does no harm that the shell is not yet fully
  // built.
  FakeShell() : desktop(*this), folder(*this), enumerator(*this) {}

  HRESULT GetMalloc(IMalloc** out) override {
    if (failMalloc) return E_FAIL;
    allocator.AddRef();
    *out = &allocator;
    return S_OK;
  }
  HRESULT GetDesktopFolder(IShellFolder** out) override {
    if (failDesktop) return E_FAIL;
    desktop.AddRef();
    *out = &desktop;
    return S_OK;
  }
  HRESULT GetSpecialFolderLocation(int csidl, LPITEMIDLIST* out) override {
    // Any other folder is refused, so asking for the wrong one gives an empty list in the tests.
    if (failLocation || csidl != CSIDL_CONNECTIONS) return E_INVALIDARG;
    *out = reinterpret_cast<LPITEMIDLIST>(allocator.Copy(folderList));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  BOOL ExecuteEx(SHELLEXECUTEINFOA* info) override {
    // Copies the record but not the list it points to. That list belongs to the caller, so its
    // bytes and its block size are taken during the call; later the stored pointer is good only
    // for a null check.
    executed.push_back(*info);
    auto* list = static_cast<const BYTE*>(info->lpIDList);
    // A null list is recorded as empty bytes and size 0, so the three vectors keep one entry per
    // call.
    executedLists.push_back(list ? Bytes(list, list + ILGetSize(static_cast<LPCITEMIDLIST>(info->lpIDList)))
                                 : Bytes());
    // The allocated size can be larger than the list in it; recording it lets a test require a
    // block with no spare bytes.
    executedBlockSizes.push_back(list ? allocator.GetSize(info->lpIDList) : 0);
    return TRUE;
  }

  // Matches the item's complete list, with its size and terminator, so a list with extra bytes or
  // several items finds nothing. The pointer returned is into items and holds only until that
  // vector changes.
  const FakeItem* Find(LPCITEMIDLIST pidl) const {
    Bytes list(reinterpret_cast<const BYTE*>(pidl),
               reinterpret_cast<const BYTE*>(pidl) + ILGetSize(pidl));
    for (const FakeItem& item : items)
      if (ListOf({item.payload}) == list) return &item;
    return nullptr;
  }

  FakeAllocator allocator;
  FakeFolder desktop;
  FakeFolder folder;
  FakeEnum enumerator;
  // Two items deep, so that a connection's absolute list is right only if all of the folder's
  // items come before its own.
  Bytes folderList = ListOf({Bytes0("desktop-item"), Bytes0("connections")});
  std::vector<FakeItem> items;
  bool failMalloc = false, failDesktop = false, failLocation = false, failBind = false,
       failEnum = false;
  DWORD enumFlags = 0;
  std::vector<SHELLEXECUTEINFOA> executed;
  std::vector<Bytes> executedLists;
  std::vector<SIZE_T> executedBlockSizes;
};

HRESULT FakeEnum::Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* fetched) {
  // The list under test must ask for one item at a time, as only rgelt[0] is filled below.
  EXPECT_EQ(celt, 1u);
  *fetched = 0;
  // The normal end: S_FALSE with nothing fetched, as opposed to the error code below for an
  // enumeration that breaks off.
  if (next >= m_shell.items.size()) return S_FALSE;
  // Each item is a new block that the caller must free; TearDown finds the ones that were not.
  rgelt[0] = reinterpret_cast<LPITEMIDLIST>(
      m_shell.allocator.Copy(ListOf({m_shell.items[next++].payload})));
  if (!rgelt[0]) return E_OUTOFMEMORY;
  *fetched = 1;
  return S_OK;
}

HRESULT FakeFolder::EnumObjects(HWND, DWORD flags, IEnumIDList** out) {
  // Only the connections folder can be enumerated; the desktop refuses, so the bind cannot be left
  // out.
  if (this != &m_shell.folder || m_shell.failEnum) return E_FAIL;
  m_shell.enumFlags = flags;
  // Rewound here so that every new collection sees the items from the first one on.
  m_shell.enumerator.next = 0;
  m_shell.enumerator.AddRef();
  *out = &m_shell.enumerator;
  return S_OK;
}

HRESULT FakeFolder::BindToObject(LPCITEMIDLIST pidl, IBindCtx*, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (this != &m_shell.desktop || m_shell.failBind) return E_FAIL;
  Bytes list(reinterpret_cast<const BYTE*>(pidl),
             reinterpret_cast<const BYTE*>(pidl) + ILGetSize(pidl));
  // The folder has to be bound with its complete list in one call; a part of it or a single item
  // is refused.
  if (list != m_shell.folderList) return E_INVALIDARG;
  // QueryInterface adds the reference that the caller must release.
  return m_shell.folder.QueryInterface(riid, ppv);
}

HRESULT FakeFolder::GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) {
  EXPECT_EQ(flags, SHGDN_NORMAL);
  const FakeItem* item = m_shell.Find(pidl);
  if (!item) return E_INVALIDARG;
  *name = item->name;
  if (item->name.uType == STRRET_WSTR) {
    // Clears the pointer first, so neither the null text nor a failed allocation leaves a stale
    // one in the record.
    name->pOleStr = nullptr;
    if (item->wideNull) return S_OK;
    size_t bytes = (item->wide.size() + 1) * sizeof(char16_t);
    name->pOleStr = static_cast<LPWSTR>(m_shell.allocator.Alloc(bytes));
    if (!name->pOleStr) return E_OUTOFMEMORY;
    std::memcpy(name->pOleStr, item->wide.c_str(), bytes);
  }
  return S_OK;
}

class TransportDialup : public testing::Test {
 protected:
  void SetUp() override {
    m_previous = SetShellNamespace(&m_shell);
    // The collection leaves out the folder's first item, so one is put there for it to drop and a
    // test's own items are all listed.
    m_shell.items.push_back(CText("new", "Make New Connection"));
  }
  void TearDown() override {
    // Restored before the checks, so a failing test does not leave the next one with a shell that
    // is about to go.
    SetShellNamespace(m_previous);
    // Every block the shell handed out has gone back, and every reference.
    EXPECT_TRUE(m_shell.allocator.live.empty()) << m_shell.allocator.live.size() << " blocks";
    EXPECT_EQ(m_shell.allocator.refs, 0u);
    EXPECT_EQ(m_shell.desktop.refs, 0u);
    EXPECT_EQ(m_shell.folder.refs, 0u);
    EXPECT_EQ(m_shell.enumerator.refs, 0u);
    // The test body has returned by now and its smart pointers are gone, so any lock left means
    // that an object of the component was leaked.
    EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  }

  static CComPtr<IDialupCollection> NewList() {
    CComPtr<IDialupCollection> list;
    EXPECT_EQ(CDialupCollection::CreateInstance(&list), S_OK);
    return list;
  }
  static std::vector<std::u16string> Names(IDialupCollection* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) names.push_back(NameAt(list, CComVariant(i)));
    return names;
  }
  // Gives a null pointer for a missing item or one that is not an object, without failing the
  // test, so that callers can decide what it means.
  static CComPtr<IDialupConnection> At(IDialupCollection* list, const VARIANT& index) {
    CComVariant item;
    CComPtr<IDialupConnection> connection;
    if (list->get_Item(index, &item) != S_OK || item.vt != VT_DISPATCH) return connection;
    item.pdispVal->QueryInterface(IID_IDialupConnection, reinterpret_cast<void**>(&connection));
    return connection;
  }
  static std::u16string NameAt(IDialupCollection* list, const VARIANT& index) {
    CComPtr<IDialupConnection> connection = At(list, index);
    // A visible mark, so that a missing item is not confused with a connection whose name is
    // empty.
    if (!connection) return u"<none>";
    CComBSTR name;
    EXPECT_EQ(connection->get_Name(&name), S_OK);
    return name ? std::u16string(name) : std::u16string();
  }

  // Both classes by ProgID from the registered component, members by name, For Each.
  void DriveByName();

  FakeShell m_shell;
  ShellNamespace* m_previous = nullptr;
};

TEST_F(TransportDialup, FirstItemIsNeverListed) {
  m_shell.items.push_back(Wide("a", u"Alpha"));
  m_shell.items.push_back(CText("b", "Beta"));
  CComPtr<IDialupCollection> list = NewList();
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
  EXPECT_EQ(m_shell.enumFlags, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
  // The ID of a connection is its name.
  CComVariant id;
  // Index 1 is Beta because numbering starts at 0 after the dropped first item.
  ASSERT_EQ(At(list, CComVariant(LONG(1)))->get_ID(&id), S_OK);
  EXPECT_EQ(id, CComVariant(u"Beta"));
}

TEST_F(TransportDialup, NamesFindConnectionsAndDuplicatesFindTheFirst) {
  m_shell.items.push_back(CText("one", "Same"));
  m_shell.items.push_back(CText("other", "Other"));
  m_shell.items.push_back(CText("two", "Same"));
  CComPtr<IDialupCollection> list = NewList();
  EXPECT_EQ(NameAt(list, CComVariant(u"Other")), u"Other");
  CComVariant item(u"untouched");
  // A text index is looked up as a name, and one that matches nothing gives E_FAIL, the same as
  // get_ItemByID.
  EXPECT_EQ(list->get_Item(CComVariant(u"Nobody"), &item), E_FAIL);
  EXPECT_EQ(list->get_ItemByID(CComVariant(u"Nobody"), &item), E_FAIL);
  // Both "Same" share a name; Execute shows which item the lookup found.
  ASSERT_EQ(list->get_ItemByID(CComVariant(u"Same"), &item), S_OK);
  CComPtr<IDialupConnection> found;
  ASSERT_EQ(item.pdispVal->QueryInterface(IID_IDialupConnection, reinterpret_cast<void**>(&found)),
            S_OK);
  ASSERT_EQ(found->Execute(), S_OK);
  ASSERT_EQ(m_shell.executedLists.size(), 1u);
  // The folder's terminator is cut off so that the item's list can follow; what results is one
  // list with one terminator at its end.
  Bytes folder(m_shell.folderList.begin(), m_shell.folderList.end() - 2);
  Bytes first = ListOf({Bytes0("one")});
  folder.insert(folder.end(), first.begin(), first.end());
  EXPECT_EQ(m_shell.executedLists[0], folder);
  // Removing by ID removes the first of them only.
  EXPECT_EQ(list->RemoveByID(CComVariant(u"Same")), S_OK);
  // The order shows which one went: the "Same" before Other is gone and the one after it is left.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Other", u"Same"}));
}

TEST_F(TransportDialup, EachKindOfDisplayName) {
  // Offsets count from the list's start: the payload begins 2 bytes in (after cb), and
  // each offset item ends with a tag byte, so the list is cb, "zzName", NUL, tag, 0, 0.
  Bytes named = Bytes0("zzName");
  Bytes unended = Text("abcdef");  // no NUL before the list's terminator
  FakeItem wideNull = Wide("wn", u"");
  wideNull.wideNull = true;
  FakeItem oddKind = CText("odd", "Odd");
  // None of the kinds STRRET_WSTR, STRRET_OFFSET and STRRET_CSTR has the value 7.
  oddKind.name.uType = 7;
  FakeItem fullCStr = CText("full", "");
  // Overwrites every byte, including the NUL that CText stored, so a reader that does not stop at
  // the record's size would run past it.
  std::memset(fullCStr.name.cStr, 'c', kStrretCStrSize);
  // For the rows made from named, cb is 2 + 7 + 1 = 10 and the list is 12 bytes long. So offset 8
  // is the NUL, 9 the tag, 10 the terminator and 12 the first byte outside. The offset 0xFFFFFFF0
  // would wrap in a 32-bit sum and could then look like a small one. In the unended row the only
  // zeros after the text belong to the terminator, which must not serve as its NUL.
  struct Row {
    FakeItem item;
    std::u16string name;
    const char* note;
  } rows[] = {
      {Wide("w", u"caf\u00e9"), u"caf\u00e9", "wide text through the ANSI page"},
      {Wide("w2", u"\u4e2d"), u"?", "a character the ANSI page lacks"},
      {wideNull, u"", "a null wide text"},
      {CText("c", "Dial-up"), u"Dial-up", "text in the record"},
      {fullCStr, u"", "record text without its NUL"},
      {Offset(named, 2 + 2, 1), u"Name", "offset of a text inside the item"},
      {Offset(named, 2, 2), u"zzName", "offset of the payload's start"},
      {Offset(named, 2 + 6, 3), u"", "offset of the text's NUL"},
      {Offset(named, 2 + 7, 4), u"", "offset of the tag, whose text runs into the terminator"},
      {Offset(named, 2 + 8, 5), u"", "offset of the list's terminator"},
      {Offset(named, 2 + 10, 6), u"", "offset just past the list"},
      {Offset(named, 200, 7), u"", "offset far past the list"},
      {Offset(named, 0xFFFFFFF0u, 8), u"", "offset near the top of the range"},
      {Offset(unended, 2, 9), u"", "text without a NUL inside the item"},
      {oddKind, u"", "an unknown kind"},
  };
  for (Row& row : rows) m_shell.items.push_back(row.item);
  CComPtr<IDialupCollection> list = NewList();
  std::vector<std::u16string> names = Names(list);
  // An item whose name cannot be read is still listed, with an empty name. The check is fatal
  // because the loop uses the same index for both lists.
  ASSERT_EQ(names.size(), std::size(rows));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(rows[i].note);
    EXPECT_EQ(names[i], rows[i].name);
  }
}

TEST_F(TransportDialup, AllocatorFailureLeavesThatItemOut) {
  m_shell.items.push_back(CText("a", "Alpha"));
  m_shell.items.push_back(CText("bbbbbbbbbb", "Beta"));
  m_shell.items.push_back(CText("c", "Gamma"));
  // The absolute list of Beta is the only block of its size.
  SIZE_T betaSize = m_shell.folderList.size() - 2 + ListOf({Bytes0("bbbbbbbbbb")}).size();
  // folderList is 31 bytes, so the absolute lists of Alpha and Gamma take 29 + 6 = 35 and only
  // Beta's longer one fails. The function refers to a local of this test; that is fine because
  // TearDown only frees and never allocates.
  m_shell.allocator.fail = [&](SIZE_T cb) { return cb == betaSize; };
  CComPtr<IDialupCollection> list = NewList();
  // The failed item leaves no gap, and the items after it are still read.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
}

TEST_F(TransportDialup, ShellFailuresGiveAnEmptyList) {
  m_shell.items.push_back(CText("a", "Alpha"));
  // Pointers to members let the loop raise one flag at a time and clear it again, so each failure
  // is seen alone.
  bool FakeShell::*knobs[] = {&FakeShell::failMalloc, &FakeShell::failDesktop,
                              &FakeShell::failLocation, &FakeShell::failBind,
                              &FakeShell::failEnum};
  for (bool FakeShell::*knob : knobs) {
    m_shell.*knob = true;
    CComPtr<IDialupCollection> list;
    ASSERT_EQ(CDialupCollection::CreateInstance(&list), S_OK);
    // Starts at -1 so that the zero must have been written by get_Count. Neither creating the list
    // nor counting it reports the shell's failure.
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    m_shell.*knob = false;
  }
  // An enumeration that fails midway keeps what came before.
  m_shell.items.push_back(CText("bbbbbbbbbbbb", "Beta"));
  SIZE_T itemSize = ListOf({Bytes0("bbbbbbbbbbbb")}).size();
  // This size is the item's own list, so the failure comes from FakeEnum::Next as E_OUTOFMEMORY.
  // In the test before, the item arrived and only the joined list failed, which is why the
  // enumeration went on there and ends here.
  m_shell.allocator.fail = [&](SIZE_T cb) { return cb == itemSize; };
  EXPECT_EQ(Names(NewList()), (std::vector<std::u16string>{u"Alpha"}));
}

TEST_F(TransportDialup, ExecuteHandsTheExactAbsoluteListToTheShell) {
  m_shell.items.push_back(Offset(Bytes0("zzName"), 4, 1));
  CComPtr<IDialupCollection> list = NewList();
  CComPtr<IDialupConnection> connection = At(list, CComVariant(LONG(0)));
  ASSERT_TRUE(connection);
  ASSERT_EQ(connection->Execute(), S_OK);
  ASSERT_EQ(m_shell.executed.size(), 1u);
  const SHELLEXECUTEINFOA& info = m_shell.executed[0];
  EXPECT_EQ(info.cbSize, sizeof(SHELLEXECUTEINFOA));
  EXPECT_EQ(info.fMask, SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI);
  // Pins the number itself, 0x00C | 0x400, which the line above cannot do if a constant is defined
  // wrongly.
  EXPECT_EQ(info.fMask, 0x40Cu);
  EXPECT_EQ(info.nShow, SW_SHOWDEFAULT);
  EXPECT_EQ(info.hwnd, nullptr);
  // A null verb asks the shell for the item's default action.
  EXPECT_EQ(info.lpVerb, nullptr);
  EXPECT_EQ(info.lpFile, nullptr);
  Bytes expected(m_shell.folderList.begin(), m_shell.folderList.end() - 2);
  Bytes payload = Bytes0("zzName");
  payload.push_back(1);
  Bytes item = ListOf({payload});
  // 29 bytes of folder plus 12 of item, 2 + 7 + 1 with the terminator's 2, make 41 in all.
  expected.insert(expected.end(), item.begin(), item.end());
  EXPECT_EQ(m_shell.executedLists[0], expected);
  EXPECT_EQ(m_shell.executedBlockSizes[0], expected.size());  // the block is sized exactly
}

TEST_F(TransportDialup, ConnectionMadeThroughItsClassHasNoItem) {
  CComPtr<IDialupConnection> connection;
  ASSERT_EQ(CDialupConnection::CreateInstance(&connection), S_OK);
  CComBSTR name;
  ASSERT_EQ(connection->get_Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"");
  CComVariant id;
  ASSERT_EQ(connection->get_ID(&id), S_OK);
  EXPECT_EQ(id, CComVariant(u""));
  // Execute still calls the shell and succeeds, but hands it a null list.
  EXPECT_EQ(connection->Execute(), S_OK);
  ASSERT_EQ(m_shell.executed.size(), 1u);
  EXPECT_EQ(m_shell.executed[0].lpIDList, nullptr);
  EXPECT_EQ(connection->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(connection->get_ID(nullptr), E_POINTER);
}

TEST_F(TransportDialup, ChangesStayInTheCollectionsOwnCopy) {
  m_shell.items.push_back(CText("a", "Alpha"));
  CComPtr<IDialupCollection> list = NewList();
  // The collection takes any variant, here a plain text, and puts it after the shell's items; once
  // Alpha is removed the text is at index 0.
  EXPECT_EQ(list->Add(CComVariant(u"text item")), S_OK);
  EXPECT_EQ(list->Remove(CComVariant(u"Alpha")), S_OK);
  CComVariant item;
  ASSERT_EQ(list->get_Item(CComVariant(LONG(0)), &item), S_OK);
  EXPECT_EQ(item, CComVariant(u"text item"));
  // A second collection reads the shell anew and still has Alpha, so neither the Add nor the
  // Remove reached the namespace.
  EXPECT_EQ(Names(NewList()), (std::vector<std::u16string>{u"Alpha"}));
}

// A script's view: both classes by ProgID, members by name, For Each.
TEST_F(TransportDialup, ScriptDrivesTheListByName) {
  m_shell.items.push_back(CText("a", "Alpha"));
  m_shell.items.push_back(Wide("b", u"Beta"));
  {
    RegisteredComponent component;
    ASSERT_EQ(component.RegisterResult(), S_OK);
    // The objects made by the script must all be gone when this returns, since CanUnloadNow below
    // gives S_OK only with none left. That is why the calls stand in a function of their own.
    DriveByName();
    EXPECT_EQ(component.CanUnloadNow(), S_OK);
  }
}

void TransportDialup::DriveByName() {
  {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Tessaravine.DialupCollection", &clsid), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    LateBound script(object);
    EXPECT_EQ(script.Get(u"Count").value, CComVariant(LONG(2)));
    LateBound beta(script.Get(u"Item", {CComVariant(u"Beta")}).value);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta.Get(u"Name").value, CComVariant(u"Beta"));
    EXPECT_EQ(beta.Get(u"ID").value, CComVariant(u"Beta"));
    // The scripted shell is still in place, so this only adds a record and starts nothing.
    EXPECT_EQ(beta.Call(u"Execute").hr, S_OK);
    std::vector<std::u16string> seen;
    for (const CComVariant& item : script.Items()) {
      LateBound connection(item);
      CComVariant name = connection.Get(u"Name").value;
      // A name that is not text shows up as "?" in the comparison instead of being read as a BSTR.
      seen.push_back(name.vt == VT_BSTR ? name.bstrVal : u"?");
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    // An index past the two items reaches the script as a failed call.
    EXPECT_EQ(script.Get(u"Item", {CComVariant(LONG(5))}).hr, E_FAIL);

    ASSERT_EQ(CLSIDFromProgID(u"Tessaravine.DialupConnection", &clsid), S_OK);
    CComPtr<IDispatch> lone;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&lone)),
              S_OK);
    EXPECT_EQ(LateBound(lone).Get(u"Name").value, CComVariant(u""));
  }
}

// This machine's namespace: the interfaces the system lists, loopback left out. A fresh
// machine may have none, so no item is assumed.
TEST(TransportDialupMachine, ListsTheInterfacesAndExecutesNothing) {
  // Null selects this machine's own namespace in place of a scripted one.
  SetShellNamespace(nullptr);
  std::set<std::u16string> expected;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
    std::ifstream flags(entry.path() / "flags");
    unsigned value = 0;
    // The file holds a hexadecimal number with its 0x prefix, which std::hex accepts. If it cannot
    // be read the value stays 0 and the interface is expected in the list.
    flags >> std::hex >> value;
    if (value & 0x8) continue;  // IFF_LOOPBACK
    std::string name = entry.path().filename().string();
    expected.insert(std::u16string(name.begin(), name.end()));
  }
  CComPtr<IDialupCollection> list;
  ASSERT_EQ(CDialupCollection::CreateInstance(&list), S_OK);
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  // Sets, because the system promises no order for the directory entries.
  std::set<std::u16string> seen;
  for (LONG i = 0; i < count; ++i) {
    CComVariant item;
    ASSERT_EQ(list->get_Item(CComVariant(i), &item), S_OK);
    CComPtr<IDialupConnection> connection;
    ASSERT_EQ(item.pdispVal->QueryInterface(IID_IDialupConnection,
                                            reinterpret_cast<void**>(&connection)),
              S_OK);
    CComBSTR name;
    ASSERT_EQ(connection->get_Name(&name), S_OK);
    seen.insert(std::u16string(name));
    EXPECT_EQ(connection->Execute(), S_OK);
  }
  EXPECT_EQ(seen, expected);
  // The loop's items and connections are already gone, so the list is the last object that could
  // hold a module lock.
  list.Release();
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
}

}  // namespace
