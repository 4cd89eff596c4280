// The platform's own shell namespace: a desktop that holds one folder, the network
// connections, whose items are this machine's network interfaces (loopback left out) behind
// one leading item that stands for making a new connection. Nothing here changes the
// machine: items are listed afresh at each enumeration, and none has an action to run.
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Handle.h"
#include "platform/ShellInternal.h"

namespace tv_shell {
namespace {

// One item: a kind byte, then the name in UTF-8 with its NUL.
constexpr BYTE kConnectionsFolder = 'C';
constexpr BYTE kNewConnection = 'P';
constexpr BYTE kInterface = 'I';
// Two bytes of size and one of kind make 3, the offset at which an item's name starts.
constexpr USHORT kItemHeader = sizeof(USHORT) + 1;

struct Item {
  BYTE kind;
  std::string name;
};

const char kConnectionsName[] = "Network Connections";
const char kNewConnectionName[] = "New Connection";

// A one-item ID list from the shell's allocator; null when it gives no block or the name is
// too long for an item.
LPITEMIDLIST MakeList(const Item& item) {
  // The size counts the item itself with its NUL but not the list's terminator: "New Connection"
  // has 14 letters, so cb is 3 + 14 + 1 = 18 and the block takes 20 bytes.
  size_t cb = kItemHeader + item.name.size() + 1;
  // The size field has 16 bits; a larger value would be cut by the cast below and ReadList would
  // step to the wrong place.
  if (cb > 0xFFFF) return nullptr;
  BYTE* block = static_cast<BYTE*>(TaskAllocator().Alloc(cb + sizeof(USHORT)));
  if (!block) return nullptr;
  USHORT itemSize = static_cast<USHORT>(cb);
  std::memcpy(block, &itemSize, sizeof itemSize);
  block[sizeof(USHORT)] = item.kind;
  std::memcpy(block + kItemHeader, item.name.c_str(), item.name.size() + 1);
  // A size of zero ends the list; ReadList stops on it.
  std::memset(block + cb, 0, sizeof(USHORT));
  return reinterpret_cast<LPITEMIDLIST>(block);
}

// Copied out byte by byte because items have no padding: after one of odd length, the next size
// field sits at an odd address.
USHORT ItemSize(const BYTE* p) {
  USHORT cb = 0;
  std::memcpy(&cb, p, sizeof cb);
  return cb;
}

// The item at p when it is one of ours: a kind byte and a NUL-ended name inside cb.
bool ReadItem(const BYTE* p, Item& out) {
  USHORT cb = ItemSize(p);
  // A size of 3 or less leaves no room for even the NUL of a name. The smallest item accepted has
  // 4 bytes and an empty name.
  if (cb <= kItemHeader) return false;
  const char* name = reinterpret_cast<const char*>(p + kItemHeader);
  size_t room = cb - kItemHeader;
  // The search stays within the item's own size, so a name without its NUL is refused and not read
  // on into the next item. Bytes after the NUL are ignored.
  const void* end = std::memchr(name, 0, room);
  if (!end) return false;
  out.kind = p[sizeof(USHORT)];
  out.name.assign(name, static_cast<const char*>(end));
  return true;
}

// The items of a list, up to its terminator; false for an item that is not ours.
bool ReadList(LPCITEMIDLIST pidl, std::vector<Item>& out) {
  // After a false return, out may still hold the items that came before the refused one, so
  // callers test the result before they look at out.
  out.clear();
  if (!pidl) return false;
  const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
  // The list carries no total length, so the walk depends on the terminator. A list that is only a
  // terminator gives true and no items, which DesktopFolder takes to mean the desktop itself.
  while (ItemSize(p) != 0) {
    Item item;
    if (!ReadItem(p, item)) return false;
    out.push_back(std::move(item));
    // ReadItem has refused sizes up to 3, so each step moves forward by at least 4 bytes and the
    // loop cannot stand still.
    p += ItemSize(p);
  }
  return true;
}

// Display names are wide texts from the shell's allocator.
HRESULT WideName(const std::string& name, STRRET* out) {
  // The first call only measures. With -1 as the length the NUL is counted too, so the block sized
  // from units holds a terminated text.
  int units = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
  if (units <= 0) return E_FAIL;
  auto* text = static_cast<LPWSTR>(TaskAllocator().Alloc(static_cast<size_t>(units) * sizeof(WCHAR)));
  if (!text) return E_OUTOFMEMORY;
  MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, text, units);
  out->uType = STRRET_WSTR;
  out->pOleStr = text;
  return S_OK;
}

// The network interfaces of the machine now, each once, in the order the system gives them.
std::vector<Item> ConnectionItems() {
  // The leading item goes in before the system is asked, so a failing getifaddrs still gives a
  // list of one.
  std::vector<Item> items{{kNewConnection, kNewConnectionName}};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return items;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    std::string name(entry->ifa_name);
    // getifaddrs gives one entry for each address, so an interface with an IPv4 and an IPv6
    // address comes up more than once. The kind is compared as well, so that an interface is never
    // taken for the leading item.
    auto same = [&](const Item& item) { return item.kind == kInterface && item.name == name; };
    if (std::none_of(items.begin(), items.end(), same)) items.push_back({kInterface, name});
  }
  freeifaddrs(list);
  return items;
}

// Walks a list fixed at construction; interfaces that come or go later do not disturb it. The
// count starts at 0, so whoever creates one must call AddRef before handing it out.
class ItemEnumerator final : public IEnumIDList {
 public:
  explicit ItemEnumerator(std::vector<Item> items, size_t next = 0)
      : m_items(std::move(items)), m_next(next) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumIDList) return E_NOINTERFACE;
    *ppv = static_cast<IEnumIDList*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    LONG count = --m_refs;
    if (count == 0) delete this;
    // Answers from the local copy, since m_refs is gone once the object has deleted itself.
    return static_cast<ULONG>(count);
  }

  HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    // Without pceltFetched the caller could not tell how many of several items arrived; for
    // exactly one, S_OK or S_FALSE says it.
    if (!rgelt || (celt != 1 && !pceltFetched)) return E_INVALIDARG;
    ULONG fetched = 0;
    while (fetched < celt && m_next < m_items.size()) {
      LPITEMIDLIST pidl = MakeList(m_items[m_next]);
      if (!pidl) break;
      rgelt[fetched++] = pidl;
      // Moves on only after the item was handed over, so one that got no block is tried again by
      // the next call.
      ++m_next;
    }
    if (pceltFetched) *pceltFetched = fetched;
    // With three items, Next(2) gives two and S_OK; a second Next(2) gives one and S_FALSE.
    return fetched == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    size_t left = m_items.size() - m_next;
    // Held at the end, so m_next never exceeds the item count and the subtraction above cannot
    // wrap. At position 1 of 3, Skip(5) moves to 3 and returns S_FALSE.
    m_next += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }
  // The copy starts at the current position and then moves independently of this one.
  HRESULT Clone(IEnumIDList** ppenum) override {
    if (!ppenum) return E_POINTER;
    *ppenum = new (std::nothrow) ItemEnumerator(m_items, m_next);
    if (!*ppenum) return E_OUTOFMEMORY;
    (*ppenum)->AddRef();
    return S_OK;
  }

 private:
  ~ItemEnumerator() = default;

  std::atomic<LONG> m_refs{0};
  std::vector<Item> m_items;
  size_t m_next;
};

HRESULT NewEnumerator(std::vector<Item> items, IEnumIDList** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* enumerator = new (std::nothrow) ItemEnumerator(std::move(items));
  if (!enumerator) return E_OUTOFMEMORY;
  // Raises the count from 0 to 1, the reference the caller releases.
  enumerator->AddRef();
  *out = enumerator;
  return S_OK;
}

// The two folders live for the process; their counts count nothing.
class StaticFolder : public IShellFolder {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IShellFolder) return E_NOINTERFACE;
    *ppv = static_cast<IShellFolder*>(this);
    // No AddRef is needed here, because Release never destroys a folder.
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST* ppidl, ULONG*) override {
    if (ppidl) *ppidl = nullptr;
    return E_NOTIMPL;
  }
  HRESULT BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
  HRESULT CreateViewObject(HWND, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetAttributesOf(UINT, LPCITEMIDLIST*, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, DWORD, LPITEMIDLIST* ppidlOut) override {
    if (ppidlOut) *ppidlOut = nullptr;
    return E_NOTIMPL;
  }

 protected:
  ~StaticFolder() = default;
};

class ConnectionsFolder final : public StaticFolder {
 public:
  HRESULT EnumObjects(HWND, DWORD grfFlags, IEnumIDList** ppenumIDList) override {
    std::vector<Item> items;
    // Without SHCONTF_NONFOLDERS the caller still gets an enumerator, only an empty one.
    if (grfFlags & SHCONTF_NONFOLDERS) items = ConnectionItems();
    return NewEnumerator(std::move(items), ppenumIDList);
  }
  HRESULT BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_INVALIDARG;  // connections are not folders
  }
  HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD, STRRET* pName) override {
    if (!pName) return E_INVALIDARG;
    std::vector<Item> items;
    // The size test must come before items[0]. The name is taken from the ID itself, so it can
    // still be shown after the interface has gone.
    if (!ReadList(pidl, items) || items.size() != 1 || items[0].kind == kConnectionsFolder)
      return E_INVALIDARG;
    return WideName(items[0].name, pName);
  }
};

ConnectionsFolder& Connections() {
  static ConnectionsFolder folder;
  return folder;
}

class DesktopFolder final : public StaticFolder {
 public:
  HRESULT EnumObjects(HWND, DWORD grfFlags, IEnumIDList** ppenumIDList) override {
    std::vector<Item> items;
    if (grfFlags & SHCONTF_FOLDERS) items.push_back({kConnectionsFolder, kConnectionsName});
    return NewEnumerator(std::move(items), ppenumIDList);
  }
  HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx*, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    std::vector<Item> items;
    if (!ReadList(pidl, items)) return E_INVALIDARG;
    if (items.empty()) return QueryInterface(riid, ppv);
    // Exactly one item: nothing below the connections folder can be bound to, so longer lists are
    // refused.
    if (items.size() == 1 && items[0].kind == kConnectionsFolder)
      return Connections().QueryInterface(riid, ppv);
    return E_INVALIDARG;
  }
  HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD, STRRET* pName) override {
    if (!pName) return E_INVALIDARG;
    std::vector<Item> items;
    if (!ReadList(pidl, items) || items.size() != 1 || items[0].kind != kConnectionsFolder)
      return E_INVALIDARG;
    return WideName(items[0].name, pName);
  }
};

class MachineShell final : public ShellNamespace {
 public:
  HRESULT GetMalloc(IMalloc** ppMalloc) override {
    *ppMalloc = &TaskAllocator();
    return S_OK;
  }
  HRESULT GetDesktopFolder(IShellFolder** ppshf) override {
    *ppshf = &m_desktop;
    return S_OK;
  }
  HRESULT GetSpecialFolderLocation(int csidl, LPITEMIDLIST* ppidl) override {
    if (csidl == CSIDL_CONNECTIONS) {
      *ppidl = MakeList({kConnectionsFolder, kConnectionsName});
    } else if (csidl == CSIDL_DESKTOP) {
      *ppidl = static_cast<LPITEMIDLIST>(TaskAllocator().Alloc(sizeof(USHORT)));
      // Two zero bytes form the empty list, the desktop's own location.
      if (*ppidl) std::memset(*ppidl, 0, sizeof(USHORT));
    } else {
      return E_INVALIDARG;
    }
    return *ppidl ? S_OK : E_OUTOFMEMORY;
  }
  BOOL ExecuteEx(SHELLEXECUTEINFOA* info) override {
    std::vector<Item> items;
    // The flag is tested first, so lpIDList is read only when the caller says it is in use. Only
    // the first item's kind matters: the folder itself and anything beneath it both count.
    bool ours = (info->fMask & SEE_MASK_INVOKEIDLIST) &&
                ReadList(static_cast<LPCITEMIDLIST>(info->lpIDList), items) && !items.empty() &&
                items[0].kind == kConnectionsFolder;
    if (!ours) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    // Both refusals return FALSE; the last error tells them apart, and only this one also sets
    // hInstApp.
    info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }

 private:
  DesktopFolder m_desktop;
};

}  // namespace

ShellNamespace& MachineNamespace() {
  static MachineShell shell;
  return shell;
}

}  // namespace tv_shell
