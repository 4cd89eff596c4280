// Registration of the component's type library, so that clients find its description (by
// library identifier, or from any of its interfaces) in the component's file.
#pragma once

#include <string>

#include "platform/TypeInfo.h"

// Writes, under HKEY_CLASSES_ROOT:
//   TypeLib\{libid}\<major>.<minor>   = the library's help string, with 0\win32 = path,
//                                      FLAGS = "0" and HELPDIR = path's folder
//   Interface\{iid}                   = name, ProxyStubClsid(32) = the automation marshaler,
//                                      TypeLib = {libid} with Version = "<major>.<minor>"
//                                      (every dual interface and dispinterface of the library)
HRESULT RegisterTypeLibrary(const TvLibraryDesc& library, const std::string& path);
// Deletes those keys; TypeLib\{libid} goes too once no other version is left below it.
// Keys already absent count as removed.
HRESULT UnregisterTypeLibrary(const TvLibraryDesc& library);
