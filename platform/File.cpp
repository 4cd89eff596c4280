// Regular files over POSIX descriptors. Sharing modes are kept in a process-wide table of open
// files, so that a file one handle reads cannot be truncated or deleted under it by another
// open of this process that did not allow it.
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/KernelObject.h"

namespace tvplatform {
namespace {

// Upper bound of 1 GiB for a single read or write call. The counts callers pass are DWORDs and may
// reach nearly 4 GiB, so the transfer loops cut them up: 3 GiB takes at least three calls.
constexpr size_t kLargestTransfer = size_t{1} << 30;
constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;

// Sets the last error and returns FALSE, so that a failing path can be written as one return
// statement, in functions returning bool as well.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Reads errno at once, so it must directly follow the failed call: a library call in between could
// overwrite the value.
BOOL FailErrno() { return Fail(Win32ErrorFromErrno(errno)); }

// Sole owner of a descriptor, with -1 standing for none. Moving leaves -1 in the source, so one
// descriptor is never closed by two owners.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  ~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
  }
  int Get() const { return m_fd; }
  // Gives up ownership without closing; from here on the caller has to close the descriptor.
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

using FileIdentity = std::pair<dev_t, ino_t>;

// One open in force. The token tells apart opens of the same file that have equal access and share
// bits, so that closing one handle does not drop another's record.
struct OpenRecord {
  uint64_t token;
  DWORD access;
  DWORD share;
};

// Whether a new open (access, share) may coexist with one already open. Opens without data
// access take part in no sharing check, as on the original platform.
bool Compatible(const OpenRecord& open, DWORD access, DWORD share) {
  // The remaining tests run both ways: the new access against what the earlier open shares, then
  // the earlier access against what the new one shares. With a reader open that shares
  // FILE_SHARE_READ alone, a second such reader passes, while a GENERIC_WRITE open fails at the
  // write test.
  if (!(access & kDataAccess) || !(open.access & kDataAccess)) return true;
  if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return false;
  if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return false;
  if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  return true;
}

// Open files keyed by device and inode, not by path, so that two names of one file (hard links, or
// a symbolic link and its target) meet in the same entry. One mutex covers checking and changing
// the table.
class ShareTable {
 public:
  // A token for Remove, or 0 when the open clashes with one in force.
  uint64_t Add(const FileIdentity& file, DWORD access, DWORD share) {
    // Held from the check to the insertion; otherwise two clashing opens could both find the entry
    // free and both get in.
    std::lock_guard guard(m_lock);
    std::vector<OpenRecord>& opens = m_files[file];
    for (const OpenRecord& open : opens)
      if (!Compatible(open, access, share)) return 0;
    // Incremented before use, so the first token is 1 and 0 stays free to mean a clash.
    opens.push_back(OpenRecord{++m_nextToken, access, share});
    return m_nextToken;
  }

  void Remove(const FileIdentity& file, uint64_t token) {
    std::lock_guard guard(m_lock);
    auto it = m_files.find(file);
    if (it == m_files.end()) return;
    std::erase_if(it->second, [token](const OpenRecord& open) { return open.token == token; });
    // An entry goes with its last open, which keeps the map from growing with each file ever
    // opened.
    if (it->second.empty()) m_files.erase(it);
  }

  // Runs remove() (an unlink) unless an open in force forbids deleting; the lock spans both
  // so that no open of this process slips in between.
  template <class F>
  BOOL Delete(const FileIdentity& file, F&& remove) {
    // The mutex is not recursive, so remove() must not call back into this table or destroy a
    // FileObject, whose destructor does.
    std::lock_guard guard(m_lock);
    auto it = m_files.find(file);
    if (it != m_files.end()) {
      for (const OpenRecord& open : it->second)
        if ((open.access & kDataAccess) && !(open.share & FILE_SHARE_DELETE))
          return Fail(ERROR_SHARING_VIOLATION);
    }
    return remove();
  }

 private:
  std::mutex m_lock;
  uint64_t m_nextToken = 0;
  std::map<FileIdentity, std::vector<OpenRecord>> m_files;
};

// The table is allocated once and never destroyed, so a FileObject that goes during process exit,
// after static destructors have begun, still finds it.
ShareTable& Shares() {
  static ShareTable* table = new ShareTable;
  return *table;
}

// What a file handle refers to: the descriptor together with its record in the share table. Both
// last until the final shared_ptr goes, which may be later than the closing of the handle if a
// call on another thread still uses the object.
class FileObject : public KernelObject {
 public:
  FileObject(UniqueFd fd, DWORD access, FileIdentity identity, uint64_t token)
      : m_fd(std::move(fd)), m_access(access), m_identity(identity), m_token(token) {}
  // The record is removed while the descriptor is still open, since members are destroyed after
  // this body. Until the close the inode cannot be reused for a new file, so the identity still
  // means this one.
  ~FileObject() override { Shares().Remove(m_identity, m_token); }

  int Fd() const { return m_fd.Get(); }
  bool CanRead() const { return m_access & GENERIC_READ; }
  // Answers from the access the caller asked for, not from the descriptor's mode: a GENERIC_READ
  // open with CREATE_ALWAYS has an O_RDWR descriptor and must still refuse WriteFile.
  bool CanWrite() const { return m_access & GENERIC_WRITE; }

 private:
  UniqueFd m_fd;
  DWORD m_access;
  FileIdentity m_identity;
  uint64_t m_token;
};

// The returned shared_ptr must be held for the whole operation: it keeps the descriptor from being
// closed, and its number from being reused, in the middle of a call.
std::shared_ptr<FileObject> FindFile(HANDLE handle) {
  auto file = LookupHandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the path for CREATE_ALWAYS and OPEN_ALWAYS, telling whether it was already there.
int OpenOrCreate(const char* path, int flags, mode_t mode, bool& existed) {
  // Tries an exclusive create, then a plain open. Each attempt tells for certain whether the file
  // was there, which O_CREAT alone would not. EEXIST followed by ENOENT means the file vanished in
  // between or the name is a dangling link, so the pair is tried again, three times at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = OpenRetrying(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) {
      existed = false;
      return fd;
    }
    fd = OpenRetrying(path, flags, 0);
    if (fd >= 0 || errno != ENOENT) {
      existed = true;
      return fd;
    }
  }
  // Still there and not there (a dangling symbolic link): create through it.
  existed = false;
  return OpenRetrying(path, flags | O_CREAT, mode);
}

int OpenFlags(DWORD access, DWORD creation) {
  bool write = access & GENERIC_WRITE;
  bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Truncating needs a writable descriptor even if the caller asked for no write access. So
  // GENERIC_READ with CREATE_ALWAYS gives O_RDWR, GENERIC_WRITE alone gives O_WRONLY, and
  // GENERIC_READ with OPEN_EXISTING falls through to O_RDONLY.
  if (write || truncates) return flags | ((access & GENERIC_READ) || !write ? O_RDWR : O_WRONLY);
  return flags | O_RDONLY;
}

DWORD NonRegularError(mode_t mode) {
  if (S_ISDIR(mode)) return ERROR_ACCESS_DENIED;
  return S_ISREG(mode) ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

// Refuses what is plainly no regular file before opening it, so that opening a device has no
// side effect; the check after the open covers a path that changes in between.
DWORD PrecheckPath(LPCSTR path) {
  struct stat info;
  // A failing stat is not an error here: the path may be about to be created, and otherwise the
  // open that follows reports the reason.
  if (stat(path, &info) != 0) return ERROR_SUCCESS;
  return NonRegularError(info.st_mode);
}

// Only a regular file passes; the descriptor was opened non-blocking so that a FIFO never
// held the open up, and becomes blocking again here.
DWORD CheckRegularFile(int fd, FileIdentity& identity) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Win32ErrorFromErrno(errno);
  if (DWORD error = NonRegularError(info.st_mode); error != ERROR_SUCCESS) return error;
  // Clears just O_NONBLOCK and keeps the other status flags. This comes after the type check, so
  // what is refused is closed without having been switched to blocking.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Win32ErrorFromErrno(errno);
  identity = FileIdentity(info.st_dev, info.st_ino);
  return ERROR_SUCCESS;
}

// TRUNCATE_EXISTING lies outside the range CREATE_NEW to OPEN_ALWAYS and has a condition of its
// own: it is refused without GENERIC_WRITE.
bool ValidCreation(DWORD access, DWORD creation) {
  if (creation == TRUNCATE_EXISTING) return access & GENERIC_WRITE;
  return creation >= CREATE_NEW && creation <= OPEN_ALWAYS;
}

// Opens in a fixed order: path check, open, check of the descriptor, entry in the share table,
// truncation, handle. Every early return leaves cleanup to the destructors, first of the UniqueFd,
// later of the FileObject, which also withdraws the share record.
HANDLE OpenFile(LPCSTR path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int openFlags = OpenFlags(access, creation);
  // Both of these modes fail on a missing file, so a successful open proves it existed. For
  // CREATE_ALWAYS and OPEN_ALWAYS the value is overwritten by OpenOrCreate; for CREATE_NEW it
  // stays false.
  bool existed = creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING;
  // CREATE_NEW needs no look beforehand: O_EXCL refuses any name that is already taken, devices
  // and links included, without opening it.
  if (creation != CREATE_NEW) {
    if (DWORD error = PrecheckPath(path); error != ERROR_SUCCESS) {
      Fail(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  int rawFd;
  if (creation == CREATE_NEW)
    rawFd = OpenRetrying(path, openFlags | O_CREAT | O_EXCL, mode);
  else if (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)
    rawFd = OpenOrCreate(path, openFlags, mode, existed);
  else
    rawFd = OpenRetrying(path, openFlags, 0);
  if (rawFd < 0) {
    FailErrno();
    return INVALID_HANDLE_VALUE;
  }
  UniqueFd fd(rawFd);

  FileIdentity identity;
  DWORD error = CheckRegularFile(fd.Get(), identity);
  if (error != ERROR_SUCCESS) {
    Fail(error);
    return INVALID_HANDLE_VALUE;
  }
  // The identity comes from the open descriptor, not from the path, so the record names the very
  // file that was opened even if the path has changed since.
  uint64_t token = Shares().Add(identity, access & kDataAccess, share);
  if (token == 0) {
    Fail(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>(std::move(fd), access & kDataAccess, identity, token);

  // The open never passes O_TRUNC. Emptying the file waits until the share table has accepted the
  // open, so a CREATE_ALWAYS that clashes with a reader fails with the contents untouched.
  bool truncate = existed && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING);
  if (truncate && ftruncate(file->Fd(), 0) != 0) {
    FailErrno();
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(file->Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  HANDLE handle = InsertHandle(std::move(file));
  bool reportExisting = existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS);
  // Set on success too: callers of CREATE_ALWAYS and OPEN_ALWAYS learn from ERROR_ALREADY_EXISTS
  // that the file was there, though the handle is good.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// The position a seek would reach, without moving; false with the last error set.
bool SeekTarget(const FileObject& file, LONGLONG distance, DWORD method, LONGLONG& target) {
  // The target is base plus distance. For a file of 10 bytes, FILE_END with -4 gives 6, and with
  // -12 gives -2, which is refused as a negative seek. A target past the end is allowed.
  LONGLONG base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(file.Fd(), 0, SEEK_CUR);
    if (base < 0) return FailErrno();
  } else if (method == FILE_END) {
    struct stat info;
    if (fstat(file.Fd(), &info) != 0) return FailErrno();
    base = info.st_size;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (__builtin_add_overflow(base, distance, &target)) return Fail(ERROR_INVALID_PARAMETER);
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  return true;
}

bool MoveTo(const FileObject& file, LONGLONG target) {
  if (lseek(file.Fd(), target, SEEK_SET) < 0) return FailErrno();
  return true;
}

bool FileSize(HANDLE handle, LONGLONG& size) {
  auto file = FindFile(handle);
  if (!file) return false;
  struct stat info;
  if (fstat(file->Fd(), &info) != 0) return FailErrno();
  size = info.st_size;
  return true;
}

// ---- Replacing a file through a new one beside it

std::string DirectoryOf(const std::string& path) {
  // The results are "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt"; the root needs its
  // own case, as cutting at the slash would leave an empty string.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file a write through them would reach, which need not exist.
bool FollowLinks(std::string& path) {
  // The hop limit ends link cycles, which would otherwise loop forever. A missing path counts as
  // success, since the file is then still to be created.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT || FailErrno();
    if (!S_ISLNK(info.st_mode)) return true;
    // One byte more than the reported length, so that a completely filled buffer reveals a link
    // that grew after the lstat and whose text may be cut off. Links that report size 0 get room
    // for 255 bytes.
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return FailErrno();
    if (static_cast<size_t>(length) >= target.size()) return Fail(ERROR_CANT_RESOLVE_FILENAME);
    target.resize(static_cast<size_t>(length));
    // A relative link counts from the directory that holds it, not from the working directory:
    // "/a/link" pointing to "b.txt" becomes "/a/b.txt".
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  return Fail(ERROR_CANT_RESOLVE_FILENAME);
}

// A new file of a name nobody uses, beside the target; the name keeps at most 200 bytes of
// the target's so that it stays within the length a name may have.
int CreateSibling(const std::string& target, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  // The sibling shares the target's directory because rename cannot cross file systems. The name's
  // length stays bounded: a dot, 200 bytes, a dot and a suffix of at most 28 (three hexadecimal
  // numbers of up to 8 digits, then ".tmp") make 230.
  std::string stem = DirectoryOf(target) + "/." + NameOf(target).substr(0, 200) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char suffix[40];
    snprintf(suffix, sizeof suffix, "%x%lx%x.tmp", static_cast<unsigned>(getpid()),
             static_cast<unsigned long>(now.tv_nsec), counter.fetch_add(1));
    name = stem + suffix;
    // O_EXCL makes the create itself the test for a free name. EEXIST moves on to the next suffix;
    // any other failure is returned with errno set for the caller.
    int fd = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// write may take fewer bytes than offered, so it goes on from where the last call stopped. A
// result of 0 is treated as a fault, as repeating it might never end.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, std::min(count, kLargestTransfer));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FailErrno();
    if (put == 0) return Fail(ERROR_WRITE_FAULT);
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// The new file takes over the old one's owner and mode before any byte goes in.
bool AdoptOwnerAndMode(int fd, const struct stat& old) {
  // Owner first: changing it may clear set-id bits that the mode then puts back.
  // Another owner may not be allowed: the file then belongs to the saver.
  [[maybe_unused]] int owned = fchown(fd, old.st_uid, old.st_gid);
  return fchmod(fd, old.st_mode & 07777) == 0 || FailErrno();
}

}  // namespace
}  // namespace tvplatform

using namespace tvplatform;

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE) {
  if (!path || !ValidCreation(access, creation)) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Keeps an allocation failure from leaving this C-style function as an exception; it turns into
  // a last error like the other failures.
  try {
    return OpenFile(path, access, share, creation, flagsAndAttributes);
  } catch (const std::bad_alloc&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, DWORD* bytesRead,
              LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  if (overlapped || (!buffer && count > 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto file = FindFile(handle);
  if (!file) return FALSE;
  if (!file->CanRead()) return Fail(ERROR_ACCESS_DENIED);
  auto* bytes = static_cast<char*>(buffer);
  DWORD total = 0;
  // Reads on until count bytes have come or the file ends. Reaching the end is success with a
  // smaller *bytesRead: 100 bytes asked of a file with 30 left returns TRUE and 30, and the next
  // call TRUE and 0.
  while (total < count) {
    ssize_t got = read(file->Fd(), bytes + total, std::min<size_t>(count - total, kLargestTransfer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (bytesRead) *bytesRead = total;
      return FailErrno();
    }
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten,
               LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  if (overlapped || (!buffer && count > 0)) return Fail(ERROR_INVALID_PARAMETER);
  auto file = FindFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD total = 0;
  while (total < count) {
    ssize_t put = write(file->Fd(), bytes + total, std::min<size_t>(count - total, kLargestTransfer));
    if (put < 0 && errno == EINTR) continue;
    // On failure *bytesWritten tells how much had already gone into the file; those bytes stay
    // there and the file position has moved past them.
    if (put <= 0) {
      if (bytesWritten) *bytesWritten = total;
      return put < 0 ? FailErrno() : Fail(ERROR_WRITE_FAULT);
    }
    total += static_cast<DWORD>(put);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  auto file = FindFile(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  LONGLONG move = distance;
  // With distanceHigh the two halves form one signed 64-bit distance; the casts to DWORD stop a
  // negative low half from spreading its sign into the high one. High -1 with low -4 gives -4, and
  // high 1 with low 0 gives 4294967296. Without it, distance alone is a signed 32-bit value.
  if (distanceHigh)
    move = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                 static_cast<DWORD>(distance));
  LONGLONG target;
  if (!SeekTarget(*file, move, method, target)) return INVALID_SET_FILE_POINTER;
  // Checked before moving, so a position that the return value cannot express leaves the file
  // where it was.
  if (!distanceHigh && target > 0xFFFFFFFFll) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (!MoveTo(*file, target)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<ULONGLONG>(target) >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so the cleared last error is what
  // tells such a position from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method) {
  auto file = FindFile(handle);
  if (!file) return FALSE;
  LONGLONG target;
  if (!SeekTarget(*file, distance.QuadPart, method, target) || !MoveTo(*file, target))
    return FALSE;
  if (newPosition) newPosition->QuadPart = target;
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
  LONGLONG size;
  if (!FileSize(handle, size)) return INVALID_FILE_SIZE;
  // A size of 5 GiB comes back as high 1 and low 1073741824. As in SetFilePointer, the cleared
  // last error marks a low half that looks like INVALID_FILE_SIZE as valid.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  LONGLONG value;
  if (!FileSize(handle, value)) return FALSE;
  size->QuadPart = value;
  return TRUE;
}

// Makes the current position the end of the file: what lies beyond is cut off, and if the position
// is past the old end, the gap reads as zeros.
BOOL SetEndOfFile(HANDLE handle) {
  auto file = FindFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  off_t position = lseek(file->Fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->Fd(), position) != 0) return FailErrno();
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = FindFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  return fsync(file->Fd()) == 0 ? TRUE : FailErrno();
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info;
  // lstat, since unlink removes a symbolic link itself and not its target; the identity checked
  // against the share table is therefore the link's own.
  if (lstat(path, &info) != 0) return FailErrno();
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  try {
    return Shares().Delete(FileIdentity(info.st_dev, info.st_ino),
                           [path] { return unlink(path) == 0 ? TRUE : FailErrno(); });
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info;
  if (stat(path, &info) != 0) {
    FailErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(info.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  // Read-only means that nobody has a write bit: 0444 gives FILE_ATTRIBUTE_READONLY and 0644
  // FILE_ATTRIBUTE_NORMAL. Whether this process may write is not looked at.
  return (info.st_mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL ReplaceFileContentsA(LPCSTR path, const void* bytes, DWORD count) {
  if (!path || (!bytes && count > 0)) return Fail(ERROR_INVALID_PARAMETER);
  CFileReplacement replacement;
  // The first step to fail ends the chain, and the destructor of replacement then removes the
  // unfinished sibling while keeping the last error.
  return replacement.Begin(path) && replacement.Write(bytes, count) && replacement.Commit();
}

// ---- Replacing a file through a new one beside it, filled piece by piece

CFileReplacement::~CFileReplacement() { Abort(); }

BOOL CFileReplacement::Begin(LPCSTR given) {
  // An object can be used again: a replacement begun earlier and not committed is dropped first,
  // together with its sibling file.
  Abort();
  if (!given) return Fail(ERROR_INVALID_PARAMETER);
  try {
    m_target = given;
    if (m_target.empty() || m_target.back() == '/') return Fail(ERROR_INVALID_NAME);
    // The target becomes the file at the end of the links, so that the rename in Commit replaces
    // that file and leaves the links standing.
    if (!FollowLinks(m_target)) return FALSE;
    struct stat old;
    m_exists = stat(m_target.c_str(), &old) == 0;
    if (!m_exists && errno != ENOENT) return FailErrno();
    if (m_exists) {
      if (DWORD error = NonRegularError(old.st_mode); error != ERROR_SUCCESS) return Fail(error);
      // A file that may not be written is not replaced either.
      if (faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) return FailErrno();
      m_device = static_cast<uint64_t>(old.st_dev);
      m_inode = static_cast<uint64_t>(old.st_ino);
    }
    // For an existing target the sibling starts as 0600, so nobody else can open it before it has
    // the old file's owner and mode. A new target gets the usual 0666 less the umask.
    UniqueFd fd(CreateSibling(m_target, m_exists ? 0600 : 0666, m_sibling));
    if (fd.Get() < 0) return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailErrno();
    // From here on the member owns the descriptor, and Abort or Commit closes it.
    m_fd = fd.Release();
    if (m_exists && !AdoptOwnerAndMode(m_fd, old)) {
      Abort();
      return FALSE;
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    Abort();
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL CFileReplacement::Write(const void* bytes, DWORD count) {
  if (m_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (!bytes && count > 0) return Fail(ERROR_INVALID_PARAMETER);
  return WriteAll(m_fd, static_cast<const char*>(bytes), count);
}

BOOL CFileReplacement::Commit() {
  if (m_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  // The data is forced to disk before the rename; otherwise a crash soon afterwards could leave
  // the target's name on a file whose contents never arrived.
  bool filled = fsync(m_fd) == 0 || FailErrno();
  DWORD error = GetLastError();
  // m_fd is set to -1 before the close result is known, so Abort cannot close the same number
  // again. A close error counts if fsync succeeded; otherwise the earlier error is the one
  // reported.
  if (close(std::exchange(m_fd, -1)) != 0 && filled) {
    filled = false;
    error = Win32ErrorFromErrno(errno);
  }
  if (!filled) {
    Abort();
    return Fail(error);
  }
  try {
    auto rename_ = [&] {
      return rename(m_sibling.c_str(), m_target.c_str()) == 0 ? TRUE : FailErrno();
    };
    const FileIdentity old(static_cast<dev_t>(m_device), static_cast<ino_t>(m_inode));
    // rename swaps the file in one step: other processes see the old contents or the new, never a
    // mixture. An existing target goes through the share table as a deletion does, so a data
    // handle of this process opened without FILE_SHARE_DELETE makes the commit fail with
    // ERROR_SHARING_VIOLATION.
    BOOL renamed = m_exists ? Shares().Delete(old, rename_) : rename_();
    if (!renamed) {
      error = GetLastError();
      Abort();
      return Fail(error);
    }
  } catch (const std::bad_alloc&) {
    Abort();
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The sibling's name now belongs to nobody; with it cleared, the destructor has nothing left to
  // unlink.
  m_sibling.clear();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Keeps the last error of the failure that led here.
void CFileReplacement::Abort() {
  DWORD error = GetLastError();
  // May run any number of times: with no descriptor and no sibling name it changes nothing, which
  // is the state a successful Commit leaves.
  if (m_fd >= 0) close(std::exchange(m_fd, -1));
  if (!m_sibling.empty()) unlink(m_sibling.c_str());
  m_sibling.clear();
  SetLastError(error);
}
