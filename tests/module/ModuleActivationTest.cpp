// Object creation from the registered component, as a host does it: class objects through
// the library's export and the platform, objects by ProgID, the unload verdict, and the
// collection driven through its slots and by name.
#include <gtest/gtest.h>

#include "interface/Tessaravine.h"
#include "module/DllExports.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"
#include "platform/Stream.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"

using testsupport::LateBound;
using testsupport::RegisteredComponent;

namespace {

// Creates collections through the exported class object function and through the platform, then
// uses them by interface and by name. The fixture registers the component before each test and
// asks afterwards whether it could be unloaded, so each test also shows that it gave back all its
// references. Calls that must fail start with this non-null pointer in their output, which is
// never followed: only a callee that writes null can pass the check.
IUnknown* const kGarbage = reinterpret_cast<IUnknown*>(static_cast<intptr_t>(0x1234));

class ModuleActivation : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a component.
    ASSERT_EQ(m_component.RegisterResult(), S_OK);
    m_getClassObject = m_component.Export<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_NE(m_getClassObject, nullptr);
  }
  // Runs after the test body has ended and its smart pointers have released, so one reference too
  // many makes this fail.
  void TearDown() override { EXPECT_EQ(m_component.CanUnloadNow(), S_OK); }

  // Uses the non-fatal checks because the fatal ones need a function returning void. After a
  // failure the result may be null, so callers check it before use.
  CComPtr<ICollection> CreateByProgId(const char16_t* progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    CComPtr<ICollection> collection;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICollection,
                               reinterpret_cast<void**>(&collection)),
              S_OK);
    return collection;
  }

  RegisteredComponent m_component;
  DllGetClassObjectFn m_getClassObject = nullptr;
};

TEST_F(ModuleActivation, OneClassObjectPerClsid) {
  CComPtr<IClassFactory> first, second;
  ASSERT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, reinterpret_cast<void**>(&first)),
            S_OK);
  ASSERT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, reinterpret_cast<void**>(&second)),
            S_OK);
  // Equal pointers mean that the class object is shared and not made anew for each request; the
  // platform route below has to arrive at the same one.
  EXPECT_EQ(first.p, second.p);
  CComPtr<IClassFactory> throughPlatform;
  ASSERT_EQ(CoGetClassObject(CLSID_Collection, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&throughPlatform)),
            S_OK);
  EXPECT_EQ(first.p, throughPlatform.p);
}

TEST_F(ModuleActivation, ClassObjectFailuresNullTheOutPointer) {
  void* out = kGarbage;
  const CLSID unknown =
      TV_GUID(0x0BADC0DE, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
  EXPECT_EQ(m_getClassObject(unknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = kGarbage;
  EXPECT_EQ(m_getClassObject(CLSID_Collection, IID_IStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // With no place for a result there is nothing to set to null, so the error differs.
  EXPECT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ModuleActivation, AggregationIsRefused) {
  CComPtr<ICollection> outer = CreateByProgId(u"Tessaravine.Collection");
  ASSERT_TRUE(outer);
  void* out = kGarbage;
  // A non-null outer object asks for aggregation. IUnknown is the one interface COM allows in such
  // a request, so the refusal cannot be blamed on the interface asked for.
  EXPECT_EQ(CoCreateInstance(CLSID_Collection, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  out = kGarbage;
  // The same refusal directly at the factory, without the platform's creation call between.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, nullptr), E_POINTER);
  // An interface the class lacks: the new object is destroyed again and the out is null.
  out = kGarbage;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersistStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ModuleActivation, CanUnloadOnlyWhenNothingOfTheComponentLives) {
  // Registering the component and fetching its export do not count as use.
  EXPECT_EQ(m_component.CanUnloadNow(), S_OK);
  {
    CComPtr<ICollection> collection = CreateByProgId(u"Tessaravine.Collection.1");
    ASSERT_TRUE(collection);
    EXPECT_EQ(m_component.CanUnloadNow(), S_FALSE);
    CComPtr<IUnknown> enumerator;
    ASSERT_EQ(collection->get__NewEnum(&enumerator), S_OK);
    // From here the enumerator is the only reference the test holds.
    collection.Release();
    // The enumerator is an object of the component too (and keeps the collection alive).
    EXPECT_EQ(m_component.CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(m_component.CanUnloadNow(), S_OK);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  // A class object held by a caller counts as well, even with no collection alive.
  EXPECT_EQ(m_component.CanUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  // With the factory released, the server lock alone has to hold the component.
  factory.Release();
  EXPECT_EQ(m_component.CanUnloadNow(), S_FALSE);
  // The lock belongs to the component and not to the pointer that set it, so a factory fetched
  // anew can undo it. Without the matching unlock the check in TearDown would fail.
  ASSERT_EQ(m_getClassObject(CLSID_Collection, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(m_component.CanUnloadNow(), S_OK);
}

TEST_F(ModuleActivation, CollectionAnswersItsInterfaceAndDispatchOnly) {
  CComPtr<ICollection> collection = CreateByProgId(u"Tessaravine.Collection");
  ASSERT_TRUE(collection);
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(collection.QueryInterface(&dispatch), S_OK);
  // The list includes interfaces of other objects, such as the enumerator's, which the collection
  // must not claim for itself.
  for (const IID* iid : {&IID_IPersistStream, &IID_IPersistStreamInit, &IID_ISupportErrorInfo,
                         &IID_IEnumVARIANT, &IID_IMailAddress}) {
    void* out = kGarbage;
    EXPECT_EQ(collection->QueryInterface(*iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(ModuleActivation, CollectionThroughItsSlots) {
  CComPtr<ICollection> collection = CreateByProgId(u"Tessaravine.Collection");
  ASSERT_TRUE(collection);
  ASSERT_EQ(collection->Add(CComVariant(u"a")), S_OK);
  ASSERT_EQ(collection->Add(CComVariant(LONG(2))), S_OK);
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComVariant item;
  // Indexes start at 0, so 1 is the number added second.
  ASSERT_EQ(collection->get_Item(1, &item), S_OK);
  EXPECT_EQ(item, CComVariant(LONG(2)));
  ASSERT_EQ(collection->Modify(0, CComVariant(u"x")), S_OK);
  ASSERT_EQ(collection->Remove(1), S_OK);
  // Entry 1 was removed, and entry 0 must still hold the text that Modify put there.
  ASSERT_EQ(collection->get_Item(0, &item), S_OK);
  EXPECT_EQ(item, CComVariant(u"x"));
  EXPECT_EQ(collection->get_ItemByID(0, &item), E_NOTIMPL);
  EXPECT_EQ(collection->Clear(), S_OK);
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(ModuleActivation, CollectionByNameAsAScriptDrivesIt) {
  CComPtr<ICollection> collection = CreateByProgId(u"Tessaravine.Collection");
  ASSERT_TRUE(collection);
  LateBound script(collection.p);
  // Written in lower case here and in capitals below: names are matched without regard to case.
  EXPECT_TRUE(script.Call(u"add", {CComVariant(u"first")}).ok());
  EXPECT_TRUE(script.Call(u"ADD", {CComVariant(LONG(7))}).ok());
  EXPECT_EQ(script.Get(u"Count").value, CComVariant(LONG(2)));
  EXPECT_EQ(script.Get(u"Item", {CComVariant(LONG(1))}).value, CComVariant(LONG(7)));
  // The default member is Item: coll(0).
  EXPECT_EQ(script.Invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                          {CComVariant(LONG(0))})
                .value,
            CComVariant(u"first"));
  // A text index is coerced to the declared long.
  EXPECT_EQ(script.Get(u"Item", {CComVariant(u"1")}).value, CComVariant(LONG(7)));
  // Two entries are present, so 2 is the first index past the end. The collection's own error code
  // reaches the script caller unchanged.
  EXPECT_EQ(script.Get(u"Item", {CComVariant(LONG(2))}).hr, E_FAIL);
  EXPECT_EQ(script.Call(u"Remove", {CComVariant(LONG(5))}).hr, E_FAIL);
  EXPECT_EQ(script.Get(u"ItemByID", {CComVariant(LONG(1))}).hr, E_NOTIMPL);

  // Goes through the enumerator, and the failed calls above must have left both entries and their
  // order alone.
  std::vector<CComVariant> seen = script.Items();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], CComVariant(u"first"));
  EXPECT_EQ(seen[1], CComVariant(LONG(7)));

  EXPECT_TRUE(script.Call(u"Clear").ok());
  EXPECT_TRUE(script.Items().empty());
}

TEST_F(ModuleActivation, AScriptVariablePassedByReferenceIsStoredByValue) {
  CComPtr<ICollection> collection = CreateByProgId(u"Tessaravine.Collection");
  ASSERT_TRUE(collection);
  LateBound script(collection.p);
  CComVariant variable(u"before");
  // A plain VARIANT that only points at the variable and owns nothing, so it needs no clearing.
  VARIANT reference;
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &variable;
  // Copying this variant copies the pointer, so the collection still receives a reference and has
  // to fetch the value itself.
  ASSERT_TRUE(script.Call(u"Add", {CComVariant(reference)}).ok());
  ASSERT_TRUE(script.Call(u"Add", {CComVariant(reference)}).ok());
  variable = u"after";
  // Entry 1 takes the variable's value of this moment, while entry 0 keeps the earlier one.
  ASSERT_TRUE(script.Call(u"Modify", {CComVariant(LONG(1)), CComVariant(reference)}).ok());
  // Had either entry kept the reference, it would now read "gone".
  variable = u"gone";

  std::vector<CComVariant> seen = script.Items();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], CComVariant(u"before"));
  EXPECT_EQ(seen[1], CComVariant(u"after"));
}

}  // namespace
