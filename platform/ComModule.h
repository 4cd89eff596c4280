// The module object of an in-process server: its class map (one entry per creatable class),
// the lock count that decides whether the library may be unloaded, and the cached class
// objects, created once per CLSID under a mutex and kept until the module is terminated.
#pragma once

#include <atomic>
#include <mutex>
#include <span>

#include "platform/Unknown.h"

class TV_PLATFORM_API CComModule {
 public:
  // Builds an object of a class and asks it for riid; outer is the aggregating unknown.
  using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

  // One creatable class. The module owns the reference in classObject from the first request
  // for the CLSID until Term.
  struct ClassEntry {
    const CLSID* clsid;
    HRESULT (*updateRegistry)(bool bRegister);
    HRESULT (*createClassObject)(Creator creator, REFIID riid, void** ppv);
    Creator createInstance;
    IUnknown* classObject;
    void (*objectMain)(bool starting);
  };

  CComModule() = default;
  ~CComModule();
  CComModule(const CComModule&) = delete;
  CComModule& operator=(const CComModule&) = delete;

  // Takes the class map (kept by reference: its slots are written), the library's instance
  // handle and its type library's identifier, and runs each entry's start hook.
  HRESULT Init(std::span<ClassEntry> entries, HINSTANCE instance, REFGUID typeLibId);
  // Runs each entry's stop hook and releases the cached class objects. Safe to call twice.
  void Term();

  // E_POINTER for a null ppv; CLASS_E_CLASSNOTAVAILABLE for a CLSID outside the map. *ppv is
  // null on every failure.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

  // Each entry's registration function in map order; the first failure is returned at once
  // and the entries before it stay registered.
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

  // Each returns the new count.
  LONG Lock();
  LONG Unlock();
  LONG GetLockCount() const;

  HINSTANCE GetModuleInstance() const { return m_instance; }
  const GUID& GetTypeLibId() const { return m_typeLibId; }

 private:
  ClassEntry* FindEntry(REFCLSID rclsid);
  HRESULT RunRegistration(bool bRegister);

  std::span<ClassEntry> m_entries;
  HINSTANCE m_instance = nullptr;
  GUID m_typeLibId = GUID_NULL;
  std::atomic<LONG> m_lockCount{0};
  std::mutex m_classObjectMutex;
  bool m_initialized = false;
};

// The module object of the component that is being built. Each component (the shared library,
// or a test program that links the component's code) defines it once, for instance with
// TV_DEFINE_COMPONENT_MODULE(); the object plumbing counts its locks there.
CComModule& ComponentModule();

#define TV_DEFINE_COMPONENT_MODULE()   \
  CComModule& ComponentModule() {      \
    static CComModule componentModule; \
    return componentModule;            \
  }
