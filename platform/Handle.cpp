// The process-wide handle table and the per-thread last-error value.
#include "platform/Handle.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/KernelObject.h"

namespace tvplatform {
namespace {

// Handles index a slot array; a handle's value also carries its slot's generation, so a closed
// handle never names the object a later creation put into the same slot, and no value comes
// twice. Lookups (every wait and file call) take no lock: they read the slot's generation,
// its object, and the generation again. Creation and closing serialise on one mutex.
class HandleTable {
 public:
  HANDLE Insert(std::shared_ptr<KernelObject> object) {
    std::lock_guard guard(m_lock);
    uint32_t index = TakeIndex();
    Slot& slot = SlotAt(index);
    uint64_t generation = ++slot.lastGeneration;
    slot.object.store(std::move(object), std::memory_order_release);
    slot.generation.store(generation, std::memory_order_release);
    return reinterpret_cast<HANDLE>(Encode(index, generation));
  }

  std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
    uint32_t index;
    uint64_t generation;
    Slot* slot = Find(handle, index, generation);
    if (!slot || slot->generation.load(std::memory_order_acquire) != generation) return nullptr;
    std::shared_ptr<KernelObject> object = slot->object.load(std::memory_order_acquire);
    // Closed (and perhaps reused) meanwhile: the object read may be another handle's.
    if (slot->generation.load(std::memory_order_acquire) != generation) return nullptr;
    return object;
  }

  // Hands the object out so that its destructor runs outside the table lock.
  std::shared_ptr<KernelObject> Remove(HANDLE handle) {
    std::lock_guard guard(m_lock);
    uint32_t index;
    uint64_t generation;
    Slot* slot = Find(handle, index, generation);
    if (!slot || slot->generation.load(std::memory_order_relaxed) != generation) return nullptr;
    slot->generation.store(0, std::memory_order_release);
    std::shared_ptr<KernelObject> object = slot->object.exchange(nullptr, std::memory_order_acq_rel);
    m_free.push_back(index);
    return object;
  }

 private:
  struct Slot {
    std::atomic<uint64_t> generation{0};  // 0: free
    std::atomic<std::shared_ptr<KernelObject>> object;
    uint64_t lastGeneration = 0;  // under m_lock
  };
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr uint32_t kChunks = 1024;
  static constexpr uint32_t kIndexBits = 22;  // kChunks * kChunkSize slots
  static_assert((1u << kIndexBits) == kChunks * kChunkSize);

  // Values are multiples of four, as before, and never 0.
  static uintptr_t Encode(uint32_t index, uint64_t generation) {
    return static_cast<uintptr_t>(((generation << kIndexBits) | index) << 2);
  }

  Slot* Find(HANDLE handle, uint32_t& index, uint64_t& generation) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value & 3) return nullptr;
    value >>= 2;
    index = static_cast<uint32_t>(value & ((1u << kIndexBits) - 1));
    generation = value >> kIndexBits;
    if (generation == 0) return nullptr;
    Slot* chunk = m_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
  }

  Slot& SlotAt(uint32_t index) {
    return m_chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
  }

  // Under m_lock. Freed slots come back first; the array grows a chunk at a time.
  uint32_t TakeIndex() {
    if (!m_free.empty()) {
      uint32_t index = m_free.back();
      m_free.pop_back();
      return index;
    }
    if (m_used == kChunks * kChunkSize) throw std::bad_alloc();
    uint32_t index = m_used++;
    std::atomic<Slot*>& chunk = m_chunks[index >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed))
      chunk.store(new Slot[kChunkSize], std::memory_order_release);  // never freed, as the table
    return index;
  }

  std::mutex m_lock;
  std::atomic<Slot*> m_chunks[kChunks] = {};
  uint32_t m_used = 0;
  std::vector<uint32_t> m_free;
};

// Never destroyed: static destructors of other modules still close their handles.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// Each thread starts with ERROR_SUCCESS and sees only the errors set on itself.
thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) { return Table().Insert(std::move(object)); }

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  if (!handle) return nullptr;
  return Table().Lookup(handle);
}

}  // namespace tvplatform

BOOL CloseHandle(HANDLE handle) {
  // The pseudo-handle has no table entry to remove, so closing it succeeds without effect.
  if (handle == tvplatform::kCurrentThreadPseudoHandle) return TRUE;
  // Holds the removed reference until return, when the destructor may run. For a file that takes
  // the share table's lock, which is why the handle table's lock must be free by then.
  std::shared_ptr<tvplatform::KernelObject> object =
      handle ? tvplatform::Table().Remove(handle) : nullptr;
  // Closing a handle twice ends here, as the first close removed its entry.
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetLastError() { return tvplatform::t_lastError; }

void SetLastError(DWORD error) { tvplatform::t_lastError = error; }

// Only translates; the caller stores the result. Several errno values share one code, so the
// mapping cannot be reversed.
DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EACCES:
    case EPERM:
    // Opening a directory for writing gives EISDIR, which thus matches the code File.cpp reports
    // for directories it detects itself.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    // An exhausted quota looks like a full disk to the caller.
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
    // A non-blocking, write-only open of a FIFO without a reader gives ENXIO, so it reports the
    // same code as other non-regular files.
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
