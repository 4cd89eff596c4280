// VARIANT life cycle and comparison: init, clear, copy, copy through one level of reference,
// and VarCmp. Type changes live in VariantConvert.cpp, dates in VariantDate.cpp.
#include "platform/Variant.h"

#include <cstring>

#include "platform/Dispatch.h"
#include "platform/VariantInternal.h"

namespace tvplatform::variant {

namespace {

// Takes a base type with the flag bits already stripped. VT_VARIANT is left out because a VARIANT
// may hold another one just by reference, which IsValidStoredType handles itself.
bool IsValueType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Bytes a reference of this base type points at; 0 when it cannot be read by value.
size_t ReferencedWidth(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1:
      return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
      return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
      return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY:
      return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
      return sizeof(void*);
    // VT_DECIMAL ends up here: IsValidStoredType accepts a reference to one, but ReadReference
    // then answers DISP_E_BADVARTYPE.
    default:
      return 0;
  }
}

// The value a non-VARIANT reference points at.
HRESULT ReadReference(const VARIANT& ref, VARIANT& view) {
  VARTYPE base = ref.vt & VT_TYPEMASK;
  size_t width = ReferencedWidth(base);
  if (width == 0) return DISP_E_BADVARTYPE;
  if (!ref.byref) return E_INVALIDARG;
  // The copy below fills just `width` bytes, so the rest of the payload must be zeroed first.
  VariantInit(&view);
  view.vt = base;
  // All union members start at the same address, so one raw copy serves every base type: a VT_I2
  // reference moves 2 bytes, which iVal then reads.
  std::memcpy(&view.llVal, ref.byref, width);
  return S_OK;
}

}  // namespace

// Gatekeeper for the functions below: a tag that fails here is rejected before its payload is
// touched. VT_ARRAY (0x2000) lies outside both masks, so arrays fail on the first test.
bool IsValidStoredType(VARTYPE vt) {
  if (vt & ~(VT_BYREF | VT_TYPEMASK)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!(vt & VT_BYREF)) return IsValueType(base);
  if (base == VT_VARIANT) return true;
  // EMPTY and NULL have no payload, so there is nothing a reference to them could point at.
  return IsValueType(base) && base != VT_EMPTY && base != VT_NULL;
}

// Produces a by-value picture of src with references resolved. The view borrows: its BSTR or
// interface pointer still belongs to the source, so it must not be cleared and must not outlive
// the source. CopyValue turns it into an owned value.
HRESULT ViewValue(const VARIANT* src, VARIANT& view) {
  if (!IsValidStoredType(src->vt)) return DISP_E_BADVARTYPE;
  if (!(src->vt & VT_BYREF)) {
    view = *src;
    return S_OK;
  }
  if ((src->vt & VT_TYPEMASK) != VT_VARIANT) return ReadReference(*src, view);
  const VARIANT* inner = src->pvarVal;
  // One VARIANT reference is followed, and the VARIANT behind it may itself refer to a plain
  // value. A second VARIANT reference is refused, which also stops a VARIANT that points at itself
  // from looping.
  if (!inner || inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
  if (!IsValidStoredType(inner->vt)) return DISP_E_BADVARTYPE;
  if (inner->vt & VT_BYREF) return ReadReference(*inner, view);
  view = *inner;
  return S_OK;
}

// Makes an owning copy: strings are duplicated and objects get a reference. Whatever out held is
// overwritten without being released, so pass a fresh VARIANT. By-reference tags match no case and
// keep the same pointer.
HRESULT CopyValue(const VARIANT& src, VARIANT& out) {
  out = src;
  switch (src.vt) {
    case VT_BSTR:
      if (src.bstrVal) {
        // Copying by byte length keeps embedded zeros and an odd trailing byte. A null BSTR stays
        // null.
        out.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal),
                                            SysStringByteLen(src.bstrVal));
        if (!out.bstrVal) {
          // out still holds the source's pointer at this point; resetting it keeps a caller from
          // freeing a string it does not own.
          VariantInit(&out);
          return E_OUTOFMEMORY;
        }
      }
      return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (src.punkVal) src.punkVal->AddRef();
      return S_OK;
    default:
      return S_OK;
  }
}

bool IsNumericType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8: case VT_BOOL: case VT_R4: case VT_R8: case VT_DATE:
    case VT_CY:
      return true;
    default:
      return false;
  }
}

// Exact reading of the integer types, with EMPTY as 0 and a true BOOL as -1. Int128 holds the full
// range of both VT_I8 and VT_UI8. Reals, dates and currency return false and leave out unchanged.
bool IntegerOf(const VARIANT& v, Int128& out) {
  switch (v.vt) {
    case VT_EMPTY: out = 0; return true;
    case VT_BOOL: out = v.boolVal; return true;
    // Plain char may be unsigned on some platforms; the cast keeps byte 0xFF reading as -1.
    case VT_I1: out = static_cast<signed char>(v.cVal); return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI2: out = v.uiVal; return true;
    case VT_I4: case VT_INT: out = v.lVal; return true;
    case VT_UI4: case VT_UINT: out = v.ulVal; return true;
    case VT_I8: out = v.llVal; return true;
    case VT_UI8: out = v.ullVal; return true;
    default: return false;
  }
}

// Reading as a double for any type IsNumericType lists, and EMPTY. Currency is stored times 10000,
// so 12345 gives 1.2345. Integers beyond 2^53 may lose low digits here, which is why VarCmp tries
// IntegerOf first.
bool RealOf(const VARIANT& v, double& out) {
  Int128 whole;
  switch (v.vt) {
    case VT_R4: out = v.fltVal; return true;
    case VT_R8: out = v.dblVal; return true;
    case VT_DATE: out = v.date; return true;
    case VT_CY: out = static_cast<double>(v.cyVal.int64) / 10000.0; return true;
    default:
      if (!IntegerOf(v, whole)) return false;
      out = static_cast<double>(whole);
      return true;
  }
}

}  // namespace tvplatform::variant

using namespace tvplatform::variant;

namespace {

// Simple case folding of the scripts the component meets in names (Latin, Greek, Cyrillic).
char16_t FoldCase(char16_t u) {
  if (u < 0x80) return (u >= u'A' && u <= u'Z') ? u + 32 : u;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
  // Here capitals are even and the small letter follows, so 0x100 becomes 0x101. In the next
  // ranges the parity is reversed: 0x139 becomes 0x13A.
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) return u | 1;
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return (u & 1) ? u + 1 : u;
  if (u == 0x178) return 0xFF;
  if ((u >= 0x391 && u <= 0x3A1) || (u >= 0x3A3 && u <= 0x3AB)) return u + 32;
  if (u >= 0x400 && u <= 0x40F) return u + 80;
  if (u >= 0x410 && u <= 0x42F) return u + 32;
  return u;
}

HRESULT Order(int sign) { return sign < 0 ? VARCMP_LT : (sign > 0 ? VARCMP_GT : VARCMP_EQ); }

// Code-unit order, after case folding with NORM_IGNORECASE. EMPTY is the empty text.
HRESULT CompareText(const VARIANT& left, const VARIANT& right, ULONG flags) {
  BSTR a = left.vt == VT_BSTR ? left.bstrVal : nullptr;
  BSTR b = right.vt == VT_BSTR ? right.bstrVal : nullptr;
  UINT la = SysStringLen(a), lb = SysStringLen(b);
  bool fold = flags & NORM_IGNORECASE;
  for (UINT i = 0; i < la && i < lb; ++i) {
    char16_t x = fold ? FoldCase(a[i]) : a[i];
    char16_t y = fold ? FoldCase(b[i]) : b[i];
    if (x != y) return Order(x < y ? -1 : 1);
  }
  // One text is a prefix of the other, so the shorter sorts first.
  return Order(la == lb ? 0 : (la < lb ? -1 : 1));
}

HRESULT CompareReal(double a, double b) { return Order(a < b ? -1 : (a > b ? 1 : 0)); }

// A text against a number: the text is read as a number.
HRESULT CompareTextWithNumber(const VARIANT& text, const VARIANT& number, LCID lcid, bool textLeft) {
  // textLeft records which side the text came from, so the result keeps the caller's order: 7
  // against "5" compares 7 with 5 and gives VARCMP_GT.
  VARIANT asNumber;
  VariantInit(&asNumber);
  HRESULT hr = VariantChangeTypeEx(&asNumber, &text, lcid, 0, VT_R8);
  if (FAILED(hr)) return hr;
  double n = 0;
  RealOf(number, n);
  return textLeft ? CompareReal(asNumber.dblVal, n) : CompareReal(n, asNumber.dblVal);
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (v) std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!IsValidStoredType(v->vt)) return DISP_E_BADVARTYPE;
  VARIANT old = *v;
  // Empty first: a Release may run code that looks at this VARIANT again.
  VariantInit(v);
  if (old.vt == VT_BSTR) SysFreeString(old.bstrVal);
  // By-reference tags match neither test, so the variable they point at is left to its owner.
  if ((old.vt == VT_DISPATCH || old.vt == VT_UNKNOWN) && old.punkVal) old.punkVal->Release();
  return S_OK;
}

// Keeps references as references, unlike VariantCopyInd. dest must already be initialised, because
// its old value is released.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidStoredType(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  VARIANT copy;
  // The copy is finished before dest is cleared: a failed allocation leaves dest intact, and
  // releasing its old value cannot pull the source away first.
  HRESULT hr = CopyValue(*src, copy);
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// dest may be src, or hold the reference being followed, since the owned copy exists before dest
// is cleared.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT view;
  HRESULT hr = ViewValue(src, view);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  hr = CopyValue(view, copy);
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID lcid, ULONG flags) {
  if (!left || !right) return E_INVALIDARG;
  VARIANT l, r;
  HRESULT hr = ViewValue(left, l);
  if (FAILED(hr)) return hr;
  hr = ViewValue(right, r);
  if (FAILED(hr)) return hr;
  // NULL is tested ahead of the type checks, so NULL against an object gives VARCMP_NULL and not a
  // mismatch.
  if (l.vt == VT_NULL || r.vt == VT_NULL) return VARCMP_NULL;

  // EMPTY counts as both text and number and takes the kind of the other side: "" equals EMPTY,
  // and so does 0. Two EMPTY values meet as texts.
  bool lText = l.vt == VT_BSTR || l.vt == VT_EMPTY;
  bool rText = r.vt == VT_BSTR || r.vt == VT_EMPTY;
  if (lText && rText) return CompareText(l, r, flags);
  bool lNumber = l.vt == VT_EMPTY || IsNumericType(l.vt);
  bool rNumber = r.vt == VT_EMPTY || IsNumericType(r.vt);
  if (l.vt == VT_BSTR && rNumber) return CompareTextWithNumber(l, r, lcid, true);
  if (r.vt == VT_BSTR && lNumber) return CompareTextWithNumber(r, l, lcid, false);
  if (!lNumber || !rNumber) return DISP_E_TYPEMISMATCH;

  Int128 a, b;
  // Two VT_I8 values that differ by 1 near 2^63 would become equal as doubles, so integers are
  // compared exactly. One real, date or currency operand moves both to double.
  if (IntegerOf(l, a) && IntegerOf(r, b)) return Order(a < b ? -1 : (a > b ? 1 : 0));
  double x = 0, y = 0;
  RealOf(l, x);
  RealOf(r, y);
  return CompareReal(x, y);
}
