// The VARIANT collections: positions, removal and change, the enumerator (also while the
// collection changes under it), the change hooks, and the collection with access by ID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/Tessaravine.h"
#include "model/CCollection.h"
#include "model/CollectionTemplates.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

// The returned pointer holds the only reference, so the collection goes when the caller's last
// copy does.
CComPtr<ICollection> NewCollection() {
  CComPtr<ICollection> collection;
  EXPECT_EQ(CCollection::CreateInstance(&collection), S_OK);
  return collection;
}

// Adds the items in list order, so their positions in the braces are their positions in the
// collection.
CComPtr<ICollection> CollectionOf(std::initializer_list<CComVariant> items) {
  CComPtr<ICollection> collection = NewCollection();
  for (const CComVariant& item : items) EXPECT_EQ(collection->Add(item), S_OK);
  return collection;
}

// Reads by position and not through the enumerator, so the tests of removal and change do not
// depend on the enumerator. The copies stay valid after the collection changes.
std::vector<CComVariant> ItemsOf(ICollection* collection) {
  std::vector<CComVariant> items;
  LONG count = 0;
  collection->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComVariant item;
    EXPECT_EQ(collection->get_Item(i, &item), S_OK);
    items.push_back(item);
  }
  return items;
}

// get__NewEnum delivers a plain IUnknown, so the enumerator interface has to be asked for. The
// result is a null pointer if either step fails.
CComPtr<IEnumVARIANT> EnumeratorOf(ICollection* collection) {
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(collection->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> enumerator;
  if (unknown) unknown.QueryInterface(&enumerator);
  return enumerator;
}

// The samples differ in type as well as in value, text against LONG, so an item that turns up in
// the wrong place cannot compare equal by chance.
const CComVariant kA(u"a");
const CComVariant kB(LONG(2));
const CComVariant kX(u"x");

class ModelCollection : public testing::Test {
 protected:
  // Runs after the locals of the test body are gone. A count above zero therefore means that some
  // object was not released, and the test that leaked it is the one that fails.
  void TearDown() override { EXPECT_EQ(ComponentModule().GetLockCount(), 0); }
};

TEST_F(ModelCollection, NewCollectionIsEmpty) {
  CComPtr<ICollection> collection = NewCollection();
  // Starts at -1, so the 0 expected below must have been written by the call.
  LONG count = -1;
  EXPECT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // A failed read has to leave the caller's VARIANT as it was; the marker text shows whether it
  // did.
  CComVariant out(u"untouched");
  EXPECT_EQ(collection->get_Item(0, &out), E_FAIL);
  EXPECT_EQ(out, CComVariant(u"untouched"));
  EXPECT_EQ(collection->Remove(0), E_FAIL);
  EXPECT_EQ(collection->Modify(0, kX), E_FAIL);
  EXPECT_EQ(collection->Clear(), S_OK);
}

// One item is present, so position 0 is valid and the error can only come from the null pointer.
TEST_F(ModelCollection, NullOutPointers) {
  CComPtr<ICollection> collection = CollectionOf({kA});
  EXPECT_EQ(collection->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(collection->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(collection->get__NewEnum(nullptr), E_POINTER);
}

// With two items, 2 is the first position past the end, and 0x7FFFFFFF, the largest LONG, checks
// the far end of the range. The failing rows expect the marker text back.
TEST_F(ModelCollection, ItemByPosition) {
  struct Row {
    LONG index;
    HRESULT hr;
    CComVariant expected;
  } rows[] = {
      {0, S_OK, kA},           {-3, S_OK, kA},  // an index of 0 or less is the first item
      {1, S_OK, kB},           {2, E_FAIL, CComVariant(u"untouched")},
      {0x7FFFFFFF, E_FAIL, CComVariant(u"untouched")},
  };
  CComPtr<ICollection> collection = CollectionOf({kA, kB});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    CComVariant out(u"untouched");
    EXPECT_EQ(collection->get_Item(row.index, &out), row.hr);
    EXPECT_EQ(out, row.expected);
  }
}

// Unlike get_Item, these two calls do not take a negative index for the first item: -1 fails, and
// both items stay as they were.
TEST_F(ModelCollection, RemoveAndModifyByPosition) {
  struct Row {
    const char* change;
    LONG index;
    HRESULT hr;
    std::vector<CComVariant> after;
  } rows[] = {
      {"remove", 0, S_OK, {kB}},        {"remove", 1, S_OK, {kA}},
      {"remove", -1, E_FAIL, {kA, kB}}, {"remove", 2, E_FAIL, {kA, kB}},
      {"modify", 1, S_OK, {kA, kX}},    {"modify", 0, S_OK, {kX, kB}},
      {"modify", -1, E_FAIL, {kA, kB}}, {"modify", 2, E_FAIL, {kA, kB}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.change) + " " + std::to_string(row.index));
    // Each row gets a fresh collection, so no row sees the change made by an earlier one.
    CComPtr<ICollection> collection = CollectionOf({kA, kB});
    HRESULT hr = std::string(row.change) == "remove" ? collection->Remove(row.index)
                                                      : collection->Modify(row.index, kX);
    EXPECT_EQ(hr, row.hr);
    EXPECT_EQ(ItemsOf(collection), row.after);
  }
}

TEST_F(ModelCollection, ItemsComeOutAsCopiesAndAreOwned) {
  CComPtr<ICollection> inner = CollectionOf({kA});
  // The cast picks the VARIANT constructor for objects, so the inner collection is stored as
  // VT_DISPATCH.
  CComPtr<ICollection> collection = CollectionOf({CComVariant(static_cast<IDispatch*>(inner))});
  CComVariant out;
  ASSERT_EQ(collection->get_Item(0, &out), S_OK);
  ASSERT_EQ(out.vt, VT_DISPATCH);
  // Compares object identity, so it holds even though the two pointers are of different interface
  // types.
  EXPECT_TRUE(inner.IsEqualObject(out.pdispVal));
  // The old value of the out VARIANT is released, not leaked (the sanitizer build checks).
  CComVariant reused(u"old text");
  ASSERT_EQ(collection->get_Item(0, &reused), S_OK);
  EXPECT_EQ(reused.vt, VT_DISPATCH);
}

// A VARIANT with VT_BYREF only points at the caller's variable. The collection must fetch the
// value when the call is made, or later changes to the variable would show in the stored item.
TEST_F(ModelCollection, ByReferenceItemsAreStoredByValue) {
  CComPtr<ICollection> collection = NewCollection();
  LONG number = 5;
  VARIANT byRefLong;
  byRefLong.vt = VT_BYREF | VT_I4;
  byRefLong.plVal = &number;
  CComVariant variable(u"v1");
  VARIANT byRefVariant;
  // Here the reference leads to another VARIANT, so the stored item takes its type from there.
  byRefVariant.vt = VT_BYREF | VT_VARIANT;
  byRefVariant.pvarVal = &variable;

  ASSERT_EQ(collection->Add(byRefLong), S_OK);
  ASSERT_EQ(collection->Add(byRefVariant), S_OK);
  // From here on the variables change after they were added. Position 1 must keep v1, position 0
  // becomes v2 through Modify, and v3 must not appear at all.
  number = 6;
  variable = u"v2";
  ASSERT_EQ(collection->Modify(0, byRefVariant), S_OK);
  variable = u"v3";
  EXPECT_EQ(ItemsOf(collection), (std::vector<CComVariant>{CComVariant(u"v2"), CComVariant(u"v1")}));

  // A reference that leads nowhere is refused and adds nothing.
  VARIANT broken;
  broken.vt = VT_BYREF | VT_I4;
  broken.plVal = nullptr;
  // Any failure code will do; what matters is that the two items stay unchanged, as checked below.
  EXPECT_TRUE(FAILED(collection->Add(broken)));
  EXPECT_TRUE(FAILED(collection->Modify(0, broken)));
  EXPECT_EQ(ItemsOf(collection), (std::vector<CComVariant>{CComVariant(u"v2"), CComVariant(u"v1")}));
}

TEST_F(ModelCollection, EnumeratorDeliversWhatIsThere) {
  CComPtr<ICollection> collection = CollectionOf({kA, kB});
  CComPtr<IEnumVARIANT> enumerator = EnumeratorOf(collection);
  ASSERT_TRUE(enumerator);
  // One slot more than there are items, so a single call shows the short read: S_FALSE with 2
  // fetched.
  VARIANT out[3];
  // Next leaves the third slot without an item, so it has to be empty already for the VariantClear
  // below to be valid.
  for (VARIANT& v : out) VariantInit(&v);
  ULONG fetched = 0;
  EXPECT_EQ(enumerator->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  // The constructor makes a copy, so the original in the array still has to be cleared afterwards.
  EXPECT_EQ(CComVariant(out[0]), kA);
  EXPECT_EQ(CComVariant(out[1]), kB);
  for (VARIANT& v : out) VariantClear(&v);
  EXPECT_EQ(enumerator->Reset(), S_OK);
  // Skipping exactly to the end still succeeds. Only the next step, with nothing left, answers
  // S_FALSE.
  EXPECT_EQ(enumerator->Skip(2), S_OK);
  EXPECT_EQ(enumerator->Skip(1), S_FALSE);
}

TEST_F(ModelCollection, EnumeratorKeepsTheCollectionAlive) {
  CComPtr<IEnumVARIANT> enumerator;
  {
    // The only pointer to the collection ends with this block, so the item read below is there
    // only if the enumerator holds a reference.
    CComPtr<ICollection> collection = CollectionOf({kA});
    enumerator = EnumeratorOf(collection);
  }
  CComVariant out;
  // The fetched pointer may be null when one item is asked for.
  EXPECT_EQ(enumerator->Next(1, &out, nullptr), S_OK);
  EXPECT_EQ(out, kA);
}

// Next treats its out VARIANTs as uninitialised: each call gets an empty one.
HRESULT NextItem(IEnumVARIANT* enumerator, CComVariant& out, ULONG* fetched = nullptr) {
  out.Clear();
  return enumerator->Next(1, &out, fetched);
}

// The enumerator reads the live collection by position and keeps no snapshot, so each change below
// must show in what it delivers next.
TEST_F(ModelCollection, EnumeratorStaysSafeWhileTheCollectionChanges) {
  CComPtr<ICollection> collection = CollectionOf({kA, kB});
  CComPtr<IEnumVARIANT> enumerator = EnumeratorOf(collection);
  CComPtr<IEnumVARIANT> clone;
  // Cloned before the first read, so the clone stays at position 0 while the original moves on.
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  CComVariant out;
  ASSERT_EQ(NextItem(enumerator, out), S_OK);

  // Growing moves the item storage; the walk goes on by position.
  for (LONG i = 0; i < 200; ++i) ASSERT_EQ(collection->Add(CComVariant(i)), S_OK);
  // One item was read before the growth, so the walk goes on at position 1 with kB. Position 2
  // then holds the first number added by the loop, 0.
  ASSERT_EQ(NextItem(enumerator, out), S_OK);
  EXPECT_EQ(out, kB);
  ASSERT_EQ(NextItem(enumerator, out), S_OK);
  EXPECT_EQ(out, CComVariant(LONG(0)));

  // The enumerator now stands at position 3 of an empty collection. It has to report the end, not
  // reach for items that are gone.
  ASSERT_EQ(collection->Clear(), S_OK);
  ULONG fetched = 9;
  EXPECT_EQ(NextItem(enumerator, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The clone is still at position 0, which is past the end as well now that the count is 0.
  EXPECT_EQ(NextItem(clone, out, &fetched), S_FALSE);
  EXPECT_EQ(enumerator->Skip(1), S_FALSE);

  ASSERT_EQ(collection->Add(kX), S_OK);
  // After the reset the clone finds the item added since, although it was made long before that
  // item.
  EXPECT_EQ(clone->Reset(), S_OK);
  ASSERT_EQ(NextItem(clone, out), S_OK);
  EXPECT_EQ(out, kX);
}

// A collection that records its hooks.
class CHookedCollection
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IVariantCollectionImpl<IDispatchImpl<ICollection, &IID_ICollection>> {
 public:
  using InterfaceMap = ComInterfaceMap<ICollection, ComInterfaceAs<IDispatch, ICollection>>;

  void OnAdd(const VARIANT& item) override { Record("add", item); }
  void OnModify(const VARIANT& item) override { Record("modify", item); }
  void OnRemove(const VARIANT& item) override { Record("remove", item); }

  // The hook calls in the order they came, each with the item it was given.
  std::vector<std::pair<std::string, CComVariant>> calls;

 private:
  // Stores a copy, so the record stays readable after the collection has dropped the item.
  void Record(const char* hook, const VARIANT& item) { calls.emplace_back(hook, CComVariant(item)); }
};

TEST_F(ModelCollection, EachChangeCallsItsHook) {
  CComObject<CHookedCollection>* object = nullptr;
  ASSERT_EQ(CComObject<CHookedCollection>::CreateInstance(&object), S_OK);
  // Takes the first reference. The raw pointer stays usable for reading the record as long as this
  // one lives.
  CComPtr<ICollection> collection(object);
  collection->Add(kA);
  collection->Add(kB);
  collection->Modify(1, kX);
  collection->Remove(0);
  collection->Remove(7);  // fails: no hook
  // One item, kX, is left at this point. Clear reports it by a single remove call with an empty
  // VARIANT, not by the item itself.
  collection->Clear();
  std::vector<std::pair<std::string, CComVariant>> expected = {
      {"add", kA}, {"add", kB}, {"modify", kX}, {"remove", kA}, {"remove", CComVariant()}};
  EXPECT_EQ(object->calls, expected);
}

// The plain collection offers the methods for access by ID but refuses them, and neither the items
// nor the out value may change.
TEST_F(ModelCollection, CollectionHasNoAccessById) {
  CComPtr<ICollection> collection = CollectionOf({kA, kB});
  CComVariant id, out(u"untouched");
  EXPECT_EQ(collection->get_ItemID(0, &id, &out), E_NOTIMPL);
  EXPECT_EQ(collection->get_ItemByID(0, &out), E_NOTIMPL);
  EXPECT_EQ(collection->RemoveByID(0), E_NOTIMPL);
  EXPECT_EQ(collection->ModifyByID(0, kX), E_NOTIMPL);
  EXPECT_EQ(out, CComVariant(u"untouched"));
  EXPECT_EQ(ItemsOf(collection), (std::vector<CComVariant>{kA, kB}));
}

// ---- The collection with access by ID ---------------------------------------------------

// An automation object with one property, "ID".
class CIdObject : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;
  // Links the two calls of late binding: GetIDsOfNames hands it out for "ID", and Invoke accepts
  // no other number.
  static constexpr DISPID kIdDispid = 7;

  // The ID is set before the object is handed out. The returned pointer holds its first reference.
  static CComPtr<IDispatch> Make(const CComVariant& id) {
    CComObject<CIdObject>* object = nullptr;
    CComObject<CIdObject>::CreateInstance(&object);
    object->m_id = id;
    return CComPtr<IDispatch>(object);
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Answers for exactly one name per call. Any other name is unknown, as it would be for an object
  // that has no ID.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || !TvNamesEqual(names[0], u"ID")) return DISP_E_UNKNOWNNAME;
    ids[0] = kIdDispid;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Only reading is supported: without the property-get flag even the right number is refused.
    if (id != kIdDispid || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // VariantCopy clears the target first, so the caller must pass an initialised VARIANT. It gets
    // its own copy of the ID.
    return VariantCopy(result, &m_id);
  }

  CComVariant m_id;
};

// Binds the ID template to an interface whose index arguments are VARIANTs, so one argument can
// carry either a position or an ID.
class CIdCollection : public CComObjectRootEx<CComSingleThreadModel>,
                      public IVariantWithStandardIDCollectionImpl<
                          IDispatchImpl<IDialupCollection, &IID_IDialupCollection>> {
 public:
  using InterfaceMap =
      ComInterfaceMap<IDialupCollection, ComInterfaceAs<IDispatch, IDialupCollection>>;
};
using IdCollectionBase =
    IVariantWithStandardIDCollectionImpl<IDispatchImpl<IDialupCollection, &IID_IDialupCollection>>;

// Starts each test with three items: an object with the text ID "one" at position 0, a plain text
// at 1 and an object with the ULONG ID 2 at position 2.
class ModelIdCollection : public ModelCollection {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateComObjectAs<CComObject<CIdCollection>>(&m_collection), S_OK);
    m_first = CIdObject::Make(CComVariant(u"one"));
    m_second = CIdObject::Make(CComVariant(ULONG(2)));
    // A text item sits between them: the ID search passes it over.
    m_collection->Add(CComVariant(static_cast<IDispatch*>(m_first)));
    m_collection->Add(CComVariant(u"two"));
    m_collection->Add(CComVariant(static_cast<IDispatch*>(m_second)));
  }
  // Members outlive TearDown, so the pointers are released by hand first. Otherwise the lock count
  // checked by the base class would still include these objects.
  void TearDown() override {
    m_collection.Release();
    m_first.Release();
    m_second.Release();
    ModelCollection::TearDown();
  }

  // Compares the pointers themselves, so it expects the item to carry the same IDispatch pointer
  // that was added.
  bool IsObject(const VARIANT& v, IDispatch* expected) {
    return v.vt == VT_DISPATCH && v.pdispVal == expected;
  }

  CComPtr<IDialupCollection> m_collection;
  CComPtr<IDispatch> m_first, m_second;
};

// The type of the index decides how it is read: a LONG is a position, while text, ULONG and short
// are looked up among the objects' IDs.
TEST_F(ModelIdCollection, LongIndexIsAPositionAnythingElseAnId) {
  CComVariant out;
  ASSERT_EQ(m_collection->get_Item(CComVariant(LONG(1)), &out), S_OK);
  EXPECT_EQ(out, CComVariant(u"two"));
  ASSERT_EQ(m_collection->get_Item(CComVariant(u"one"), &out), S_OK);
  EXPECT_TRUE(IsObject(out, m_first));
  ASSERT_EQ(m_collection->get_Item(CComVariant(ULONG(2)), &out), S_OK);
  EXPECT_TRUE(IsObject(out, m_second));
  // "two" is an item's value, not an ID.
  EXPECT_EQ(m_collection->get_Item(CComVariant(u"two"), &out), E_FAIL);
  // A VT_I2 2 is an ID, and no VT_UI4 ID equals it.
  EXPECT_EQ(m_collection->get_Item(CComVariant(short(2)), &out), E_FAIL);
}

// The reference is followed before the type is looked at, so a reference to a LONG counts as a
// position too.
TEST_F(ModelIdCollection, ByReferenceIndexIsReadThrough) {
  LONG position = 2;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_I4;
  byRef.plVal = &position;
  CComVariant out;
  ASSERT_EQ(m_collection->get_Item(byRef, &out), S_OK);
  EXPECT_TRUE(IsObject(out, m_second));
}

TEST_F(ModelIdCollection, ItemIdReadsTheObjectsId) {
  CComVariant id, out;
  // The index here is a position. The call returns the item together with the ID read from it.
  ASSERT_EQ(m_collection->get_ItemID(2, &id, &out), S_OK);
  EXPECT_EQ(id, CComVariant(ULONG(2)));
  EXPECT_TRUE(IsObject(out, m_second));
  EXPECT_EQ(m_collection->get_ItemID(1, &id, &out), E_FAIL);  // a text has no ID
  EXPECT_EQ(m_collection->get_ItemID(3, &id, &out), E_FAIL);  // past the end
}

// The collection shrinks and changes step by step: x, two, object after ModifyByID, then x, two
// after the removal, then x, a.
TEST_F(ModelIdCollection, RemoveAndModifyById) {
  EXPECT_EQ(m_collection->RemoveByID(CComVariant(u"none")), E_FAIL);
  EXPECT_EQ(m_collection->ModifyByID(CComVariant(u"one"), kX), S_OK);
  CComVariant out;
  ASSERT_EQ(m_collection->get_Item(CComVariant(LONG(0)), &out), S_OK);
  EXPECT_EQ(out, kX);
  // A ULONG is not a position, so this removes the object whose ID is 2.
  EXPECT_EQ(m_collection->Remove(CComVariant(ULONG(2))), S_OK);
  LONG count = 0;
  m_collection->get_Count(&count);
  EXPECT_EQ(count, 2);
  // A LONG is a position again, so this replaces the text at position 1, which has no ID.
  EXPECT_EQ(m_collection->Modify(CComVariant(LONG(1)), kA), S_OK);
  ASSERT_EQ(m_collection->get_Item(CComVariant(LONG(1)), &out), S_OK);
  EXPECT_EQ(out, kA);
}

// The function is static, so no collection is needed. Two IDs are the same only if type and value
// both agree, and text is compared with regard to case.
TEST(ModelIdCollectionSameId, Table) {
  struct Row {
    CComVariant a, b;
    bool same;
  } rows[] = {
      {CComVariant(LONG(5)), CComVariant(ULONG(5)), false},  // types differ
      {CComVariant(ULONG(5)), CComVariant(ULONG(5)), true},
      {CComVariant(ULONG(5)), CComVariant(ULONG(6)), false},
      {CComVariant(LONG(5)), CComVariant(LONG(5)), true},
      {CComVariant(u"a"), CComVariant(u"a"), true},
      {CComVariant(u"a"), CComVariant(u"A"), false},
      {CComVariant(), CComVariant(), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IdCollectionBase::IsSameID(row.a, row.b), row.same);
  }
  CComVariant nullA, nullB;
  // The type is set directly, as VT_NULL carries no value. Two nulls count as the same ID, whereas
  // VarCmp would answer VARCMP_NULL for them.
  nullA.vt = nullB.vt = VT_NULL;
  EXPECT_TRUE(IdCollectionBase::IsSameID(nullA, nullB));
}

}  // namespace
