// Object plumbing: the threading models of the reference count, the root every class derives
// from, the interface map that answers QueryInterface, and the wrappers that turn a class into
// a live object. A CComObject holds one lock on the component's module for as long as it lives.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "platform/ComModule.h"
#include "platform/Unknown.h"

// Reference counts of objects that are used by one thread at a time.
class CComSingleThreadModel {
 public:
  using RefCount = LONG;
  static ULONG Increment(RefCount& count) { return static_cast<ULONG>(++count); }
  static ULONG Decrement(RefCount& count) { return static_cast<ULONG>(--count); }
};

// Reference counts of objects that several threads may hold at once.
class CComMultiThreadModel {
 public:
  using RefCount = std::atomic<LONG>;
  static ULONG Increment(RefCount& count) {
    return static_cast<ULONG>(count.fetch_add(1, std::memory_order_relaxed) + 1);
  }
  static ULONG Decrement(RefCount& count) {
    return static_cast<ULONG>(count.fetch_sub(1, std::memory_order_acq_rel) - 1);
  }
};

// The reference count and the two construction hooks. A class hides FinalConstruct (run
// after its constructor; a failure destroys the new object) and FinalRelease (run before its
// destructor, for objects whose FinalConstruct succeeded) with its own when it needs them.
template <class ThreadModel>
class CComObjectRootEx {
 public:
  using ThreadModelType = ThreadModel;

  CComObjectRootEx() = default;
  CComObjectRootEx(const CComObjectRootEx&) = delete;
  CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  ULONG InternalAddRef() { return ThreadModel::Increment(m_refCount); }
  ULONG InternalRelease() { return ThreadModel::Decrement(m_refCount); }

 protected:
  ~CComObjectRootEx() = default;

  // Called once the count has reached zero: references that FinalRelease or the destructor
  // take and drop again must not start a second destruction.
  void EnterDestruction() { m_refCount = kDestroyingCount; }

 private:
  static constexpr LONG kDestroyingCount = 0x3FFFFFFF;
  typename ThreadModel::RefCount m_refCount{0};
};

// Interface map entries. A class lists its interfaces in `using InterfaceMap =
// ComInterfaceMap<...>`; the first entry is the object's IUnknown (its identity).
//   IFoo                          answers IFoo's own identifier with the IFoo base
//   ComInterfaceAs<Face, Via>     answers Face's identifier with the Via base, which derives
//                                 from Face (IDispatch through the dual IFoo, IPersist through
//                                 IPersistStream)
//   ComInterfaceId<&iid, Via>     answers an identifier that has no type of its own (an event
//                                 dispinterface) with the Via base
template <class Face, class Via = Face>
struct ComInterfaceAs {
  static_assert(std::is_base_of_v<Face, Via>, "the base must derive from the interface it answers");
  static const IID& Iid() { return Face::kIid; }
  template <class T>
  static Via* Cast(T* self) {
    return static_cast<Via*>(self);
  }
};

template <const IID* Piid, class Via>
struct ComInterfaceId {
  static_assert(std::is_base_of_v<IUnknown, Via>, "the base must be an interface");
  static const IID& Iid() { return *Piid; }
  template <class T>
  static Via* Cast(T* self) {
    return static_cast<Via*>(self);
  }
};

namespace tv_detail {
template <class E>
struct ComInterfaceEntryOf {
  using Type = ComInterfaceAs<E, E>;
};
template <class F, class V>
struct ComInterfaceEntryOf<ComInterfaceAs<F, V>> {
  using Type = ComInterfaceAs<F, V>;
};
template <const IID* P, class V>
struct ComInterfaceEntryOf<ComInterfaceId<P, V>> {
  using Type = ComInterfaceId<P, V>;
};
template <class E>
using ComInterfaceEntry = typename ComInterfaceEntryOf<E>::Type;

template <class Entry, class T>
bool TryInterfaceEntry(T* self, REFIID riid, void** ppv) {
  if (Entry::Iid() != riid) return false;
  auto* face = Entry::Cast(self);
  face->AddRef();
  *ppv = face;
  return true;
}
}  // namespace tv_detail

template <class First, class... Rest>
struct ComInterfaceMap {
  template <class T>
  static IUnknown* Identity(T* self) {
    return static_cast<IUnknown*>(tv_detail::ComInterfaceEntry<First>::Cast(self));
  }

  template <class T>
  static HRESULT Query(T* self, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      IUnknown* identity = Identity(self);
      identity->AddRef();
      *ppv = identity;
      return S_OK;
    }
    bool found =
        tv_detail::TryInterfaceEntry<tv_detail::ComInterfaceEntry<First>>(self, riid, ppv) ||
        (tv_detail::TryInterfaceEntry<tv_detail::ComInterfaceEntry<Rest>>(self, riid, ppv) || ...);
    return found ? S_OK : E_NOINTERFACE;
  }
};

// The object's IUnknown, without a reference.
template <class T>
IUnknown* ComIdentity(T* self) {
  return T::InterfaceMap::Identity(self);
}

namespace tv_detail {
// Holds one module lock from before the class's constructor to after its destructor, so that
// the library cannot be judged unloadable while the object's code still runs.
class ComModuleLockHolder {
 public:
  ComModuleLockHolder() { ComponentModule().Lock(); }
  ~ComModuleLockHolder() { ComponentModule().Unlock(); }
  ComModuleLockHolder(const ComModuleLockHolder&) = delete;
  ComModuleLockHolder& operator=(const ComModuleLockHolder&) = delete;
};

// Allocation and FinalConstruct, shared by the object wrappers. The new object comes back with
// a count of 0; a failing FinalConstruct destroys it and returns the failure.
template <class Object>
HRESULT ConstructComObject(Object** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  Object* object = nullptr;
  try {
    object = new Object();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // A reference for the time of FinalConstruct, so that code there that takes and drops a
  // reference on the object cannot destroy it.
  object->InternalAddRef();
  HRESULT hr;
  try {
    hr = object->FinalConstruct();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  object->InternalRelease();
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->MarkConstructed();
  *pp = object;
  return hr;
}
}  // namespace tv_detail

// The creatable object: T with IUnknown implemented from its root and its interface map.
template <class T>
class CComObject final : private tv_detail::ComModuleLockHolder, public T {
 public:
  CComObject() = default;
  ~CComObject() {
    if (m_constructed) this->FinalRelease();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return T::InterfaceMap::Query(static_cast<T*>(this), riid, ppv);
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG count = this->InternalRelease();
    if (count == 0) {
      this->EnterDestruction();
      delete this;
    }
    return count;
  }

  // A new object with a count of 0 (the caller's AddRef or QueryInterface takes the first
  // reference). E_POINTER, E_OUTOFMEMORY or FinalConstruct's failure with *pp null.
  static HRESULT CreateInstance(CComObject** pp) { return tv_detail::ConstructComObject(pp); }

 private:
  template <class Object>
  friend HRESULT tv_detail::ConstructComObject(Object** pp);
  void MarkConstructed() { m_constructed = true; }

  bool m_constructed = false;
};

// An object that holds no module lock: for objects of the platform itself and for objects
// whose lifetime the module already accounts for.
template <class T>
class CComObjectNoLock final : public T {
 public:
  CComObjectNoLock() = default;
  ~CComObjectNoLock() {
    if (m_constructed) this->FinalRelease();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return T::InterfaceMap::Query(static_cast<T*>(this), riid, ppv);
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG count = this->InternalRelease();
    if (count == 0) {
      this->EnterDestruction();
      delete this;
    }
    return count;
  }

  static HRESULT CreateInstance(CComObjectNoLock** pp) { return tv_detail::ConstructComObject(pp); }

 private:
  template <class Object>
  friend HRESULT tv_detail::ConstructComObject(Object** pp);
  void MarkConstructed() { m_constructed = true; }

  bool m_constructed = false;
};

// An object kept in a cache that owns its first reference (the module's class objects): it
// holds one module lock while anyone beyond the cache holds it.
template <class T>
class CComObjectCached final : public T {
 public:
  CComObjectCached() = default;
  ~CComObjectCached() {
    if (m_constructed) this->FinalRelease();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return T::InterfaceMap::Query(static_cast<T*>(this), riid, ppv);
  }
  ULONG AddRef() override {
    ULONG count = this->InternalAddRef();
    if (count == 2) ComponentModule().Lock();
    return count;
  }
  ULONG Release() override {
    ULONG count = this->InternalRelease();
    if (count == 1) ComponentModule().Unlock();
    if (count == 0) {
      this->EnterDestruction();
      delete this;
    }
    return count;
  }

  static HRESULT CreateInstance(CComObjectCached** pp) { return tv_detail::ConstructComObject(pp); }

 private:
  template <class Object>
  friend HRESULT tv_detail::ConstructComObject(Object** pp);
  void MarkConstructed() { m_constructed = true; }

  bool m_constructed = false;
};

// Builds an Object (one of the wrappers above) and asks it for riid; the object is destroyed
// again when it does not answer. *ppv is null on every failure.
template <class Object>
HRESULT CreateComObjectAs(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  Object* object = nullptr;
  HRESULT hr = Object::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

template <class Object, class Q>
HRESULT CreateComObjectAs(Q** pp) {
  return CreateComObjectAs<Object>(IidOf<Q>(), reinterpret_cast<void**>(pp));
}
