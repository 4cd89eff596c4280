// The root of every interface: reference counting and interface discovery, plus the class
// factory through which servers hand out their objects. Each interface type carries its own
// identifier as `kIid`, so smart pointers and QueryInterface helpers can find it.
#pragma once

#include "platform/Guid.h"

#define TV_GUID(d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  GUID { d1, d2, d3, { b0, b1, b2, b3, b4, b5, b6, b7 } }

inline constexpr IID IID_IUnknown = TV_GUID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IClassFactory = TV_GUID(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IUnknown {
  static constexpr const IID& kIid = IID_IUnknown;
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr const IID& kIid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

template <typename T>
constexpr const IID& IidOf() {
  return T::kIid;
}

// QueryInterface by the pointer's own interface type.
template <typename T>
HRESULT QueryInterfaceAs(IUnknown* unk, T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!unk) return E_POINTER;
  return unk->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(out));
}
