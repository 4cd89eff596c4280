// VARIANT life cycle, copies through references, type changes (tables by theme), objects read
// through their default member, VarCmp, OLE Automation dates and the CComVariant wrapper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/ComBstr.h"
#include "platform/ComVariant.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

using namespace std::string_literals;
using V = CComVariant;

namespace {

// Sets the tag alone, as a null value has no payload. A default-built `V` is VT_EMPTY, which
// converts and compares differently.
V Null() {
  V v;
  v.vt = VT_NULL;
  return v;
}
// The second argument picks the tag for a payload that would otherwise get its default type: a
// plain double becomes VT_R8, this one VT_DATE.
V Date(double d) { return V(d, VT_DATE); }
V Error(SCODE e) { return V(e, VT_ERROR); }
V Int(INT i) { return V(i, VT_INT); }
// Takes the raw integer, which counts ten-thousandths: `Cy(12346)` is 1.2346 and `Cy(-5000)` is
// -0.5.
V Cy(LONGLONG scaled) {
  V v;
  v.vt = VT_CY;
  v.cyVal.int64 = scaled;
  return v;
}
// The length comes from the string object, so NULs inside the text survive. The constructor from a
// character pointer has no length to go by. The new `V` owns the BSTR and frees it.
V Text(const std::u16string& s) {
  V v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringU16(s);
  return v;
}

// Used for failure messages. It gives the numeric tag and, if the value has a text form, that text
// in quotes: `V(12)` gives vt=3 "12". A value that cannot be converted shows its tag alone.
std::string Describe(const VARIANT& v) {
  V text;
  std::string out = "vt=" + std::to_string(v.vt);
  if (SUCCEEDED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR)))
    out += " \"" + BstrToMultiByte(text.bstrVal, CP_UTF8) + "\"";
  return out;
}

// One table row: `from` is converted to `to` under `flags`, and must give `hr` and `expected`. In
// rows with a failing `hr`, `expected` is not looked at.
struct Conversion {
  const char* note;
  V from;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  V expected;
};

void CheckConversions(const std::vector<Conversion>& rows) {
  for (const Conversion& row : rows) {
    SCOPED_TRACE(row.note);
    // A fresh, empty destination for each row, so the failure check below can tell whether a
    // failed call wrote to it.
    V out;
    HRESULT hr = VariantChangeType(&out, &row.from, row.flags, row.to);
    EXPECT_EQ(hr, row.hr) << Describe(out);
    // Branches on the expected result, not the actual one. A row that should succeed but fails
    // therefore still goes through the type and value checks, and its message shows what came out.
    if (FAILED(row.hr)) {
      EXPECT_EQ(out.vt, VT_EMPTY);
      continue;
    }
    EXPECT_EQ(out.vt, row.to);
    // The comparison takes the type into account as well as the value, so a right number under a
    // wrong tag does not pass.
    EXPECT_TRUE(out == row.expected) << Describe(out) << " expected " << Describe(row.expected);
  }
}

// An IDispatch whose default member (DISPID_VALUE, property get) returns `value`. It counts
// references instead of deleting itself, so tests can watch them.
class FakeDispatch final : public IDispatch {
 public:
  // The object lives on the test's stack, and `refs` starts at 1 for the test itself. A final
  // count of 1 therefore means that whatever was taken has been given back. Values that hold a
  // reference must go before the object does.
  explicit FakeDispatch(const V& v = V()) : value(v) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    // The usual contract: a null out pointer is refused, `*out` is null on failure, and a
    // successful answer carries a reference which the caller must release.
    if (!out) return E_POINTER;
    *out = nullptr;
    // With `answersDispatch` off the object passes for a plain IUnknown, although it still is an
    // IDispatch for code that already has the pointer.
    if (iid != IID_IUnknown && !(answersDispatch && iid == IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching 0 deletes nothing, which is what lets the object sit on the stack.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    // Answers a property read of the default member without arguments and refuses the rest.
    // Refused calls return before the counter, so `invokes` counts proper reads alone.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !params || params->cArgs)
      return DISP_E_MEMBERNOTFOUND;
    ++invokes;
    // Comes after the counter, so a read that is made to fail is counted too.
    if (FAILED(invokeResult)) return invokeResult;
    if (returnsSelf) {
      // The tag and pointer are written straight over `*result`, so the caller must pass in a
      // VARIANT that owns nothing.
      result->vt = VT_DISPATCH;
      result->pdispVal = this;
      // The result owns a reference of its own, which the caller gives up by clearing it.
      AddRef();
      return S_OK;
    }
    // Hands out a deep copy, so the caller can clear its result without touching `value`.
    return VariantCopy(result, &value);
  }

  // Owns whatever it holds. If that is another object, that object's count stays one higher for as
  // long as this one lives.
  V value;
  ULONG refs = 1;
  int invokes = 0;
  // A failing code here makes every proper read of the default member return it.
  HRESULT invokeResult = S_OK;
  bool answersDispatch = true;
  // Makes the default member lead back to the object itself, an endless chain for a reader that
  // keeps following it.
  bool returnsSelf = false;
};

}  // namespace

// ---- life cycle and copies ----

TEST(Variant, InitAndClear) {
  VARIANT v;
  // Fills the VARIANT with junk, so `VariantInit` must work without reading or freeing what is
  // there. Clearing it at this point would act on a meaningless tag.
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"freed");  // ASan reports it if Clear leaks it
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);

  FakeDispatch object;
  // Stands for the reference that the VARIANT owns: the count goes from 1 to 2, and the clear
  // brings it back to 1.
  object.AddRef();
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs, 1u);
  v.vt = VT_UNKNOWN;
  // An object tag with a null pointer is a valid value, with nothing to release.
  v.punkVal = nullptr;
  EXPECT_EQ(VariantClear(&v), S_OK);

  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  // An unknown tag says nothing about what the payload owns, so the clear is refused and the tag
  // stays. The same goes for arrays, whose element type alone would be known.
  v.vt = 0x7F;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(v.vt, 0x7F);
  v.vt = VT_I4 | VT_ARRAY;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(Variant, ClearLeavesReferencedValuesAlone) {
  BSTR text = SysAllocString(u"still mine");
  FakeDispatch object;
  IDispatch* held = &object;
  VARIANT byText, byObject;
  // With VT_BYREF the VARIANT points at the caller's variable and owns nothing. Clearing it resets
  // the tag and leaves the text and the object's count alone.
  byText.vt = VT_BSTR | VT_BYREF;
  byText.pbstrVal = &text;
  byObject.vt = VT_DISPATCH | VT_BYREF;
  byObject.ppdispVal = &held;
  EXPECT_EQ(VariantClear(&byText), S_OK);
  EXPECT_EQ(VariantClear(&byObject), S_OK);
  EXPECT_EQ(byText.vt, VT_EMPTY);
  EXPECT_EQ(BstrToU16(text), u"still mine");
  EXPECT_EQ(object.refs, 1u);
  // The text still belongs to the test after both clears.
  SysFreeString(text);
}

TEST(Variant, CopyIsDeep) {
  // Three characters with a NUL in the middle; the comparison after the copy shows that the stored
  // length is used, not the first NUL.
  V source = Text(u"a\0b"s);
  V dest(u"old value");  // freed by the copy
  EXPECT_EQ(VariantCopy(&dest, &source), S_OK);
  EXPECT_NE(dest.bstrVal, source.bstrVal);
  EXPECT_EQ(BstrToU16(dest.bstrVal), u"a\0b"s);

  FakeDispatch object;
  V holder(static_cast<IDispatch*>(&object));
  EXPECT_EQ(VariantCopy(&dest, &holder), S_OK);
  // One for the test, one for `holder` and one for `dest`.
  EXPECT_EQ(object.refs, 3u);
  // Copying onto itself must not release the value before reading it. The count stays at 3.
  EXPECT_EQ(VariantCopy(&dest, &dest), S_OK);
  EXPECT_EQ(object.refs, 3u);
  // `dest` was declared before `object` and is destroyed after it, so it has to let go of its
  // reference here, while the object still exists.
  dest.Clear();
  EXPECT_EQ(object.refs, 2u);

  LONG number = 5;
  VARIANT ref;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  EXPECT_EQ(VariantCopy(&dest, &ref), S_OK);
  // A plain copy does not follow the reference: tag and pointer are taken over, and both VARIANTs
  // point to `number`. `VariantCopyInd` is the call that reads through it.
  EXPECT_EQ(dest.vt, VT_I4 | VT_BYREF);
  EXPECT_EQ(dest.plVal, &number);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x55;
  EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(nullptr, &bad), E_INVALIDARG);
}

TEST(Variant, CopyIndRemovesOneReference) {
  LONG number = 42;
  BSTR text = SysAllocString(u"by ref");
  FakeDispatch object;
  IDispatch* held = &object;
  // Owned by the test throughout. The calls below reach it through pointers and hand out copies.
  V inner(u"inner");
  VARIANT innerRef;
  innerRef.vt = VT_I4 | VT_BYREF;
  innerRef.plVal = &number;

  VARIANT ref;
  V out;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 42);

  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  // The reference is replaced by a fresh copy of the text, so `out` and `text` are freed
  // separately.
  EXPECT_NE(out.bstrVal, text);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"by ref");

  ref.vt = VT_DISPATCH | VT_BYREF;
  ref.ppdispVal = &held;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_DISPATCH);
  EXPECT_EQ(object.refs, 2u);

  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = &inner;
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  // Back from 2 to 1: writing the new value into `out` released the object it held before.
  EXPECT_EQ(object.refs, 1u);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"inner");

  ref.pvarVal = &innerRef;  // a reference inside the VARIANT is followed as well
  EXPECT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 42);

  V byValue(u"plain");
  EXPECT_EQ(VariantCopyInd(&out, &byValue), S_OK);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"plain");

  // In place: the reference is replaced by its value.
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &text;
  // Source and destination are the same VARIANT, so the value must be fetched through the pointer
  // before the pointer is overwritten.
  EXPECT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  EXPECT_EQ(ref.vt, VT_BSTR);
  EXPECT_EQ(BstrToU16(ref.bstrVal), u"by ref");
  // `ref` is a plain VARIANT without a destructor, and after the call in place it owns a text of
  // its own.
  VariantClear(&ref);

  // `chain` refers to a VARIANT that itself refers to a VARIANT. One such step is followed, and a
  // reference to a simple type after it too, but a second VARIANT step is refused.
  VARIANT chain;
  chain.vt = VT_VARIANT | VT_BYREF;
  chain.pvarVal = &ref;
  ref.vt = VT_VARIANT | VT_BYREF;
  ref.pvarVal = &inner;
  EXPECT_EQ(VariantCopyInd(&out, &chain), E_INVALIDARG);
  ref.vt = VT_I4 | VT_BYREF;
  // A reference with a null target has no value to copy and is refused as a bad argument.
  ref.plVal = nullptr;
  EXPECT_EQ(VariantCopyInd(&out, &ref), E_INVALIDARG);
  EXPECT_EQ(VariantCopyInd(&out, nullptr), E_INVALIDARG);
  SysFreeString(text);
}

// ---- type changes ----

TEST(VariantChangeType, TextToNumbersAndBool) {
  // Blanks are accepted around a number but not inside it, and the text must be used up to its
  // last character. Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4. The 64-bit
  // limits have to come through exactly, which a detour through a double could not do:
  // 18446744073709551615 would become 2^64 and no longer fit. A number too large is an overflow,
  // while one too small becomes zero. For currency 1.23456 scales to 12345.6 and rounds to 12346.
  CheckConversions({
      {"plain", V(u"12"), VT_I4, 0, S_OK, V(12)},
      {"blanks around", V(u" 12 "), VT_I4, 0, S_OK, V(12)},
      {"tab and newline", V(u"\t12\r\n"), VT_I4, 0, S_OK, V(12)},
      {"letters", V(u"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"empty text", V(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"blank text", V(u"   "), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"trailing letters", V(u"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"inner blank", V(u"1 2"), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"thousands separator", V(u"1,000"), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"embedded NUL", Text(u"1\0"s), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"negative", V(u"-7"), VT_I2, 0, S_OK, V(short(-7))},
      {"plus sign", V(u"+7"), VT_I1, 0, S_OK, V(char(7))},
      {"fraction rounds half to even", V(u"2.5"), VT_I4, 0, S_OK, V(2)},
      {"fraction rounds half to even up", V(u"3.5"), VT_I4, 0, S_OK, V(4)},
      {"negative half", V(u"-2.5"), VT_I4, 0, S_OK, V(-2)},
      {"exponent", V(u"1e3"), VT_I4, 0, S_OK, V(1000)},
      {"exponent with sign", V(u"1.5E+2"), VT_I4, 0, S_OK, V(150)},
      {"too large for I2", V(u"40000"), VT_I2, 0, DISP_E_OVERFLOW, V()},
      {"UI1 top", V(u"255"), VT_UI1, 0, S_OK, V(BYTE(255))},
      {"UI1 over", V(u"256"), VT_UI1, 0, DISP_E_OVERFLOW, V()},
      {"negative unsigned", V(u"-1"), VT_UI4, 0, DISP_E_OVERFLOW, V()},
      {"UI8 top exact", V(u"18446744073709551615"), VT_UI8, 0, S_OK, V(ULONGLONG(UINT64_MAX))},
      {"I8 top exact", V(u"9223372036854775807"), VT_I8, 0, S_OK, V(LONGLONG(INT64_MAX))},
      {"I8 over", V(u"9223372036854775808"), VT_I8, 0, DISP_E_OVERFLOW, V()},
      {"long digit run", V(u"123456789012345678901234567890123"), VT_R8, 0, S_OK,
       V(1.23456789012345678e32)},
      {"decimal", V(u"0.1"), VT_R8, 0, S_OK, V(0.1)},
      {"leading point", V(u".5"), VT_R8, 0, S_OK, V(0.5)},
      {"trailing point", V(u"5."), VT_R8, 0, S_OK, V(5.0)},
      {"D exponent", V(u"2D2"), VT_R8, 0, S_OK, V(200.0)},
      {"R4", V(u"0.1"), VT_R4, 0, S_OK, V(0.1f)},
      {"point alone", V(u"."), VT_R8, 0, DISP_E_TYPEMISMATCH, V()},
      {"exponent without digits", V(u"1e"), VT_R8, 0, DISP_E_TYPEMISMATCH, V()},
      {"infinity word", V(u"inf"), VT_R8, 0, DISP_E_TYPEMISMATCH, V()},
      {"huge", V(u"1e400"), VT_R8, 0, DISP_E_OVERFLOW, V()},
      {"tiny underflows to zero", V(u"1e-400"), VT_R8, 0, S_OK, V(0.0)},
      {"tiny with fraction", V(u"0.0001e-330"), VT_R8, 0, S_OK, V(0.0)},
      {"currency", V(u"1.23456"), VT_CY, 0, S_OK, Cy(12346)},
      {"True", V(u"True"), VT_BOOL, 0, S_OK, V(true)},
      {"false any case", V(u"fALSE"), VT_BOOL, 0, S_OK, V(false)},
      {"TRUE with blanks", V(u" TRUE "), VT_BOOL, 0, S_OK, V(true)},
      {"zero", V(u"0"), VT_BOOL, 0, S_OK, V(false)},
      {"number", V(u"2"), VT_BOOL, 0, S_OK, V(true)},
      {"fraction", V(u"0.5"), VT_BOOL, 0, S_OK, V(true)},
      {"other word", V(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, V()},
  });
}

TEST(VariantChangeType, NumbersToText) {
  // Exponents have a sign and at least two digits, and negative zero loses its sign. Currency
  // divides the raw integer by 10000 and drops trailing zeros, so 15000 gives "1.5". A true BOOL
  // is stored as -1 and is written that way unless VARIANT_ALPHABOOL asks for words.
  CheckConversions({
      {"I4", V(-42), VT_BSTR, 0, S_OK, V(u"-42")},
      {"I1", V(char(-5)), VT_BSTR, 0, S_OK, V(u"-5")},
      {"UI1", V(BYTE(200)), VT_BSTR, 0, S_OK, V(u"200")},
      {"UI8 top", V(ULONGLONG(UINT64_MAX)), VT_BSTR, 0, S_OK, V(u"18446744073709551615")},
      {"I8 bottom", V(LONGLONG(INT64_MIN)), VT_BSTR, 0, S_OK, V(u"-9223372036854775808")},
      {"INT", Int(7), VT_BSTR, 0, S_OK, V(u"7")},
      {"R8 half", V(2.5), VT_BSTR, 0, S_OK, V(u"2.5")},
      {"R8 no binary noise", V(0.1 + 0.2), VT_BSTR, 0, S_OK, V(u"0.3")},
      {"R8 fifteen digits", V(1.0 / 3), VT_BSTR, 0, S_OK, V(u"0.333333333333333")},
      {"R8 two thirds rounds", V(2.0 / 3), VT_BSTR, 0, S_OK, V(u"0.666666666666667")},
      {"R8 whole", V(100.0), VT_BSTR, 0, S_OK, V(u"100")},
      {"R8 fifteen-digit whole", V(123456789012345.0), VT_BSTR, 0, S_OK, V(u"123456789012345")},
      {"R8 1E+15", V(1e15), VT_BSTR, 0, S_OK, V(u"1E+15")},
      {"R8 sixteen digits", V(1234567890123456.0), VT_BSTR, 0, S_OK, V(u"1.23456789012346E+15")},
      {"R8 1E+100", V(1e100), VT_BSTR, 0, S_OK, V(u"1E+100")},
      {"R8 small fixed", V(0.0001), VT_BSTR, 0, S_OK, V(u"0.0001")},
      {"R8 small exponent", V(0.00001), VT_BSTR, 0, S_OK, V(u"1E-05")},
      {"R8 negative exponent", V(-1.5e-7), VT_BSTR, 0, S_OK, V(u"-1.5E-07")},
      {"R8 negative zero", V(-0.0), VT_BSTR, 0, S_OK, V(u"0")},
      {"R8 NaN", V(std::nan("")), VT_BSTR, 0, DISP_E_OVERFLOW, V()},
      {"R4 seven digits", V(3.14159274f), VT_BSTR, 0, S_OK, V(u"3.141593")},
      {"R4 short", V(0.1f), VT_BSTR, 0, S_OK, V(u"0.1")},
      {"CY", Cy(12345678), VT_BSTR, 0, S_OK, V(u"1234.5678")},
      {"CY trims zeros", Cy(15000), VT_BSTR, 0, S_OK, V(u"1.5")},
      {"CY negative fraction", Cy(-5000), VT_BSTR, 0, S_OK, V(u"-0.5")},
      {"CY whole", Cy(-20000), VT_BSTR, 0, S_OK, V(u"-2")},
      {"BOOL true digits", V(true), VT_BSTR, 0, S_OK, V(u"-1")},
      {"BOOL false digits", V(false), VT_BSTR, 0, S_OK, V(u"0")},
      {"BOOL true words", V(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, V(u"True")},
      {"BOOL false words", V(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, V(u"False")},
      {"text stays text", Text(u"x\0y"s), VT_BSTR, 0, S_OK, Text(u"x\0y"s)},
  });
}

TEST(VariantChangeType, BetweenNumbers) {
  // A true BOOL sets all bits of an unsigned target, 255 or 65535, whereas the I4 value -1 is an
  // overflow there. Currency is scaled before it is rounded: 25000 is 2.5 and gives 2. Going the
  // other way, 1e16 would need 1e20 units, more than a signed 64-bit integer holds.
  CheckConversions({
      {"R8 half to even down", V(2.5), VT_I4, 0, S_OK, V(2)},
      {"R8 half to even up", V(3.5), VT_I4, 0, S_OK, V(4)},
      {"R8 negative half", V(-2.5), VT_I4, 0, S_OK, V(-2)},
      {"R8 negative half odd", V(-3.5), VT_I4, 0, S_OK, V(-4)},
      {"R8 below half", V(2.4999), VT_I4, 0, S_OK, V(2)},
      {"R8 I4 top", V(2147483647.4), VT_I4, 0, S_OK, V(INT32_MAX)},
      {"R8 I4 over", V(2147483648.0), VT_I4, 0, DISP_E_OVERFLOW, V()},
      {"R8 rounds to zero unsigned", V(-0.4), VT_UI1, 0, S_OK, V(BYTE(0))},
      {"R8 negative unsigned", V(-0.6), VT_UI1, 0, DISP_E_OVERFLOW, V()},
      {"R8 NaN", V(std::nan("")), VT_I4, 0, DISP_E_OVERFLOW, V()},
      {"R8 huge to I8", V(1e300), VT_I8, 0, DISP_E_OVERFLOW, V()},
      {"R8 to UI4", V(3.0e9), VT_UI4, 0, S_OK, V(ULONG(3000000000u))},
      {"R8 to R4 over", V(1e39), VT_R4, 0, DISP_E_OVERFLOW, V()},
      {"R8 to R4", V(0.5), VT_R4, 0, S_OK, V(0.5f)},
      {"R4 to R8", V(0.25f), VT_R8, 0, S_OK, V(0.25)},
      {"I4 to UI1 over", V(300), VT_UI1, 0, DISP_E_OVERFLOW, V()},
      {"I4 to UI2 negative", V(-1), VT_UI2, 0, DISP_E_OVERFLOW, V()},
      {"I4 to I1", V(-1), VT_I1, 0, S_OK, V(char(-1))},
      {"UI4 to I4 over", V(ULONG(0xFFFFFFFFu)), VT_I4, 0, DISP_E_OVERFLOW, V()},
      {"UI8 to I8 over", V(ULONGLONG(UINT64_MAX)), VT_I8, 0, DISP_E_OVERFLOW, V()},
      {"I8 to R8", V(LONGLONG(1) << 40), VT_R8, 0, S_OK, V(1099511627776.0)},
      {"I4 to INT", V(9), VT_INT, 0, S_OK, Int(9)},
      {"I4 to R4", V(3), VT_R4, 0, S_OK, V(3.0f)},
      {"BOOL to I4", V(true), VT_I4, 0, S_OK, V(-1)},
      {"BOOL fills UI1", V(true), VT_UI1, 0, S_OK, V(BYTE(255))},
      {"BOOL fills UI2", V(true), VT_UI2, 0, S_OK, V(USHORT(65535))},
      {"BOOL to R8", V(true), VT_R8, 0, S_OK, V(-1.0)},
      {"false to UI4", V(false), VT_UI4, 0, S_OK, V(ULONG(0))},
      {"I4 to BOOL", V(5), VT_BOOL, 0, S_OK, V(true)},
      {"R8 zero to BOOL", V(0.0), VT_BOOL, 0, S_OK, V(false)},
      {"CY half to even", Cy(25000), VT_I4, 0, S_OK, V(2)},
      {"CY half to even up", Cy(35000), VT_I4, 0, S_OK, V(4)},
      {"CY negative half", Cy(-25000), VT_I4, 0, S_OK, V(-2)},
      {"CY to R8", Cy(12345), VT_R8, 0, S_OK, V(1.2345)},
      {"I4 to CY", V(3), VT_CY, 0, S_OK, Cy(30000)},
      {"R8 to CY rounds", V(1.23456), VT_CY, 0, S_OK, Cy(12346)},
      {"R8 to CY over", V(1e16), VT_CY, 0, DISP_E_OVERFLOW, V()},
  });
}

// EMPTY acts as the zero value of the target: 0, false, empty text or day zero. NULL converts to
// NULL or EMPTY and is otherwise refused, so a missing value does not quietly turn into a zero.
TEST(VariantChangeType, EmptyNullAndError) {
  // A conversion to EMPTY drops the value, even that of an error code. An I4 may become an error
  // code with the same number, but a double may not, and an error code does not turn back into a
  // number or a text.
  CheckConversions({
      {"EMPTY to I4", V(), VT_I4, 0, S_OK, V(0)},
      {"EMPTY to R8", V(), VT_R8, 0, S_OK, V(0.0)},
      {"EMPTY to BOOL", V(), VT_BOOL, 0, S_OK, V(false)},
      {"EMPTY to BSTR", V(), VT_BSTR, 0, S_OK, V(u"")},
      {"EMPTY to DATE", V(), VT_DATE, 0, S_OK, Date(0)},
      {"EMPTY to NULL", V(), VT_NULL, 0, S_OK, Null()},
      {"NULL to NULL", Null(), VT_NULL, 0, S_OK, Null()},
      {"NULL to EMPTY", Null(), VT_EMPTY, 0, S_OK, V()},
      {"NULL to I4", Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"NULL to BSTR", Null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, V()},
      {"NULL to BOOL", Null(), VT_BOOL, 0, DISP_E_TYPEMISMATCH, V()},
      {"I4 to EMPTY", V(3), VT_EMPTY, 0, S_OK, V()},
      {"I4 to NULL", V(3), VT_NULL, 0, DISP_E_TYPEMISMATCH, V()},
      {"ERROR to ERROR", Error(DISP_E_PARAMNOTFOUND), VT_ERROR, 0, S_OK,
       Error(DISP_E_PARAMNOTFOUND)},
      {"ERROR to I4", Error(DISP_E_PARAMNOTFOUND), VT_I4, 0, DISP_E_TYPEMISMATCH, V()},
      {"ERROR to BSTR", Error(DISP_E_PARAMNOTFOUND), VT_BSTR, 0, DISP_E_TYPEMISMATCH, V()},
      {"ERROR to EMPTY", Error(DISP_E_PARAMNOTFOUND), VT_EMPTY, 0, S_OK, V()},
      {"I4 to ERROR", V(5), VT_ERROR, 0, S_OK, Error(5)},
      {"R8 to ERROR", V(5.0), VT_ERROR, 0, DISP_E_TYPEMISMATCH, V()},
      {"I4 to DISPATCH", V(5), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, V()},
      {"BSTR to UNKNOWN", V(u"x"), VT_UNKNOWN, 0, DISP_E_TYPEMISMATCH, V()},
  });
}

TEST(VariantChangeType, Dates) {
  // Half past one in the afternoon as a fraction of a day, 0.5625.
  const double half = 13.5 / 24;
  // Day 0 is 30 December 1899. A midnight is written as a date alone, and a value on day 0 as a
  // time alone. In a negative value the fraction still counts forward from midnight: -1.25 is day
  // -1, 29 December, at 06:00. For that reason -657434.5 is noon of 1/1/100 and valid, while
  // -657435 is out of range. Seconds are rounded, so 13:30:59.6 becomes 1:31:00 PM. In text, year
  // 29 means 2029 and year 99 means 1999.
  CheckConversions({
      {"day zero midnight", Date(0), VT_BSTR, 0, S_OK, V(u"12:00:00 AM")},
      {"day one", Date(1), VT_BSTR, 0, S_OK, V(u"12/31/1899")},
      {"noon", Date(2.5), VT_BSTR, 0, S_OK, V(u"1/1/1900 12:00:00 PM")},
      {"negative counts forward", Date(-1.25), VT_BSTR, 0, S_OK, V(u"12/29/1899 6:00:00 AM")},
      {"time only", Date(0.75), VT_BSTR, 0, S_OK, V(u"6:00:00 PM")},
      {"afternoon", Date(45000 + half), VT_BSTR, 0, S_OK, V(u"3/15/2023 1:30:00 PM")},
      {"rounded to the second", Date(45000 + (13 * 3600 + 30 * 60 + 59.6) / 86400), VT_BSTR, 0,
       S_OK, V(u"3/15/2023 1:31:00 PM")},
      {"year 100", Date(-657434), VT_BSTR, 0, S_OK, V(u"1/1/0100")},
      {"last second", Date(2958465 + 86399.0 / 86400), VT_BSTR, 0, S_OK,
       V(u"12/31/9999 11:59:59 PM")},
      {"rounds past 9999", Date(2958465.9999999), VT_BSTR, 0, DISP_E_OVERFLOW, V()},
      {"US form", V(u"3/15/2023 1:30:00 PM"), VT_DATE, 0, S_OK, Date(45000 + half)},
      {"US form short time", V(u"3/15/2023 1:30 pm"), VT_DATE, 0, S_OK, Date(45000 + half)},
      {"ISO with minutes", V(u"2023-03-15 13:30"), VT_DATE, 0, S_OK, Date(45000 + half)},
      {"ISO with T", V(u"2023-03-15T13:30:00"), VT_DATE, 0, S_OK, Date(45000 + half)},
      {"ISO date", V(u"2023-03-15"), VT_DATE, 0, S_OK, Date(45000)},
      {"US date with blanks", V(u" 3/15/2023 "), VT_DATE, 0, S_OK, Date(45000)},
      {"midnight text", V(u"12:00:00 AM"), VT_DATE, 0, S_OK, Date(0)},
      {"evening", V(u"6:00 PM"), VT_DATE, 0, S_OK, Date(0.75)},
      {"24-hour time", V(u"13:30:05"), VT_DATE, 0, S_OK, Date((13 * 3600 + 30 * 60 + 5) / 86400.0)},
      {"two-digit year 99", V(u"1/1/99"), VT_DATE, 0, S_OK, Date(36161)},
      {"two-digit year 29", V(u"1/1/29"), VT_DATE, 0, S_OK, Date(47119)},
      {"year 100 text", V(u"1/1/100"), VT_DATE, 0, S_OK, Date(-657434)},
      {"leap day", V(u"2/29/2024 12:00:00 PM"), VT_DATE, 0, S_OK, Date(45351.5)},
      {"no Feb 30", V(u"2/30/2023"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"no month 13", V(u"13/1/2023"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"year 10000", V(u"1/1/10000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"year 99 in four digits", V(u"1/1/0099"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"hour 25", V(u"25:00"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"13 PM", V(u"13:00 PM"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"hour without minutes", V(u"3/15/2023 13"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"date glued to time", V(u"3/15/202313:30"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"words", V(u"hello"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"a number as text", V(u"45000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, V()},
      {"R8 past 9999", V(2958466.0), VT_DATE, 0, DISP_E_OVERFLOW, V()},
      {"R8 before 100", V(-657435.0), VT_DATE, 0, DISP_E_OVERFLOW, V()},
      {"R8 noon of 1/1/100", V(-657434.5), VT_DATE, 0, S_OK, Date(-657434.5)},
      {"I4 to DATE", V(2), VT_DATE, 0, S_OK, Date(2)},
      {"BOOL to DATE", V(true), VT_DATE, 0, S_OK, Date(-1)},
      {"DATE to I4 rounds", Date(1.5), VT_I4, 0, S_OK, V(2)},
      {"DATE to R8", Date(45000.25), VT_R8, 0, S_OK, V(45000.25)},
  });
}

TEST(VariantChangeType, DateTextRoundTrips) {
  // The fractions are sums of powers of two and fall on whole seconds, so neither the double nor
  // the text loses anything and exact equality can be asked for.
  for (double date : {0.0, 0.75, 1.0, -1.25, 45000.5625, -657434.0, -657434.5, 2958465.5}) {
    SCOPED_TRACE(date);
    V source = Date(date), text, back;
    ASSERT_EQ(VariantChangeType(&text, &source, 0, VT_BSTR), S_OK);
    // The second conversion depends on the first, so both are ASSERTs; on failure the message
    // shows the text that could not be read back.
    ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << Describe(text);
    EXPECT_EQ(back.date, date);
  }
}

TEST(VariantChangeType, ReferencesAndInPlace) {
  LONG number = 7;
  VARIANT ref;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  V out;
  EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"7");

  V inner(u"12");
  VARIANT viaVariant;
  viaVariant.vt = VT_VARIANT | VT_BYREF;
  // Two steps in one call: the reference is followed to the text, and the text is then parsed as a
  // number.
  viaVariant.pvarVal = &inner;
  EXPECT_EQ(VariantChangeType(&out, &viaVariant, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 12);
  // In place over a reference: the referenced value is left as it was.
  EXPECT_EQ(VariantChangeType(&viaVariant, &viaVariant, 0, VT_R8), S_OK);
  // The VARIANT that held the reference now holds the number itself, and no longer points to
  // `inner`.
  EXPECT_EQ(viaVariant.vt, VT_R8);
  EXPECT_EQ(viaVariant.dblVal, 12.0);
  EXPECT_EQ(BstrToU16(inner.bstrVal), u"12");

  V value(u" 34 ");
  EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);  // frees the old text
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 34);
  EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToU16(value.bstrVal), u"34");
  // Text to text onto itself: the old BSTR is also the source, so it must not be freed before the
  // result exists.
  EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToU16(value.bstrVal), u"34");
}

TEST(VariantChangeType, FailureLeavesDestination) {
  // The old text must survive a failed conversion, so the result has to be complete before the
  // destination is cleared.
  V dest(u"keep");
  V bad(u"abc");
  EXPECT_EQ(VariantChangeType(&dest, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(BstrToU16(dest.bstrVal), u"keep");
  // In place the source is at stake as well: "abc" must still be there after the failure.
  EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(BstrToU16(bad.bstrVal), u"abc");
}

TEST(VariantChangeType, BadTypesAndArguments) {
  V src(1), out;
  // These tags cannot be a target: references, arrays and nested VARIANTs, along with types that
  // the conversion does not handle. The source is a plain 1, so the error comes from the target
  // type.
  for (VARTYPE vt : {VARTYPE(VT_VARIANT), VARTYPE(VT_I4 | VT_BYREF), VARTYPE(VT_I4 | VT_ARRAY),
                     VARTYPE(VT_DECIMAL), VARTYPE(VT_LPSTR), VARTYPE(0x7F)}) {
    SCOPED_TRACE(vt);
    EXPECT_EQ(VariantChangeType(&out, &src, 0, vt), DISP_E_BADVARTYPE);
  }
  VARIANT unknownType;
  VariantInit(&unknownType);
  // A bad source tag gets the same error as a bad target tag.
  unknownType.vt = 0x7F;
  EXPECT_EQ(VariantChangeType(&out, &unknownType, 0, VT_I4), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeType(nullptr, &src, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&out, nullptr, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeTypeEx(&out, &src, LOCALE_INVARIANT, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"1");
}

// ---- objects ----

TEST(VariantChangeType, ObjectThroughDefaultMember) {
  // Declared outside the inner block, so that `holder` and `out` are gone and their references
  // released by the time the count is checked.
  FakeDispatch object(V(42));
  {
    V holder(static_cast<IDispatch*>(&object));
    V out;
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToU16(out.bstrVal), u"42");
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 42);
    // One read of the default member per conversion, with no extra call to probe for it.
    EXPECT_EQ(object.invokes, 2);
    // The flag forbids reading the default member, which leaves the object without a value. The
    // unchanged counter shows that it was not asked.
    EXPECT_EQ(VariantChangeType(&out, &holder, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object.invokes, 2);

    // What the member returns goes through the normal conversion again: text is parsed as a
    // number, and text that is no number is refused.
    object.value = u"12";
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 12);
    object.value = u"abc";
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), DISP_E_TYPEMISMATCH);
    object.value = true;
    EXPECT_EQ(VariantChangeType(&out, &holder, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToU16(out.bstrVal), u"True");

    object.invokeResult = DISP_E_EXCEPTION;
    // The object's own failure code is passed on unchanged and not turned into a type mismatch.
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_BSTR), DISP_E_EXCEPTION);
    object.invokeResult = S_OK;
    // The result replaces the only thing in `holder` that keeps a reference, so the object must be
    // released after it was read. Its value is still true, and without VARIANT_ALPHABOOL that is
    // "-1".
    EXPECT_EQ(VariantChangeType(&holder, &holder, 0, VT_BSTR), S_OK);  // in place
    EXPECT_EQ(BstrToU16(holder.bstrVal), u"-1");
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(VariantChangeType, UnknownAndNestedObjects) {
  FakeDispatch inner(V(7));
  // `outer` returns another object as its value, so a conversion has to read two default members
  // in turn to reach the 7.
  FakeDispatch outer(V(static_cast<IDispatch*>(&inner)));
  {
    // Through IUnknown the conversion must first ask for IDispatch before it can read a member.
    V holder(static_cast<IUnknown*>(&outer));
    V out;
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 7);
    outer.answersDispatch = false;
    // An object that does not offer IDispatch has no readable value, which counts as a type
    // mismatch here. A conversion to VT_DISPATCH itself reports E_NOINTERFACE.
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(inner.refs, 2u);  // outer's value holds one

  FakeDispatch loop;
  // Without a limit on the depth this conversion would not end. It has to give up with a type
  // mismatch after following the chain at least twice.
  loop.returnsSelf = true;
  {
    V holder(static_cast<IDispatch*>(&loop));
    V out;
    EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_GT(loop.invokes, 1);
  }
  // Every step of the chain handed out a reference, and all of them have been released again.
  EXPECT_EQ(loop.refs, 1u);

  // A null object has no default member to read, so it cannot become a text.
  V nothing(static_cast<IDispatch*>(nullptr));
  V out;
  EXPECT_EQ(VariantChangeType(&out, &nothing, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, BetweenObjectTypes) {
  FakeDispatch object;
  {
    V asDispatch(static_cast<IDispatch*>(&object));
    V out;
    EXPECT_EQ(VariantChangeType(&out, &asDispatch, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.vt, VT_UNKNOWN);
    // `FakeDispatch` has a single base, so the object is at the same address through either
    // interface.
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
    // One each for the test, `asDispatch` and `out`.
    EXPECT_EQ(object.refs, 3u);
    V asUnknown(static_cast<IUnknown*>(&object));
    // An IDispatch has to be asked for, as the pointer in an IUnknown value says nothing about
    // further interfaces.
    EXPECT_EQ(VariantChangeType(&out, &asUnknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, &object);
    object.answersDispatch = false;
    EXPECT_EQ(VariantChangeType(&out, &asUnknown, 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(out.vt, VT_DISPATCH);  // unchanged by the failure
    // The types already match, so no interface is asked for, and this succeeds although
    // `answersDispatch` is off.
    EXPECT_EQ(VariantChangeType(&out, &asDispatch, 0, VT_DISPATCH), S_OK);  // a copy
    EXPECT_EQ(out.pdispVal, &object);
  }
  EXPECT_EQ(object.refs, 1u);

  V none(static_cast<IDispatch*>(nullptr)), out;
  // Between the object types a null pointer is carried over as null, unlike a conversion to text
  // or a number, which needs a value.
  EXPECT_EQ(VariantChangeType(&out, &none, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(out.punkVal, nullptr);
}

// ---- comparison ----

TEST(VarCmp, Table) {
  struct Row {
    const char* note;
    V left, right;
    ULONG flags;
    // `VarCmp` returns its answer in the HRESULT: less, equal, greater or null are success codes,
    // and errors use the same channel.
    HRESULT expected;
  };
  // The row that uses `ref` keeps the reference after the copy into the table, so `twelve` must
  // live as long as `rows`.
  LONG twelve = 12;
  VARIANT ref;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &twelve;
  // Integers are compared exactly: UINT64_MAX and the number below it would be equal as doubles,
  // and UINT64_MAX and -1 have the same bits but are not equal. EMPTY adapts to the other side and
  // acts as 0 or as empty text. NULL on either side gives VARCMP_NULL, even against another NULL.
  // Text against a number is parsed first, so " 12 " is less than 13, and text that is no number
  // is a type mismatch.
  const Row rows[] = {
      {"I4 less", V(1), V(2), 0, VARCMP_LT},
      {"I4 greater", V(3), V(2), 0, VARCMP_GT},
      {"R8 equals I4", V(2.0), V(2), 0, VARCMP_EQ},
      {"exact 64-bit", V(ULONGLONG(UINT64_MAX)), V(ULONGLONG(UINT64_MAX - 1)), 0, VARCMP_GT},
      {"unsigned against negative", V(ULONGLONG(UINT64_MAX)), V(LONGLONG(-1)), 0, VARCMP_GT},
      {"BOOL true is -1", V(true), V(-1), 0, VARCMP_EQ},
      {"DATE against R8", Date(45000.5), V(45000.5), 0, VARCMP_EQ},
      {"CY against I4", Cy(20000), V(2), 0, VARCMP_EQ},
      {"case matters", V(u"abc"), V(u"ABC"), 0, VARCMP_GT},
      {"case ignored", V(u"abc"), V(u"ABC"), NORM_IGNORECASE, VARCMP_EQ},
      {"Latin-1 case ignored", V(u"\u00c4rger"), V(u"\u00e4rger"), NORM_IGNORECASE, VARCMP_EQ},
      {"prefix first", V(u"a"), V(u"ab"), 0, VARCMP_LT},
      {"past embedded NUL", Text(u"a\0b"s), Text(u"a\0c"s), 0, VARCMP_LT},
      {"null BSTR is empty", Text(u""), V(static_cast<const OLECHAR*>(nullptr)), 0, VARCMP_EQ},
      {"EMPTY is empty text", V(), V(u""), 0, VARCMP_EQ},
      {"EMPTY before text", V(), V(u"a"), 0, VARCMP_LT},
      {"EMPTY is zero", V(), V(0), 0, VARCMP_EQ},
      {"EMPTY against negative", V(), V(-1.5), 0, VARCMP_GT},
      {"EMPTY and EMPTY", V(), V(), 0, VARCMP_EQ},
      {"NULL left", Null(), V(1), 0, VARCMP_NULL},
      {"NULL right", V(u"x"), Null(), 0, VARCMP_NULL},
      {"NULL and NULL", Null(), Null(), 0, VARCMP_NULL},
      {"numeric text", V(u"12"), V(12), 0, VARCMP_EQ},
      {"number against numeric text", V(13), V(u" 12 "), 0, VARCMP_GT},
      {"reference", V(ref), V(12), 0, VARCMP_EQ},
      {"text against number", V(u"abc"), V(1), 0, DISP_E_TYPEMISMATCH},
      {"error codes", Error(1), Error(1), 0, DISP_E_TYPEMISMATCH},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    EXPECT_EQ(VarCmp(&row.left, &row.right, LOCALE_USER_DEFAULT, row.flags), row.expected);
  }
  FakeDispatch object;
  V holder(static_cast<IDispatch*>(&object));
  // The default member of `object` is EMPTY, and two EMPTY values are equal, so a type mismatch
  // shows that the comparison does not read objects through that member.
  EXPECT_EQ(VarCmp(&holder, &holder, LOCALE_USER_DEFAULT, 0), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VarCmp(nullptr, &holder, LOCALE_USER_DEFAULT, 0), E_INVALIDARG);
}

// ---- dates ----

TEST(VariantDate, CalendarRoundTrips) {
  struct Row {
    SYSTEMTIME st;  // wDayOfWeek holds the expected weekday
    double date;
  };
  // The fields are in the order year, month, weekday, day, hour, minute, second, milliseconds.
  // Before day 0 the time is subtracted from the day number: the last second of 1/1/100 is -657434
  // - 86399 / 86400, and 06:00 on 29 December 1899 is -1.25.
  const Row rows[] = {
      {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 0, 31, 0, 0, 0, 0}, 1.0},
      {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},
      {{1899, 12, 6, 30, 12, 0, 0, 0}, 0.5},
      {{100, 1, 5, 1, 0, 0, 0, 0}, -657434.0},
      {{100, 1, 5, 1, 23, 59, 59, 0}, -657434.0 - 86399.0 / 86400},
      {{9999, 12, 5, 31, 23, 59, 59, 0}, 2958465.0 + 86399.0 / 86400},
      {{2000, 2, 2, 29, 0, 0, 0, 0}, 36585.0},
      {{2024, 2, 4, 29, 12, 0, 0, 0}, 45351.5},
      {{2023, 3, 3, 15, 13, 30, 0, 0}, 45000.5625},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    // Far outside the valid range, so a conversion that reports success without writing its result
    // is noticed.
    DATE date = -1e9;
    ASSERT_TRUE(SystemTimeToVariantTime(&row.st, &date));
    EXPECT_EQ(date, row.date);
    SYSTEMTIME back{};
    // Starts from the table's date and not from the one just computed, so each direction is
    // checked independently.
    ASSERT_TRUE(VariantTimeToSystemTime(row.date, &back));
    EXPECT_EQ(back.wYear, row.st.wYear);
    EXPECT_EQ(back.wMonth, row.st.wMonth);
    EXPECT_EQ(back.wDay, row.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, row.st.wDayOfWeek);
    EXPECT_EQ(back.wHour, row.st.wHour);
    EXPECT_EQ(back.wMinute, row.st.wMinute);
    EXPECT_EQ(back.wSecond, row.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, 0);
  }
}

TEST(VariantDate, InvalidFieldsAreRefused) {
  // Each row has a single bad field. Years 99 and 10000 are the neighbours of the valid range 100
  // to 9999, and 1900 was not a leap year. The weekday is 0 throughout and is not what gets the
  // rows refused: the calendar test derives it from the date.
  const SYSTEMTIME bad[] = {
      {99, 12, 0, 31, 0, 0, 0, 0},   {10000, 1, 0, 1, 0, 0, 0, 0}, {2023, 0, 0, 1, 0, 0, 0, 0},
      {2023, 13, 0, 1, 0, 0, 0, 0},  {2023, 1, 0, 0, 0, 0, 0, 0},  {2023, 1, 0, 32, 0, 0, 0, 0},
      {1900, 2, 0, 29, 0, 0, 0, 0},  {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 1, 24, 0, 0, 0},
      {2023, 1, 0, 1, 0, 60, 0, 0},  {2023, 1, 0, 1, 0, 0, 60, 0},
  };
  for (const SYSTEMTIME& st : bad) {
    // Packs the date into one number for the message: 32 January 2023 shows as 20230132.
    SCOPED_TRACE(st.wYear * 10000 + st.wMonth * 100 + st.wDay);
    DATE date = 123;
    EXPECT_FALSE(SystemTimeToVariantTime(&st, &date));
    // A refused date leaves the output untouched.
    EXPECT_EQ(date, 123);
  }
  DATE date;
  EXPECT_FALSE(SystemTimeToVariantTime(nullptr, &date));
  // Milliseconds are cut off, not rounded: 13:30:00.999 still gives the value for 13:30:00. The
  // opposite direction rounds to the nearest second.
  SYSTEMTIME withMilliseconds{2023, 3, 0, 15, 13, 30, 0, 999};  // below the resolution
  ASSERT_TRUE(SystemTimeToVariantTime(&withMilliseconds, &date));
  EXPECT_EQ(date, 45000.5625);
}

TEST(VariantDate, RoundsToTheSecondAndKeepsTheRange) {
  struct Row {
    double date;
    bool ok;
    // Not read in rows where `ok` is false.
    WORD year, month, day, hour, minute, second;
  };
  // Rounding can carry across a day. 0.4 seconds before day 1 is 23:59:59.6 and becomes midnight
  // of 31 December, and -1.9999999 is the end of 29 December and becomes 30 December. The range is
  // checked after the carry: 2958465.999993 is 0.6 seconds short of midnight and rounds down to
  // 23:59:59, while 2958465.9999999 would reach the year 10000 and is refused. -0.5 is noon of day
  // 0, the same moment as 0.5.
  const Row rows[] = {
      {1.4 / 86400, true, 1899, 12, 30, 0, 0, 1},
      {1.6 / 86400, true, 1899, 12, 30, 0, 0, 2},
      {1.0 - 0.4 / 86400, true, 1899, 12, 31, 0, 0, 0},      // carries into the next day
      {-1.0 - 0.9999999, true, 1899, 12, 30, 0, 0, 0},       // 12/29 23:59:59.99 carries
      {-0.5, true, 1899, 12, 30, 12, 0, 0},
      {2958465.999993, true, 9999, 12, 31, 23, 59, 59},
      {2958465.9999999, false, 0, 0, 0, 0, 0, 0},          // rounds into the year 10000
      {-657434.9999999, true, 100, 1, 2, 0, 0, 0},
      {-657435.0, false, 0, 0, 0, 0, 0, 0},
      {-657435.5, false, 0, 0, 0, 0, 0, 0},
      {1e12, false, 0, 0, 0, 0, 0, 0},
      {std::numeric_limits<double>::infinity(), false, 0, 0, 0, 0, 0, 0},
      {std::nan(""), false, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    SYSTEMTIME st{};
    // `ok` is turned into TRUE or FALSE because the function returns an integer type; the fields
    // are of no use if the result is wrong, hence the ASSERT.
    ASSERT_EQ(VariantTimeToSystemTime(row.date, &st), row.ok ? TRUE : FALSE);
    if (!row.ok) continue;
    EXPECT_EQ(st.wYear, row.year);
    EXPECT_EQ(st.wMonth, row.month);
    EXPECT_EQ(st.wDay, row.day);
    EXPECT_EQ(st.wHour, row.hour);
    EXPECT_EQ(st.wMinute, row.minute);
    EXPECT_EQ(st.wSecond, row.second);
  }
  EXPECT_FALSE(VariantTimeToSystemTime(0, nullptr));
}

// ---- CComVariant ----

TEST(ComVariant, ConstructorsSetTheType) {
  EXPECT_EQ(V().vt, VT_EMPTY);
  V l(LONG(5));
  EXPECT_EQ(l.vt, VT_I4);
  EXPECT_EQ(l.lVal, 5);
  // The payload is the same LONG as before, and the second argument changes the tag from VT_I4 to
  // VT_ERROR.
  V e(LONG(DISP_E_PARAMNOTFOUND), VT_ERROR);
  EXPECT_EQ(e.vt, VT_ERROR);
  EXPECT_EQ(e.scode, DISP_E_PARAMNOTFOUND);
  V s(short(-3));
  EXPECT_EQ(s.vt, VT_I2);
  EXPECT_EQ(s.iVal, -3);
  V b(true);
  EXPECT_EQ(b.vt, VT_BOOL);
  // VARIANT_TRUE is -1, all bits set, so storing the C++ value 1 would not match it.
  EXPECT_EQ(b.boolVal, VARIANT_TRUE);
  V d(2.5);
  EXPECT_EQ(d.vt, VT_R8);
  V date(2.5, VT_DATE);
  EXPECT_EQ(date.vt, VT_DATE);
  EXPECT_EQ(V(1.5f).vt, VT_R4);
  EXPECT_EQ(V(ULONG(1)).vt, VT_UI4);
  EXPECT_EQ(V(LONGLONG(1)).vt, VT_I8);
  EXPECT_EQ(V(BYTE(1)).vt, VT_UI1);

  V wide(u"wide");
  EXPECT_EQ(wide.vt, VT_BSTR);
  EXPECT_EQ(BstrToU16(wide.bstrVal), u"wide");
  V nullText(static_cast<const OLECHAR*>(nullptr));
  EXPECT_EQ(nullText.vt, VT_BSTR);
  // A null text still gives VT_BSTR, with a null pointer. That counts as an empty text and is not
  // the same as VT_EMPTY.
  EXPECT_EQ(nullText.bstrVal, nullptr);
  // Narrow text is converted to UTF-16: the single byte E9 becomes the one character U+00E9.
  V ansi("caf\xe9");
  EXPECT_EQ(BstrToU16(ansi.bstrVal), u"caf\u00e9");
  // `CComBSTR` carries its length along, so the NUL and the letter after it are kept.
  V whole(CComBSTR(3, u"a\0b"));
  EXPECT_EQ(BstrToU16(whole.bstrVal), u"a\0b"s);

  FakeDispatch object;
  {
    V asDispatch(static_cast<IDispatch*>(&object));
    EXPECT_EQ(asDispatch.vt, VT_DISPATCH);
    V asUnknown(static_cast<IUnknown*>(&object));
    EXPECT_EQ(asUnknown.vt, VT_UNKNOWN);
    // One for the test and one for each of the two values.
    EXPECT_EQ(object.refs, 3u);
    V copy(asDispatch);
    EXPECT_EQ(object.refs, 4u);
    V moved(std::move(copy));
    // A move takes over the reference and leaves the source empty, so the count does not change.
    // Reading `copy` after the move is intended.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 4u);
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(ComVariant, CopiesAndAssignments) {
  V text(u"text");
  // Seen as a plain VARIANT, so the constructor from VARIANT is used and not the copy constructor
  // of the wrapper.
  VARIANT& raw = text;
  V copy(raw);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_TRUE(copy == text);
  // The assignment replaces a text, which has to be freed; the ones below likewise go back and
  // forth between types that own memory and types that don't.
  copy = 7;
  EXPECT_EQ(copy.vt, VT_I4);
  copy = "ansi";
  EXPECT_EQ(BstrToU16(copy.bstrVal), u"ansi");
  copy = text;
  EXPECT_EQ(BstrToU16(copy.bstrVal), u"text");
  // Assigning to itself must not free the text before it is copied.
  copy = copy;
  EXPECT_EQ(BstrToU16(copy.bstrVal), u"text");
  copy = false;
  EXPECT_EQ(copy.vt, VT_BOOL);
  copy = V(u"moved");
  EXPECT_EQ(BstrToU16(copy.bstrVal), u"moved");

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  V fromBad(bad);
  // A constructor has no return value, so a copy that fails because of a bad tag leaves its error
  // code in the object as a VT_ERROR value. Running out of memory is treated differently and
  // throws.
  EXPECT_EQ(fromBad.vt, VT_ERROR);
  EXPECT_EQ(fromBad.scode, DISP_E_BADVARTYPE);
}

TEST(ComVariant, FailedCopyThrows) {
  // A BSTR pointer points at its text, and the byte length is in the four bytes before it. The
  // block imitates that layout: the length first, then the text at offset 4.
  alignas(4) char block[8] = {};
  uint32_t huge = 0xFFFFFFF8u;  // a length no allocation can copy; the text is never read
  std::memcpy(block, &huge, 4);
  VARIANT forged;
  VariantInit(&forged);
  forged.vt = VT_BSTR;
  // `forged` must not be cleared, as the pointer leads into a stack array and was not returned by
  // the BSTR allocator.
  forged.bstrVal = reinterpret_cast<BSTR>(block + 4);
  EXPECT_THROW(V copy(forged), std::bad_alloc);
  V target(1);
  EXPECT_THROW(target = forged, std::bad_alloc);
  // The failed assignment did not disturb the old value.
  EXPECT_EQ(target.vt, VT_I4);
  // `Copy` reports the same failure as a return code, where the constructor and the assignment
  // throw.
  EXPECT_EQ(target.Copy(&forged), E_OUTOFMEMORY);
}

TEST(ComVariant, ClearCopyAttachDetach) {
  V v(u"value");
  EXPECT_EQ(v.Clear(), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  V source(u"source");
  EXPECT_EQ(v.Copy(&source), S_OK);
  EXPECT_EQ(BstrToU16(v.bstrVal), u"source");
  EXPECT_EQ(v.Copy(&v), S_OK);

  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_BSTR;
  raw.bstrVal = SysAllocString(u"attached");
  EXPECT_EQ(v.Attach(&raw), S_OK);  // frees "source"
  // Attaching moves the value without copying it: `v` now owns the text and `raw` is left empty,
  // so it will not be freed twice.
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(BstrToU16(v.bstrVal), u"attached");

  VARIANT out;
  VariantInit(&out);
  out.vt = VT_BSTR;
  // A destination that already owns something is cleared first and not just overwritten, which
  // would lose the text.
  out.bstrVal = SysAllocString(u"old, cleared by Detach");
  EXPECT_EQ(v.Detach(&out), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"attached");
  // After the detach the text belongs to `out`, which as a plain VARIANT has to be cleared by
  // hand.
  VariantClear(&out);
  EXPECT_EQ(v.Attach(nullptr), E_INVALIDARG);
  EXPECT_EQ(v.Detach(nullptr), E_INVALIDARG);
}

TEST(ComVariant, ChangeTypeAndCopyTo) {
  V v(u"41");
  // Without a source argument the value is converted in place.
  EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 41);
  V other(2.5);
  // With a source, `v` receives the converted value and drops its own, and the source keeps its
  // type.
  EXPECT_EQ(v.ChangeType(VT_BSTR, &other), S_OK);
  EXPECT_EQ(BstrToU16(v.bstrVal), u"2.5");
  EXPECT_EQ(other.vt, VT_R8);
  EXPECT_EQ(v.ChangeType(VT_DISPATCH), DISP_E_TYPEMISMATCH);
  // The refused conversion leaves the text from before in place.
  EXPECT_EQ(v.vt, VT_BSTR);

  BSTR text = nullptr;
  EXPECT_EQ(v.CopyTo(&text), S_OK);
  EXPECT_EQ(BstrToU16(text), u"2.5");
  // The copy belongs to the caller, who has to free it.
  SysFreeString(text);
  // `CopyTo` for a BSTR does not convert: `other` holds a double and is refused. The output is set
  // to null as well, so `text` no longer has the address of the string just freed.
  EXPECT_EQ(other.CopyTo(&text), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text, nullptr);
  // The cast picks the overload, since a bare null would fit both the BSTR and the VARIANT form.
  EXPECT_EQ(v.CopyTo(static_cast<BSTR*>(nullptr)), E_POINTER);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(v.CopyTo(&out), S_OK);
  EXPECT_EQ(BstrToU16(out.bstrVal), u"2.5");
  VariantClear(&out);
}

TEST(ComVariant, Equality) {
  EXPECT_TRUE(V(1) == V(1));
  EXPECT_FALSE(V(1) == V(2));
  // `VarCmp` would compare the two numbers by value. Here the tags have to match first.
  EXPECT_FALSE(V(1) == V(short(1)));  // the type counts
  EXPECT_TRUE(V(u"Abc") == V(u"Abc"));
  EXPECT_FALSE(V(u"Abc") == V(u"abc"));
  EXPECT_TRUE(V() == V());
  // Two NULLs are equal here, and so are two matching error codes, whereas `VarCmp` answers
  // VARCMP_NULL and a type mismatch for them.
  EXPECT_TRUE(Null() == Null());
  EXPECT_TRUE(Error(5) == Error(5));
  EXPECT_FALSE(Error(5) == Error(6));
  EXPECT_TRUE(V(2.5) == V(2.5));
  FakeDispatch a, b;
  EXPECT_TRUE(V(static_cast<IDispatch*>(&a)) == V(static_cast<IDispatch*>(&a)));
  // Both objects have the same default value, so the result shows that objects are compared by
  // pointer and not by what their default member returns.
  EXPECT_FALSE(V(static_cast<IDispatch*>(&a)) == V(static_cast<IDispatch*>(&b)));
}
