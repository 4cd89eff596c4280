// Module loading (LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleFileNameA) over the
// dynamic loader. A module handle is the loader's handle of the library.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// The name forms a library is looked for under: "Name.dll" (any case) gives "libName.so"
// and "Name.so"; a name without an extension gets ".dll" first; any other name is used as
// it stands.
TV_PLATFORM_API std::vector<std::string> LibraryFileNames(const std::string& name);

// Loads a library. A name with a "/" is a path and loads as given (then with the file-name
// forms above in its folder). A bare name is looked for in each of the folders, in order,
// and then by the loader's own search (LD_LIBRARY_PATH, the system's library folders); the
// current directory is never searched, unless the environment's library path names it. A
// library already loaded is shared, with its use counted. Null with ERROR_MOD_NOT_FOUND when
// no form loads (ERROR_INVALID_PARAMETER for a null or empty name).
TV_PLATFORM_API HMODULE LoadLibraryFromFolders(LPCSTR name,
                                               const std::vector<std::string>& folders);

// LoadLibraryFromFolders with the folder of the module that calls it: the component finds
// a library that lies beside it.
TV_PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);

// The address of an export, or null with ERROR_PROC_NOT_FOUND (ERROR_INVALID_HANDLE for a
// null module). Export ordinals are not supported.
TV_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Ends one use of a library loaded by LoadLibraryA; FALSE with ERROR_INVALID_HANDLE for null.
TV_PLATFORM_API BOOL FreeLibrary(HMODULE module);

// The module that contains an address (no use is counted: it stays valid while the module
// stays loaded); null with ERROR_MOD_NOT_FOUND when no module does. A null address gives
// the main program.
TV_PLATFORM_API HMODULE GetModuleOfAddress(const void* address);

// The path of a module (null: the main program) into the buffer, NUL-terminated. Returns
// the path's length; when the buffer is too small, the path cut to size - 1 characters and
// NUL-terminated, the size as result and ERROR_INSUFFICIENT_BUFFER. 0 on failure.
TV_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
