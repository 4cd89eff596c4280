// The Reg* calls over one process-wide tree guarded by one lock, with the handle table of open
// keys and the file that backs the tree: loaded when named, rewritten after every change.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/RegistryInternal.h"

namespace tvplatform {
namespace {

// The Reg functions pass their arguments to one RegistryStore, which takes its lock, resolves the
// handle to a key of the tree and works on that key. An open handle is a number mapped to a shared
// pointer, so a key deleted while open stays allocated but is refused from then on. A call that
// changes keys or values ends by rewriting the backing file, if one is set, still under the lock.
// The first use of the store, from whichever function, also loads the file the environment
// selects.
constexpr LONG Status(DWORD code) { return static_cast<LONG>(code); }

// Splits a sub-key path into its names; false for an empty name inside it. A trailing "\"
// is ignored.
bool SplitPath(LPCSTR path, std::vector<std::string_view>& names) {
  // A null path gives no names and so stands for the handle's own key. The views point into the
  // caller's string and are good only as long as it is.
  names.clear();
  if (!path) return true;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string_view name = rest.substr(0, cut);
    // "A\B\" gives A and B, since nothing is left after the last separator and the loop ends. "\A"
    // and "A\\B" both reach an empty name here and fail.
    if (name.empty()) return false;
    names.push_back(name);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return true;
}

// A null name and "" give the same empty view, so both address the same value of a key.
std::string_view ValueName(LPCSTR name) {
  return name ? std::string_view(name) : std::string_view();
}

// Copies a name and its NUL into a caller's buffer of *size characters.
LONG CopyName(const std::string& name, LPSTR out, LPDWORD size) {
  if (!out || !size) return Status(ERROR_INVALID_PARAMETER);
  // On input the size counts the NUL, on output it does not: a name of 5 characters needs a size
  // of 6 and comes back as 5. When the buffer is too small, neither it nor the size is changed.
  if (name.size() + 1 > *size) return Status(ERROR_MORE_DATA);
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return Status(ERROR_SUCCESS);
}

// Serves the usual two-step read: a call with null data reports the size needed, a second one
// fetches the bytes. The type is filled in even when the data does not fit.
LONG CopyData(const RegistryValue& v, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (type) *type = v.type;
  if (!dataSize) return Status(ERROR_SUCCESS);
  auto needed = static_cast<DWORD>(v.data.size());
  if (!data) {
    *dataSize = needed;
    return Status(ERROR_SUCCESS);
  }
  // The caller's room is saved before the size is overwritten. With room 4 and 10 bytes stored,
  // the size becomes 10, the buffer stays untouched and the result is ERROR_MORE_DATA.
  DWORD room = *dataSize;
  *dataSize = needed;
  if (room < needed) return Status(ERROR_MORE_DATA);
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (needed) std::memcpy(data, v.data.data(), needed);
  return Status(ERROR_SUCCESS);
}

// A false result covers both a file that is not there and one that cannot be read; missing tells
// them apart, as SetFile accepts the first and refuses the second. The text may hold a part of the
// file after a failed read.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return false;
  }
  struct stat info {};
  // Folders and devices are refused; only a regular file is read.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file and the only good way out of the loop; a negative count is a
      // read error.
      ok = n == 0;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than offered, so the loop goes on from the first byte not yet
    // written.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A reader never sees half a file: the text goes to a temporary file beside the target,
// which then replaces it. An existing file keeps its permissions.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // The temporary file lies in the target's folder because rename replaces a file atomically only
  // within one file system. mkstemp writes the final name over the X's in this string, so the
  // later rename and unlink use the real name.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat info {};
  // mkstemp creates the file for its owner alone, so the mode has to be set explicitly: that of
  // the file being replaced, or 0644 for a new one.
  mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text);
  // close stands on the left so that it runs even after a failed write; its own error counts too,
  // since a delayed write error can show up there.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// The folders above a file, made as the per-user data folder would be (mode 0700 for the new ones).
void CreateParentFolders(const std::string& path) {
  // The search starts at 1 to pass over the root slash: "/a/b/c.reg" makes "/a" and then "/a/b",
  // never the file itself. Results are ignored because a folder usually exists already; a real
  // failure shows when the file is read or written.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// The public methods lock m_lock, which is not recursive, so they must not call one another. The
// private helpers expect the lock to be held, except AttachFromEnvironment, which calls the public
// SetFile and so must run without it.
class RegistryStore {
 public:
  static RegistryStore& Instance() {
    // Never destroyed: hosts and servers may still close keys during static destruction.
    static RegistryStore* store = [] {
      // Runs once, under the language's guard for local statics, so no thread gets the store
      // before its file is loaded. Code called from here must not go through Instance again.
      auto* s = new RegistryStore;
      s->AttachFromEnvironment();
      return s;
    }();
    return *store;
  }

  LONG Create(HKEY key, LPCSTR subKey, PHKEY result, LPDWORD disposition) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    std::vector<std::string_view> names;
    if (!SplitPath(subKey, names)) return Status(ERROR_BAD_PATHNAME);
    std::lock_guard guard(m_lock);
    RegistryKey* base = nullptr;
    if (LONG rc = Resolve(key, base)) return rc;
    // Checked before the loop, so a path that is too deep leaves no partly created branch behind.
    if (base->Depth() + names.size() > kRegistryMaxDepth) return Status(ERROR_INVALID_PARAMETER);
    bool createdAny = false;
    RegistryKey* target = base;
    for (std::string_view name : names) {
      bool created;
      target = target->ObtainSubkey(name, created);
      // One new key anywhere on the path is enough: for "A\B\C" with only A present, B and C are
      // made and the result is REG_CREATED_NEW_KEY. If all exist, nothing is saved.
      createdAny = createdAny || created;
    }
    *result = Insert(target);
    if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return createdAny ? Changed() : Status(ERROR_SUCCESS);
  }

  // Each successful call makes a handle of its own, even for a key already open, and each needs
  // its own Close.
  LONG Open(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Find(key, subKey, target)) return rc;
    *result = Insert(target);
    return Status(ERROR_SUCCESS);
  }

  LONG Close(HKEY key) {
    if (IsPredefined(key)) return Status(ERROR_SUCCESS);
    // Declared before the guard, so if this was the last reference to a deleted key, the key is
    // destroyed after the lock is released.
    std::shared_ptr<RegistryKey> released;
    std::lock_guard guard(m_lock);
    // Looked up directly and not through Resolve, which would refuse a deleted key; its handles
    // must still be closable.
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == m_handles.end()) return Status(ERROR_INVALID_HANDLE);
    released = std::move(it->second);
    m_handles.erase(it);
    return Status(ERROR_SUCCESS);
  }

  LONG SetValue(HKEY key, LPCSTR valueName, DWORD type, const BYTE* data, DWORD size) {
    // Null data with size 0 is allowed and stores an empty value.
    if (!data && size) return Status(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Resolve(key, target)) return rc;
    target->SetValue(ValueName(valueName), type, std::vector<BYTE>(data, data + size));
    return Changed();
  }

  LONG QueryValue(HKEY key, LPCSTR valueName, LPDWORD type, LPBYTE data, LPDWORD size) {
    // Without a size there is no telling how much room the buffer has.
    if (data && !size) return Status(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Resolve(key, target)) return rc;
    const RegistryValue* v = target->FindValue(ValueName(valueName));
    if (!v) return Status(ERROR_FILE_NOT_FOUND);
    return CopyData(*v, type, data, size);
  }

  LONG DeleteValue(HKEY key, LPCSTR valueName) {
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Resolve(key, target)) return rc;
    if (!target->DeleteValue(ValueName(valueName))) return Status(ERROR_FILE_NOT_FOUND);
    return Changed();
  }

  LONG DeleteKey(HKEY key, LPCSTR subKey) {
    if (!subKey) return Status(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Find(key, subKey, target)) return rc;
    // A key without a parent is a root and cannot be deleted, nor can a key that still has
    // sub-keys; DeleteTree is for those. An empty path leads to the handle's own key, which is
    // then the one deleted.
    if (!target->parent || !target->subkeys.empty()) return Status(ERROR_ACCESS_DENIED);
    Detach(*target);
    return Changed();
  }

  LONG DeleteTree(HKEY key, LPCSTR subKey) {
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Find(key, subKey, target)) return rc;
    // Null empties the key but keeps it and its handles usable. An empty string is different: it
    // takes the path below and removes the key itself.
    if (!subKey) {
      // Marked before the map lets go of them, because open handles may keep these keys alive and
      // Resolve has to refuse them.
      for (auto& entry : target->subkeys) MarkRegistryKeyDeleted(*entry.second);
      target->subkeys.clear();
      target->values.clear();
      return Changed();
    }
    if (!target->parent) return Status(ERROR_ACCESS_DENIED);
    Detach(*target);
    return Changed();
  }

  LONG EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPSTR keyClass,
               LPDWORD keyClassSize, PFILETIME lastWriteTime) {
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Resolve(key, target)) return rc;
    if (!name || !nameSize) return Status(ERROR_INVALID_PARAMETER);
    if (index >= target->subkeys.size()) return Status(ERROR_NO_MORE_ITEMS);
    // The index counts from the start of the current sub-keys, so adding or deleting keys between
    // calls can shift it. A caller that deletes as it goes should keep asking for index 0.
    auto it = std::next(target->subkeys.begin(), index);
    if (LONG rc = CopyName(it->second->name, name, nameSize)) return rc;
    // The store keeps neither key classes nor write times, so the class comes back empty and the
    // time as zero.
    if (keyClass && keyClassSize && *keyClassSize) keyClass[0] = '\0';
    if (keyClassSize) *keyClassSize = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
    return Status(ERROR_SUCCESS);
  }

  LONG EnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD type,
                 LPBYTE data, LPDWORD dataSize) {
    if (data && !dataSize) return Status(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(m_lock);
    RegistryKey* target = nullptr;
    if (LONG rc = Resolve(key, target)) return rc;
    if (!valueName || !valueNameSize) return Status(ERROR_INVALID_PARAMETER);
    if (index >= target->values.size()) return Status(ERROR_NO_MORE_ITEMS);
    const RegistryValue& v = target->values[index];
    // The name goes first: if it does not fit, type and data are left alone. If only the data does
    // not fit, the name has already been copied.
    if (LONG rc = CopyName(v.name, valueName, valueNameSize)) return rc;
    return CopyData(v, type, data, dataSize);
  }

  LONG SetFile(LPCSTR path) {
    std::lock_guard guard(m_lock);
    // Only drops the link to the file; the keys stay in memory and later changes are no longer
    // written.
    if (!path || !*path) {
      m_file.clear();
      return Status(ERROR_SUCCESS);
    }
    std::string text;
    bool missing;
    // A missing file is no error: reading goes on with empty text, and the file comes into being
    // with the next save.
    if (!ReadWholeFile(path, text, missing) && !missing) return Status(ERROR_CANTREAD);
    // The text is parsed into separate roots, so a file that fails to parse leaves the present
    // tree and file name as they were.
    RegistryRoots roots;
    if (LONG rc = ReadRegistryText(text, roots)) return rc;
    ReplaceRoots(std::move(roots));
    m_file = path;
    return Status(ERROR_SUCCESS);
  }

  std::string File() {
    std::lock_guard guard(m_lock);
    return m_file;
  }

  LONG Flush() {
    std::lock_guard guard(m_lock);
    return Save();
  }

  std::vector<std::string> Dump() {
    std::lock_guard guard(m_lock);
    return WriteRegistryText(m_roots);
  }

  void Reset() {
    std::lock_guard guard(m_lock);
    // Changed is not called, and the file name is cleared under the same lock, so the emptied tree
    // never overwrites the file.
    ReplaceRoots(MakeEmptyRegistryRoots());
    m_file.clear();
  }

 private:
  RegistryStore() : m_roots(MakeEmptyRegistryRoots()) {}

  // TV_REGISTRY_FILE names the file; set but empty, it keeps the registry in memory only;
  // unset, the per-user default file serves, so that one registration reaches every host.
  void AttachFromEnvironment() {
    const char* named = std::getenv("TV_REGISTRY_FILE");
    if (named && !*named) return;
    std::string path = named ? std::string(named) : RegistryDefaultFile();
    if (path.empty()) return;
    // Folders are made only for the default path; a path named by the variable must have its
    // folder already.
    if (!named) CreateParentFolders(path);
    // On failure SetFile leaves m_file empty, which is what turns later saves into no-ops.
    if (SetFile(path.c_str()) == Status(ERROR_SUCCESS)) return;
    // No caller to tell: say so once, and keep to memory rather than overwrite the file.
    std::fprintf(stderr, "registry file %s cannot be read; the registry stays in memory only\n",
                 path.c_str());
  }

  static bool IsPredefined(HKEY key) { return PredefinedIndex(key) < kRegistryRootCount; }

  // The position of a predefined key in m_roots, so this order must match the order of the roots
  // there. kRegistryRootCount means the handle is not predefined.
  static size_t PredefinedIndex(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return 0;
    if (key == HKEY_CURRENT_USER) return 1;
    if (key == HKEY_LOCAL_MACHINE) return 2;
    if (key == HKEY_USERS) return 3;
    return kRegistryRootCount;
  }

  // Predefined keys are looked up in m_roots at each call, so they follow a replaced tree, while
  // handles opened in the old one give ERROR_KEY_DELETED. The pointer is good only under the lock.
  LONG Resolve(HKEY key, RegistryKey*& out) {
    size_t root = PredefinedIndex(key);
    if (root < kRegistryRootCount) {
      out = m_roots[root].get();
      return Status(ERROR_SUCCESS);
    }
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == m_handles.end()) return Status(ERROR_INVALID_HANDLE);
    if (it->second->deleted) return Status(ERROR_KEY_DELETED);
    out = it->second.get();
    return Status(ERROR_SUCCESS);
  }

  // The existing key at a sub-key path below a handle's key.
  LONG Find(HKEY key, LPCSTR subKey, RegistryKey*& out) {
    std::vector<std::string_view> names;
    if (!SplitPath(subKey, names)) return Status(ERROR_BAD_PATHNAME);
    if (LONG rc = Resolve(key, out)) return rc;
    for (std::string_view name : names) {
      out = out->FindSubkey(name);
      if (!out) return Status(ERROR_FILE_NOT_FOUND);
    }
    return Status(ERROR_SUCCESS);
  }

  HKEY Insert(RegistryKey* target) {
    // Numbers only go up and are not reused, so a closed handle is not mistaken for a newer one.
    // The first is 0x10000 + 8 = 0x10008, the next 0x10010.
    m_next += 8;
    m_handles.emplace(m_next, SharedOf(target));
    return reinterpret_cast<HKEY>(m_next);
  }

  // The owning pointer of a live key: its parent's entry, or the root itself.
  std::shared_ptr<RegistryKey> SharedOf(RegistryKey* target) {
    // The handle must share the ownership the tree already has; a new shared_ptr made from the raw
    // pointer would free the key a second time.
    if (!target->parent) {
      for (auto& root : m_roots)
        if (root.get() == target) return root;
    }
    return target->parent->subkeys.find(target->name)->second;
  }

  void Detach(RegistryKey& target) {
    auto& siblings = target.parent->subkeys;
    auto it = siblings.find(target.name);
    // Holds the key through the erase: target refers to the same object, and the map's entry may
    // be its last owner. Callers make sure there is a parent.
    std::shared_ptr<RegistryKey> keep = std::move(it->second);
    siblings.erase(it);
    MarkRegistryKeyDeleted(*keep);
  }

  void ReplaceRoots(RegistryRoots roots) {
    // The old roots are marked while they are still reachable; the assignment below drops them,
    // though open handles may keep keys of theirs alive.
    for (auto& root : m_roots) MarkRegistryKeyDeleted(*root);
    m_roots = std::move(roots);
  }

  // The tree has already changed when this runs and keeps the change if the save fails; the caller
  // then gets the save's error.
  LONG Changed() { return Save(); }

  LONG Save() {
    // Without a file there is nothing to write, and that counts as success. Otherwise the whole
    // tree is written again, whatever the size of the change.
    if (m_file.empty()) return Status(ERROR_SUCCESS);
    std::string text = "; registry of the Tessaravine platform layer\n";
    for (const std::string& line : WriteRegistryText(m_roots)) text += line + "\n";
    return ReplaceFile(m_file, text) ? Status(ERROR_SUCCESS) : Status(ERROR_CANTWRITE);
  }

  // Guards all the members below.
  std::mutex m_lock;
  RegistryRoots m_roots;
  // Shared ownership with the tree keeps a deleted key's memory valid until its last handle is
  // closed.
  std::unordered_map<uintptr_t, std::shared_ptr<RegistryKey>> m_handles;
  uintptr_t m_next = 0x10000;
  // Empty while the registry lives in memory only.
  std::string m_file;
};

}  // namespace
}  // namespace tvplatform

using tvplatform::RegistryStore;

// Class, options, access rights and security attributes are accepted and ignored, so the options
// cannot keep a key out of the file.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM,
                     const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (reserved) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return RegistryStore::Instance().Create(key, subKey, result, disposition);
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  return RegistryStore::Instance().Create(key, subKey, result, nullptr);
}

// The requested access is ignored: a key opened for reading can also be written through its
// handle.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  return RegistryStore::Instance().Open(key, subKey, result);
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  return RegistryStore::Instance().Open(key, subKey, result);
}

LONG RegCloseKey(HKEY key) { return RegistryStore::Instance().Close(key); }

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
  return RegistryStore::Instance().SetValue(key, valueName, type, data, dataSize);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  if (reserved) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return RegistryStore::Instance().QueryValue(key, valueName, type, data, dataSize);
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  return RegistryStore::Instance().DeleteValue(key, valueName);
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  return RegistryStore::Instance().DeleteKey(key, subKey);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  return RegistryStore::Instance().DeleteTree(key, subKey);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD keyClassSize, PFILETIME lastWriteTime) {
  if (reserved) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return RegistryStore::Instance().EnumKey(key, index, name, nameSize, keyClass, keyClassSize,
                                           lastWriteTime);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (reserved) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return RegistryStore::Instance().EnumValue(key, index, valueName, valueNameSize, type, data,
                                             dataSize);
}

std::string RegistryDefaultFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  // Only an absolute path counts; an unset, empty or relative one falls back to HOME, where
  // "/home/u" gives the folder "/home/u/.local/share".
  if (data && data[0] == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    folder = std::string(home) + "/.local/share";
  }
  return folder + "/tessaravine/registry.reg";
}

LONG RegistrySetDefaultFile() {
  std::string path = RegistryDefaultFile();
  // With neither variable usable the call fails and the present file stays in use.
  if (path.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  tvplatform::CreateParentFolders(path);
  return RegistrySetFile(path.c_str());
}

// If this is the first use of the store, the file chosen by the environment is loaded first and
// then replaced by this one.
LONG RegistrySetFile(LPCSTR path) { return RegistryStore::Instance().SetFile(path); }

std::string RegistryFile() { return RegistryStore::Instance().File(); }

LONG RegistryFlush() { return RegistryStore::Instance().Flush(); }

std::vector<std::string> RegistryDump() { return RegistryStore::Instance().Dump(); }

void RegistryReset() { RegistryStore::Instance().Reset(); }
