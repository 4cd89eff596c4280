// Thread identity, the per-thread priority value, sleeping and the tick count.
#include "platform/Thread.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/KernelObject.h"

namespace tvplatform {
namespace {

// Numbering starts at 1 because 0 in t_threadId means the thread has not drawn a number yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;

bool IsPriorityLevel(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
  }
}

void SleepFor(DWORD milliseconds) {
  // nanosleep needs the nanosecond part below one billion, so the time is split: 2500 ms becomes 2
  // s and 500000000 ns.
  timespec rest{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep with EINTR and leaves the unslept time in rest, so the next round
  // sleeps the remainder and not the whole time again.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace

ULONGLONG MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
}

}  // namespace tvplatform

// The first call on a thread draws its number and later calls return the stored one. If the
// counter wraps and hands out 0, the loop draws again, since 0 would read as unassigned.
DWORD GetCurrentThreadId() {
  using tvplatform::t_threadId;
  while (t_threadId == 0) t_threadId = tvplatform::g_nextThreadId.fetch_add(1);
  return t_threadId;
}

HANDLE GetCurrentThread() { return tvplatform::kCurrentThreadPseudoHandle; }

int GetThreadPriority(HANDLE thread) {
  if (thread != tvplatform::kCurrentThreadPseudoHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return tvplatform::t_priority;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread != tvplatform::kCurrentThreadPseudoHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!tvplatform::IsPriorityLevel(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  tvplatform::t_priority = priority;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds != INFINITE) {
    tvplatform::SleepFor(milliseconds);
    return;
  }
  // INFINITE is a marker and not a length, so the wait is made of endless rounds of 1000 s.
  for (;;) tvplatform::SleepFor(1000000);
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

// The cast keeps the low 32 bits, so the count restarts at 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(tvplatform::MonotonicMilliseconds()); }

ULONGLONG GetTickCount64() { return tvplatform::MonotonicMilliseconds(); }
