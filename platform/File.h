// Files behind kernel handles: create or open with the access, sharing and creation modes the
// component uses, read, write, seek, size, truncate and flush, plus deleting and attributes.
// Only regular files open; directories, FIFOs and devices are refused without blocking.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Handle.h"
#include "platform/Types.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004u;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Asynchronous I/O does not exist here: pass null wherever one is asked for.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a regular file; INVALID_HANDLE_VALUE with GetLastError on failure.
// - access: GENERIC_READ and/or GENERIC_WRITE (0 opens for size and position only).
// - share: what later opens of the same file in this process may do at the same time; an open
//   that clashes with one still open fails with ERROR_SHARING_VIOLATION before it truncates.
// - creation: CREATE_NEW (ERROR_FILE_EXISTS when present), CREATE_ALWAYS (truncates), OPEN_EXISTING,
//   OPEN_ALWAYS, TRUNCATE_EXISTING (needs GENERIC_WRITE). CREATE_ALWAYS and OPEN_ALWAYS leave
//   ERROR_ALREADY_EXISTS as last error when the file was there, ERROR_SUCCESS otherwise.
// - flags: FILE_ATTRIBUTE_READONLY makes a new file read-only; FILE_FLAG_SEQUENTIAL_SCAN is
//   passed on as a read-ahead hint; other flags are ignored, as are security and template.
// A directory gives ERROR_ACCESS_DENIED, any other non-regular file ERROR_NOT_SUPPORTED.
TV_PLATFORM_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD creation,
                                   DWORD flagsAndAttributes, HANDLE templateFile);

// Reads at the file pointer until count bytes or the end of the file; a read at the end gives
// TRUE with 0 bytes. The counts, when given, always hold the bytes moved, also on failure.
TV_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead,
                              LPOVERLAPPED overlapped);
// Writes all count bytes at the file pointer (short writes are continued); FALSE with the
// reason (ERROR_DISK_FULL, ...) when the file takes fewer.
TV_PLATFORM_API BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten,
                               LPOVERLAPPED overlapped);

// Moves the file pointer; positions past the end are allowed, negative ones give
// ERROR_NEGATIVE_SEEK. Without distanceHigh the distance is signed 32-bit and a new position
// of 4 GiB or more fails with ERROR_INVALID_PARAMETER. On success the last error is
// ERROR_SUCCESS, which tells a position whose low half is 0xFFFFFFFF from a failure.
TV_PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                                     DWORD method);
TV_PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance,
                                      LARGE_INTEGER* newPosition, DWORD method);
// The low 32 bits of the size (the high ones into sizeHigh when given); last error
// ERROR_SUCCESS on success, as for SetFilePointer.
TV_PLATFORM_API DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
TV_PLATFORM_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Cuts or extends the file at the file pointer; needs GENERIC_WRITE.
TV_PLATFORM_API BOOL SetEndOfFile(HANDLE file);
// Forces written data to the disk; needs GENERIC_WRITE.
TV_PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

// Refuses directories (ERROR_ACCESS_DENIED) and files this process holds open without
// FILE_SHARE_DELETE (ERROR_SHARING_VIOLATION).
TV_PLATFORM_API BOOL DeleteFileA(LPCSTR path);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DEVICE (anything neither file nor directory),
// FILE_ATTRIBUTE_READONLY (no write permission bit), else FILE_ATTRIBUTE_NORMAL;
// INVALID_FILE_ATTRIBUTES with GetLastError on failure.
TV_PLATFORM_API DWORD GetFileAttributesA(LPCSTR path);

// Replaces a file's whole content so that a failure never destroys it: the bytes go into a new
// file beside the target (beside the file a symbolic link leads to), which is forced to disk
// once and renamed over the target, so the target holds either all its old bytes or all the
// new ones. A target that exists keeps its mode (and its owner where the process may set it).
// On failure the new file is removed, the target stays as it was, and FALSE comes back with
// GetLastError: ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED for a directory
// or a target without write permission, ERROR_NOT_SUPPORTED for any other non-regular target,
// ERROR_SHARING_VIOLATION for a target this process holds open without FILE_SHARE_DELETE, and
// the write's own error (ERROR_DISK_FULL, ERROR_FILE_TOO_LARGE, ...).
TV_PLATFORM_API BOOL ReplaceFileContentsA(LPCSTR path, const void* bytes, DWORD count);

// The same replacement filled piece by piece, so that a large text need not be held whole:
// Begin checks the target and makes the new file, Write appends all its bytes or fails, and
// Commit forces the new file to disk once and renames it over the target. A replacement that
// fails or is not committed removes its new file and leaves the target as it was; every FALSE
// leaves GetLastError as ReplaceFileContentsA gives it.
class TV_PLATFORM_API CFileReplacement {
 public:
  CFileReplacement() = default;
  ~CFileReplacement();
  CFileReplacement(const CFileReplacement&) = delete;
  CFileReplacement& operator=(const CFileReplacement&) = delete;

  BOOL Begin(LPCSTR path);
  BOOL Write(const void* bytes, DWORD count);
  BOOL Commit();
  // Removes the new file, if any; the target stays as it was.
  void Abort();

 private:
  std::string m_target;
  std::string m_sibling;
  int m_fd = -1;
  bool m_exists = false;
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
};
