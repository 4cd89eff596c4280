// Kernel-object handles: one process-wide table maps every HANDLE that a mutex, event or file
// creation hands out to its object, so that a closed or made-up handle fails cleanly instead
// of reaching freed memory. Also the calling thread's last-error value.
#pragma once

#include <string>

#include "platform/Types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Error codes reported by the kernel-object stand-ins that the shared list lacks.
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SEEK_ON_DEVICE = 132;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Closes a mutex, event or file handle. The object itself lives on while a wait that began
// before the close still uses it. Pseudo-handles (GetCurrentThread) close as a no-op; null,
// INVALID_HANDLE_VALUE, a closed or an unknown handle give FALSE with ERROR_INVALID_HANDLE.
TV_PLATFORM_API BOOL CloseHandle(HANDLE handle);

// The calling thread's last-error value; every thread starts at ERROR_SUCCESS.
TV_PLATFORM_API DWORD GetLastError();
TV_PLATFORM_API void SetLastError(DWORD error);

// The Win32 error code for a C library errno value (ENOENT gives ERROR_FILE_NOT_FOUND, and
// so on); ERROR_GEN_FAILURE for a value with no closer match.
TV_PLATFORM_API DWORD Win32ErrorFromErrno(int error);

// The system's own text for an error code, as a user would read it ("No such file or
// directory", "No space left on device"); "Unknown error N" for a code it has no text for.
TV_PLATFORM_API std::string SystemErrorText(DWORD error);
