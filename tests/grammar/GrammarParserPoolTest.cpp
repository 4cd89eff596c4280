// The parser instance pool: slots taken in order from the thread's own first slot, one thread
// never re-entering a slot it holds, the eleventh caller waiting at the lowest priority and
// getting its own back, and a caller that can never get a slot failing instead of spinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "grammar/ParserPool.h"
#include "platform/MessageQueue.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

std::atomic<int> g_priorityInWait{THREAD_PRIORITY_ERROR_RETURN};

// Runs on the waiting thread, dispatched from inside its zero-time-out polls.
LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == 0x8002) {
    g_priorityInWait = GetThreadPriority(GetCurrentThread());
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

TEST(ParserPool, NestedTakesOnOneThreadUseFurtherSlotsUntilNoneIsLeft) {
  ParserPool pool;
  const int first = ParserPool::FirstSlot(GetCurrentThreadId());
  std::vector<std::unique_ptr<ParserPool::Lease>> held;
  for (int i = 0; i < ParserPool::kInstanceCount; ++i) {
    held.push_back(std::make_unique<ParserPool::Lease>());
    ASSERT_EQ(pool.Acquire(*held.back()), S_OK);
    EXPECT_EQ(held.back()->Index(), (first + i) % ParserPool::kInstanceCount);
  }
  ParserPool::Lease more;
  EXPECT_EQ(pool.Acquire(more), E_ABORT) << "every slot is held lower in this thread's stack";
  EXPECT_FALSE(more.Held());
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  const int freed = held[3]->Index();
  held[3]->Release();
  ASSERT_EQ(pool.Acquire(more), S_OK);
  EXPECT_EQ(more.Index(), freed);
}

// Threads whose identifiers differ start their rounds at different slots, so ten threads
// loading at once do not all try slot 0 first.
TEST(ParserPool, ThreadsStartTheirRoundsAtSlotsOfTheirOwn) {
  std::vector<int> starts;
  for (DWORD thread = 1000; thread < 1000 + ParserPool::kInstanceCount; ++thread)
    starts.push_back(ParserPool::FirstSlot(thread));
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(std::unique(starts.begin(), starts.end()), starts.end());
}

TEST(ParserPool, EleventhCallerWaitsLowAndGetsItsPriorityBack) {
  ParserPool pool;
  std::atomic<int> holding{0};
  std::atomic<bool> finish{false};
  std::vector<std::thread> holders;
  for (int i = 0; i < ParserPool::kInstanceCount; ++i) {
    holders.emplace_back([&] {
      ParserPool::Lease lease;
      ASSERT_EQ(pool.Acquire(lease), S_OK);
      ++holding;
      while (!finish) Sleep(1);
    });
  }
  while (holding < ParserPool::kInstanceCount) Sleep(1);

  std::atomic<int> priorityAfter{THREAD_PRIORITY_ERROR_RETURN};
  std::atomic<bool> got{false};
  std::atomic<HWND> probe{nullptr};
  std::thread waiter([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    HWND win = CreateMessageWindow(ProbeProc);
    probe = win;
    ParserPool::Lease lease;
    HRESULT hr = pool.Acquire(lease);
    priorityAfter = GetThreadPriority(GetCurrentThread());
    got = SUCCEEDED(hr) && lease.Held();
    lease.Release();
    DestroyWindow(win);
  });
  while (!probe) Sleep(1);
  // The priority is a per-thread value: the waiter reports it from a message it dispatches.
  // Its first round over the slots dispatches before the priority goes down, so ask again.
  int seen = THREAD_PRIORITY_ERROR_RETURN;
  for (int i = 0; i < 1000 && seen != THREAD_PRIORITY_LOWEST; ++i) {
    g_priorityInWait = THREAD_PRIORITY_ERROR_RETURN;
    PostMessageA(probe, 0x8002, 0, 0);
    while (g_priorityInWait == THREAD_PRIORITY_ERROR_RETURN) Sleep(1);
    seen = g_priorityInWait;
  }
  EXPECT_EQ(seen, THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(got) << "no slot is free yet";
  finish = true;
  for (std::thread& t : holders) t.join();
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(priorityAfter, THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace
