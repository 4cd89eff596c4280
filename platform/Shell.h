// The shell namespace: its allocator, folders and item ID lists, display names (STRRET),
// and ShellExecuteExA on an item. What the functions answer comes from a namespace provider;
// the platform's own lists this machine's network interfaces as the connections folder, and
// a host or test may put another provider in its place.
#pragma once

#include "platform/Unknown.h"

inline constexpr IID IID_IMalloc = TV_GUID(0x00000002, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IShellFolder = TV_GUID(0x000214E6, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IEnumIDList = TV_GUID(0x000214F2, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IBindCtx;

// An item ID list: items of cb bytes each (cb counts itself), ended by a cb of 0.
#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

constexpr UINT STRRET_WSTR = 0;    // pOleStr, from the shell's allocator
constexpr UINT STRRET_OFFSET = 1;  // uOffset: ANSI text at that offset inside the item's list
constexpr UINT STRRET_CSTR = 2;    // cStr: ANSI text held in the record
constexpr size_t kStrretCStrSize = 260;

struct STRRET {
  UINT uType;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[kStrretCStrSize];
  };
};

constexpr DWORD SHGDN_NORMAL = 0;
constexpr DWORD SHCONTF_FOLDERS = 0x20;
constexpr DWORD SHCONTF_NONFOLDERS = 0x40;
constexpr int CSIDL_DESKTOP = 0x00;
constexpr int CSIDL_CONNECTIONS = 0x31;

struct IMalloc : IUnknown {
  static constexpr const IID& kIid = IID_IMalloc;
  virtual void* Alloc(SIZE_T cb) = 0;
  virtual void* Realloc(void* pv, SIZE_T cb) = 0;
  virtual void Free(void* pv) = 0;
  virtual SIZE_T GetSize(void* pv) = 0;
  virtual int DidAlloc(void* pv) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};

struct IEnumIDList : IUnknown {
  static constexpr const IID& kIid = IID_IEnumIDList;
  // Each list delivered belongs to the caller, who frees it with the shell's allocator.
  virtual HRESULT Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumIDList** ppenum) = 0;

 protected:
  ~IEnumIDList() = default;
};

struct IShellFolder : IUnknown {
  static constexpr const IID& kIid = IID_IShellFolder;
  virtual HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName,
                                   ULONG* pchEaten, LPITEMIDLIST* ppidl, ULONG* pdwAttributes) = 0;
  virtual HRESULT EnumObjects(HWND hwnd, DWORD grfFlags, IEnumIDList** ppenumIDList) = 0;
  virtual HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(LPCITEMIDLIST pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
  virtual HRESULT CompareIDs(LPARAM lParam, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) = 0;
  virtual HRESULT CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) = 0;
  virtual HRESULT GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, ULONG* rgfInOut) = 0;
  virtual HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid,
                                UINT* rgfReserved, void** ppv) = 0;
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD uFlags, STRRET* pName) = 0;
  virtual HRESULT SetNameOf(HWND hwnd, LPCITEMIDLIST pidl, LPCWSTR pszName, DWORD uFlags,
                            LPITEMIDLIST* ppidlOut) = 0;

 protected:
  ~IShellFolder() = default;
};

constexpr ULONG SEE_MASK_INVOKEIDLIST = 0x0000000C;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr int SW_SHOWDEFAULT = 10;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
};

// What the shell functions answer from. Each call hands over new references and new blocks
// as the matching function below describes.
class ShellNamespace {
 public:
  virtual HRESULT GetMalloc(IMalloc** ppMalloc) = 0;
  virtual HRESULT GetDesktopFolder(IShellFolder** ppshf) = 0;
  virtual HRESULT GetSpecialFolderLocation(int csidl, LPITEMIDLIST* ppidl) = 0;
  virtual BOOL ExecuteEx(SHELLEXECUTEINFOA* info) = 0;

 protected:
  ~ShellNamespace() = default;
};

// Puts provider in place of the current one (null: the platform's own) and returns the one
// it replaces. The caller keeps the provider alive while it is in place.
TV_PLATFORM_API ShellNamespace* SetShellNamespace(ShellNamespace* provider);

// The shell's allocator (one reference); every block and name the shell hands out is freed
// with it.
TV_PLATFORM_API HRESULT SHGetMalloc(IMalloc** ppMalloc);
TV_PLATFORM_API HRESULT SHGetDesktopFolder(IShellFolder** ppshf);
// The ID list of a special folder, relative to the desktop, from the shell's allocator.
// The platform's own knows CSIDL_DESKTOP and CSIDL_CONNECTIONS; E_INVALIDARG for others.
TV_PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* ppidl);
// The platform's own runs no program and no item action: there is nothing on this machine
// it could open an item with, so it answers FALSE with ERROR_NO_ASSOCIATION (hInstApp
// SE_ERR_NOASSOC) for an item of its namespace and ERROR_NOT_SUPPORTED for anything else;
// ERROR_INVALID_PARAMETER when cbSize is not the structure's size.
TV_PLATFORM_API BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

// Bytes of an ID list with its terminator; 0 for null.
TV_PLATFORM_API UINT ILGetSize(LPCITEMIDLIST pidl);
