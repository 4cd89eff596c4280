// Registration of the component through its own exports: the keys every class of the class
// map writes, the type library's keys, and what unregistration leaves behind.
#include <gtest/gtest.h>

#include "interface/Tessaravine.h"
#include "module/ClassMap.h"
#include "platform/ComCore.h"
#include "support/RegisteredComponent.h"

using testsupport::RegisteredComponent;
using testsupport::RegistryKeyExists;
using testsupport::RegistryText;

namespace {

const std::string kCollectionClsid = GuidToString(CLSID_Collection);
const std::string kLibId = GuidToString(LIBID_TESSARAVINELib);
// Built from kCollectionClsid, so it has to stay below it: namespace-scope objects of one source
// file are initialized in the order of their definitions.
const std::string kCollectionKey = "CLSID\\" + kCollectionClsid;

// One registry value to compare. An empty name asks for the key's unnamed default value, which is
// why most rows below leave it blank.
struct ExpectedValue {
  std::string key;
  std::string name;
  std::string value;
};

TEST(ModuleRegistration, RegisterWritesTheCollectionKeys) {
  RegisteredComponent component;
  // Fatal on purpose: if registration failed, each comparison below would fail too and bury the
  // real cause.
  ASSERT_EQ(component.RegisterResult(), S_OK);
  const std::string path = RegisteredComponent::LibraryPath();
  const ExpectedValue expected[] = {
      {"Tessaravine.Collection.1", "", "Collection Class"},
      {"Tessaravine.Collection.1\\CLSID", "", kCollectionClsid},
      {"Tessaravine.Collection", "", "Collection Class"},
      {"Tessaravine.Collection\\CLSID", "", kCollectionClsid},
      {"Tessaravine.Collection\\CurVer", "", "Tessaravine.Collection.1"},
      {kCollectionKey, "", "Collection Class"},
      {kCollectionKey + "\\ProgID", "", "Tessaravine.Collection.1"},
      {kCollectionKey + "\\VersionIndependentProgID", "", "Tessaravine.Collection"},
      {kCollectionKey + "\\InprocServer32", "", path},
      {kCollectionKey + "\\InprocServer32", "ThreadingModel", "Both"},
      {kCollectionKey + "\\TypeLib", "", kLibId},
  };
  for (const auto& row : expected) {
    // The rows share one assertion, so the trace tells which key and value name a failure belongs
    // to.
    SCOPED_TRACE(row.key + " " + row.name);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, row.key, row.name), row.value);
  }
  // Checked apart from the table because only the presence of this key matters; no value is
  // expected under it.
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, kCollectionKey + "\\Programmable"));
}

// Walks the component's own class map instead of a fixed list, so a class added to the map is held
// to the same rules at once: library path, threading model, a pair of ProgIDs and a lookup that
// leads back to its CLSID.
TEST(ModuleRegistration, EveryClassOfTheMapIsReachableByProgIdAndClsid) {
  RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  const std::string path = RegisteredComponent::LibraryPath();
  for (const CComModule::ClassEntry& entry : ComponentClassMap()) {
    std::string key = "CLSID\\" + GuidToString(*entry.clsid);
    SCOPED_TRACE(key);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, key + "\\InprocServer32"), path);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Both");
    auto versioned = RegistryText(HKEY_CLASSES_ROOT, key + "\\ProgID");
    auto independent = RegistryText(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID");
    // Both results are dereferenced below, so a missing value has to stop the test here. It ends
    // the whole test, not just this class, and later entries then go unchecked.
    ASSERT_TRUE(versioned && independent);
    // The versioned name is the independent one plus ".1", as in Tessaravine.Collection and
    // Tessaravine.Collection.1. A class with another version suffix would fail here.
    EXPECT_EQ(*versioned, *independent + ".1");
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, *independent + "\\CurVer"), *versioned);
    CLSID found{};
    // Widens the ProgID one char at a time, which is right only while ProgIDs are plain ASCII.
    std::u16string progId(independent->begin(), independent->end());
    EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &found), S_OK);
    // Closes the circle: the CLSID key gave the ProgID, and the ProgID has to resolve to the same
    // CLSID.
    EXPECT_EQ(found, *entry.clsid);
  }
}

TEST(ModuleRegistration, RegisterWritesTheTypeLibrary) {
  RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  // The version is part of the key path and also appears in the library's title and in the
  // interface's Version value below. The three have to change together.
  const std::string library = "TypeLib\\" + kLibId + "\\1.0";
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, library), "Tessaravine 1.0 Type Library");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, library + "\\0\\win32"),
            RegisteredComponent::LibraryPath());
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, library + "\\FLAGS"), "0");
  const std::string face = "Interface\\" + GuidToString(IID_ICollection);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, face), "ICollection");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, face + "\\TypeLib"), kLibId);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, face + "\\TypeLib", "Version"), "1.0");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, face + "\\ProxyStubClsid32"),
            "{00020424-0000-0000-C000-000000000046}");
  // The event interface is expected with a different proxy class from ICollection, 00020420
  // against 00020424, so registration can't write one constant for both.
  const std::string events = "Interface\\" + GuidToString(DIID__IMimeDecoderEvents);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, events + "\\ProxyStubClsid32"),
            "{00020420-0000-0000-C000-000000000046}");
}

TEST(ModuleRegistration, RegistrationRewritesTheClassKeyWhole) {
  // False leaves the registering to the test, which needs the stale key in place first.
  RegisteredComponent component(false);
  HKEY stale = nullptr;
  // RegCreateKeyA also creates missing parent keys, so the class key now exists with nothing but
  // this leftover subkey.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (kCollectionKey + "\\LocalServer32").c_str(), &stale),
            ERROR_SUCCESS);
  RegCloseKey(stale);
  ASSERT_EQ(component.CallRegister(), S_OK);
  // Merging new values into the existing key would leave LocalServer32 behind. Its absence shows
  // that the old class key was removed before the new one was written.
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kCollectionKey + "\\LocalServer32"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, kCollectionKey + "\\InprocServer32"));
  // Registering twice is no failure and leaves the same keys.
  auto before = RegistryDump();
  // Comparing whole dumps catches changed values and additional keys that single lookups would
  // miss.
  EXPECT_EQ(component.CallRegister(), S_OK);
  EXPECT_EQ(RegistryDump(), before);
}

TEST(ModuleRegistration, UnregisterRemovesTheKeysAndKeepsTheClsidRoot) {
  RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  HKEY other = nullptr;
  // Plants a class that doesn't belong to the component, so that an unregistration which deletes
  // too much shows up below.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", &other),
            ERROR_SUCCESS);
  RegCloseKey(other);

  ASSERT_EQ(component.CallUnregister(), S_OK);
  for (const char* gone : {"Tessaravine.Collection", "Tessaravine.Collection.1"})
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, gone)) << gone;
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kCollectionKey));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibId));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Interface\\" + GuidToString(IID_ICollection)));
  // The shared CLSID root and the foreign class under it must both outlive the component's own
  // keys.
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}"));

  CLSID found{};
  // Asks only that the lookup fails; the particular error code is left open.
  EXPECT_NE(CLSIDFromProgID(u"Tessaravine.Collection", &found), S_OK);
  // Nothing left to remove is no failure.
  EXPECT_EQ(component.CallUnregister(), S_OK);
}

TEST(ModuleRegistration, RegistrationReachesTheRegistryFile) {
  RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  // A later process reading the file finds the class.
  RegistryReset();
  // With the state reset above, the lookup below depends on what registration had already written
  // to this file. The component stays in scope so that its path can still be asked for.
  ASSERT_EQ(RegistrySetFile(component.RegistryPath().c_str()), ERROR_SUCCESS);
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(u"Tessaravine.Collection.1", &found), S_OK);
  EXPECT_EQ(found, CLSID_Collection);
}

}  // namespace
