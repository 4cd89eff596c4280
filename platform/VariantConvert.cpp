// VariantChangeType(Ex): the type changes a script host performs on automation values, with
// invariant (US English) number and date texts whatever the process locale, and an object
// read through its default member.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/ComPtr.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"
#include "platform/VariantInternal.h"

using namespace tvplatform::variant;

namespace {

// Objects whose default member returns another object are followed this far.
constexpr int kMaxDefaultMemberDepth = 16;
// A CY holds its amount times this scale: 1.5 is stored as 15000.
constexpr int64_t kCurrencyScale = 10000;

// A numeric reading of a source value: an exact integer, a double or a scaled currency.
struct Number {
  // Keeping the three kinds apart lets integers and currency be rounded and range-checked without
  // passing through a double.
  enum Kind { Exact, Real, Currency } kind = Exact;
  Int128 whole = 0;  // Exact: the value; Currency: the value times 10000
  double real = 0;
  // Set for VT_BOOL sources, so that ToInteger can tell a true BOOL from an ordinary -1.
  bool fromBool = false;
};

struct Range {
  Int128 min;
  Int128 max;
};

// BOOL and ERROR are excluded on purpose: ConvertValue relies on this test to refuse making an
// error code from a BOOL.
bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8:
      return true;
    default:
      return false;
  }
}

// Inclusive limits. Call it for integer types or VT_ERROR; any other type would get the VT_UI8
// range.
Range RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return {-128, 127};
    case VT_UI1: return {0, 255};
    case VT_I2: return {-32768, 32767};
    case VT_UI2: return {0, 65535};
    case VT_I4: case VT_INT: case VT_ERROR: return {INT32_MIN, INT32_MAX};
    case VT_UI4: case VT_UINT: return {0, UINT32_MAX};
    case VT_I8: return {INT64_MIN, INT64_MAX};
    default: return {0, UINT64_MAX};  // VT_UI8
  }
}

// Compares the whole tag, so a target carrying VT_BYREF or VT_ARRAY is refused, as are VT_VARIANT
// and VT_DECIMAL.
bool IsConvertibleTarget(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
      return true;
    default:
      return IsIntegerType(vt);
  }
}

// Expects a finite value. 2.5 gives 2 and 3.5 gives 4; -2.5 has floor -3 and rest 0.5, and since
// -3 is odd the result is -2.
double RoundHalfEven(double x) {
  double floor = std::floor(x);
  double rest = x - floor;
  if (rest > 0.5) return floor + 1;
  if (rest < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// The same rounding in pure integers. Division truncates toward zero, so the remainder has the
// sign of the amount and each direction needs its own test: 25000 (2.5) gives 2, 35000 gives 4,
// -35000 gives -4.
Int128 RoundCurrency(Int128 scaled) {
  Int128 q = scaled / kCurrencyScale, r = scaled % kCurrencyScale;
  bool odd = q % 2 != 0;
  if (r > kCurrencyScale / 2 || (r == kCurrencyScale / 2 && odd)) return q + 1;
  if (r < -kCurrencyScale / 2 || (r == -kCurrencyScale / 2 && odd)) return q - 1;
  return q;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The view points into the BSTR, so it is valid as long as the string is. A null BSTR gives an
// empty view.
std::u16string_view Trimmed(BSTR text) {
  std::u16string_view s(text ? text : u"", SysStringLen(text));
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "[+-]digits[.digits][(e|d)[+-]digits]", at least one mantissa digit.
HRESULT ParseNumberText(BSTR text, Number& n) {
  std::u16string_view s = Trimmed(text);
  std::string ascii;  // what from_chars reads: no '+', 'e' for the exponent
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') ascii += '-';
    ++i;
  }
  // leadingDigits counts integer digits from the first nonzero one; magnitude goes down by one for
  // each zero between the point and the first nonzero digit. "250" gives 3 and 0, "0.001" gives 0
  // and -2. They are needed to tell overflow from underflow below.
  int mantissaDigits = 0, leadingDigits = 0, magnitude = 0;
  bool seenNonZero = false, fraction = false;
  for (; i < s.size() && (IsDigit(s[i]) || (s[i] == u'.' && !fraction)); ++i) {
    ascii += static_cast<char>(s[i]);
    if (s[i] == u'.') {
      fraction = true;
      continue;
    }
    ++mantissaDigits;
    if (s[i] != u'0') seenNonZero = true;
    if (!fraction && seenNonZero) ++leadingDigits;
    if (fraction && !seenNonZero) --magnitude;
  }
  if (mantissaDigits == 0) return DISP_E_TYPEMISMATCH;
  bool exponent = false;
  int exponentValue = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
    exponent = true;
    ascii += 'e';
    ++i;
    bool negativeExponent = i < s.size() && s[i] == u'-';
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii += static_cast<char>(s[i++]);
    size_t start = i;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      ascii += static_cast<char>(s[i]);
      // The cap keeps a very long exponent from overflowing the int. The full digits still go to
      // from_chars; this value just decides the direction of a range error.
      if (exponentValue < 100000) exponentValue = exponentValue * 10 + (s[i] - u'0');
    }
    if (i == start) return DISP_E_TYPEMISMATCH;
    if (negativeExponent) exponentValue = -exponentValue;
  }
  // Anything left over, such as a unit or a second point, makes the whole text no number.
  if (i != s.size()) return DISP_E_TYPEMISMATCH;

  // Plain integers stay exact, so "9007199254740993" keeps its last digit. Thirty digits fit in
  // Int128 and still do after ToCurrency multiplies by 10000. Longer texts are read as doubles.
  if (!fraction && !exponent && mantissaDigits <= 30) {
    Int128 value = 0;
    for (char c : ascii)
      if (c != '-') value = value * 10 + (c - '0');
    n.kind = Number::Exact;
    n.whole = ascii[0] == '-' ? -value : value;
    return S_OK;
  }
  n.kind = Number::Real;
  // from_chars ignores the locale, so the point is the decimal separator everywhere. On a range
  // error it does not say which way the value went.
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), n.real);
  if (ec == std::errc::result_out_of_range) {
    // Tiny values underflow to zero; large ones do not fit.
    if ((seenNonZero ? leadingDigits + magnitude : 0) + exponentValue > 0) return DISP_E_OVERFLOW;
    // "1e-400" has 1 leading digit and exponent -400, a sum below zero, so it becomes 0; "1e400"
    // sums to 401 and was refused above.
    n.real = ascii[0] == '-' ? -0.0 : 0.0;
    return S_OK;
  }
  return ec == std::errc() && end == ascii.data() + ascii.size() ? S_OK : DISP_E_TYPEMISMATCH;
}

// Single entry for all numeric readings. Currency is caught before RealOf, which would accept it
// as a double and lose exactness. Dates come out as Real, EMPTY as exact 0; NULL, errors and
// objects are a mismatch.
HRESULT NumberOf(const VARIANT& v, Number& n) {
  if (v.vt == VT_BSTR) return ParseNumberText(v.bstrVal, n);
  if (v.vt == VT_CY) {
    n.kind = Number::Currency;
    n.whole = v.cyVal.int64;
    return S_OK;
  }
  if (IntegerOf(v, n.whole)) {
    n.kind = Number::Exact;
    n.fromBool = v.vt == VT_BOOL;
    return S_OK;
  }
  if (!RealOf(v, n.real)) return DISP_E_TYPEMISMATCH;
  n.kind = Number::Real;
  return S_OK;
}

double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::Exact: return static_cast<double>(n.whole);
    case Number::Currency: return static_cast<double>(n.whole) / kCurrencyScale;
    default: return n.real;
  }
}

// Rounds first and checks the range afterwards, so for VT_UI1 254.5 becomes 254 and fits, while
// 255.5 becomes 256 and overflows.
HRESULT ToInteger(const Number& n, VARTYPE vt, Int128& out) {
  Range range = RangeOf(vt);
  out = 0;
  switch (n.kind) {
    case Number::Exact:
      out = n.whole;
      // A true BOOL is all bits set, so it fills an unsigned type.
      if (n.fromBool && range.min == 0 && out < 0) out = range.max;
      break;
    case Number::Currency:
      out = RoundCurrency(n.whole);
      break;
    case Number::Real: {
      if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
      double rounded = RoundHalfEven(n.real);
      // A coarse limit just above the largest VT_UI8 (about 1.8e19) that keeps the cast to Int128
      // defined; the exact limits are tested at the end.
      if (std::fabs(rounded) > 2e19) return DISP_E_OVERFLOW;
      out = static_cast<Int128>(rounded);
      break;
    }
  }
  return out < range.min || out > range.max ? DISP_E_OVERFLOW : S_OK;
}

// The value must have passed ToInteger for the same vt, since these casts would silently cut off
// high bits.
void StoreInteger(VARTYPE vt, Int128 value, VARIANT& out) {
  out.vt = vt;
  switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(static_cast<signed char>(value)); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(value); break;
    case VT_I2: out.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(value); break;
    // An error code shares its storage with lVal, so it is written as a LONG.
    case VT_I4: case VT_INT: case VT_ERROR: out.lVal = static_cast<LONG>(value); break;
    case VT_UI4: case VT_UINT: out.ulVal = static_cast<ULONG>(value); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(value); break;
    default: out.ullVal = static_cast<ULONGLONG>(value); break;
  }
}

HRESULT ToCurrency(const Number& n, LONGLONG& out) {
  Int128 scaled;
  if (n.kind == Number::Currency) {
    scaled = n.whole;
  } else if (n.kind == Number::Exact) {
    scaled = n.whole * kCurrencyScale;
  } else {
    if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
    // Digits past the fourth decimal are rounded half to even: 0.03125 scales to 312.5, is stored
    // as 312 and reads back as 0.0312.
    double rounded = RoundHalfEven(n.real * kCurrencyScale);
    // Just above the 64-bit limit of about 9.2e18, so the cast is defined and the precise test
    // follows below.
    if (std::fabs(rounded) > 1e19) return DISP_E_OVERFLOW;
    scaled = static_cast<Int128>(rounded);
  }
  if (scaled < INT64_MIN || scaled > INT64_MAX) return DISP_E_OVERFLOW;
  out = static_cast<LONGLONG>(scaled);
  return S_OK;
}

// Widens unit by unit, which is correct for the ASCII texts built here.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Peels digits off from the right. The remainder of a negative value is negative, so each digit is
// negated and not the value itself, which works even for the lowest one. The do loop makes 0 give
// "0".
std::u16string IntegerText(Int128 value) {
  bool negative = value < 0;
  std::string digits;
  do {
    Int128 digit = value % 10;
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  } while (value != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return Widen(digits);
}

// The shortest text of `significant` digits at most, without trailing zeros; exponent form
// ("1E+16", "1.5E-07") below 1E-04 and from 1E+<significant> on, as a script host prints.
template <typename Real>
HRESULT RealText(Real value, int significant, std::u16string& out) {
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  // Negative zero also compares equal to 0, so it prints without a sign.
  if (value == 0) {
    out = u"0";
    return S_OK;
  }
  char buffer[64];
  // Scientific form has one digit before the point, so a precision of significant - 1 rounds to
  // the wanted count. With 15 digits, 0.1 + 0.2 comes out as 3.00000000000000e-01 and ends up as
  // "0.3".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              std::chars_format::scientific, significant - 1);
  std::string_view text(buffer, result.ptr - buffer);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t e = text.find('e');
  int exponent = std::stoi(std::string(text.substr(e + 1)));
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string s = negative ? "-" : "";
  // From here on the text is built from the bare digits and the exponent. With 15 digits, 1e15
  // prints as "1E+15" and 0.00015 still prints in full.
  if (exponent < -4 || exponent >= significant) {
    s += digits[0];
    if (digits.size() > 1) s += "." + digits.substr(1);
    std::string power = std::to_string(std::abs(exponent));
    if (power.size() < 2) power.insert(power.begin(), '0');
    s += (exponent < 0 ? "E-" : "E+") + power;
  } else if (exponent < 0) {
    // The exponent gives the zeros after the point: 0.00015 has exponent -4 and digits "15", hence
    // three zeros and "0.00015".
    s += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    // Number of digits before the point. 1200 has digits "12" and whole 4, so two zeros are added;
    // 12.5 has digits "125" and whole 2, so the point goes after "12".
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      s += digits + std::string(whole - digits.size(), '0');
    } else {
      s += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  out = Widen(s);
  return S_OK;
}

std::u16string CurrencyText(LONGLONG scaled) {
  Int128 value = scaled;
  // The sign is kept apart because the integer part can be zero: -5000 must give "-0.5". Working
  // in Int128 lets even the lowest LONGLONG be negated.
  bool negative = value < 0;
  if (negative) value = -value;
  std::u16string text = IntegerText(value / kCurrencyScale);
  // Adding the scale preserves leading zeros of the fraction: 10050 leaves 50, which becomes
  // "10050", then "0050", and after trimming the text is "1.005".
  std::u16string fraction = IntegerText(value % kCurrencyScale + kCurrencyScale).substr(1);
  while (!fraction.empty() && fraction.back() == u'0') fraction.pop_back();
  if (!fraction.empty()) text += u"." + fraction;
  return negative ? u"-" + text : text;
}

HRESULT ToText(const VARIANT& v, USHORT flags, std::u16string& out) {
  switch (v.vt) {
    case VT_EMPTY:
      out.clear();
      return S_OK;
    case VT_BOOL:
      // Both flags give the English words; VARIANT_LOCALBOOL does not translate them.
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        out = v.boolVal ? u"True" : u"False";
      else
        out = v.boolVal ? u"-1" : u"0";
      return S_OK;
    case VT_R4:
      return RealText(v.fltVal, 7, out);
    case VT_R8:
      return RealText(v.dblVal, 15, out);
    case VT_DATE:
      return FormatDate(v.date, out) ? S_OK : DISP_E_OVERFLOW;
    case VT_CY:
      out = CurrencyText(v.cyVal.int64);
      return S_OK;
    default: {
      Int128 whole;
      if (!IntegerOf(v, whole)) return DISP_E_TYPEMISMATCH;
      out = IntegerText(whole);
      return S_OK;
    }
  }
}

// word must be given in lower case, since just the A to Z of text are folded.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c += 32;
    if (c != word[i]) return false;
  }
  return true;
}

// The words are tried first, then the text is read as a number, so " TRUE ", "2" and "0.5" are all
// true and "0.0" is false. Text that is neither, the empty text included, is a mismatch.
HRESULT ToBool(const VARIANT& v, VARIANT_BOOL& out) {
  if (v.vt == VT_BSTR) {
    std::u16string_view word = Trimmed(v.bstrVal);
    bool isTrue = EqualsIgnoringCase(word, u"true");
    if (isTrue || EqualsIgnoringCase(word, u"false")) {
      out = isTrue ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  HRESULT hr = NumberOf(v, n);
  if (FAILED(hr)) return hr;
  bool value = n.kind == Number::Real ? n.real != 0 : n.whole != 0;
  out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToDate(const VARIANT& v, DATE& out) {
  if (v.vt == VT_BSTR) {
    return ParseDate(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)), out)
               ? S_OK
               : DISP_E_TYPEMISMATCH;
  }
  Number n;
  HRESULT hr = NumberOf(v, n);
  if (FAILED(hr)) return hr;
  double value = ToDouble(n);
  // Years 100 to 9999: the time of a negative date counts forward from its day.
  if (!(value > -657435.0 && value < 2958466.0)) return DISP_E_OVERFLOW;
  out = value;
  return S_OK;
}

// Asks the object for the wanted interface. The reference QueryInterface returns passes to out. A
// null pointer converts to a null pointer of the new type, and on failure out is not touched.
HRESULT ToObject(const VARIANT& v, VARTYPE vt, VARIANT& out) {
  if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  void* object = nullptr;
  if (v.punkVal) {
    HRESULT hr = v.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &object);
    if (FAILED(hr)) return hr;
  }
  out.vt = vt;
  if (vt == VT_DISPATCH)
    out.pdispVal = static_cast<IDispatch*>(object);
  else
    out.punkVal = static_cast<IUnknown*>(object);
  return S_OK;
}

HRESULT ChangeType(const VARIANT* src, VARIANT& out, LCID lcid, USHORT flags, VARTYPE vt,
                   int depth);

// The value of the object's default member (a property get of DISPID_VALUE), changed to vt.
HRESULT ThroughDefaultMember(const VARIANT& v, VARIANT& out, LCID lcid, USHORT flags,
                             VARTYPE vt, int depth) {
  // depth starts at 0 and grows with each nested object, so an object whose default member returns
  // itself ends in a mismatch instead of endless recursion.
  if ((flags & VARIANT_NOVALUEPROP) || depth >= kMaxDefaultMemberDepth || !v.punkVal)
    return DISP_E_TYPEMISMATCH;
  CComPtr<IDispatch> object;
  if (v.vt == VT_DISPATCH)
    object = v.pdispVal;
  else
    object = CComQIPtr<IDispatch>(v.punkVal);
  if (!object) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr);
  // Going back through ChangeType also resolves a result returned by reference. out gets its own
  // copy, so the value can be cleared afterwards whether or not the conversion worked.
  if (SUCCEEDED(hr)) hr = ChangeType(&value, out, lcid, flags, vt, depth + 1);
  VariantClear(&value);
  return hr;
}

// Fills out with an owned value. The order of the early tests matters, and in the branches that
// build a value the tag is set last, so a failure leaves nothing for the caller to free.
HRESULT ConvertValue(const VARIANT& v, VARIANT& out, LCID lcid, USHORT flags, VARTYPE vt,
                     int depth) {
  VariantInit(&out);
  // An equal type is a plain copy, which is how NULL and error codes pass through although they
  // convert to hardly anything else.
  if (v.vt == vt) return CopyValue(v, out);
  // Tested before the object branches, so changing an object to EMPTY does not invoke its default
  // member.
  if (vt == VT_EMPTY) return S_OK;
  // An object changes to another interface of the same object here; placed after the next test,
  // this would read its default member instead.
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return ToObject(v, vt, out);
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)
    return ThroughDefaultMember(v, out, lcid, flags, vt, depth);
  if (v.vt == VT_DECIMAL) return DISP_E_BADVARTYPE;
  if (vt == VT_NULL) {
    if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out.vt = VT_NULL;
    return S_OK;
  }
  if (v.vt == VT_NULL || v.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  HRESULT hr;
  switch (vt) {
    case VT_BSTR: {
      std::u16string text;
      if (FAILED(hr = ToText(v, flags, text))) return hr;
      BSTR b = SysAllocStringU16(text);
      if (!b) return E_OUTOFMEMORY;
      out.vt = VT_BSTR;
      out.bstrVal = b;
      return S_OK;
    }
    case VT_BOOL:
      if (FAILED(hr = ToBool(v, out.boolVal))) return hr;
      out.vt = VT_BOOL;
      return S_OK;
    case VT_DATE:
      if (FAILED(hr = ToDate(v, out.date))) return hr;
      out.vt = VT_DATE;
      return S_OK;
    default:
      break;
  }

  // What remains is a numeric target: an integer type, R4, R8, CY or an error code.
  Number n;
  if (FAILED(hr = NumberOf(v, n))) return hr;
  if (vt == VT_R8 || vt == VT_R4) {
    double value = ToDouble(n);
    if (vt == VT_R8) {
      out.dblVal = value;
    } else {
      // A finite double beyond the float range is an overflow, while an infinity passes through as
      // an infinity.
      if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(value);
    }
    out.vt = vt;
    return S_OK;
  }
  if (vt == VT_CY) {
    if (FAILED(hr = ToCurrency(n, out.cyVal.int64))) return hr;
    out.vt = VT_CY;
    return S_OK;
  }
  // An error code is made only from an integer.
  if (vt == VT_ERROR && !(n.kind == Number::Exact && IsIntegerType(v.vt)))
    return DISP_E_TYPEMISMATCH;
  Int128 whole = 0;
  if (FAILED(hr = ToInteger(n, vt, whole))) return hr;
  StoreInteger(vt, whole, out);
  return S_OK;
}

HRESULT ChangeType(const VARIANT* src, VARIANT& out, LCID lcid, USHORT flags, VARTYPE vt,
                   int depth) {
  VARIANT view;
  // The view borrows from src and is therefore not cleared; ConvertValue gives out its own copy or
  // reference.
  HRESULT hr = ViewValue(src, view);
  if (FAILED(hr)) return hr;
  return ConvertValue(view, out, lcid, flags, vt, depth);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsConvertibleTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT result;
  // The result is complete before dest is cleared, so dest may be src.
  HRESULT hr = ChangeType(src, result, lcid, flags, vt, 0);
  if (FAILED(hr)) return hr;
  // dest must be initialised beforehand: a tag that VariantClear rejects ends the call, and the
  // finished result is then released.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  // The locale reaches nothing but the Invoke of a default member; number and date texts do not
  // depend on it.
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}
