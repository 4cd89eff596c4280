// The module object: class-map lookup, the cached class objects and their mutex, the
// registration walk over the map and the atomic lock count.
#include "platform/ComModule.h"

// Does nothing more if Term already ran, since that cleared m_initialized.
CComModule::~CComModule() { Term(); }

HRESULT CComModule::Init(std::span<ClassEntry> entries, HINSTANCE instance, REFGUID typeLibId) {
  {
    std::lock_guard<std::mutex> guard(m_classObjectMutex);
    m_entries = entries;
    m_instance = instance;
    m_typeLibId = typeLibId;
    m_initialized = true;
  }
  // The hooks run after the mutex is released and the module is marked initialised, so a hook may
  // already call GetClassObject.
  for (ClassEntry& entry : m_entries)
    if (entry.objectMain) entry.objectMain(true);
  return S_OK;
}

void CComModule::Term() {
  std::span<ClassEntry> entries;
  {
    std::lock_guard<std::mutex> guard(m_classObjectMutex);
    if (!m_initialized) return;
    // Cleared before the loop, so GetClassObject refuses from here on and cannot refill a slot
    // that was just emptied.
    m_initialized = false;
    entries = m_entries;
  }
  for (ClassEntry& entry : entries) {
    IUnknown* classObject = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_classObjectMutex);
      classObject = entry.classObject;
      entry.classObject = nullptr;
    }
    // Released outside the mutex: a class object's destructor may call back into the module.
    if (classObject) classObject->Release();
    // Each stop hook runs after its own entry's class object has been released.
    if (entry.objectMain) entry.objectMain(false);
  }
}

// Call with m_classObjectMutex held. The first entry with the CLSID wins, and entries with a null
// clsid are skipped.
CComModule::ClassEntry* CComModule::FindEntry(REFCLSID rclsid) {
  for (ClassEntry& entry : m_entries)
    if (entry.clsid && *entry.clsid == rclsid) return &entry;
  return nullptr;
}

HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Held through creation so that two threads cannot both fill the slot. The mutex is not
  // recursive, so createClassObject must not call GetClassObject on this module.
  std::lock_guard<std::mutex> guard(m_classObjectMutex);
  ClassEntry* entry = m_initialized ? FindEntry(rclsid) : nullptr;
  if (!entry || !entry->createClassObject) return CLASS_E_CLASSNOTAVAILABLE;
  if (!entry->classObject) {
    void* created = nullptr;
    // Asks for IUnknown rather than riid, so the cached pointer suits later requests for other
    // interfaces.
    HRESULT hr = entry->createClassObject(entry->createInstance, IID_IUnknown, &created);
    if (FAILED(hr)) return hr;
    if (!created) return E_UNEXPECTED;
    entry->classObject = static_cast<IUnknown*>(created);
  }
  return entry->classObject->QueryInterface(riid, ppv);
}

// A map without registration functions gives S_OK. Unregistering also runs in map order and stops
// at the first failure: if the second of three entries fails, the third is not called.
HRESULT CComModule::RunRegistration(bool bRegister) {
  HRESULT hr = S_OK;
  for (ClassEntry& entry : m_entries) {
    if (!entry.updateRegistry) continue;
    hr = entry.updateRegistry(bRegister);
    if (FAILED(hr)) return hr;
  }
  return hr;
}

HRESULT CComModule::RegisterServer() { return RunRegistration(true); }

HRESULT CComModule::UnregisterServer() { return RunRegistration(false); }

// fetch_add returns the old value, hence the + 1: the first lock returns 1.
LONG CComModule::Lock() { return m_lockCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

LONG CComModule::Unlock() { return m_lockCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

LONG CComModule::GetLockCount() const { return m_lockCount.load(std::memory_order_acquire); }
