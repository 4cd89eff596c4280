// The registry: a tree of keys under a few predefined roots, each key with a default value and
// named values, reached by the Reg* calls in their 8-bit form. It lives in memory and, once the
// host names a file, is loaded from it and saved to it after every change, so that what one
// process registers serves every later one.
#pragma once

#include <string>
#include <vector>

#include "platform/Handle.h"
#include "platform/Types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using PFILETIME = FILETIME*;

// The predefined roots. HKEY_CLASSES_ROOT is a tree of its own here, not a merged view.
#define HKEY_CLASSES_ROOT \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000003u))))

constexpr DWORD ERROR_BAD_PATHNAME = 161;

// Value types. Data is kept as the bytes given; only the file form looks at the type.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights are accepted and not enforced: every handle may read and write.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Key and value names compare without regard to ASCII case and keep the case they were
// created with. A sub-key path separates names by "\"; an empty name in it (a leading or
// doubled "\") gives ERROR_BAD_PATHNAME, a trailing "\" is ignored. A null or empty sub-key
// names the key itself. Every call on a handle whose key has been deleted gives
// ERROR_KEY_DELETED; an unknown or closed handle gives ERROR_INVALID_HANDLE.

// Opens the key, creating it and any missing keys above it. *disposition (optional) tells
// which happened. Class, options and security are ignored.
TV_PLATFORM_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                     DWORD options, REGSAM desired,
                                     const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                     LPDWORD disposition);
TV_PLATFORM_API LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// ERROR_FILE_NOT_FOUND when any key of the path is missing.
TV_PLATFORM_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired,
                                   PHKEY result);
TV_PLATFORM_API LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
// Closing a predefined root succeeds and changes nothing.
TV_PLATFORM_API LONG RegCloseKey(HKEY key);

// A null or empty name is the key's default value. The bytes are stored as given, so a
// REG_SZ value holds its terminating NUL when the size counts it.
TV_PLATFORM_API LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD dataSize);
// type and data are optional. With data null and dataSize given, the size needed is stored
// in *dataSize. A buffer too small gives ERROR_MORE_DATA and the size needed. A value that
// was never set (the default value included) gives ERROR_FILE_NOT_FOUND.
TV_PLATFORM_API LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataSize);
TV_PLATFORM_API LONG RegDeleteValueA(HKEY key, LPCSTR valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some, or when it is a
// root); an empty sub-key deletes the key of the handle itself.
TV_PLATFORM_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes the sub-key with everything below it; a null sub-key empties the handle's own key
// (its sub-keys and values) and keeps the key.
TV_PLATFORM_API LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);

// Sub-keys in name order, without regard to case. *nameSize holds the buffer's size in
// characters and receives the name's length without its NUL; a buffer too small gives
// ERROR_MORE_DATA and leaves *nameSize as it was. ERROR_NO_MORE_ITEMS past the last one.
// The class comes back empty and the time of the last write as zero.
TV_PLATFORM_API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                   LPDWORD reserved, LPSTR keyClass, LPDWORD keyClassSize,
                                   PFILETIME lastWriteTime);
// Values in the order they were first set; the default value, when set, has the empty name.
// Name as for RegEnumKeyExA; type and data as for RegQueryValueExA.
TV_PLATFORM_API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);

// Names the file that backs the registry. An existing file replaces what memory holds (keys
// opened before then count as deleted); a missing one starts an empty registry that the first
// change creates. A file that cannot be read or parsed gives ERROR_CANTREAD (ERROR_BADKEY for
// a malformed line) and leaves memory as it was and the file unattached, so that it is never
// overwritten. A null or empty path detaches the file and keeps memory as it is. Without a
// call, the environment's TV_REGISTRY_FILE names the file at the registry's first use; set but
// empty, it keeps the registry in memory only; unset, RegistryDefaultFile() serves (its folder
// made when missing), the file tvregsvr registers into by default.
TV_PLATFORM_API LONG RegistrySetFile(LPCSTR path);
// The per-user registry file: $XDG_DATA_HOME/tessaravine/registry.reg, or
// ~/.local/share/tessaravine/registry.reg when XDG_DATA_HOME is unset or not an absolute path;
// empty when neither names a folder.
TV_PLATFORM_API std::string RegistryDefaultFile();
// RegistrySetFile of RegistryDefaultFile(), its folder made first when missing;
// ERROR_PATH_NOT_FOUND when there is no default file.
TV_PLATFORM_API LONG RegistrySetDefaultFile();
// The attached file's path, or the empty text.
TV_PLATFORM_API std::string RegistryFile();
// Writes the whole tree to the attached file now (a temporary file beside it, then renamed
// over it). Every change does this by itself; ERROR_CANTWRITE when the file cannot be
// written, in which case the change that caused the save stays in memory and the call that
// made it returns ERROR_CANTWRITE too. ERROR_SUCCESS when no file is attached.
TV_PLATFORM_API LONG RegistryFlush();
// The whole tree in the file's text form, one line per key ("[HKEY_CLASSES_ROOT\CLSID]")
// followed by one line per value ("@=\"text\"", "\"Name\"=dword:0000002a",
// "\"Raw\"=hex(3):00,ff"); keys depth first, sub-keys in name order. Bytes below 0x20, 0x7f,
// '%' and '"' in names and texts appear as %XX.
TV_PLATFORM_API std::vector<std::string> RegistryDump();
// Empties the registry in memory and detaches its file (the file is left as it is); handles
// opened before then count as deleted. For tests that need a fresh registry.
TV_PLATFORM_API void RegistryReset();
