// The calling thread as the platform sees it: its identifier, its pseudo-handle, a priority
// that the platform keeps per thread, sleeping and yielding, and the millisecond tick count.
#pragma once

#include "platform/Sync.h"
#include "platform/Types.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Nonzero and never reused within the process.
TV_PLATFORM_API DWORD GetCurrentThreadId();
// A pseudo-handle that always means "the calling thread"; closing it is a no-op.
TV_PLATFORM_API HANDLE GetCurrentThread();

// The priority is a value the platform holds for each thread, starting at NORMAL; the OS
// scheduling of the thread is left alone, since an unprivileged Linux thread could not raise
// its own priority back after lowering it. Only the GetCurrentThread pseudo-handle is a thread
// handle: any other handle gives ERROR_INVALID_HANDLE (THREAD_PRIORITY_ERROR_RETURN from the
// getter), a value outside the seven levels ERROR_INVALID_PARAMETER.
TV_PLATFORM_API int GetThreadPriority(HANDLE thread);
TV_PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);

// Sleep(0) yields the processor; Sleep(INFINITE) never returns.
TV_PLATFORM_API void Sleep(DWORD milliseconds);
TV_PLATFORM_API BOOL SwitchToThread();

// Milliseconds since an arbitrary start (a monotonic clock); the 32-bit form wraps.
TV_PLATFORM_API DWORD GetTickCount();
TV_PLATFORM_API ULONGLONG GetTickCount64();
