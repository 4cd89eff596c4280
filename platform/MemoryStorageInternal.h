// Shared by the in-memory storage and its streams: the element tree, guarded by one mutex
// for the whole tree, and the checks and records both kinds of handle use.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Storage.h"

namespace tv_storage {

struct Tree {
  std::mutex mutex;
};

struct Node {
  explicit Node(DWORD kind) : type(kind) {}
  DWORD type;  // STGTY_STORAGE or STGTY_STREAM
  std::map<std::u16string, std::shared_ptr<Node>> children;
  std::vector<BYTE> bytes;
  CLSID clsid{};
  DWORD stateBits = 0;
  FILETIME ctime{}, atime{}, mtime{};
  // Handles open on this element; an element is opened by one handle at a time (its clones
  // share it).
  int openCount = 0;
};

inline bool CanRead(DWORD mode) { return (mode & 3) != STGM_WRITE; }
inline bool CanWrite(DWORD mode) { return (mode & 3) != STGM_READ; }

// The element is open, or holds an element that is.
bool IsBusy(const Node& node);

// The record of an element; the name from task memory unless STATFLAG_NONAME.
HRESULT FillStat(const std::u16string& name, const Node& node, DWORD mode, DWORD flag,
                 STATSTG* out);

// A new handle on a stream element, counted as open on it. Called with the tree locked.
HRESULT NewStreamHandle(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node,
                        std::u16string name, DWORD mode, ULONGLONG position, IStream** out);

}  // namespace tv_storage
