// Unnamed mutexes, events, waits with a time-out and critical sections, in the form the
// component's locks call them. Mutexes are recursive for their owner and count as abandoned
// (acquired, with WAIT_ABANDONED) once the thread that held one has ended.
#pragma once

#include "platform/Handle.h"
#include "platform/Types.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Creates an unnamed mutex, owned once by the caller when initialOwner is set. Security
// attributes are ignored. A name gives null with ERROR_NOT_SUPPORTED: there are no objects
// shared between processes.
TV_PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner,
                                    LPCSTR name);
// Undoes one successful wait of the owning thread; another thread gets ERROR_NOT_OWNER.
TV_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// Events: manual-reset ones stay signalled until ResetEvent, auto-reset ones let one wait
// through per SetEvent. Unnamed only, as for mutexes.
TV_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                    BOOL initialState, LPCSTR name);
TV_PLATFORM_API BOOL SetEvent(HANDLE event);
TV_PLATFORM_API BOOL ResetEvent(HANDLE event);

// Time-out in milliseconds; 0 tries once, INFINITE waits for good. Returns WAIT_OBJECT_0,
// WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is
// not a live mutex or event.
TV_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Up to MAXIMUM_WAIT_OBJECTS handles. For one: WAIT_OBJECT_0 + the lowest ready index (or
// WAIT_ABANDONED_0 + index). For all: they are taken together; WAIT_ABANDONED_0 + the lowest
// abandoned index when any of them was abandoned. A count of 0 or above the limit, or the same
// object twice in a wait for all, gives WAIT_FAILED with ERROR_INVALID_PARAMETER.
TV_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds);

// A recursive lock for one process, without a handle. The bytes are the platform's own.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

TV_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count is accepted and ignored.
TV_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section,
                                                           DWORD spinCount);
TV_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
TV_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section that the calling thread does not hold has no effect.
TV_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
TV_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
