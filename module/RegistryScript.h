// The registry script of a creatable class: the keys that make the class reachable by its two
// ProgIDs and its CLSID (with the component as in-process server), written at registration and
// removed at unregistration. Every class runs the same script; only its CLSID and ProgID stem
// differ, and the class description comes from the type library.
#pragma once

#include <string>

#include "platform/Guid.h"

// Register mode writes, under HKEY_CLASSES_ROOT:
//   Tessaravine.<stem>.1             = "<coclass> Class", CLSID = {clsid}
//   Tessaravine.<stem>               = "<coclass> Class", CLSID = {clsid},
//                                      CurVer = Tessaravine.<stem>.1
//   CLSID\{clsid} (rewritten whole)  = "<coclass> Class", ProgID, VersionIndependentProgID,
//                                      Programmable, InprocServer32 = the component's full
//                                      path with ThreadingModel "Both", TypeLib = {libid}
// Unregister mode deletes the two ProgID keys and CLSID\{clsid} with everything below them;
// the CLSID key itself stays. Keys already absent count as removed. E_UNEXPECTED for a CLSID
// that is not a coclass of the type library; registry failures as HRESULTs.
HRESULT RunClassRegistryScript(REFCLSID clsid, const char* progIdStem, bool bRegister);

// The registration function of class T (what its UpdateRegistry returns). T names its CLSID
// as kClsid; the ProgID stem defaults to the coclass name ("Collection" gives
// "Tessaravine.Collection" and "Tessaravine.Collection.1").
template <class T>
HRESULT ClassRegistryScript(bool bRegister, const char* progIdStem = nullptr) {
  return RunClassRegistryScript(*T::kClsid, progIdStem, bRegister);
}

// The full path of the component's file: the library the module object was started for (or,
// before it was started, the file that holds this code).
std::string ComponentFilePath();
