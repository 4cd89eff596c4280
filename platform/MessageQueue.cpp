// Thread message queues and message windows. Each queue is a waitable object of its thread,
// ready while a posted message waits, so that one wait covers handles and messages alike.
#include "platform/MessageQueue.h"

#include <pthread.h>

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>

#include "platform/KernelObject.h"
#include "platform/Thread.h"

namespace tvplatform {
namespace {

// Keeps one first-in, first-out message queue per thread and a process-wide table of windows that
// ties each window to its owner's queue. A post looks up the target queue, appends under that
// queue's lock and wakes its waiters; the owning thread then takes messages out by filter and
// dispatches them to the window's procedure. The queue is created the first time its thread needs
// it, and closed by a pthread key destructor. The two kinds of lock are separate: code here copies
// what it needs out of the registry, releases it, and only then works on a queue.
constexpr size_t kQueueLimit = 10000;
// The value cannot clash with a real window, since AddWindow counts up from 0x10004. It is const
// and not constexpr because a reinterpret_cast is not allowed in a constant expression.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// The window test comes first and the range test second, and a message must pass both.
struct Filter {
  HWND window;
  UINT min;
  UINT max;

  bool Matches(const MSG& message) const {
    if (window == kThreadMessagesOnly) {
      if (message.hwnd) return false;
    } else if (window && message.hwnd != window) {
      return false;
    }
    // WM_QUIT skips the range but not the window test. With the range 0x0400 to 0x7FFF, WM_TIMER
    // (0x0113) is left in the queue while WM_QUIT (0x0012) comes out. A quit posted by
    // PostQuitMessage has no window, so a filter on one particular window does not find it.
    if ((min == 0 && max == 0) || message.message == WM_QUIT) return true;
    return message.message >= min && message.message <= max;
  }
};

class ThreadQueue : public WaitableObject {
 public:
  explicit ThreadQueue(DWORD threadId) : m_threadId(threadId) {}

  DWORD ThreadId() const { return m_threadId; }

  // Without one of the two posted-message bits in the wake mask the queue never counts as ready,
  // however many messages it holds.
  bool CanAcquire(const WaitContext& context) const override {
    return (context.wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && !m_messages.empty();
  }
  // Takes nothing: the message that ended the wait stays queued for a later PeekMessageA or
  // GetMessageA. The result is false because a queue is no abandoned mutex.
  bool Acquire(const WaitContext&) override { return false; }

  // The error code for a refused post, or ERROR_SUCCESS.
  DWORD Post(const MSG& message) {
    std::lock_guard guard(Lock());
    // A poster may have fetched this queue just before its thread ended, so the closed state is
    // checked here under the lock. The code matches the way the message was addressed, to a window
    // or to a thread.
    if (m_closed) return message.hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
    if (m_messages.size() >= kQueueLimit) return ERROR_NOT_ENOUGH_QUOTA;
    m_messages.push_back(message);
    // Wakes every waiter without looking at filters; a thread whose filter rejects the message
    // goes back to sleep.
    WakeWaiters();
    return ERROR_SUCCESS;
  }

  // Called with Lock() held.
  bool Take(const Filter& filter, bool remove, MSG& out) {
    // Searching from the front returns the oldest match and leaves older messages that do not
    // match in place and in order.
    auto it = std::find_if(m_messages.begin(), m_messages.end(),
                           [&](const MSG& m) { return filter.Matches(m); });
    if (it == m_messages.end()) return false;
    out = *it;
    if (remove) m_messages.erase(it);
    return true;
  }

  void DropWindow(HWND window) {
    std::lock_guard guard(Lock());
    std::erase_if(m_messages, [window](const MSG& m) { return m.hwnd == window; });
  }

  void Close() {
    std::lock_guard guard(Lock());
    m_closed = true;
    m_messages.clear();
  }

 private:
  DWORD m_threadId;
  bool m_closed = false;
  std::deque<MSG> m_messages;
};

struct Window {
  DWORD ownerThread;
  WNDPROC procedure;
  LONG_PTR userData;
  std::weak_ptr<ThreadQueue> queue;
};

// Windows and thread queues of the process. Lock order: this registry, then a queue.
class Registry {
 public:
  void AddQueue(const std::shared_ptr<ThreadQueue>& queue) {
    std::lock_guard guard(m_lock);
    m_queues[queue->ThreadId()] = queue;
  }

  std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
    std::lock_guard guard(m_lock);
    auto it = m_queues.find(threadId);
    return it == m_queues.end() ? nullptr : it->second;
  }

  // The thread has ended: its queue refuses further posts and its windows are gone.
  void RemoveThread(DWORD threadId) {
    // Declared outside the inner block so that Close, which takes the queue's lock, runs after the
    // registry lock is released.
    std::shared_ptr<ThreadQueue> queue;
    {
      std::lock_guard guard(m_lock);
      auto it = m_queues.find(threadId);
      if (it != m_queues.end()) {
        queue = std::move(it->second);
        m_queues.erase(it);
      }
      std::erase_if(m_windows, [threadId](const auto& entry) {
        return entry.second.ownerThread == threadId;
      });
    }
    if (queue) queue->Close();
  }

  HWND AddWindow(Window window) {
    std::lock_guard guard(m_lock);
    // Values only count up (0x10004, 0x10008 and so on), so the handle of a destroyed window does
    // not come to name a later one.
    m_nextWindow += 4;
    m_windows.emplace(m_nextWindow, std::move(window));
    return reinterpret_cast<HWND>(m_nextWindow);
  }

  // Runs f on the window under the registry lock; false when there is no such window.
  template <class F>
  bool WithWindow(HWND handle, F&& f) {
    // The lock is not recursive, so f must not call back into the registry, not even through
    // IsWindow.
    std::lock_guard guard(m_lock);
    auto it = m_windows.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_windows.end()) return false;
    f(it->second);
    return true;
  }

  bool RemoveWindow(HWND handle) {
    std::lock_guard guard(m_lock);
    return m_windows.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
  }

 private:
  std::mutex m_lock;
  uintptr_t m_nextWindow = 0x10000;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> m_queues;
  std::unordered_map<uintptr_t, Window> m_windows;
};

// Never destroyed, like the handle table.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The calling thread's queue, made on first use and closed when the thread ends (through a
// pthread key, whose destructors run after the C++ thread-local ones).
thread_local std::shared_ptr<ThreadQueue>* t_queue = nullptr;

void EndThreadQueue(void* slot) {
  // The slot is the heap-allocated shared_ptr that CurrentQueue stored under the key. Clearing
  // t_queue first means that code running later on this thread makes a new queue instead of using
  // the deleted slot.
  auto* queue = static_cast<std::shared_ptr<ThreadQueue>*>(slot);
  t_queue = nullptr;
  TheRegistry().RemoveThread((*queue)->ThreadId());
  delete queue;
}

// The static initializer runs once even when several threads arrive together, so all queues share
// a single key.
pthread_key_t QueueKey() {
  static pthread_key_t key = [] {
    pthread_key_t created;
    pthread_key_create(&created, &EndThreadQueue);
    return created;
  }();
  return key;
}

// The reference stays valid for the calling thread until its end. The unique_ptr owns the slot
// until the last step, so an exception from AddQueue frees it and leaves t_queue null for another
// try.
const std::shared_ptr<ThreadQueue>& CurrentQueue() {
  if (!t_queue) {
    auto slot = std::make_unique<std::shared_ptr<ThreadQueue>>(
        std::make_shared<ThreadQueue>(GetCurrentThreadId()));
    TheRegistry().AddQueue(*slot);
    pthread_setspecific(QueueKey(), slot.get());
    t_queue = slot.release();
  }
  return *t_queue;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
}

// Turns the queue's error code into the BOOL and last-error form; a successful post leaves the
// last error as it was.
BOOL PostTo(ThreadQueue& queue, const MSG& message) {
  DWORD error = queue.Post(message);
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

bool IsValidFilter(HWND window) {
  return !window || window == kThreadMessagesOnly || IsWindow(window);
}

bool TakeMessage(const Filter& filter, bool remove, MSG& out) {
  ThreadQueue& queue = *CurrentQueue();
  std::lock_guard guard(queue.Lock());
  return queue.Take(filter, remove, out);
}

// Blocks until a message passes the filter; each post wakes the thread to look again.
MSG WaitForMessage(const Filter& filter) {
  ThreadQueue& queue = *CurrentQueue();
  // The queue stores a plain pointer to this local, so each AddWaiter needs its RemoveWaiter
  // before the function returns.
  Waiter waiter;
  MSG message;
  for (;;) {
    {
      std::lock_guard guard(queue.Lock());
      if (queue.Take(filter, true, message)) return message;
      // Registering under the same lock as the failed Take leaves no gap in which a post could go
      // unnoticed. A post that lands before Sleep begins is remembered in the waiter's woken flag.
      queue.AddWaiter(&waiter);
    }
    waiter.Sleep(INFINITE, 0);
    std::lock_guard guard(queue.Lock());
    queue.RemoveWaiter(&waiter);
  }
}

// Runs f under the registry lock, and only if the calling thread owns the window. A missing window
// and one owned by another thread set different errors, which the callers pass on unchanged.
template <class F>
bool WithOwnWindow(HWND window, F&& f) {
  DWORD self = GetCurrentThreadId();
  bool own = false;
  bool found = TheRegistry().WithWindow(window, [&](Window& w) {
    own = w.ownerThread == self;
    if (own) f(w);
  });
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  else if (!own) SetLastError(ERROR_ACCESS_DENIED);
  return found && own;
}

}  // namespace
}  // namespace tvplatform

using namespace tvplatform;

HWND CreateMessageWindow(WNDPROC procedure) {
  if (!procedure) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
    // The window keeps only a weak reference, so it does not prolong the life of its thread's
    // queue.
    return TheRegistry().AddWindow(Window{queue->ThreadId(), procedure, 0, queue});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL DestroyWindow(HWND window) {
  if (!WithOwnWindow(window, [](Window&) {})) return FALSE;
  // The window leaves the registry before its messages are dropped, so that new posts already fail
  // their lookup while the queue is being emptied. The procedure is not called and no WM_DESTROY
  // is sent.
  TheRegistry().RemoveWindow(window);
  CurrentQueue()->DropWindow(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return window && TheRegistry().WithWindow(window, [](Window&) {}) ? TRUE : FALSE;
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  if (index != GWLP_USERDATA && index != GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // DispatchMessageA calls the stored procedure without a null test, so a null one is refused here
  // as it is in CreateMessageWindow.
  if (index == GWLP_WNDPROC && value == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zero is both the failure result and a possible previous value. Success does not touch the last
  // error, so a caller that must tell them apart clears it beforehand.
  LONG_PTR previous = 0;
  bool found = TheRegistry().WithWindow(window, [&](Window& w) {
    if (index == GWLP_USERDATA) {
      previous = w.userData;
      w.userData = value;
    } else {
      previous = reinterpret_cast<LONG_PTR>(w.procedure);
      w.procedure = reinterpret_cast<WNDPROC>(value);
    }
  });
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  if (index != GWLP_USERDATA && index != GWLP_WNDPROC) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value = 0;
  bool found = TheRegistry().WithWindow(window, [&](Window& w) {
    value = index == GWLP_USERDATA ? w.userData : reinterpret_cast<LONG_PTR>(w.procedure);
  });
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return value;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (!window) return PostTo(*CurrentQueue(), MakeMessage(nullptr, message, wParam, lParam));
    std::shared_ptr<ThreadQueue> queue;
    // The queue stays null both when the window is unknown and when its queue has already been
    // freed; either way the handle is reported as invalid. The copied shared_ptr keeps the queue
    // alive for the post.
    TheRegistry().WithWindow(window, [&](Window& w) { queue = w.queue.lock(); });
    if (!queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    return PostTo(*queue, MakeMessage(window, message, wParam, lParam));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    std::shared_ptr<ThreadQueue> queue = TheRegistry().FindQueue(threadId);
    if (!queue) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    return PostTo(*queue, MakeMessage(nullptr, message, wParam, lParam));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

void PostQuitMessage(int exitCode) {
  // The quit is queued like any other message, so those posted earlier are delivered first.
  PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsValidFilter(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  try {
    // Only the PM_REMOVE bit is looked at. When nothing matches, the result is FALSE with the
    // caller's MSG and the last error unchanged.
    return TakeMessage(Filter{window, filterMin, filterMax}, (removeFlags & PM_REMOVE) != 0,
                       *message)
               ? TRUE
               : FALSE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// The result has three states, and -1 counts as true in a plain while condition, so a message loop
// should test for a value above 0.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!IsValidFilter(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  try {
    *message = WaitForMessage(Filter{window, filterMin, filterMax});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* message) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!message->hwnd) return 0;
  WNDPROC procedure = nullptr;
  if (!WithOwnWindow(message->hwnd, [&](Window& w) { procedure = w.procedure; })) return 0;
  // Called without any lock: the procedure may post, peek, dispatch or wait again.
  return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask,
                                     waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
  // One place must stay free for the thread's own queue, which joins the list below.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  try {
    bool waitAll = (flags & MWMO_WAITALL) != 0;
    WaitList list;
    DWORD error = list.Resolve(count, handles, waitAll);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return WAIT_FAILED;
    }
    // The queue goes last, so with two handles a message is reported as WAIT_OBJECT_0 + 2, and a
    // ready handle, having the lower index, wins over it.
    list.held.push_back(CurrentQueue());
    list.objects.push_back(list.held.back().get());
    return WaitForObjects(list.objects, waitAll, milliseconds,
                          WaitContext{GetCurrentThreadId(), wakeMask});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return WAIT_FAILED;
  }
}
