// The test server's class and interface, shared by the server library and the tests that
// create its objects through the registry.
#pragma once

#include "platform/Unknown.h"

inline constexpr CLSID CLSID_TestObject =
    TV_GUID(0x5A0C1E21, 0x7B44, 0x4C2D, 0x9E, 0x61, 0x30, 0x8B, 0x4F, 0x12, 0xA7, 0x01);
inline constexpr IID IID_ITestObject =
    TV_GUID(0x5A0C1E22, 0x7B44, 0x4C2D, 0x9E, 0x61, 0x30, 0x8B, 0x4F, 0x12, 0xA7, 0x01);

inline constexpr const char* kTestObjectProgId = "Tessaravine.TestObject";
inline constexpr const char* kTestObjectVersionedProgId = "Tessaravine.TestObject.1";

struct ITestObject : IUnknown {
  static constexpr const IID& kIid = IID_ITestObject;
  // 1 for the first object the loaded library made, 2 for the next, and so on.
  virtual LONG Serial() = 0;
  // How many times the library's static initialisation ran in this process.
  virtual LONG LibraryLoads() = 0;

 protected:
  ~ITestObject() = default;
};
