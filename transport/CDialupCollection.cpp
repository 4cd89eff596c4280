// Filling the connection list from the shell: the connections folder is enumerated, the
// first item (the folder's entry for making a new connection) is passed over, and each
// other item becomes a connection with its display name and its absolute ID list.
#include "transport/CDialupCollection.h"

#include <cstring>
#include <string>

#include "model/TextConvert.h"
#include "module/RegistryScript.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Shell.h"
#include "transport/CDialupConnection.h"

namespace {

constexpr UINT kTerminatorSize = sizeof(USHORT);

// The text at offset inside the item's bytes (its list without the terminator); the empty
// text when the offset or the text's NUL lies outside them.
std::string TextInsideList(LPCITEMIDLIST item, UINT offset) {
  UINT size = ILGetSize(item);
  if (size <= kTerminatorSize) return std::string();
  UINT end = size - kTerminatorSize;
  if (offset >= end) return std::string();
  const char* text = reinterpret_cast<const char*>(item) + offset;
  const void* nul = std::memchr(text, 0, end - offset);
  if (!nul) return std::string();
  return std::string(text, static_cast<const char*>(nul));
}

// The item's display name as 8-bit text; the empty text when the folder gives none.
std::string DisplayName(IMalloc* allocator, IShellFolder* folder, LPCITEMIDLIST item) {
  STRRET name;
  std::memset(&name, 0, sizeof name);
  if (FAILED(folder->GetDisplayNameOf(item, SHGDN_NORMAL, &name))) return std::string();
  switch (name.uType) {
    case STRRET_WSTR: {
      if (!name.pOleStr) return std::string();
      std::string text = WideToAnsi(name.pOleStr, OleStrLen(name.pOleStr), CP_ACP);
      allocator->Free(name.pOleStr);
      return text;
    }
    case STRRET_OFFSET:
      return TextInsideList(item, name.uOffset);
    case STRRET_CSTR: {
      size_t length = strnlen(name.cStr, kStrretCStrSize);
      if (length == kStrretCStrSize) return std::string();
      return std::string(name.cStr, length);
    }
    default:
      return std::string();
  }
}

// The folder's list without its terminator followed by the item's with it, in one block of
// exactly that size from the shell's allocator; null when it gives none.
LPITEMIDLIST AbsoluteList(IMalloc* allocator, LPCITEMIDLIST folder, LPCITEMIDLIST item) {
  UINT folderSize = ILGetSize(folder);
  UINT itemSize = ILGetSize(item);
  if (folderSize < kTerminatorSize || itemSize < kTerminatorSize) return nullptr;
  folderSize -= kTerminatorSize;
  SIZE_T total = static_cast<SIZE_T>(folderSize) + itemSize;
  auto* block = static_cast<BYTE*>(allocator->Alloc(total));
  if (!block) return nullptr;
  std::memcpy(block, folder, folderSize);
  std::memcpy(block + folderSize, item, itemSize);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

// Frees a block of the shell's allocator at the end of a scope.
class ShellBlock {
 public:
  ShellBlock(IMalloc* allocator, void* block) : m_allocator(allocator), m_block(block) {}
  ~ShellBlock() {
    if (m_block) m_allocator->Free(m_block);
  }
  ShellBlock(const ShellBlock&) = delete;
  ShellBlock& operator=(const ShellBlock&) = delete;

 private:
  IMalloc* m_allocator;
  void* m_block;
};

}  // namespace

HRESULT CDialupCollection::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CDialupCollection>(bRegister);
}

HRESULT CDialupCollection::FinalConstruct() {
  CComPtr<IMalloc> allocator;
  if (FAILED(SHGetMalloc(&allocator)) || !allocator) return S_OK;
  CComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return S_OK;
  LPITEMIDLIST folderList = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_CONNECTIONS, &folderList)) || !folderList)
    return S_OK;
  ShellBlock folderBlock(allocator, folderList);
  CComPtr<IShellFolder> folder;
  if (FAILED(desktop->BindToObject(folderList, nullptr, IID_IShellFolder,
                                   reinterpret_cast<void**>(&folder))) ||
      !folder)
    return S_OK;
  CComPtr<IEnumIDList> items;
  if (FAILED(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items)) || !items)
    return S_OK;

  bool first = true;
  for (;;) {
    LPITEMIDLIST item = nullptr;
    ULONG fetched = 0;
    HRESULT hr = items->Next(1, &item, &fetched);
    ShellBlock itemBlock(allocator, item);
    if (FAILED(hr) || fetched != 1 || !item) break;
    if (first) {
      first = false;
      continue;
    }
    std::string name = DisplayName(allocator, folder, item);
    LPITEMIDLIST absolute = AbsoluteList(allocator, folderList, item);
    if (!absolute) continue;
    CComPtr<IDispatch> connection;
    if (FAILED(CDialupConnection::Create(std::move(name), absolute, &connection))) continue;
    Add(CComVariant(connection.p));
  }
  return S_OK;
}
