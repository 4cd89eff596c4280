// Late binding through the generic IDispatch: small objects implement generated interfaces
// (only their typed slots) and are driven by name as a script host drives them: name lookup,
// gets and puts, argument coercion and defaults, the default member, For Each and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/Tessaravine.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/DispatchImpl.h"
#include "platform/ErrorInfo.h"
#include "support/LateBound.h"

using testsupport::LateBound;
using testsupport::LateResult;

namespace {

// IUnknown for the test objects: one dual interface, also answered as IDispatch.
template <class I>
class TestObject : public IDispatchImpl<I, &I::kIid, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != I::kIid) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  // A plain counter without interlocked operations, so these objects must stay on one thread.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so that outside code ends an object through Release and not by deleting it.
  virtual ~TestObject() = default;

 private:
  // Starts at 1: the creator owns the first reference, which Make hands to its smart pointer.
  ULONG refs_ = 1;
};

// Leaves a rich error on the thread, as a failing member does before it returns its HRESULT. The
// texts are set through ICreateErrorInfo, and the same object is then passed on as IErrorInfo.
void SetThreadError(const char16_t* description, const char16_t* source) {
  CComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  create->SetSource(const_cast<LPOLESTR>(source));
  CComQIPtr<IErrorInfo> info(create.p);
  ASSERT_TRUE(info);
  SetErrorInfo(0, info);
}

class TestEnum final : public IEnumVARIANT {
 public:
  // Takes the items by value, so a running enumeration has its own snapshot and does not notice
  // items added to or removed from the collection.
  explicit TestEnum(std::vector<CComVariant> items) : items_(std::move(items)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumVARIANT) return E_NOINTERFACE;
    *ppv = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Hands out up to celt items and returns S_FALSE when there were fewer. With three items, two
  // calls of Next(2) give two with S_OK and then one with S_FALSE.
  HRESULT Next(ULONG celt, VARIANT* out, ULONG* fetched) override {
    ULONG n = 0;
    for (; n < celt && next_ < items_.size(); ++n, ++next_) {
      // VariantCopy clears its destination first, so the caller's slots, which may hold anything,
      // must be initialised before it.
      VariantInit(&out[n]);
      VariantCopy(&out[n], &items_[next_]);
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    // May leave next_ beyond the end. Next compares with less-than and then hands out nothing,
    // until Reset goes back to the start.
    next_ += celt;
    return next_ <= items_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

 private:
  ~TestEnum() = default;
  ULONG refs_ = 1;
  std::vector<CComVariant> items_;
  size_t next_ = 0;
};

// A collection of VARIANTs: enough of ICollection to drive every kind of member.
class TestCollection final : public TestObject<ICollection> {
 public:
  HRESULT get__NewEnum(IUnknown** pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = new TestEnum(items_);
    return S_OK;
  }
  // A negative index counts as 0. The coercion test needs this: True arrives as -1 and must give
  // the first item.
  HRESULT get_Item(LONG Index, VARIANT* pVal) override {
    if (!pVal) return E_POINTER;
    if (Index < 0) Index = 0;
    if (static_cast<size_t>(Index) >= items_.size()) return E_FAIL;  // no description
    // Follows a by-reference value to what it points to, so the caller gets a copy of its own.
    return VariantCopyInd(pVal, &items_[Index]);
  }
  HRESULT get_Count(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT Add(VARIANT Item) override {
    // Records the type before the copy below resolves a reference, so a test can tell whether the
    // argument arrived by reference.
    lastAddType = Item.vt;
    CComVariant copy;
    HRESULT hr = VariantCopyInd(&copy, &Item);
    if (SUCCEEDED(hr)) items_.push_back(std::move(copy));
    return hr;
  }
  // The member that fails with a description: it sets a thread error before returning, where
  // get_Item fails with a bare E_FAIL. The error tests need both.
  HRESULT Remove(LONG Index) override {
    if (Index < 0 || static_cast<size_t>(Index) >= items_.size()) {
      SetThreadError(u"Index out of range", u"Tests.Collection");
      return E_INVALIDARG;
    }
    items_.erase(items_.begin() + Index);
    return S_OK;
  }
  HRESULT Clear() override {
    items_.clear();
    return S_OK;
  }
  HRESULT Modify(LONG Index, VARIANT Item) override {
    if (Index < 0 || static_cast<size_t>(Index) >= items_.size()) return E_FAIL;
    return VariantCopyInd(&items_[Index], &Item);
  }
  // Has an [out] parameter besides the return value. The item is fetched first, so a bad index
  // fails before pID is touched; after that the id is ten times the index, 20 for index 2.
  HRESULT get_ItemID(LONG Index, VARIANT* pID, VARIANT* pVal) override {
    if (!pID || !pVal) return E_POINTER;
    HRESULT hr = get_Item(Index, pVal);
    if (FAILED(hr)) return hr;
    // Frees what the caller's VARIANT held before it is overwritten with a number.
    VariantClear(pID);
    pID->vt = VT_I4;
    pID->lVal = Index * 10;
    return S_OK;
  }
  HRESULT get_ItemByID(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT RemoveByID(LONG) override { return E_NOTIMPL; }
  HRESULT ModifyByID(LONG, VARIANT) override { return E_NOTIMPL; }

  VARTYPE lastAddType = VT_EMPTY;

 private:
  std::vector<CComVariant> items_;
};

class TestMailAddress final : public TestObject<IMailAddress> {
 public:
  HRESULT get_Address(BSTR* pVal) override { return Out(address, pVal); }
  HRESULT put_Address(BSTR newVal) override { return In(newVal, &address); }
  HRESULT get_NameRaw(BSTR* pVal) override { return Out(name, pVal); }
  HRESULT put_NameRaw(BSTR newVal) override { return In(newVal, &name); }
  HRESULT get_Name(BSTR* pVal) override { return Out(name, pVal); }
  HRESULT put_Name(BSTR newVal) override { return In(newVal, &name); }
  // Built from address at each call. It has a get and no put, as Charset has a put and no get,
  // which gives the tests both one-sided cases.
  HRESULT get_RouteAddress(BSTR* pVal) override { return Out(u"<" + address + u">", pVal); }
  HRESULT put_Charset(BSTR newVal) override { return In(newVal, &charset); }

  std::u16string address, name, charset;

 private:
  static HRESULT Out(const std::u16string& s, BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringU16(s);
    return S_OK;
  }
  static HRESULT In(BSTR text, std::u16string* to) {
    *to = BstrToU16(text);
    return S_OK;
  }
};

// Optional arguments with a default, and an object argument.
class TestSocket final : public TestObject<IClientSocket> {
 public:
  // Stores what arrives, so a test can read in port and server which values the dispatcher filled
  // in.
  HRESULT ConnectSMTP(BSTR strServer, LONG nPort, VARIANT_BOOL* pRet) override {
    if (!pRet) return E_POINTER;
    server = BstrToU16(strServer);
    port = nPort;
    *pRet = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT DisconnectSMTP(VARIANT_BOOL* pRet) override {
    *pRet = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT PrepareSMTP(IDispatch* pDecoder, VARIANT_BOOL* pbvarResult) override {
    // Kept without a reference and just compared by the tests, so it must not be called through
    // later.
    decoder = pDecoder;
    *pbvarResult = pDecoder ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetResultSMTP(VARIANT_BOOL* pbvarResult) override {
    *pbvarResult = VARIANT_TRUE;
    return S_OK;
  }

  std::u16string server;
  // -1 means that ConnectSMTP was not reached; the defaults test puts it back before each row.
  LONG port = -1;
  IDispatch* decoder = nullptr;  // not held
};

// VARIANT properties, which accept a put by reference.
class TestOptionValue final : public TestObject<IOptionValue> {
 public:
  HRESULT get_ID(VARIANT* pVal) override { return VariantCopy(pVal, &id); }
  // Takes a copy, since the argument still belongs to the caller after the put.
  HRESULT put_ID(VARIANT newVal) override { return id.Copy(&newVal); }
  HRESULT get_IsValueOfOption(VARIANT* pVal) override { return VariantCopy(pVal, &isValue); }
  HRESULT put_IsValueOfOption(VARIANT newVal) override { return isValue.Copy(&newVal); }
  HRESULT get_XValue(VARIANT* pVal) override { return VariantCopy(pVal, &xValue); }
  HRESULT put_XValue(VARIANT newVal) override { return xValue.Copy(&newVal); }

  CComVariant id, isValue, xValue;
};

// Attach takes over the reference a new object starts with. Plain assignment would add a second
// one, and the object would not be freed.
template <class T>
CComPtr<T> Make() {
  CComPtr<T> p;
  p.Attach(new T());
  return p;
}

// The result points at target and does not own it, so target must live as long as the argument is
// in use.
CComVariant ByRef(LONG* target) {
  CComVariant v;
  v.vt = VT_BYREF | VT_I4;
  v.plVal = target;
  return v;
}

CComVariant ByRef(BSTR* target) {
  CComVariant v;
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = target;
  return v;
}

// A reference to a whole VARIANT is how a script host passes a variable; the receiver may then
// change its type as well as its value.
CComVariant ByRef(VARIANT* target) {
  CComVariant v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// The conventional mark for an argument left out in the middle of a call: an error value with
// DISP_E_PARAMNOTFOUND, which keeps the later arguments in place.
CComVariant Missing() { return CComVariant(DISP_E_PARAMNOTFOUND, VT_ERROR); }

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Error information lives on the thread, so an earlier test's leftovers are cleared before
    // each test.
    SetErrorInfo(0, nullptr);
    coll = Make<TestCollection>();
    // Every test starts with "a", "b" and "c" at the indexes 0, 1 and 2.
    for (const char16_t* item : {u"a", u"b", u"c"}) coll->Add(CComVariant(item));
  }
  CComPtr<TestCollection> coll;
  LateBound Late() { return LateBound(static_cast<ICollection*>(coll.p)); }
};

// The same object is read and changed through its typed slots and by name in turn; a difference
// would mean that the two ways reach different members.
TEST_F(DispatchTest, EarlyAndLateBoundReachTheSameSlots) {
  LONG count = 0;
  ASSERT_EQ(coll->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Late().Get(u"Count").value, CComVariant(3));
  EXPECT_EQ(Late().Call(u"Add", {CComVariant(u"d")}).hr, S_OK);
  ASSERT_EQ(coll->get_Count(&count), S_OK);
  EXPECT_EQ(count, 4);

  UINT infos = 0;
  EXPECT_EQ(coll->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 1u);
}

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
  // The first name is the member and the others are its parameters. Modify with "item" and "INDEX"
  // gives 5, 1, 0: the member's DISPID, then the positions of the parameters, in the order asked.
  // A name that is not found gets DISPID_UNKNOWN while the others are still resolved, unless the
  // member itself is unknown.
  struct Row {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } rows[] = {
      {{u"Count"}, S_OK, {1}},
      {{u"COUNT"}, S_OK, {1}},
      {{u"cOuNt"}, S_OK, {1}},
      {{u"_newenum"}, S_OK, {DISPID_NEWENUM}},
      {{u"item"}, S_OK, {DISPID_VALUE}},
      {{u"Modify", u"item", u"INDEX"}, S_OK, {5, 1, 0}},
      {{u"ItemID", u"pid"}, S_OK, {6, 1}},
      {{u"Modify", u"Bogus", u"Index"}, DISP_E_UNKNOWNNAME, {5, DISPID_UNKNOWN, 0}},
      {{u"NoSuchMember", u"Index"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
      {{u"Coun"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{u""}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.names[0].begin(), row.names[0].end()));
    std::vector<DISPID> ids;
    EXPECT_EQ(Late().IdsOf(row.names, &ids), row.hr);
    EXPECT_EQ(ids, row.ids);
  }

  std::u16string name = u"Count";
  LPOLESTR names[] = {name.data()};
  DISPID id = 99;
  // The interface argument is reserved and must be IID_NULL, so even IID_IDispatch is turned down
  // although the name exists.
  EXPECT_EQ(coll->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST(DispatchNames, CaseFoldingIsTheSameForEveryLocale) {
  struct Row {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } rows[] = {
      {u"Subject", u"SUBJECT", true},
      {u"\u00C4\u00D6\u00DC\u00C0\u00DE", u"\u00E4\u00F6\u00FC\u00E0\u00FE", true},  // Latin-1
      {u"\u0100\u0139\u0178\u017D", u"\u0101\u013A\u00FF\u017E", true},              // Latin A
      {u"\u0391\u03A3\u038F", u"\u03B1\u03C3\u03CE", true},                          // Greek
      {u"\u03C2", u"\u03A3", true},                                                  // final sigma
      {u"\u0416\u0401", u"\u0436\u0451", true},                                      // Cyrillic
      {u"\u212Aelvin", u"kelvin", true},                                             // Kelvin sign
      {u"\u017Fubject", u"SUBJECT", true},                                           // long s
      {u"I", u"\u0131", false},  // no Turkish dotless i
      {u"\u0130", u"i", false},
      {u"\u00D7", u"\u00F7", false},  // signs, not letters
      {u"Count", u"Counts", false},
      {u"", u"", true},
  };
  // Prints the first code unit on failure; for the empty string that is the terminator, 0.
  for (const Row& row : rows) EXPECT_EQ(TvNamesEqual(row.a, row.b), row.equal) << int(row.a[0]);
}

// Script hosts often cannot tell a property read from a call without arguments and pass both
// flags, so a member must be found if either fits. With one flag alone, the kind of member has to
// match.
TEST_F(DispatchTest, PropertyGetAndMethodFlags) {
  struct Row {
    const char16_t* name;
    WORD flags;
    LateBound::Args args;
    HRESULT hr;
  } rows[] = {
      {u"Count", DISPATCH_PROPERTYGET, {}, S_OK},
      {u"Count", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, S_OK},
      {u"Count", DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {u"Count", DISPATCH_PROPERTYPUT, {CComVariant(1)}, DISP_E_MEMBERNOTFOUND},
      {u"Clear", DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
      {u"Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {CComVariant(1)}, S_OK},
      {u"Remove", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {CComVariant(2)}, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
    EXPECT_EQ(Late().InvokeByName(row.name, row.flags, row.args).hr, row.hr);
  }
  // No member has this DISPID, so the call must fail at the lookup.
  EXPECT_EQ(Late().Invoke(4711, DISPATCH_METHOD).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Late().Items().size(), 2u);  // Remove(2) ran once
}

TEST_F(DispatchTest, DefaultMemberIsItem) {
  EXPECT_EQ(Late().Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {CComVariant(1)}).value,
            CComVariant(u"b"));
  EXPECT_EQ(
      Late().Invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {CComVariant(2)}).value,
      CComVariant(u"c"));
  // The default member still needs its Index, so a call without arguments fails before get_Item
  // runs.
  EXPECT_EQ(Late().Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET).hr, DISP_E_BADPARAMCOUNT);
  // Index 7 reaches get_Item, which fails without a description, so its own E_FAIL comes back
  // instead of DISP_E_EXCEPTION.
  EXPECT_EQ(Late().Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {CComVariant(7)}).hr, E_FAIL);

  // An interface without a default member has nothing at DISPID_VALUE.
  auto address = Make<TestMailAddress>();
  EXPECT_EQ(LateBound(address.p).Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET).hr,
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, ForEachWalksNewEnum) {
  std::vector<CComVariant> items = Late().Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], CComVariant(u"a"));
  EXPECT_EQ(items[2], CComVariant(u"c"));
  // The enumerator is passed as a bare IUnknown; the host asks it for IEnumVARIANT itself.
  EXPECT_EQ(Late().Get(u"_NewEnum").value.vt, VT_UNKNOWN);

  auto address = Make<TestMailAddress>();
  // An object without _NewEnum cannot be walked, and the failed lookup is what the caller sees.
  EXPECT_EQ(LateBound(address.p).ForEach([](const VARIANT&) {}), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, ArgumentsAreCoercedToTheirDeclaredType) {
  // The three locals are the targets of the by-reference rows and must outlive them.
  LONG one = 1;
  CComBSTR two(u"2");
  CComVariant inner(2);
  struct Row {
    const char* note;
    CComVariant index;
    HRESULT hr;
    const char16_t* item;
  } rows[] = {
      {"I4", CComVariant(1), S_OK, u"b"},
      {"BSTR digits", CComVariant(u"2"), S_OK, u"c"},
      {"R8", CComVariant(1.0), S_OK, u"b"},
      {"I2", CComVariant(short(2)), S_OK, u"c"},
      {"BOOL true is -1, so the first", CComVariant(true), S_OK, u"a"},
      {"by reference I4", ByRef(&one), S_OK, u"b"},
      {"by reference BSTR", ByRef(&two), S_OK, u"c"},
      {"by reference VARIANT", ByRef(&inner), S_OK, u"c"},
      {"BSTR not a number", CComVariant(u"x"), DISP_E_TYPEMISMATCH, nullptr},
      {"R8 too large", CComVariant(1e12), DISP_E_OVERFLOW, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    LateResult r = Late().Get(u"Item", {row.index});
    EXPECT_EQ(r.hr, row.hr);
    if (row.item) {
      EXPECT_EQ(r.value, CComVariant(row.item));
    } else {
      // Item has one argument, so the one at fault is at 0.
      EXPECT_EQ(r.argErr, 0u);
    }
  }
  // puArgErr counts in the reversed array: Modify(Index, Item) has Index at 1.
  EXPECT_EQ(Late().Call(u"Modify", {CComVariant(u"x"), CComVariant(u"z")}).argErr, 1u);
}

// A parameter declared as VARIANT is passed through without coercion, reference included.
// Resolving it is left to Add, which stores 42 as the fourth item, index 3.
TEST_F(DispatchTest, VariantParametersArriveAsGiven) {
  LONG target = 42;
  EXPECT_EQ(Late().Call(u"Add", {ByRef(&target)}).hr, S_OK);
  EXPECT_EQ(coll->lastAddType, VT_BYREF | VT_I4);
  EXPECT_EQ(Late().Get(u"Item", {CComVariant(3)}).value, CComVariant(42));
}

TEST_F(DispatchTest, OutParametersByReference) {
  CComVariant id;
  // Two arguments for three parameters: the retval pVal is not passed but comes back as the
  // result, while pID needs a reference to write to.
  LateResult r = Late().Get(u"ItemID", {CComVariant(2), ByRef(&id)});
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value, CComVariant(u"c"));
  EXPECT_EQ(id, CComVariant(20));

  // An [out] argument that is no reference cannot receive anything.
  r = Late().Get(u"ItemID", {CComVariant(2), CComVariant(0)});
  EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(r.argErr, 0u);

  // Named arguments by their parameter positions.
  CComVariant named;
  // Each pair is a parameter position and its value, given here out of order. Index is 1, so the
  // id written through pID is 10.
  r = Late().InvokeByName(u"ItemID", DISPATCH_PROPERTYGET, {},
                          {{1, ByRef(&named)}, {0, CComVariant(1)}});
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(named, CComVariant(10));

  // The value of a call whose caller wants none is released (the sanitizer build checks).
  DISPID countId = 1;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(
      coll->Invoke(countId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
      S_OK);
  // A null DISPPARAMS counts as no arguments, and Item needs one.
  EXPECT_EQ(coll->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr,
                         nullptr),
            DISP_E_BADPARAMCOUNT);
}

TEST_F(DispatchTest, ArgumentCountsAndNames) {
  // args are given in declared order, and named pairs a position with a value. A required argument
  // that is absent by count gives DISP_E_BADPARAMCOUNT; one marked missing, or left as a gap
  // between named ones, gives DISP_E_PARAMNOTOPTIONAL. In the "named twice" row, position 0 is
  // already taken by the positional argument.
  struct Row {
    const char* note;
    const char16_t* name;
    LateBound::Args args;
    LateBound::NamedArgs named;
    HRESULT hr;
  } rows[] = {
      {"too many", u"Clear", {CComVariant(1)}, {}, DISP_E_BADPARAMCOUNT},
      {"too few", u"Modify", {CComVariant(0)}, {}, DISP_E_BADPARAMCOUNT},
      {"required left out", u"Modify", {Missing(), CComVariant(u"x")}, {}, DISP_E_PARAMNOTOPTIONAL},
      {"named gap", u"Modify", {}, {{1, CComVariant(u"x")}}, DISP_E_PARAMNOTOPTIONAL},
      {"named beyond", u"Modify", {CComVariant(0)}, {{7, CComVariant(u"x")}}, DISP_E_PARAMNOTFOUND},
      {"named twice",
       u"Modify",
       {CComVariant(0)},
       {{0, CComVariant(1)}, {1, CComVariant(u"x")}},
       DISP_E_PARAMNOTFOUND},
      {"named in any order", u"Modify", {}, {{1, CComVariant(u"x")}, {0, CComVariant(0)}}, S_OK},
      {"put name on a method",
       u"Clear",
       {},
       {{DISPID_PROPERTYPUT, CComVariant(1)}},
       DISP_E_PARAMNOTFOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    EXPECT_EQ(Late().InvokeByName(row.name, DISPATCH_METHOD, row.args, row.named).hr, row.hr);
  }
  // Shows the effect of the one row that succeeds: names in reverse order still put "x" at index
  // 0.
  EXPECT_EQ(Late().Get(u"Item", {CComVariant(0)}).value, CComVariant(u"x"));
}

TEST(DispatchProperties, PutGetAndPutRef) {
  auto address = Make<TestMailAddress>();
  LateBound late(address.p);
  EXPECT_EQ(late.Put(u"Address", CComVariant(u"a@b.example")).hr, S_OK);
  EXPECT_EQ(address->address, u"a@b.example");
  EXPECT_EQ(late.Get(u"address").value, CComVariant(u"a@b.example"));
  EXPECT_EQ(late.Get(u"RouteAddress").value, CComVariant(u"<a@b.example>"));

  // A number put into a text property is coerced; a put-only property has no get.
  EXPECT_EQ(late.Put(u"Charset", CComVariant(8859)).hr, S_OK);
  // The number 8859 arrives at the BSTR parameter as the text "8859".
  EXPECT_EQ(address->charset, u"8859");
  EXPECT_EQ(late.Get(u"Charset").hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(late.Put(u"RouteAddress", CComVariant(u"x")).hr, DISP_E_MEMBERNOTFOUND);
  // By reference only where the property can hold an object.
  EXPECT_EQ(late.PutRef(u"Address", CComVariant(u"x")).hr, DISP_E_MEMBERNOTFOUND);
  // A put without the named argument takes its last argument as the value.
  EXPECT_EQ(late.InvokeByName(u"Name", DISPATCH_PROPERTYPUT, {CComVariant(u"Ann")}).hr, S_OK);
  EXPECT_EQ(address->name, u"Ann");
  // With neither a named value nor a positional argument, there is nothing to put.
  EXPECT_EQ(late.InvokeByName(u"Name", DISPATCH_PROPERTYPUT).hr, DISP_E_BADPARAMCOUNT);

  // XValue is a VARIANT and can hold an object, so the put by reference refused for Address above
  // is accepted here and the object arrives unchanged.
  auto value = Make<TestOptionValue>();
  LateBound option(value.p);
  CComVariant object(static_cast<IDispatch*>(address.p));
  EXPECT_EQ(option.PutRef(u"XValue", object).hr, S_OK);
  EXPECT_EQ(value->xValue.vt, VT_DISPATCH);
  EXPECT_EQ(value->xValue.pdispVal, static_cast<IDispatch*>(address.p));
  EXPECT_EQ(option.Put(u"ID", CComVariant(u"Subject")).hr, S_OK);
  EXPECT_EQ(option.Get(u"id").value, CComVariant(u"Subject"));
  value->xValue.Clear();
}

TEST(DispatchDefaults, OmittedOptionalArgumentsTakeTheirDefault) {
  auto socket = Make<TestSocket>();
  LateBound late(socket.p);
  DISPID portId = DISPID_UNKNOWN;
  std::vector<DISPID> ids;
  // Parameter names resolve to their positions, so nPort is 1; the "named" row below uses that
  // number.
  ASSERT_EQ(late.IdsOf({u"ConnectSMTP", u"nPort"}, &ids), S_OK);
  portId = ids[1];
  EXPECT_EQ(portId, 1);

  struct Row {
    const char* note;
    LateBound::Args args;
    LateBound::NamedArgs named;
    HRESULT hr;
    // The port the socket must have seen; -1 stands for a call that was refused before the slot
    // ran.
    LONG port;
  } rows[] = {
      {"omitted", {CComVariant(u"mx")}, {}, S_OK, 25},
      {"marked missing", {CComVariant(u"mx"), Missing()}, {}, S_OK, 25},
      {"given", {CComVariant(u"mx"), CComVariant(2525)}, {}, S_OK, 2525},
      {"given as text", {CComVariant(u"mx"), CComVariant(u"587")}, {}, S_OK, 587},
      {"named", {}, {{1, CComVariant(465)}, {0, CComVariant(u"mx")}}, S_OK, 465},
      {"server missing", {}, {}, DISP_E_BADPARAMCOUNT, -1},
      {"server marked missing", {Missing(), CComVariant(26)}, {}, DISP_E_PARAMNOTOPTIONAL, -1},
      {"one too many",
       {CComVariant(u"mx"), CComVariant(1), CComVariant(2)},
       {},
       DISP_E_BADPARAMCOUNT,
       -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    // Wipes the previous row's port, so a refused call cannot pass on an old value.
    socket->port = -1;
    LateResult r = late.InvokeByName(u"ConnectSMTP", DISPATCH_METHOD, row.args, row.named);
    EXPECT_EQ(r.hr, row.hr);
    EXPECT_EQ(socket->port, row.port);
    if (SUCCEEDED(row.hr)) {
      // The retval pRet comes back as the result of the call, not as an argument.
      EXPECT_EQ(r.value, CComVariant(true));
      EXPECT_EQ(socket->server, u"mx");
    }
  }
}

TEST(DispatchObjects, ObjectArgumentsAndNothing) {
  auto socket = Make<TestSocket>();
  auto address = Make<TestMailAddress>();
  LateBound late(socket.p);
  EXPECT_EQ(late.Call(u"PrepareSMTP", {CComVariant(static_cast<IDispatch*>(address.p))}).value,
            CComVariant(true));
  // Compared as IDispatch pointers, since the socket stored the pointer it was given in that form.
  EXPECT_EQ(socket->decoder, static_cast<IDispatch*>(address.p));
  // An IUnknown argument is asked for IDispatch; a null object stays null.
  EXPECT_EQ(late.Call(u"PrepareSMTP", {CComVariant(static_cast<IUnknown*>(address.p))}).hr, S_OK);
  EXPECT_EQ(socket->decoder, static_cast<IDispatch*>(address.p));
  // A null object is a valid argument: the method runs, sees null and answers false. Text, by
  // contrast, cannot become an object and is refused before the call.
  EXPECT_EQ(late.Call(u"PrepareSMTP", {CComVariant(static_cast<IDispatch*>(nullptr))}).value,
            CComVariant(false));
  EXPECT_EQ(late.Call(u"PrepareSMTP", {CComVariant(u"text")}).hr, DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchTest, FailureDescriptionTravelsInExcepInfo) {
  LateResult r = Late().Call(u"Remove", {CComVariant(9)});
  // Once the description travels in the EXCEPINFO, the return value just says so, and the member's
  // own E_INVALIDARG moves to scode.
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, E_INVALIDARG);
  EXPECT_EQ(r.description, u"Index out of range");
  EXPECT_EQ(r.source, u"Tests.Collection");

  // Without an EXCEPINFO the HRESULT comes back and the description stays on the thread.
  DISPID removeId = 3;
  CComVariant arg(9);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  EXPECT_EQ(
      coll->Invoke(removeId, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      E_INVALIDARG);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the error off the thread, so this also shows that Invoke left it there.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description;
  info->GetDescription(&description);
  EXPECT_EQ(BstrToU16(description), u"Index out of range");

  // A failure without a description, and a description left over from an earlier call, give
  // the plain HRESULT.
  SetThreadError(u"stale", u"elsewhere");
  // get_Item fails without setting an error, so "stale" must not be reported as its cause.
  r = Late().Get(u"Item", {CComVariant(7)});
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_TRUE(r.description.empty());
  EXPECT_EQ(Late().Get(u"ItemByID", {CComVariant(1)}).hr, E_NOTIMPL);
}

TEST_F(DispatchTest, RejectsBadCalls) {
  CComVariant arg(1);
  // Claims one argument but has no array, so the mismatch must be caught before the array is read.
  DISPPARAMS bad{nullptr, nullptr, 1, 0};
  EXPECT_EQ(coll->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &bad, nullptr, nullptr, nullptr),
            E_INVALIDARG);
  DISPPARAMS good{&arg, nullptr, 1, 0};
  // As with GetIDsOfNames, the interface argument is reserved and must be IID_NULL; the call is
  // otherwise complete.
  EXPECT_EQ(
      coll->Invoke(0, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &good, nullptr, nullptr, nullptr),
      DISP_E_UNKNOWNINTERFACE);
  // Starts as a made-up non-null pointer that is not dereferenced, so the null afterwards proves
  // that the failing call cleared it.
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // An IDispatch object offers one type info at index 0, so 1 is out of range.
  EXPECT_EQ(coll->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
}

}  // namespace
