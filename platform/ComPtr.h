// Owning interface pointers: CComPtr<T> holds one reference (AddRef on copy, Release on
// destruction), CComQIPtr<T> also asks any object for T by QueryInterface. T names its
// identifier as T::kIid.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/Unknown.h"

template <typename T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CComPtr(const CComPtr<U>& other) noexcept : CComPtr(static_cast<T*>(other.p)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* lp) noexcept {
    if (lp) lp->AddRef();
    Attach(lp);
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.p, nullptr));
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CComPtr& operator=(const CComPtr<U>& other) noexcept {
    return *this = static_cast<T*>(other.p);
  }

  operator T*() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  T* operator->() const noexcept { return p; }
  // For out parameters: the reference held so far is released first.
  T** operator&() noexcept {
    Release();
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }

  // Drops the reference held; the pointer becomes null.
  void Release() noexcept {
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  // Takes over a reference without AddRef.
  void Attach(T* lp) noexcept {
    T* old = std::exchange(p, lp);
    if (old) old->Release();
  }
  // Gives up the reference without Release.
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <typename Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(out));
  }
  // Whether both point at the same object (compared by their IUnknown identity).
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p || !other) return static_cast<void*>(p) == static_cast<void*>(other);
    CComPtr<IUnknown> a, b;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a.p));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p));
    return a.p && a.p == b.p;
  }

  T* p = nullptr;
};

template <typename T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) {}
  template <typename U>
  CComQIPtr(U* lp) noexcept {
    Set(lp);
  }
  template <typename U>
  CComQIPtr(const CComPtr<U>& other) noexcept {
    Set(other.p);
  }

  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(CComQIPtr&& other) noexcept {
    CComPtr<T>::operator=(std::move(other));
    return *this;
  }
  template <typename U>
  CComQIPtr& operator=(U* lp) noexcept {
    Set(lp);
    return *this;
  }
  template <typename U>
  CComQIPtr& operator=(const CComPtr<U>& other) noexcept {
    Set(other.p);
    return *this;
  }

 private:
  // A pointer that already is a T is kept as it is; anything else is asked for T. IUnknown is
  // always asked for, so that the pointer held is the object's identity.
  template <typename U>
  void Set(U* lp) noexcept {
    if constexpr (std::is_convertible_v<U*, T*> && !std::is_same_v<T, IUnknown>) {
      CComPtr<T>::operator=(static_cast<T*>(lp));
    } else {
      T* found = nullptr;
      if (lp) static_cast<IUnknown*>(lp)->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(&found));
      this->Attach(found);
    }
  }
};
