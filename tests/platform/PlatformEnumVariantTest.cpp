// IEnumVARIANT over a collection's live items: Next, Skip, Reset and Clone, items copied out
// with one level of reference removed, the reference on the collection, and the walk going on
// safely while items are added and removed under it. Also the enumerator over a copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/EnumSnapshot.h"
#include "platform/EnumVariant.h"

// Checks two enumerators through the same interface: one reads the collection's vector live by
// index, the other walks a private copy. CItems hands its own vector and itself to the live
// enumerator, so the items stay valid as long as that enumerator holds the collection. Take steps
// through one item at a time and turns the results into plain numbers for comparison. Values
// coming out of Next belong to the caller and are cleared there; enumerators are released before
// the module lock count is checked.
TV_DEFINE_COMPONENT_MODULE()

namespace {

inline constexpr IID IID_IItems =
    TV_GUID(0x9D4A0001, 0x4444, 0x4555, 0xB6, 0x66, 0x77, 0x77, 0x88, 0x88, 0x99, 0x01);

// A VARIANT that owns its value, as collections keep their items.
struct Item : VARIANT {
  explicit Item(LONG value) {
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
  }
  explicit Item(const char16_t* text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
  Item(const Item& other) {
    // VariantCopy clears its destination first, so the raw memory must be a valid empty VARIANT
    // before the call.
    VariantInit(this);
    VariantCopy(this, &other);
  }
  Item& operator=(const Item& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
  }
  // Frees an owned string. For a VT_BYREF item the value pointed at is left alone, so such items
  // may refer to a caller's variables.
  ~Item() { VariantClear(this); }
};

struct IItems : IUnknown {
  static constexpr const IID& kIid = IID_IItems;
};

int g_collectionsDestroyed = 0;

class CItems : public CComObjectRootEx<CComSingleThreadModel>, public IItems {
 public:
  using InterfaceMap = ComInterfaceMap<IItems>;
  using Enumerator = CComEnumVariantOnContainer<std::vector<Item>>;
  ~CItems() { ++g_collectionsDestroyed; }

  // Passes the address of the vector, not a copy, with this object as the owner to keep alive. The
  // caller must release the result.
  IEnumVARIANT* NewEnum() {
    IEnumVARIANT* enumerator = nullptr;
    EXPECT_EQ(
        Enumerator::Create(this, &items, IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)),
        S_OK);
    return enumerator;
  }

  std::vector<Item> items;
};

class EnumVariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_collectionsDestroyed = 0;
    ASSERT_EQ(CComObject<CItems>::CreateInstance(&m_collection), S_OK);
    m_collection->AddRef();
  }
  void TearDown() override {
    if (m_collection) m_collection->Release();
    EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  }

  void Fill(std::initializer_list<LONG> values) {
    for (LONG v : values) m_collection->items.emplace_back(v);
  }

  // The values that n calls of Next(1) deliver, -1 for each call that gave S_FALSE.
  static std::vector<LONG> Take(IEnumVARIANT* enumerator, int n) {
    std::vector<LONG> got;
    for (int i = 0; i < n; ++i) {
      VARIANT v;
      HRESULT hr = enumerator->Next(1, &v, nullptr);
      if (hr != S_OK) {
        // A failed call is noted and the loop goes on, so calls past the end are tested too. Tests
        // must not use -1 as an item.
        got.push_back(-1);
        continue;
      }
      EXPECT_EQ(v.vt, VT_I4);
      got.push_back(v.lVal);
      VariantClear(&v);
    }
    return got;
  }

  CComObject<CItems>* m_collection = nullptr;
};

TEST_F(EnumVariantTest, NextDeliversCopiesAndReportsAShortFetch) {
  m_collection->items.emplace_back(10);
  m_collection->items.emplace_back(u"two");
  IEnumVARIANT* enumerator = m_collection->NewEnum();
  VARIANT got[3];
  // Made empty first so that the untouched third element can be recognised after a short fetch.
  for (VARIANT& v : got) VariantInit(&v);
  ULONG fetched = 99;
  EXPECT_EQ(enumerator->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].vt, VT_I4);
  EXPECT_EQ(got[0].lVal, 10);
  ASSERT_EQ(got[1].vt, VT_BSTR);
  // Different string pointers show that the caller received its own copy, which it has to clear.
  EXPECT_NE(got[1].bstrVal, m_collection->items[1].bstrVal);
  EXPECT_EQ(std::u16string(got[1].bstrVal, SysStringLen(got[1].bstrVal)), u"two");
  EXPECT_EQ(got[2].vt, VT_EMPTY);
  VariantClear(&got[0]);
  VariantClear(&got[1]);

  fetched = 99;
  EXPECT_EQ(enumerator->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // Asking for more than one item without a place for the count is refused.
  EXPECT_EQ(enumerator->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), E_POINTER);
  // Zero items asked for are zero delivered, so this succeeds even at the end.
  EXPECT_EQ(enumerator->Next(0, got, &fetched), S_OK);
  enumerator->Release();
}

TEST_F(EnumVariantTest, ItemsComeOutWithoutTheirReference) {
  LONG target = 42;
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4;
  inner.lVal = 43;
  // Built as a plain number, then turned into a reference by overwriting its type and pointer.
  Item byLong(0);
  byLong.vt = VT_I4 | VT_BYREF;
  byLong.plVal = &target;
  Item byVariant(0);
  byVariant.vt = VT_VARIANT | VT_BYREF;
  byVariant.pvarVal = &inner;
  // The copy in the vector still points at target, so the local must outlive the item.
  m_collection->items.push_back(byLong);
  m_collection->items.push_back(byVariant);
  IEnumVARIANT* enumerator = m_collection->NewEnum();
  // Take also checks for a bare VT_I4, so both forms of reference must be resolved: 42 comes from
  // target, 43 through inner.
  EXPECT_EQ(Take(enumerator, 2), (std::vector<LONG>{42, 43}));
  enumerator->Release();
  // The items point at this function's locals and so are removed before those end.
  m_collection->items.clear();
}

TEST_F(EnumVariantTest, SkipResetAndClonesKeepTheirOwnPosition) {
  Fill({1, 2, 3, 4});
  IEnumVARIANT* enumerator = m_collection->NewEnum();
  EXPECT_EQ(Take(enumerator, 1), (std::vector<LONG>{1}));
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  // The clone starts at index 1, where the original stood, and delivers 2 without moving it.
  EXPECT_EQ(Take(clone, 1), (std::vector<LONG>{2}));
  EXPECT_EQ(enumerator->Skip(2), S_OK);
  // Skipping from index 1 passes 2 and 3, so 4 comes next and then the end.
  EXPECT_EQ(Take(enumerator, 2), (std::vector<LONG>{4, -1}));
  EXPECT_EQ(Take(clone, 1), (std::vector<LONG>{3}));
  // One item was left, so a skip of five falls short and leaves the clone at the end.
  EXPECT_EQ(clone->Skip(5), S_FALSE);
  EXPECT_EQ(Take(clone, 1), (std::vector<LONG>{-1}));
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(Take(clone, 1), (std::vector<LONG>{1}));
  EXPECT_EQ(enumerator->Clone(nullptr), E_POINTER);
  clone->Release();
  enumerator->Release();
}

TEST_F(EnumVariantTest, SurvivesItemsAddedAndRemovedWhileItRuns) {
  Fill({1, 2, 3});
  IEnumVARIANT* enumerator = m_collection->NewEnum();
  EXPECT_EQ(Take(enumerator, 2), (std::vector<LONG>{1, 2}));
  // Enough additions to move the storage; the walk goes on at the same index.
  for (LONG v = 4; v < 1000; ++v) m_collection->items.emplace_back(v);
  // The position is an index, not an iterator, so it survives the move of the storage: indexes 2
  // and 3 give 3 and 4.
  EXPECT_EQ(Take(enumerator, 2), (std::vector<LONG>{3, 4}));
  // Removing items before the position shifts the rest under it.
  m_collection->items.erase(m_collection->items.begin(), m_collection->items.begin() + 2);
  // The walk stands at index 4. With 1 and 2 gone the vector starts at 3, so index 4 now holds 7,
  // and 5 and 6 are passed over.
  EXPECT_EQ(Take(enumerator, 1), (std::vector<LONG>{7}));
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  // Removing everything past the position ends the walk, also for a skip.
  m_collection->items.resize(3, Item(0));
  m_collection->items.shrink_to_fit();
  // The position is 5 but three items remain, so the size must be checked anew on each call.
  EXPECT_EQ(Take(enumerator, 1), (std::vector<LONG>{-1}));
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  m_collection->items.clear();
  EXPECT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Take(enumerator, 1), (std::vector<LONG>{-1}));
  m_collection->items.emplace_back(9);
  // Having met the end is not remembered: the position is still 0, and the newly added item is
  // delivered.
  EXPECT_EQ(Take(enumerator, 1), (std::vector<LONG>{9}));
  clone->Release();
  enumerator->Release();
}

TEST_F(EnumVariantTest, HoldsItsCollectionAlive) {
  Fill({5, 6});
  IEnumVARIANT* enumerator = m_collection->NewEnum();
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  m_collection->Release();
  m_collection = nullptr;
  // The clone is now the last holder, so it must have taken its own reference on the collection.
  enumerator->Release();
  EXPECT_EQ(g_collectionsDestroyed, 0);
  EXPECT_EQ(Take(clone, 3), (std::vector<LONG>{5, 6, -1}));
  clone->Release();
  EXPECT_EQ(g_collectionsDestroyed, 1);
}

TEST_F(EnumVariantTest, CreateChecksItsArguments) {
  // A non-null start value shows that a refused Create clears the result.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(CItems::Enumerator::Create(nullptr, &m_collection->items, IID_IEnumVARIANT, &out),
            E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CItems::Enumerator::Create(m_collection, nullptr, IID_IEnumVARIANT, &out),
            E_INVALIDARG);
  EXPECT_EQ(
      CItems::Enumerator::Create(m_collection, &m_collection->items, IID_IEnumVARIANT, nullptr),
      E_POINTER);
  // An enumerator that cannot answer the interface asked for lets its collection go.
  EXPECT_EQ(CItems::Enumerator::Create(m_collection, &m_collection->items, IID_IItems, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  m_collection->AddRef();
  // One means that the fixture alone holds the collection, so the failed Create left no reference
  // behind.
  EXPECT_EQ(m_collection->Release(), 1u);
  ASSERT_EQ(CItems::Enumerator::Create(m_collection, &m_collection->items, IID_IUnknown, &out),
            S_OK);
  static_cast<IUnknown*>(out)->Release();
}

TEST(EnumVariantSnapshot, WalksACopyTakenAtCreation) {
  std::vector<Item> items{Item(1), Item(u"x"), Item(3)};
  IEnumVARIANT* enumerator = nullptr;
  ASSERT_EQ(CComEnumVariantSnapshot::Create(items, IID_IEnumVARIANT,
                                            reinterpret_cast<void**>(&enumerator)),
            S_OK);
  // Emptying the source vector must not affect the walk, unlike with the live enumerator.
  items.clear();
  VARIANT got[2];
  ULONG fetched = 0;
  ASSERT_EQ(enumerator->Next(2, got, &fetched), S_OK);
  EXPECT_EQ(got[0].lVal, 1);
  ASSERT_EQ(got[1].vt, VT_BSTR);
  EXPECT_EQ(std::u16string(got[1].bstrVal), u"x");
  VariantClear(&got[0]);
  VariantClear(&got[1]);
  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  // The clone stands at index 2 and must keep the copied items usable without the enumerator it
  // came from.
  enumerator->Release();
  EXPECT_EQ(clone->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].lVal, 3);
  EXPECT_EQ(clone->Reset(), S_OK);
  // Skipping exactly to the end is a success; the next step beyond it is not.
  EXPECT_EQ(clone->Skip(3), S_OK);
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  clone->Release();
  // This test does not use the fixture, so it checks for leftover objects itself.
  EXPECT_EQ(ComponentModule().GetLockCount(), 0);
}

}  // namespace
