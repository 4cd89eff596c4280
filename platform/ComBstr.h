// CComBSTR: a BSTR with one owner, freed when the owner goes. A null BSTR is the empty text,
// so an empty CComBSTR may hold either. Allocation failures in constructors and assignments
// throw std::bad_alloc; the named operations return E_OUTOFMEMORY instead.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "platform/Bstr.h"

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  CComBSTR(const OLECHAR* text) : m_str(Checked(SysAllocString(text), text)) {}
  // 8-bit text in the thread's ANSI code page.
  CComBSTR(const char* text) : m_str(Checked(BstrFromMultiByte(text), text)) {}
  // `length` units copied from text, or zeros when text is null.
  CComBSTR(int length, const OLECHAR* text = nullptr)
      : m_str(length < 0 ? nullptr : Checked(SysAllocStringLen(text, length), u"")) {}
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {
    if (other.m_str && !m_str) throw std::bad_alloc();
  }
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Take(CComBSTR(other));
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }
  CComBSTR& operator=(const OLECHAR* text) { return Take(CComBSTR(text)); }
  CComBSTR& operator=(const char* text) { return Take(CComBSTR(text)); }
  CComBSTR& operator=(std::nullptr_t) noexcept {
    Empty();
    return *this;
  }

  operator BSTR() const noexcept { return m_str; }
  // For out parameters; what is held is not freed (the callee may read it, as
  // SysReAllocString does).
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const noexcept { return m_str == nullptr; }

  UINT Length() const noexcept { return SysStringLen(m_str); }
  UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
  // A new BSTR with the same text (embedded NULs kept); null when empty-null or out of memory.
  BSTR Copy() const noexcept {
    if (!m_str) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ByteLength());
  }
  HRESULT CopyTo(BSTR* out) const noexcept {
    if (!out) return E_POINTER;
    *out = Copy();
    return m_str && !*out ? E_OUTOFMEMORY : S_OK;
  }
  void Attach(BSTR text) noexcept {
    if (text == m_str) return;
    SysFreeString(m_str);
    m_str = text;
  }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  // text may point into this object's own text: it is copied before the old text is freed.
  HRESULT Append(const OLECHAR* text, int length) noexcept {
    if (length < 0) return E_INVALIDARG;
    if (length == 0) return S_OK;
    if (!text) return E_POINTER;
    UINT old = Length();
    if (static_cast<uint64_t>(old) + static_cast<UINT>(length) > 0x7FFFFFF0u) return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
    if (!joined) return E_OUTOFMEMORY;
    for (UINT i = 0; i < old; ++i) joined[i] = m_str[i];
    for (int i = 0; i < length; ++i) joined[old + i] = text[i];
    Attach(joined);
    return S_OK;
  }
  HRESULT Append(const OLECHAR* text) noexcept {
    return Append(text, static_cast<int>(OleStrLen(text)));
  }
  HRESULT Append(const CComBSTR& other) noexcept { return AppendBSTR(other.m_str); }
  HRESULT Append(OLECHAR ch) noexcept { return Append(&ch, 1); }
  // 8-bit text in the thread's ANSI code page.
  HRESULT Append(const char* text) noexcept {
    if (!text || !*text) return S_OK;
    CComBSTR wide;
    wide.m_str = BstrFromMultiByte(text);
    if (!wide.m_str) return E_OUTOFMEMORY;
    return AppendBSTR(wide.m_str);
  }
  // The whole BSTR, embedded NULs included; it may be this object's own.
  HRESULT AppendBSTR(BSTR text) noexcept {
    return Append(text, static_cast<int>(SysStringLen(text)));
  }
  CComBSTR& operator+=(const CComBSTR& other) {
    if (FAILED(Append(other))) throw std::bad_alloc();
    return *this;
  }
  CComBSTR& operator+=(const OLECHAR* text) {
    if (FAILED(Append(text))) throw std::bad_alloc();
    return *this;
  }

  // Equal texts, embedded NULs included; null equals empty.
  bool operator==(const CComBSTR& other) const noexcept { return Equals(other.m_str, other.Length()); }
  bool operator==(const OLECHAR* text) const noexcept {
    return Equals(text, static_cast<UINT>(OleStrLen(text)));
  }
  bool operator==(std::nullptr_t) const noexcept { return Length() == 0; }

  BSTR m_str = nullptr;

 private:
  template <typename Source>
  static BSTR Checked(BSTR made, const Source* source) {
    if (source && !made) throw std::bad_alloc();
    return made;
  }
  CComBSTR& Take(CComBSTR&& other) noexcept {
    Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }
  bool Equals(const OLECHAR* text, UINT length) const noexcept {
    if (Length() != length) return false;
    for (UINT i = 0; i < length; ++i)
      if (m_str[i] != text[i]) return false;
    return true;
  }
};
