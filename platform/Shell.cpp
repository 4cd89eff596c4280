// The shell functions: each goes to the namespace provider in place, the platform's own
// unless a host or test has put another there. Also the task allocator and ID list sizes.
#include <atomic>
#include <cstring>

#include "platform/ComCore.h"
#include "platform/Handle.h"
#include "platform/ShellInternal.h"

namespace tv_shell {
namespace {

class TaskMalloc final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMalloc) return E_NOINTERFACE;
    *ppv = static_cast<IMalloc*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  void* Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  void Free(void* pv) override { CoTaskMemFree(pv); }
  // Task memory keeps no sizes that could be asked for: unknown, as the interface allows.
  SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

std::atomic<ShellNamespace*>& Current() {
  static std::atomic<ShellNamespace*> current{&MachineNamespace()};
  return current;
}

}  // namespace

IMalloc& TaskAllocator() {
  static TaskMalloc allocator;
  return allocator;
}

}  // namespace tv_shell

ShellNamespace* SetShellNamespace(ShellNamespace* provider) {
  if (!provider) provider = &tv_shell::MachineNamespace();
  return tv_shell::Current().exchange(provider);
}

HRESULT SHGetMalloc(IMalloc** ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  return tv_shell::Current().load()->GetMalloc(ppMalloc);
}

HRESULT SHGetDesktopFolder(IShellFolder** ppshf) {
  if (!ppshf) return E_INVALIDARG;
  *ppshf = nullptr;
  return tv_shell::Current().load()->GetDesktopFolder(ppshf);
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  return tv_shell::Current().load()->GetSpecialFolderLocation(csidl, ppidl);
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return tv_shell::Current().load()->ExecuteEx(info);
}

UINT ILGetSize(LPCITEMIDLIST pidl) {
  if (!pidl) return 0;
  const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
  UINT size = 0;
  for (;;) {
    USHORT cb = 0;
    std::memcpy(&cb, p + size, sizeof cb);
    if (cb == 0) return size + sizeof(USHORT);
    size += cb;
  }
}
