// VARIANT: the tagged value of automation, with the operations the component needs on it:
// init, clear, copy, copy with one level of reference removed, change of type, comparison,
// and the OLE Automation date (days since 1899-12-30 as a double).
#pragma once

#include "platform/Bstr.h"
#include "platform/Unknown.h"

struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
  void* recordInfo;  // keeps the platform's size (two pointers of payload)
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// Accessors in the platform's macro style.
#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_VARIANTREF(v) ((v)->pvarVal)

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Results of VarCmp.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;
constexpr ULONG NORM_IGNORECASE = 0x00000001;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;

TV_PLATFORM_API void VariantInit(VARIANT* v);
TV_PLATFORM_API HRESULT VariantClear(VARIANT* v);
TV_PLATFORM_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Copy with one level of VT_BYREF removed (a VT_VARIANT reference is followed to its value).
TV_PLATFORM_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Change of type between integers, R4/R8, BOOL, BSTR, DATE, EMPTY, NULL, DISPATCH/UNKNOWN
// (an object converts through its default member unless VARIANT_NOVALUEPROP). dest may be src.
// A by-reference source is read through. Texts are invariant US English whatever the lcid:
// numbers "[+-]digits[.digits][E[+-]digits]" with blanks around, R8 with 15 significant
// digits (R4 7), BOOL as "-1"/"0" or with VARIANT_ALPHABOOL "True"/"False" (both accepted back,
// any case, as is a number), dates as FormatDate writes them (see VariantInternal.h).
// Reals and CY round half to even into integers. EMPTY gives 0, "" or FALSE; NULL changes
// only to NULL or EMPTY; VT_ERROR only to itself or EMPTY (it is made from integers); any
// value changes to EMPTY. Results: DISP_E_OVERFLOW out of range, DISP_E_TYPEMISMATCH when no
// change exists, DISP_E_BADVARTYPE for a type outside this set (VT_DECIMAL, arrays),
// E_NOINTERFACE when an object lacks the interface, the Invoke failure of a default member.
// On failure dest is left as it was.
TV_PLATFORM_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags,
                                          VARTYPE vt);
TV_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid,
                                            USHORT flags, VARTYPE vt);
// VARCMP_NULL when either side is NULL; numbers (BOOL as -1, EMPTY as 0) by value, exactly
// between integers; texts (EMPTY as "") by UTF-16 code unit, case-folded with NORM_IGNORECASE;
// a text against a number is read as a number (DISP_E_TYPEMISMATCH when it is none). Objects
// and error codes give DISP_E_TYPEMISMATCH.
TV_PLATFORM_API HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID lcid,
                               ULONG flags);

// OLE Automation dates, rounded to the second, years 100 to 9999. Return TRUE on success.
TV_PLATFORM_API INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* out);
TV_PLATFORM_API INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);
