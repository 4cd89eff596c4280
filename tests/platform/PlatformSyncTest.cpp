// Mutexes (recursion, ownership, abandonment, time-outs, dead handles), events, waits for
// several objects, and critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

// Closes the handle at the end of the scope.
struct Handle {
  // Owned by this object. Tests read it directly to compare it with null or to pass on the plain
  // handle.
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    // A failed creation leaves null here, and there is nothing to close then.
    if (h) CloseHandle(h);
  }
  // Lets a Handle stand wherever the calls or a HANDLE array expect the raw value; ownership stays
  // here.
  operator HANDLE() const { return h; }
};

HANDLE NewMutex(BOOL owned = FALSE) { return CreateMutexA(nullptr, owned, nullptr); }

// The result of a wait with the given time-out, run on a thread of its own.
DWORD WaitElsewhere(HANDLE handle, DWORD milliseconds, bool release = true) {
  // A mutex belongs to a thread, so a wait by the owner would just recurse; asking whether it is
  // free for others takes another thread. std::launch::async guarantees one, where a deferred task
  // would run on the caller inside get(). The caller blocks until the result is in, so INFINITE
  // blocks it too.
  return std::async(std::launch::async, [=] {
           DWORD result = WaitForSingleObject(handle, milliseconds);
           // WAIT_ABANDONED also grants ownership. Without the release this thread would end as
           // owner and the next wait would report another abandonment. Callers waiting on an event
           // pass release = false, as there is no mutex to release.
           if (release && (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED))
             ReleaseMutex(handle);
           return result;
         })
      .get();
}

// Takes the mutex on a thread that then ends without releasing it.
void AbandonFromThread(HANDLE mutex, int times) {
  // The join makes sure the owner has ended before the caller goes on, so the mutex is already
  // abandoned when this returns.
  std::thread([=] {
    for (int i = 0; i < times; ++i) ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  }).join();
}

}  // namespace

TEST(PlatformMutex, IsRecursiveForItsOwner) {
  Handle mutex(NewMutex());
  ASSERT_NE(mutex.h, nullptr);
  // The hold count goes to 3 here. Two releases leave 1, so others still time out, and the third
  // release frees it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_TIMEOUT);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_TIMEOUT) << "still held once";
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_OBJECT_0);

  // Cleared so that the code checked below must come from the failing release.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex)) << "one release too many";
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(PlatformMutex, ReleaseByAnotherThreadFailsAndChangesNothing) {
  Handle mutex(NewMutex(TRUE));
  DWORD error = 0;
  BOOL released = std::async(std::launch::async, [&] {
                    BOOL ok = ReleaseMutex(mutex);
                    // Read on the thread that made the call, since the last error is kept per
                    // thread. The get() below finishes before the test reads the variable.
                    error = GetLastError();
                    return ok;
                  }).get();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, ERROR_NOT_OWNER);
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_OBJECT_0);
}

TEST(PlatformMutex, AbandonedByEndedThreadIsAcquiredOnceWithWaitAbandoned) {
  Handle mutex(NewMutex());
  AbandonFromThread(mutex, 2);  // held twice: abandonment drops the whole count
  // This wait takes ownership with a fresh count of 1, whatever the ended thread held: one release
  // succeeds and the second fails.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  // Free for others, and the abandonment is reported only once.
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
}

TEST(PlatformMutex, AbandonmentWakesABlockedWaiter) {
  Handle mutex(NewMutex());
  // taken shows that the owner holds the mutex before the waiter starts; finish then lets the
  // owner end without a release.
  std::promise<void> taken, finish;
  std::thread owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    taken.set_value();
    finish.get_future().wait();
  });
  taken.get_future().wait();
  auto waited = std::async(std::launch::async, [&] { return WaitElsewhere(mutex, INFINITE); });
  finish.set_value();
  owner.join();
  // The result is the same whether the waiter was blocked when the owner ended or arrived just
  // after.
  EXPECT_EQ(waited.get(), WAIT_ABANDONED);
}

TEST(PlatformMutex, TimedWaitTimesOutThenSucceedsOnRelease) {
  Handle mutex(NewMutex(TRUE));
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(WaitElsewhere(mutex, 50), WAIT_TIMEOUT);
  // Only the lower bound is checked, because a loaded machine may wake the waiter much later.
  EXPECT_GE(GetTickCount64() - start, 50u);

  std::promise<void> waiting;
  auto waited = std::async(std::launch::async, [&] {
    // Signals that the thread runs, not that it waits yet; the short sleep below gives it time to
    // block. Should the release still come first, the wait simply succeeds at once.
    waiting.set_value();
    // A limit instead of INFINITE, so that a missed wake-up ends as a failed expectation and not
    // as a hang.
    return WaitElsewhere(mutex, 60000);
  });
  waiting.get_future().wait();
  Sleep(20);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(waited.get(), WAIT_OBJECT_0);
}

TEST(PlatformMutex, ExcludesOtherThreads) {
  Handle mutex(NewMutex());
  // A plain int guarded by the mutex alone: increments lost to a race would leave it below 4 *
  // 2000 = 8000.
  int counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        // fetch_add returns the value before the addition, so anything but 0 means another thread
        // is inside the guarded section.
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
        ReleaseMutex(mutex);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, 8000);
}

TEST(PlatformHandles, DeadOrForeignHandlesFailWithoutBlocking) {
  HANDLE closed = NewMutex();
  ASSERT_TRUE(CloseHandle(closed));
  // Manual-reset and signalled from the start, so it stays ready through every row. A wait for any
  // could be met by it at index 0, yet the bad handle at index 1 must still make the call fail.
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  struct Row {
    const char* what;
    HANDLE handle;
  } rows[] = {
      {"null", nullptr},
      {"invalid", INVALID_HANDLE_VALUE},
      {"closed", closed},
      {"made up", reinterpret_cast<HANDLE>(uintptr_t{0x7654320})},
      {"current thread", GetCurrentThread()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    // INFINITE proves that the handle is rejected up front: a wait that blocked on it would never
    // return.
    EXPECT_EQ(WaitForSingleObject(row.handle, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(row.handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HANDLE pair[] = {event, row.handle};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_FAILED);
  }
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(ReleaseMutex(event)) << "an event is no mutex";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(event));
}

// A closed handle's slot serves later creations, but the old value never names their objects,
// and no value is handed out twice.
TEST(PlatformHandles, ClosedValuesNeverComeBackThroughReusedSlots) {
  std::vector<HANDLE> closed;
  for (int i = 0; i < 64; ++i) {
    HANDLE mutex = NewMutex();
    ASSERT_NE(mutex, nullptr);
    // Checks the new value against all earlier ones, including those whose slot it may now occupy.
    for (HANDLE old : closed) ASSERT_NE(mutex, old);
    closed.push_back(mutex);
    ASSERT_TRUE(CloseHandle(mutex));
  }
  // Created after the last close and kept alive while the old values are tried. If one of them
  // reached this object, its wait would succeed or its close would destroy it; the two checks at
  // the end show that it is untouched.
  Handle live(NewMutex());
  for (HANDLE old : closed) {
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(old));
  }
  EXPECT_EQ(WaitForSingleObject(live, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(live));
}

// Threads creating, waiting on and closing handles at once each reach only their own objects.
TEST(PlatformHandles, ConcurrentCreationWaitsAndClosesKeepTheirObjects) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 2000; ++i) {
        // Odd rounds start signalled and even ones do not, so a handle that reached another
        // thread's event could show up as the wrong wait result.
        HANDLE event = CreateEventA(nullptr, TRUE, i % 2, nullptr);
        DWORD expected = i % 2 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        if (WaitForSingleObject(event, 0) != expected) ++wrong;
        if (!CloseHandle(event)) ++wrong;
        // Must fail even though other threads may have created new events since the close.
        if (WaitForSingleObject(event, 0) != WAIT_FAILED) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A close that comes before the waiter looked the handle up fails its wait instead; that is
// fine too, and the next round gives the waiter more time.
TEST(PlatformHandles, ClosingDuringAWaitKeepsTheObjectForTheWaiter) {
  bool waitedThroughClose = false;
  // Head start in milliseconds: 20, 40, 80 and so on up to 640, at most six rounds, stopping at
  // the first in which the wait outlived the close.
  for (DWORD head = 20; head <= 640 && !waitedThroughClose; head *= 2) {
    // A raw handle, because the test itself closes it midway.
    HANDLE mutex = NewMutex();
    std::promise<void> taken, finish;
    std::thread owner([&] {
      WaitForSingleObject(mutex, INFINITE);
      taken.set_value();
      finish.get_future().wait();
    });
    taken.get_future().wait();
    auto waited = std::async(std::launch::async, [&] { return WaitForSingleObject(mutex, INFINITE); });
    Sleep(head);
    ASSERT_TRUE(CloseHandle(mutex));
    // The owner ends only after the close, so WAIT_ABANDONED can reach the waiter only through an
    // object whose handle is already gone.
    finish.set_value();
    owner.join();
    DWORD result = waited.get();
    EXPECT_TRUE(result == WAIT_ABANDONED || result == WAIT_FAILED) << result;
    waitedThroughClose = result == WAIT_ABANDONED;
    // The value is dead for new waits even when the earlier waiter still got the object.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
  }
  EXPECT_TRUE(waitedThroughClose);
}

TEST(PlatformMutex, NamedMutexesAreRefused) {
  SetLastError(0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  Handle unnamed(CreateMutexA(nullptr, FALSE, ""));
  EXPECT_NE(unnamed.h, nullptr);
}

TEST(PlatformEvent, ManualResetStaysSignalledAutoResetLetsOneThrough) {
  // The second argument selects manual reset and the third the initial state: this one starts
  // unsignalled, the automatic one signalled.
  Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Handle automatic(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitElsewhere(manual, 0, false), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  // A successful wait consumes the signal of an auto-reset event, so the next one times out.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  auto waited = std::async(std::launch::async, [&] { return WaitForSingleObject(automatic, INFINITE); });
  Sleep(20);
  // If the waiter is not blocked yet, the signal stays set until its wait takes it. Either way it
  // is used up once, as the time-out below shows.
  SetEvent(automatic);
  EXPECT_EQ(waited.get(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(SetEvent(nullptr));
}

TEST(PlatformWaitMultiple, AnyTakesTheLowestReadyIndex) {
  Handle a(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Handle b(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  Handle c(NewMutex());
  HANDLE handles[] = {a, b, c};
  // a is unsignalled, b signalled and c free, so index 1 wins over 2, and c is not acquired.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  ResetEvent(b);
  // With b reset only c is ready. This wait acquires it, hence the release that follows.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
  ReleaseMutex(c);

  Handle abandoned(NewMutex());
  AbandonFromThread(abandoned, 1);
  HANDLE withAbandoned[] = {a, abandoned};
  EXPECT_EQ(WaitForMultipleObjects(2, withAbandoned, FALSE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(abandoned);

  // A count of 2 leaves out c, which is free and would end the wait at once; only b can do so now.
  auto waited = std::async(std::launch::async, [&] { return WaitForMultipleObjects(2, handles, FALSE, INFINITE); });
  Sleep(20);
  SetEvent(b);
  EXPECT_EQ(waited.get(), WAIT_OBJECT_0 + 1);
}

TEST(PlatformWaitMultiple, AllTakesEveryObjectTogetherOrNone) {
  Handle free(NewMutex());
  Handle held(NewMutex());
  std::promise<void> taken, finish;
  std::thread owner([&] {
    WaitForSingleObject(held, INFINITE);
    taken.set_value();
    finish.get_future().wait();
    // Released before the thread ends, or the wait for all below would report an abandonment.
    ReleaseMutex(held);
  });
  taken.get_future().wait();
  HANDLE both[] = {free, held};
  // free is available throughout but held is not, so the call gives up after 30 ms and must own
  // neither.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30), WAIT_TIMEOUT);
  EXPECT_EQ(WaitElsewhere(free, 0), WAIT_OBJECT_0) << "the free one was not kept";

  auto waited = std::async(std::launch::async, [&] {
    DWORD result = WaitForMultipleObjects(2, both, TRUE, INFINITE);
    // Both releases run on the thread whose wait acquired the mutexes; any other thread would be
    // refused.
    ReleaseMutex(free);
    ReleaseMutex(held);
    return result;
  });
  Sleep(20);
  finish.set_value();
  owner.join();
  EXPECT_EQ(waited.get(), WAIT_OBJECT_0);

  Handle abandoned(NewMutex());
  AbandonFromThread(abandoned, 1);
  HANDLE withAbandoned[] = {free, abandoned};
  // The abandoned mutex at index 1 sets the result, but both are acquired and both need a release.
  EXPECT_EQ(WaitForMultipleObjects(2, withAbandoned, TRUE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(free);
  ReleaseMutex(abandoned);
}

TEST(PlatformWaitMultiple, OpposingOrdersDoNotDeadlock) {
  Handle a(NewMutex());
  Handle b(NewMutex());
  auto run = [&](HANDLE first, HANDLE second) {
    HANDLE pair[] = {first, second};
    for (int i = 0; i < 2000; ++i) {
      // Taking the mutexes one by one, one thread could hold a and the other b, each waiting for
      // the other forever. The wait takes both or nothing, so neither thread holds one while it
      // waits. A deadlock would show as a join that never returns.
      ASSERT_EQ(WaitForMultipleObjects(2, pair, TRUE, INFINITE), WAIT_OBJECT_0);
      ReleaseMutex(first);
      ReleaseMutex(second);
    }
  };
  // Plain handles, because std::thread copies its arguments and a copied Handle would close the
  // mutex when the copy is destroyed.
  std::thread one(run, a.h, b.h);
  std::thread two(run, b.h, a.h);
  one.join();
  two.join();
}

TEST(PlatformWaitMultiple, BadArguments) {
  Handle a(NewMutex());
  HANDLE twice[] = {a, a};
  // One live handle repeated, so that the count is what gets the call refused.
  std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, a.h);
  struct Row {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
  } rows[] = {
      {"no handles", 0, twice, FALSE},
      {"null array", 1, nullptr, FALSE},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), FALSE},
      {"same object twice in a wait for all", 2, twice, TRUE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(row.count, row.handles, row.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The same array is accepted in a wait for any, which acquires the mutex once through index 0,
  // so one release is enough.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  ReleaseMutex(a);
}

TEST(PlatformCriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // The owner enters a second time, so two leaves are needed before another thread can get in.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  auto tryElsewhere = [&] {
    return std::async(std::launch::async, [&] {
             // Try instead of Enter, so that a held section gives FALSE and does not block the
             // test; a successful entry is undone on the same thread.
             BOOL entered = TryEnterCriticalSection(&section);
             if (entered) LeaveCriticalSection(&section);
             return entered;
           })
        .get();
  };
  EXPECT_FALSE(tryElsewhere());
  std::async(std::launch::async, [&] { LeaveCriticalSection(&section); }).get();
  EXPECT_FALSE(tryElsewhere()) << "a leave by a thread that does not hold it has no effect";
  LeaveCriticalSection(&section);
  // One of the two entries is still open here; the next leave closes it.
  EXPECT_FALSE(tryElsewhere());
  LeaveCriticalSection(&section);
  EXPECT_TRUE(tryElsewhere());
  DeleteCriticalSection(&section);

  // The same storage is set up afresh after the delete above.
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&section);
        // Only the section protects this plain int; a lost update would leave it below 4 * 5000 =
        // 20000.
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&section);
}
