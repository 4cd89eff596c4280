// Thread message queues: posting, peeking with filters, dispatching to message windows, and
// waits that wake for messages, with code that a wait dispatches running inside the wait.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

// Posts messages to windows and threads, takes them out by peeking or waiting, and dispatches them
// to procedures that record each call as one of these entries. The fixture gives every test a
// window on the test thread and empties that thread's queue before and after, since the queue
// outlives a single test. The waiting tests use MutexHolder to keep a mutex busy on another
// thread, so that only a message, a time-out or the holder's release can end the wait. PumpingWait
// joins both sides: it waits for a handle and dispatches whatever arrives meanwhile.
struct Call {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Has no lock, because the tests dispatch only on the test thread; other threads just post.
std::vector<Call> g_calls;

LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_calls.push_back(Call{window, message, wParam, lParam, GetCurrentThreadId()});
  // The result depends on wParam, so a test can see it come back through DispatchMessageA.
  return static_cast<LRESULT>(wParam * 10);
}

// Throws the messages away without dispatching them, so no window procedure runs.
void DrainQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Dispatches every waiting message; the count dispatched.
int PumpAll() {
  int count = 0;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    ++count;
  }
  return count;
}

// The lock loop of the component: wait for the handle while dispatching the thread's
// messages, starting the wait over after each round of dispatching.
DWORD PumpingWait(HANDLE handle, DWORD milliseconds) {
  for (;;) {
    // With one handle, WAIT_OBJECT_0 means the handle and WAIT_OBJECT_0 + 1 means input. Each
    // round starts again with the full time-out, so steady messages can stretch the total wait. On
    // WAIT_OBJECT_0 the caller owns the mutex and has to release it.
    DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, milliseconds,
                                             QS_ALLINPUT | QS_ALLPOSTMESSAGE);
    if (result != WAIT_OBJECT_0 + 1) return result;
    PumpAll();
  }
}

class PlatformMessageQueue : public testing::Test {
 protected:
  void SetUp() override {
    DrainQueue();
    g_calls.clear();
    window = CreateMessageWindow(&Recorder);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // A test may have destroyed the window itself.
    if (IsWindow(window)) DestroyWindow(window);
    DrainQueue();
  }
  HWND window = nullptr;
};

// Holds a mutex on a thread of its own until Release() is called.
class MutexHolder {
 public:
  explicit MutexHolder(HANDLE mutex)
      : m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_thread([this, mutex] {
          WaitForSingleObject(mutex, INFINITE);
          m_taken.set_value();
          WaitForSingleObject(m_release, INFINITE);
          // A mutex can be released only by the thread that owns it, so other code signals the
          // event and this thread does the release.
          ReleaseMutex(mutex);
        }) {
    // Returns only once the thread owns the mutex, so a wait that follows is certain to find it
    // taken.
    m_taken.get_future().wait();
  }
  ~MutexHolder() {
    // The thread must be told to finish before the join, and the event may be closed only when the
    // thread no longer waits on it.
    Release();
    m_thread.join();
    CloseHandle(m_release);
  }
  // The event is manual-reset and stays set, so a second call, such as the destructor's, changes
  // nothing.
  void Release() { SetEvent(m_release); }
  HANDLE ReleaseEvent() const { return m_release; }

 private:
  std::promise<void> m_taken;
  HANDLE m_release;
  // Declared last because members are initialized in this order and the thread uses the promise
  // and the event as soon as it starts.
  std::thread m_thread;
};

}  // namespace

TEST_F(PlatformMessageQueue, PostPeekAndDispatchInOrder) {
  ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 1, 11));
  ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 2, 22));
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 1u) << "the peek without removal left it first";
  EXPECT_EQ(message.hwnd, window);
  EXPECT_EQ(DispatchMessageA(&message), 10);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageA(&message), 20);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].window, window);
  EXPECT_EQ(g_calls[1].message, WM_USER + 2u);
  EXPECT_EQ(g_calls[1].wParam, 2u);
  EXPECT_EQ(g_calls[1].lParam, 22);
  EXPECT_FALSE(TranslateMessage(&message));
}

TEST_F(PlatformMessageQueue, Filters) {
  // The window value -1 selects only messages posted without a window.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  PostMessageA(window, WM_USER + 5, 0, 0);
  PostMessageA(nullptr, WM_USER + 6, 0, 0);  // a thread message
  PostMessageA(window, WM_APP, 0, 0);
  // The quit message is reported only when no posted message matches, and it ignores the range:
  // the filter 1 to 1 below still finds it.
  PostQuitMessage(3);
  struct Row {
    const char* what;
    HWND window;
    UINT min, max;
    UINT expected;  // WM_NULL: nothing
  } rows[] = {
      {"any", nullptr, 0, 0, WM_USER + 5},
      {"thread messages", threadOnly, 0, 0, WM_USER + 6},
      {"one window", window, 0, 0, WM_USER + 5},
      {"range", nullptr, WM_APP, WM_APP + 10, WM_APP},
      {"empty range skips to quit", nullptr, 1, 1, WM_QUIT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MSG message{};
    // Nothing is removed, so every row sees the same queue.
    ASSERT_TRUE(PeekMessageA(&message, row.window, row.min, row.max, PM_NOREMOVE));
    EXPECT_EQ(message.message, row.expected);
  }
  MSG message;
  HWND gone = CreateMessageWindow(&Recorder);
  DestroyWindow(gone);
  SetLastError(0);
  EXPECT_FALSE(PeekMessageA(&message, gone, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // GetMessageA reports an error as -1, which is also non-zero, so a plain truth test would take
  // it for a message.
  EXPECT_EQ(GetMessageA(&message, gone, 0, 0), -1);

  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
  // FALSE means the quit message was taken, even though other messages are still queued. Its
  // wParam is the exit code 3 given above.
  EXPECT_EQ(GetMessageA(&message, nullptr, WM_QUIT, WM_QUIT), FALSE);
  EXPECT_EQ(message.wParam, 3u);
}

TEST_F(PlatformMessageQueue, ThreadMessagesNeedAQueueAndDieWithTheThread) {
  DWORD withoutQueue = 0;
  std::thread([&] { withoutQueue = GetCurrentThreadId(); }).join();
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(withoutQueue, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

  std::promise<DWORD> ready;
  std::promise<HWND> windowMade;
  HANDLE finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UINT received = 0;
  std::thread receiver([&] {
    // Making the window before giving out the thread id ensures that the thread has a queue when
    // the message is posted.
    windowMade.set_value(CreateMessageWindow(&Recorder));
    ready.set_value(GetCurrentThreadId());
    MSG message;
    if (GetMessageA(&message, nullptr, 0, 0) > 0) received = message.message;
    // Keeps the thread alive, so DestroyWindow below is refused for the wrong thread and not for a
    // window already gone.
    WaitForSingleObject(finish, INFINITE);
  });
  DWORD id = ready.get_future().get();
  HWND foreign = windowMade.get_future().get();
  EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 7, 0, 0));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(foreign)) << "only the owning thread destroys a window";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetEvent(finish);
  receiver.join();
  CloseHandle(finish);
  EXPECT_EQ(received, WM_USER + 7u);

  EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0)) << "the thread has ended";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  EXPECT_FALSE(IsWindow(foreign)) << "its windows ended with it";
  EXPECT_FALSE(PostMessageA(foreign, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(PlatformMessageQueue, PostFromAnotherThreadWakesTheWait) {
  auto poster = std::async(std::launch::async, [this] {
    Sleep(30);
    return PostMessageA(window, WM_USER + 3, 0, 0);
  });
  // With no handles, the index for input is 0, so plain WAIT_OBJECT_0 means a message here.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_TRUE(poster.get());

  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  {
    MutexHolder holder(mutex);
    // The first message is still queued; without this it would end the next wait instead of the
    // new post.
    DrainQueue();
    auto again = std::async(std::launch::async, [this] {
      Sleep(30);
      return PostMessageA(window, WM_USER + 4, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(again.get());
    EXPECT_EQ(PumpAll(), 1);
  }
  CloseHandle(mutex);
}

TEST_F(PlatformMessageQueue, WakeMaskAndOrderOfResults) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  PostMessageA(window, WM_USER, 0, 0);
  // A ready handle comes before waiting input.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  // The wait above took the mutex. Unless it is given back, the holder's thread could never take
  // it and the constructor would not return.
  ReleaseMutex(mutex);
  {
    MutexHolder holder(mutex);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, 20, 0), WAIT_TIMEOUT)
        << "without a wake mask a message does not end the wait";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    // MWMO_INPUTAVAILABLE also counts input that was in the queue before this call.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &mutex, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    DrainQueue();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  }
  CloseHandle(mutex);
  SetLastError(0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &mutex, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS, nullptr);
  // Input needs an index of its own, so one handle fewer than MAXIMUM_WAIT_OBJECTS is the most
  // allowed. The count is checked before the null handles, as the error code shows.
  EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, tooMany.data(), FALSE, 0, QS_ALLINPUT),
            WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A message dispatched inside the wait lets the holder go; only then can the wait succeed.
// The procedure runs on the waiting thread and may take a mutex that thread already owns.
namespace {
HANDLE g_releaseHolder = nullptr;
HANDLE g_ownedByWaiter = nullptr;
// Starts as a failure, so WAIT_OBJECT_0 later proves that the procedure ran and its wait
// succeeded.
DWORD g_nestedWait = WAIT_FAILED;

LRESULT CALLBACK ReleaseHolder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Recorder(window, message, wParam, lParam);
  g_nestedWait = PumpingWait(g_ownedByWaiter, INFINITE);
  // Gives back only the nested ownership; the waiting thread's first one remains.
  ReleaseMutex(g_ownedByWaiter);
  SetEvent(g_releaseHolder);
  return 0;
}
}  // namespace

TEST_F(PlatformMessageQueue, CodeDispatchedDuringAWaitRunsOnTheWaitingThread) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  // Created already owned by this thread. The count goes from 1 to 2 in the nested wait and back
  // to 1, so exactly one release succeeds at the end.
  g_ownedByWaiter = CreateMutexA(nullptr, TRUE, nullptr);
  HWND releaser = CreateMessageWindow(&ReleaseHolder);
  {
    MutexHolder holder(mutex);
    g_releaseHolder = holder.ReleaseEvent();
    auto poster = std::async(std::launch::async, [releaser] {
      Sleep(20);
      return PostMessageA(releaser, WM_USER + 9, 0, 0);
    });
    // The posted message interrupts the wait, its procedure sets the holder's event, the holder
    // releases the mutex, and the restarted wait then gets it.
    EXPECT_EQ(PumpingWait(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(poster.get());
    ReleaseMutex(mutex);
  }
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].thread, GetCurrentThreadId());
  EXPECT_EQ(g_nestedWait, WAIT_OBJECT_0) << "the waiting thread owns this one already";
  EXPECT_TRUE(ReleaseMutex(g_ownedByWaiter)) << "still owned once after the nested release";
  EXPECT_FALSE(ReleaseMutex(g_ownedByWaiter));
  DestroyWindow(releaser);
  CloseHandle(g_ownedByWaiter);
  CloseHandle(mutex);
}

TEST_F(PlatformMessageQueue, ZeroTimeOutPumpingWait) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  {
    MutexHolder holder(mutex);
    EXPECT_EQ(PumpingWait(mutex, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(g_calls.empty());
    PostMessageA(window, WM_USER, 1, 0);
    PostMessageA(window, WM_USER, 2, 0);
    // The first try reports input, both messages are dispatched, and the second try finds an empty
    // queue and a held mutex.
    EXPECT_EQ(PumpingWait(mutex, 0), WAIT_TIMEOUT);
    EXPECT_EQ(g_calls.size(), 2u) << "queued input was dispatched before the next try";
  }
  CloseHandle(mutex);
}

TEST_F(PlatformMessageQueue, DestroyedWindowsLoseTheirMessages) {
  HWND other = CreateMessageWindow(&Recorder);
  PostMessageA(other, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  MSG stale;
  // Copies the message while its window still exists, to dispatch the copy after the window is
  // gone.
  ASSERT_TRUE(PeekMessageA(&stale, other, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(DestroyWindow(other));
  EXPECT_FALSE(IsWindow(other));
  EXPECT_FALSE(PostMessageA(other, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(DispatchMessageA(&stale), 0) << "a message kept past the window's end goes nowhere";
  // Destroying the other window removed its queued message, so only the fixture window's one is
  // left.
  EXPECT_EQ(PumpAll(), 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].window, window);
  EXPECT_FALSE(DestroyWindow(other));
  EXPECT_EQ(CreateMessageWindow(nullptr), nullptr);
}

namespace {
LRESULT CALLBACK Doubler(HWND window, UINT, WPARAM wParam, LPARAM) {
  return static_cast<LRESULT>(wParam) * 2 + GetWindowLongPtrA(window, GWLP_USERDATA);
}
}  // namespace

TEST_F(PlatformMessageQueue, WindowDataAndProcedure) {
  // Setting returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, 1000), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 1000);
  LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Doubler));
  EXPECT_EQ(previous, reinterpret_cast<LONG_PTR>(&Recorder));
  MSG message{window, WM_USER, 4, 0, 0, {0, 0}};
  // Dispatch uses the procedure set last and reads the window's data: 4 * 2 + 1000 = 1008. The
  // message was built by hand and never queued.
  EXPECT_EQ(DispatchMessageA(&message), 1008);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(window, 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  MSG threadMessage{nullptr, WM_USER, 4, 0, 0, {0, 0}};
  // Without a window there is no procedure to call, so the result is 0.
  EXPECT_EQ(DispatchMessageA(&threadMessage), 0);
}

TEST_F(PlatformMessageQueue, FullQueueRefusesPosts) {
  int posted = 0;
  while (PostMessageA(window, WM_USER, 0, 0) && posted < 20000) ++posted;
  // The loop's own cap of 20000 only ends it if posts are never refused; the queue has to stop it
  // at 10000.
  EXPECT_EQ(posted, 10000);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  DrainQueue();
  EXPECT_TRUE(PostMessageA(window, WM_USER, 0, 0));
}
