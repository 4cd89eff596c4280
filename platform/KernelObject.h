// Inside the platform runtime only: the object behind every kernel HANDLE, the internal side of
// the handle table, and the wait machinery that mutexes, events and thread message queues share.
// Components never include this; they see HANDLE and the Win32-style functions alone.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/Types.h"

namespace tvplatform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Pseudo-handles are small negative values that never enter the table.
inline const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// Stores the object under a fresh handle value; values are never reused within a process, so
// a stale handle cannot reach a later object.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind the handle, or null for null, pseudo, closed and unknown handles.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// One waiting thread: objects whose state changes wake it, and it then looks again.
class Waiter {
 public:
  void Wake();
  // Sleeps until woken or until the time-out (INFINITE: no limit) measured from startTick
  // has passed; false when the time ran out unwoken. Clears the wake either way.
  bool Sleep(DWORD milliseconds, ULONGLONG startTick);

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_woken = false;
};

// What a wait asks of an object: who waits, and for the message queue which input counts.
struct WaitContext {
  DWORD threadId;
  DWORD wakeMask;
};

// An object a thread can wait for. Each keeps its state under its own lock; Acquire takes
// what the wait was for (mutex ownership, an auto-reset event's signal).
class WaitableObject : public KernelObject {
 public:
  std::mutex& Lock() { return m_lock; }
  // Both are called with Lock() held.
  virtual bool CanAcquire(const WaitContext& context) const = 0;
  // True when the object was an abandoned mutex.
  virtual bool Acquire(const WaitContext& context) = 0;
  void AddWaiter(Waiter* waiter);
  void RemoveWaiter(Waiter* waiter);

 protected:
  // Called with Lock() held whenever the object may have become acquirable.
  void WakeWaiters();

 private:
  std::mutex m_lock;
  std::vector<Waiter*> m_waiters;
};

// Waits for one (waitAll false) or all of the objects; the caller keeps them alive. Returns
// WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index or WAIT_TIMEOUT. A wait for one object takes
// the lowest index that is ready; a wait for all takes them together or not at all.
DWORD WaitForObjects(std::span<WaitableObject* const> objects, bool waitAll,
                     DWORD milliseconds, const WaitContext& context);

// The objects of one wait, resolved from its handles and kept alive for as long as it lasts.
struct WaitList {
  std::vector<std::shared_ptr<WaitableObject>> held;
  std::vector<WaitableObject*> objects;

  // ERROR_SUCCESS; ERROR_INVALID_HANDLE when a handle is no live mutex or event;
  // ERROR_INVALID_PARAMETER for the same object twice in a wait for all.
  DWORD Resolve(DWORD count, const HANDLE* handles, bool waitAll);
};

// Milliseconds of a monotonic clock, the base of every time-out.
ULONGLONG MonotonicMilliseconds();

}  // namespace tvplatform
