// Thread identity, the per-thread priority value, sleeping and the tick count.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Thread.h"

// Each `std::thread` is joined in the statement that starts it, so its write to the captured
// variable is complete and visible before the main thread reads it. The three identifiers come
// from the main thread and two threads that never overlap in time.
TEST(PlatformThread, IdentifiersAreNonzeroAndDistinctPerThread) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  // Not reused after the thread ended.
  DWORD later = 0;
  std::thread([&] { later = GetCurrentThreadId(); }).join();
  EXPECT_NE(later, other);
  EXPECT_NE(later, mine);
}

TEST(PlatformThread, PriorityIsKeptPerThreadAndCanBeRaisedBack) {
  HANDLE self = GetCurrentThread();
  // Stops the test if the starting priority is not normal, because the later comparisons build on
  // it.
  ASSERT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_LOWEST);

  // 99 is not a priority the code can report here, so the check fails if the lambda's result does
  // not arrive.
  int seenElsewhere = 99;
  std::thread([&] { seenElsewhere = GetThreadPriority(GetCurrentThread()); }).join();
  EXPECT_EQ(seenElsewhere, THREAD_PRIORITY_NORMAL);

  // The raised value also serves the other tests on this thread: PriorityErrors ends by expecting
  // the normal priority.
  EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(CloseHandle(self));  // a pseudo-handle closes as a no-op
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(PlatformThread, PriorityErrors) {
  struct Row {
    HANDLE thread;
    int priority;
    DWORD error;
  } rows[] = {
      {GetCurrentThread(), 3, ERROR_INVALID_PARAMETER},
      {GetCurrentThread(), -3, ERROR_INVALID_PARAMETER},
      {nullptr, THREAD_PRIORITY_LOWEST, ERROR_INVALID_HANDLE},
      {INVALID_HANDLE_VALUE, THREAD_PRIORITY_LOWEST, ERROR_INVALID_HANDLE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.priority);
    // Clears the previous row's code, so a call that fails without setting an error is noticed.
    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(row.thread, row.priority));
    EXPECT_EQ(GetLastError(), row.error);
  }
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The refused calls above left the priority as it was.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(PlatformThread, SleepWaitsAndTickCountAdvances) {
  ULONGLONG before = GetTickCount64();
  Sleep(30);
  ULONGLONG after = GetTickCount64();
  EXPECT_GE(after - before, 30u);
  DWORD ticks = GetTickCount();
  // The 64-bit count is cut to 32 bits and subtracted modulo 2^32, so a wrap between the two
  // readings does no harm: 1 - 0xFFFFFFFE gives 3.
  EXPECT_LE(static_cast<DWORD>(GetTickCount64()) - ticks, 1000u);  // the same clock, wrapped
  Sleep(0);
  EXPECT_TRUE(SwitchToThread());
}

TEST(PlatformLastError, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts at 1 so that the expected 0 has to come from the new thread.
  DWORD other = 1;
  std::thread([&] {
    other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
