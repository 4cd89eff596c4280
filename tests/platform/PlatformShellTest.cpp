// The platform's own shell namespace: the connections folder reached from the desktop, its
// leading item and its interface items with wide display names, ShellExecuteExA running
// nothing, and a provider put in place and taken out again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Handle.h"
#include "platform/Shell.h"

namespace {

// Walks the shell namespace as a caller would: a location list is bound from the desktop to a
// folder, the folder is enumerated and each item is asked for its name. Id lists come from the
// shell and go back to its allocator, which ShellList does on destruction. The last test swaps the
// provider behind the shell functions and puts the first one back before it ends.
struct ShellList {
  LPITEMIDLIST pidl = nullptr;
  ~ShellList() {
    CComPtr<IMalloc> allocator;
    // A list that was never filled is null and is skipped, so a ShellList may be left unused after
    // a failed call.
    if (pidl && SUCCEEDED(SHGetMalloc(&allocator))) allocator->Free(pidl);
  }
};

std::u16string DisplayName(IShellFolder* folder, LPCITEMIDLIST pidl) {
  STRRET name{};
  // The marker cannot be mistaken for an item with an empty name.
  if (FAILED(folder->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name))) return u"<failed>";
  EXPECT_EQ(name.uType, STRRET_WSTR);
  // The text is copied first, because the caller owns pOleStr and frees it below.
  std::u16string text(name.pOleStr);
  CComPtr<IMalloc> allocator;
  EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
  allocator->Free(name.pOleStr);
  return text;
}

// The location list stays with the caller. The tests declare it before the folder, so the folder
// is released before the list is freed.
CComPtr<IShellFolder> Connections(ShellList& location) {
  CComPtr<IShellFolder> desktop, folder;
  EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_CONNECTIONS, &location.pidl), S_OK);
  EXPECT_EQ(desktop->BindToObject(location.pidl, nullptr, IID_IShellFolder,
                                  reinterpret_cast<void**>(&folder)),
            S_OK);
  return folder;
}

TEST(PlatformShell, ConnectionsFolderListsANewConnectionItemFirst) {
  ShellList location;
  CComPtr<IShellFolder> folder = Connections(location);
  ASSERT_TRUE(folder);
  CComPtr<IEnumIDList> items;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items), S_OK);
  std::vector<std::u16string> names;
  for (;;) {
    // A new holder for each pass frees that pass's id list, also when the loop is left.
    ShellList item;
    ULONG fetched = 0;
    if (items->Next(1, &item.pidl, &fetched) != S_OK) break;
    ASSERT_EQ(fetched, 1u);
    names.push_back(DisplayName(folder, item.pidl));
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], u"New Connection");
  // The loopback interface must not be listed as a connection.
  for (const std::u16string& name : names) EXPECT_NE(name, u"lo");
  // Folders alone: the connections are not folders.
  CComPtr<IEnumIDList> folders;
  ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &folders), S_OK);
  ShellList none;
  // Starting from 7 shows that the call itself sets the count to 0.
  ULONG fetched = 7;
  EXPECT_EQ(folders->Next(1, &none.pidl, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST(PlatformShell, ListSizesAndUnknownFolders) {
  ShellList location;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_CONNECTIONS, &location.pidl), S_OK);
  UINT size = ILGetSize(location.pidl);
  // The list is one item of cb bytes followed by a two-byte terminator. The desktop's list below
  // has no item, so only those 2 bytes remain.
  EXPECT_EQ(size, location.pidl->mkid.cb + 2u);
  EXPECT_EQ(ILGetSize(nullptr), 0u);
  ShellList desktop;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop.pidl), S_OK);
  EXPECT_EQ(ILGetSize(desktop.pidl), 2u);
  ShellList other;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x05, &other.pidl), E_INVALIDARG);
  EXPECT_EQ(other.pidl, nullptr);
}

TEST(PlatformShell, ExecuteRunsNothing) {
  ShellList location;
  CComPtr<IShellFolder> folder = Connections(location);
  // An id list with the right cbSize gets as far as ERROR_NO_ASSOCIATION. A cbSize of 60 is an
  // invalid parameter, and a request without an id list is not supported, whether or not it names
  // a file.
  struct Row {
    DWORD cbSize;
    ULONG mask;
    void* list;
    const char* file;
    DWORD error;
  } rows[] = {
      {sizeof(SHELLEXECUTEINFOA), SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI, location.pidl,
       nullptr, ERROR_NO_ASSOCIATION},
      {60, SEE_MASK_INVOKEIDLIST, location.pidl, nullptr, ERROR_INVALID_PARAMETER},
      {sizeof(SHELLEXECUTEINFOA), 0, nullptr, "/bin/true", ERROR_NOT_SUPPORTED},
      {sizeof(SHELLEXECUTEINFOA), SEE_MASK_INVOKEIDLIST, nullptr, nullptr, ERROR_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = row.cbSize;
    info.fMask = row.mask;
    info.lpIDList = row.list;
    info.lpFile = row.file;
    info.nShow = SW_SHOWDEFAULT;
    // Cleared for each row, so an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(GetLastError(), row.error);
  }
  EXPECT_FALSE(ShellExecuteExA(nullptr));
}

// Each override counts the call and then returns a fixed result through the comma operator.
// Failing for the allocator and succeeding in ExecuteEx is the reverse of what the usual provider
// does in these tests, so the results show who answered.
class CountingShell final : public ShellNamespace {
 public:
  HRESULT GetMalloc(IMalloc**) override { return ++calls, E_FAIL; }
  HRESULT GetDesktopFolder(IShellFolder**) override { return ++calls, E_FAIL; }
  HRESULT GetSpecialFolderLocation(int, LPITEMIDLIST*) override { return ++calls, E_FAIL; }
  BOOL ExecuteEx(SHELLEXECUTEINFOA*) override { return ++calls, TRUE; }
  int calls = 0;
};

TEST(PlatformShell, AProviderTakesOverUntilTakenOut) {
  // The provider lives on the stack, so it must be taken out before the test returns.
  CountingShell counting;
  ShellNamespace* machine = SetShellNamespace(&counting);
  CComPtr<IMalloc> allocator;
  EXPECT_EQ(SHGetMalloc(&allocator), E_FAIL);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(ShellExecuteExA(&info));
  // One call for the allocator and one for ExecuteEx.
  EXPECT_EQ(counting.calls, 2);
  EXPECT_EQ(SetShellNamespace(nullptr), &counting);
  EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
  // Getting machine back shows that null had restored the provider found at the start.
  EXPECT_EQ(SetShellNamespace(machine), machine);
}

}  // namespace
