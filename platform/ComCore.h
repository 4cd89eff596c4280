// Object creation: ProgIDs and CLSIDs looked up in the registry, in-process servers loaded
// from the library that InprocServer32 names and asked for their class objects, task memory,
// and the per-thread initialisation calls, which only count here.
#pragma once

#include "platform/Unknown.h"

using LPUNKNOWN = IUnknown*;
using LPCLSID = CLSID*;
using LPDWORD = DWORD*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FBu);

// Count per thread: S_OK for a thread's first call, S_FALSE for each further one. Every
// platform call works without them; there are no apartments.
TV_PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
TV_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
TV_PLATFORM_API void CoUninitialize();

// Memory that crosses interfaces: one side allocates, the other frees. A size of 0 still
// gives a block; Realloc of a block to 0 frees it and gives null.
TV_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T size);
TV_PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
TV_PLATFORM_API void CoTaskMemFree(LPVOID block);

// HKEY_CLASSES_ROOT\<ProgID>\CLSID, or when that key has none, the same under the ProgID its
// CurVer names. CO_E_CLASSSTRING for an unknown ProgID, an empty one, one holding "\" and a
// CLSID that does not parse; E_INVALIDARG for null arguments. The ProgID goes to the
// registry's 8-bit text in the ANSI code page.
TV_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
TV_PLATFORM_API HRESULT CLSIDFromProgIDA(LPCSTR progId, LPCLSID clsid);
// HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID into task memory (CoTaskMemFree);
// REGDB_E_CLASSNOTREG when the class or its ProgID is not registered.
TV_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// The class object of a class: one registered in this process (CoRegisterClassObject) for a
// matching context, else the InprocServer32 library of HKEY_CLASSES_ROOT\CLSID\{clsid}
// (for a context with CLSCTX_INPROC_SERVER), loaded once for the life of the process and
// asked through its DllGetClassObject. REGDB_E_CLASSNOTREG when nothing serves the class,
// CO_E_DLLNOTFOUND when the library does not exist, CO_E_ERRORINDLL when it does not load or
// lacks the export, else the server's own result. *object is null on every failure.
TV_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID serverInfo,
                                         REFIID riid, LPVOID* object);
// CoGetClassObject for IClassFactory, then its CreateInstance.
TV_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext,
                                         REFIID riid, LPVOID* object);

// Makes a class object of this process reachable by CoGetClassObject until revoked (a
// reference is held meanwhile). Every registration serves any number of requests.
TV_PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject,
                                              DWORD clsContext, DWORD flags, LPDWORD cookie);
// CO_E_OBJNOTREG for an unknown or already revoked cookie.
TV_PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);

// Objects here are all in-process and running: S_OK for any object, E_INVALIDARG for null.
TV_PLATFORM_API HRESULT OleRun(LPUNKNOWN object);
// Server libraries stay loaded for the life of the process: nothing to free.
TV_PLATFORM_API void CoFreeUnusedLibraries();
