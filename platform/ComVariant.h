// CComVariant: a VARIANT that owns its value and clears it when it goes. It is a VARIANT, so
// its address serves any VARIANT* parameter. A copy that runs out of memory throws
// std::bad_alloc; a copy that fails otherwise leaves VT_ERROR holding the failure.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "platform/ComBstr.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const CComVariant& other) : CComVariant() { CopyOrThrow(&other); }
  CComVariant(const VARIANT& other) : CComVariant() { CopyOrThrow(&other); }
  CComVariant(CComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }

  // VT_I4, or VT_ERROR / VT_INT when asked.
  CComVariant(LONG value, VARTYPE type = VT_I4) noexcept : CComVariant() {
    vt = (type == VT_ERROR || type == VT_INT) ? type : VARTYPE(VT_I4);
    lVal = value;
  }
  CComVariant(short value) noexcept : CComVariant() { Set(VT_I2, iVal, value); }
  CComVariant(bool value) noexcept : CComVariant() {
    Set(VT_BOOL, boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
  }
  // VT_R8, or VT_DATE when asked.
  CComVariant(double value, VARTYPE type = VT_R8) noexcept : CComVariant() {
    Set(type == VT_DATE ? VT_DATE : VT_R8, dblVal, value);
  }
  CComVariant(float value) noexcept : CComVariant() { Set(VT_R4, fltVal, value); }
  CComVariant(char value) noexcept : CComVariant() { Set(VT_I1, cVal, value); }
  CComVariant(BYTE value) noexcept : CComVariant() { Set(VT_UI1, bVal, value); }
  CComVariant(USHORT value) noexcept : CComVariant() { Set(VT_UI2, uiVal, value); }
  CComVariant(ULONG value) noexcept : CComVariant() { Set(VT_UI4, ulVal, value); }
  CComVariant(LONGLONG value) noexcept : CComVariant() { Set(VT_I8, llVal, value); }
  CComVariant(ULONGLONG value) noexcept : CComVariant() { Set(VT_UI8, ullVal, value); }
  // VT_BSTR with a copy of the text up to its first NUL (a null text gives a null BSTR).
  CComVariant(const OLECHAR* text) : CComVariant() { SetText(SysAllocString(text), text); }
  // VT_BSTR with a copy of the whole text, embedded NULs included.
  CComVariant(const CComBSTR& text) : CComVariant() { SetText(text.Copy(), text.m_str); }
  // VT_BSTR from 8-bit text in the thread's ANSI code page.
  CComVariant(const char* text) : CComVariant() { SetText(BstrFromMultiByte(text), text); }
  CComVariant(IDispatch* object) noexcept : CComVariant() {
    Set(VT_DISPATCH, pdispVal, object);
    if (object) object->AddRef();
  }
  CComVariant(IUnknown* object) noexcept : CComVariant() {
    Set(VT_UNKNOWN, punkVal, object);
    if (object) object->AddRef();
  }

  // An empty value holds nothing to free: no call into the platform for it.
  ~CComVariant() {
    if (vt != VT_EMPTY) VariantClear(this);
  }

  CComVariant& operator=(const CComVariant& other) {
    if (this != &other) Swap(CComVariant(other));
    return *this;
  }
  CComVariant& operator=(CComVariant&& other) noexcept {
    if (this != &other) Swap(std::move(other));
    return *this;
  }
  // Any value a constructor takes.
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<CComVariant, const T&> &&
                                                    !std::is_same_v<T, CComVariant>>>
  CComVariant& operator=(const T& value) {
    Swap(CComVariant(value));
    return *this;
  }

  HRESULT Clear() noexcept { return VariantClear(this); }
  // Replaces the value by a copy of src.
  HRESULT Copy(const VARIANT* src) noexcept { return src == this ? S_OK : VariantCopy(this, src); }
  // Takes over src's value; src is left VT_EMPTY.
  HRESULT Attach(VARIANT* src) noexcept {
    if (!src) return E_INVALIDARG;
    if (src == this) return S_OK;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    src->vt = VT_EMPTY;
    return S_OK;
  }
  // Hands the value to dest (whose old value is cleared); this is left VT_EMPTY.
  HRESULT Detach(VARIANT* dest) noexcept {
    if (!dest) return E_INVALIDARG;
    if (dest == this) return S_OK;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *this;
    VariantInit(this);
    return S_OK;
  }
  // Changes src (this value when null) to type and stores the result here.
  HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) noexcept {
    return VariantChangeType(this, src ? src : this, 0, type);
  }
  // A copy of the BSTR held; DISP_E_TYPEMISMATCH when this is not VT_BSTR.
  HRESULT CopyTo(BSTR* out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    if (!bstrVal) return S_OK;
    *out = SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal), SysStringByteLen(bstrVal));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // A copy into dest, which must hold a valid VARIANT (its old value is cleared).
  HRESULT CopyTo(VARIANT* dest) const noexcept { return VariantCopy(dest, this); }

  // Same type and equal value: objects and references by pointer, error codes by value, the
  // rest by VarCmp (texts case-sensitive).
  bool operator==(const VARIANT& other) const noexcept {
    if (this == &other) return true;
    if (vt != other.vt) return false;
    if (vt == VT_EMPTY || vt == VT_NULL) return true;
    if ((vt & VT_BYREF) || vt == VT_DISPATCH || vt == VT_UNKNOWN) return byref == other.byref;
    if (vt == VT_ERROR) return scode == other.scode;
    return VarCmp(this, &other, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
  }

 private:
  template <typename Field, typename Value>
  void Set(VARTYPE type, Field& field, Value value) noexcept {
    vt = type;
    field = value;
  }
  template <typename Source>
  void SetText(BSTR text, const Source* source) {
    if (source && !text) throw std::bad_alloc();
    vt = VT_BSTR;
    bstrVal = text;
  }
  void CopyOrThrow(const VARIANT* src) {
    HRESULT hr = VariantCopy(this, src);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) {
      vt = VT_ERROR;
      scode = hr;
    }
  }
  void Swap(CComVariant&& other) noexcept {
    VARIANT mine = *this;
    *static_cast<VARIANT*>(this) = other;
    *static_cast<VARIANT*>(&other) = mine;
  }
};
