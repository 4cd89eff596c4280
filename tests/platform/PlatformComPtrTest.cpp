// CComPtr and CComQIPtr: reference counting on copy, move, assignment and destruction, out
// parameters, and interface discovery through QueryInterface.
#include <gtest/gtest.h>

#include "platform/ComPtr.h"

namespace {

// Exercises the smart pointers against a stack object whose visible count shows who holds a
// reference. FakeObject starts at one, and a holder should add one and give it back, so the tests
// compare refs with the number of live holders after each kind of step. Inner scopes end before
// the final check, which lets the destructors run first. The queries counter tells a plain AddRef
// from a QueryInterface call, and hasColour makes one interface disappear on demand.
inline constexpr IID IID_IFakeShape =
    TV_GUID(0x5A1B0001, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
inline constexpr IID IID_IFakeColour =
    TV_GUID(0x5A1B0002, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

struct IFakeShape : IUnknown {
  static constexpr const IID& kIid = IID_IFakeShape;
  virtual int Sides() = 0;
};

struct IFakeColour : IUnknown {
  static constexpr const IID& kIid = IID_IFakeColour;
  virtual int Hue() = 0;
};

// Two interfaces on one object; it counts references and QueryInterface calls instead of
// deleting itself.
class FakeObject final : public IFakeShape, public IFakeColour {
 public:
  // Failure leaves the count alone and out null. The call is counted before any check, so a
  // rejected call shows in queries too.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    ++queries;
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the IFakeShape base, so the identity pointer is the same whichever
    // interface asks.
    if (iid == IID_IUnknown || iid == IID_IFakeShape)
      *out = static_cast<IFakeShape*>(this);
    else if (iid == IID_IFakeColour && hasColour)
      *out = static_cast<IFakeColour*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  int Sides() override { return 4; }
  int Hue() override { return 120; }

  // Both interfaces derive from IUnknown, so a direct conversion would be ambiguous. This picks
  // the base that QueryInterface returns for IID_IUnknown.
  IUnknown* Identity() { return static_cast<IFakeShape*>(this); }

  // The initial one stands for the test itself and keeps the count above zero while the pointers
  // come and go.
  ULONG refs = 1;
  int queries = 0;
  bool hasColour = true;
};

}  // namespace

TEST(ComPtr, CountsReferences) {
  FakeObject object;
  {
    CComPtr<IFakeShape> a(&object);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(a->Sides(), 4);
    EXPECT_EQ((*a).Sides(), 4);
    CComPtr<IFakeShape> b(a);
    EXPECT_EQ(object.refs, 3u);
    // A move hands the reference over: the count stays at 3 and b becomes empty.
    CComPtr<IFakeShape> c(std::move(b));
    EXPECT_EQ(object.refs, 3u);
    EXPECT_TRUE(!b);
    CComPtr<IUnknown> base(a);  // to a base interface
    EXPECT_EQ(object.refs, 4u);
    b = a;
    EXPECT_EQ(object.refs, 5u);
    // The object, a, b, c and base make 5. Self-assignment must not drop or add one.
    b = b;
    EXPECT_EQ(object.refs, 5u);
    b = nullptr;
    EXPECT_EQ(object.refs, 4u);
    // c already holds this object, so its old reference goes while that of a moves in: 4 becomes
    // 3.
    c = std::move(a);
    EXPECT_EQ(object.refs, 3u);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c, static_cast<IFakeShape*>(&object));
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, AttachDetachCopyToRelease) {
  FakeObject object;
  CComPtr<IFakeShape> p;
  // Attach does not add a reference, so one is made by hand first: 1 becomes 2 here and stays 2
  // after Attach.
  object.AddRef();
  p.Attach(&object);  // takes the reference over
  EXPECT_EQ(object.refs, 2u);
  IFakeShape* raw = p.Detach();
  EXPECT_EQ(raw, static_cast<IFakeShape*>(&object));
  EXPECT_EQ(object.refs, 2u);
  EXPECT_TRUE(!p);
  // The detached reference has no owner until it is attached again, and would otherwise have to be
  // released by hand.
  p.Attach(raw);
  IFakeShape* copy = nullptr;
  EXPECT_EQ(p.CopyTo(&copy), S_OK);
  EXPECT_EQ(object.refs, 3u);
  copy->Release();
  EXPECT_EQ(p.CopyTo(nullptr), E_POINTER);
  p.Release();
  EXPECT_EQ(p.p, nullptr);
  EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, AddressReleasesForOutParameters) {
  FakeObject first, second;
  CComPtr<IFakeShape> p(&first);
  EXPECT_EQ(first.refs, 2u);
  // Taking the address of p releases first before second is written into it; without that, the
  // reference on first would be lost.
  EXPECT_EQ(second.QueryInterface(IID_IFakeShape, reinterpret_cast<void**>(&p)), S_OK);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 2u);
  EXPECT_EQ(p, static_cast<IFakeShape*>(&second));
}

TEST(ComPtr, QueryInterface) {
  FakeObject object;
  CComPtr<IFakeShape> shape(&object);
  CComPtr<IFakeColour> colour;
  EXPECT_EQ(shape.QueryInterface(&colour), S_OK);
  EXPECT_EQ(colour->Hue(), 120);
  EXPECT_EQ(object.refs, 3u);
  object.hasColour = false;
  // Starts non-null so that the check below proves a failed query clears it. The pointer is never
  // dereferenced.
  IFakeColour* none = reinterpret_cast<IFakeColour*>(&object);
  EXPECT_EQ(shape.QueryInterface(&none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  CComPtr<IFakeShape> empty;
  EXPECT_EQ(empty.QueryInterface(&none), E_POINTER);
  EXPECT_EQ(shape.QueryInterface(static_cast<IFakeColour**>(nullptr)), E_POINTER);

  // The two pointers hold different base addresses of one object, so comparing them directly would
  // not do. hasColour is false here, but the IUnknown answer does not depend on it.
  EXPECT_TRUE(shape.IsEqualObject(colour));
  FakeObject other;
  EXPECT_FALSE(shape.IsEqualObject(other.Identity()));
  EXPECT_FALSE(shape.IsEqualObject(nullptr));
  EXPECT_TRUE(empty.IsEqualObject(nullptr));
  colour.Release();
  EXPECT_EQ(object.refs, 2u);
  EXPECT_EQ(other.refs, 1u);
}

TEST(ComQIPtr, AsksOnConstructionAndAssignment) {
  FakeObject object;
  {
    CComQIPtr<IFakeColour> colour(object.Identity());
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->Hue(), 120);
    EXPECT_EQ(object.refs, 2u);

    int queries = object.queries;
    // The argument already has the wanted type, so one AddRef is enough and the query count stays
    // unchanged.
    CComQIPtr<IFakeColour> same(static_cast<IFakeColour*>(colour));  // already the type
    EXPECT_EQ(object.queries, queries);
    EXPECT_EQ(object.refs, 3u);

    CComPtr<IFakeShape> shape(&object);
    CComQIPtr<IFakeColour> fromSmart(shape);
    EXPECT_TRUE(fromSmart);
    EXPECT_EQ(object.refs, 5u);

    // A mere upcast would give the IUnknown inside IFakeColour. Equality with Identity() shows
    // that the object was asked.
    CComQIPtr<IUnknown> unknown(static_cast<IFakeColour*>(colour));
    EXPECT_EQ(unknown, object.Identity());
    EXPECT_EQ(object.refs, 6u);

    object.hasColour = false;
    fromSmart = shape;  // the old reference is released, the new question fails
    EXPECT_FALSE(fromSmart);
    EXPECT_EQ(object.refs, 5u);
    CComQIPtr<IFakeColour> none(object.Identity());
    EXPECT_FALSE(none);
    CComQIPtr<IFakeColour> fromNull(static_cast<IUnknown*>(nullptr));
    EXPECT_FALSE(fromNull);
    object.hasColour = true;
    none = object.Identity();
    EXPECT_TRUE(none);
    // Back at 6: the object itself, colour, same, shape, unknown and none.
    EXPECT_EQ(object.refs, 6u);
    CComQIPtr<IFakeColour> copied(none);
    EXPECT_EQ(object.refs, 7u);
  }
  EXPECT_EQ(object.refs, 1u);
}
