// The message-pumping wait: recursion, abandonment, time-outs, dispatch during a wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/CWaitHandle.h"
#include "platform/MessageQueue.h"
#include "platform/Sync.h"

namespace {

// Checks waits on a mutex by its owner, by other threads and with a message in the queue. A mutex
// belongs to a thread, so each question of whether it is free is put from a second thread, which
// releases it again if it got it. The counter is raised by the window procedure when the wait
// dispatches the posted message.
std::atomic<int> g_dispatched{0};

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == 0x8001) {
    ++g_dispatched;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

}  // namespace

TEST(WaitHandle, NullHandleFailsAtOnce) {
  CWaitHandle w;
  EXPECT_FALSE(w.Wait(INFINITE, true));
  EXPECT_FALSE(w.Wait(0, false));
}

TEST(WaitHandle, OwnerGetsItAgain) {
  CWaitHandle w(CWaitHandle::CreateUnnamedMutex());
  ASSERT_TRUE(w.Wait(INFINITE, true));
  ASSERT_TRUE(w.Wait(INFINITE, true));
  // Two waits need two releases: after this one the mutex is still owned, and the other thread's
  // wait fails.
  EXPECT_TRUE(ReleaseMutex(w.handle));
  bool otherGot = true;
  std::thread([&] { otherGot = w.Wait(0, false); }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_TRUE(ReleaseMutex(w.handle));
  std::thread([&] {
    otherGot = w.Wait(0, false);
    if (otherGot) ReleaseMutex(w.handle);
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(WaitHandle, AbandonedMutexCountsAsOwned) {
  CWaitHandle w(CWaitHandle::CreateUnnamedMutex());
  // The thread ends without a release, which abandons the mutex.
  std::thread([&] { ASSERT_TRUE(w.Wait(INFINITE, false)); }).join();
  EXPECT_TRUE(w.Wait(INFINITE, true));
  EXPECT_TRUE(ReleaseMutex(w.handle));
  bool otherGot = false;
  std::thread([&] {
    otherGot = w.Wait(0, false);
    if (otherGot) ReleaseMutex(w.handle);
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(WaitHandle, ZeroTimeoutDispatchesQueuedInputThenGivesUp) {
  CWaitHandle w(CWaitHandle::CreateUnnamedMutex());
  std::atomic<bool> held{false}, done{false};
  std::thread owner([&] {
    w.Wait(INFINITE, false);
    held = true;
    while (!done) std::this_thread::yield();
    ReleaseMutex(w.handle);
  });
  while (!held) std::this_thread::yield();
  // The window belongs to this thread, so its message lands in the queue that the wait below
  // pumps.
  HWND win = CreateMessageWindow(CountingProc);
  g_dispatched = 0;
  PostMessageA(win, 0x8001, 0, 0);
  EXPECT_FALSE(w.Wait(0, true));
  EXPECT_EQ(g_dispatched, 1);
  done = true;
  owner.join();
  DestroyWindow(win);
}
