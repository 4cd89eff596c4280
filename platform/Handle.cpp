// The process-wide handle table and the per-thread last-error value.
#include "platform/Handle.h"

#include <cerrno>
#include <cstring>
#include <shared_mutex>
#include <unordered_map>

#include "platform/KernelObject.h"

namespace tvplatform {
namespace {

class HandleTable {
 public:
  HANDLE Insert(std::shared_ptr<KernelObject> object) {
    std::unique_lock guard(m_lock);
    m_next += 4;
    m_objects.emplace(m_next, std::move(object));
    return reinterpret_cast<HANDLE>(m_next);
  }

  std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
    std::shared_lock guard(m_lock);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
  }

  // Hands the object out so that its destructor runs outside the table lock.
  std::shared_ptr<KernelObject> Remove(HANDLE handle) {
    std::unique_lock guard(m_lock);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    m_objects.erase(it);
    return object;
  }

 private:
  std::shared_mutex m_lock;
  uintptr_t m_next = 0;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> m_objects;
};

// Never destroyed: static destructors of other modules still close their handles.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) { return Table().Insert(std::move(object)); }

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  if (!handle) return nullptr;
  return Table().Lookup(handle);
}

}  // namespace tvplatform

BOOL CloseHandle(HANDLE handle) {
  if (handle == tvplatform::kCurrentThreadPseudoHandle) return TRUE;
  std::shared_ptr<tvplatform::KernelObject> object =
      handle ? tvplatform::Table().Remove(handle) : nullptr;
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetLastError() { return tvplatform::t_lastError; }

void SetLastError(DWORD error) { tvplatform::t_lastError = error; }

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EBUSY: return ERROR_BUSY;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENXIO:
    case ENODEV:
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_GEN_FAILURE;
  }
}

std::string SystemErrorText(DWORD error) {
  // Codes several C library values map to read as the most usual of them.
  switch (error) {
    case ERROR_SUCCESS: return std::strerror(0);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_DISK_FULL: return std::strerror(ENOSPC);
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return std::strerror(EIO);
    case ERROR_SHARING_VIOLATION: return "The file is open in this process without sharing";
    case ERROR_INVALID_NAME: return "The file name is not valid";
    case ERROR_NOT_SUPPORTED: return std::strerror(EOPNOTSUPP);
    default: break;
  }
  for (int value = 1; value < 256; ++value)
    if (Win32ErrorFromErrno(value) == error) return std::strerror(value);
  return "Unknown error " + std::to_string(error);
}
