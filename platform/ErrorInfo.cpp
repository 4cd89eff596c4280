// The error object that CreateErrorInfo makes (filled through ICreateErrorInfo, read through
// IErrorInfo) and the one error slot of each thread, which holds a reference of its own and
// lets go of it when the thread ends.
#include "platform/ErrorInfo.h"

#include <atomic>
#include <mutex>
#include <new>

namespace tvplatform {
namespace {

class CErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  CErrorInfo() = default;
  CErrorInfo(const CErrorInfo&) = delete;
  CErrorInfo& operator=(const CErrorInfo&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  ULONG AddRef() override { return ++m_refs; }

  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    *guid = m_guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* text) override { return Copy(m_source, text); }
  HRESULT GetDescription(BSTR* text) override { return Copy(m_description, text); }
  HRESULT GetHelpFile(BSTR* text) override { return Copy(m_helpFile, text); }
  HRESULT GetHelpContext(DWORD* context) override {
    if (!context) return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    *context = m_helpContext;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    std::lock_guard guard(m_lock);
    m_guid = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR text) override { return Store(m_source, text); }
  HRESULT SetDescription(LPOLESTR text) override { return Store(m_description, text); }
  HRESULT SetHelpFile(LPOLESTR text) override { return Store(m_helpFile, text); }
  HRESULT SetHelpContext(DWORD context) override {
    std::lock_guard guard(m_lock);
    m_helpContext = context;
    return S_OK;
  }

 private:
  ~CErrorInfo() {
    SysFreeString(m_source);
    SysFreeString(m_description);
    SysFreeString(m_helpFile);
  }

  // A text never set comes back as a null BSTR.
  HRESULT Copy(BSTR field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    *out = field ? SysAllocStringLen(field, SysStringLen(field)) : nullptr;
    return (field && !*out) ? E_OUTOFMEMORY : S_OK;
  }

  HRESULT Store(BSTR& field, LPOLESTR text) {
    BSTR copy = SysAllocString(text);
    if (text && !copy) return E_OUTOFMEMORY;
    std::lock_guard guard(m_lock);
    SysFreeString(field);
    field = copy;
    return S_OK;
  }

  std::atomic<ULONG> m_refs{1};
  std::mutex m_lock;
  GUID m_guid = GUID_NULL;
  BSTR m_source = nullptr;
  BSTR m_description = nullptr;
  BSTR m_helpFile = nullptr;
  DWORD m_helpContext = 0;
};

class ThreadErrorSlot {
 public:
  ThreadErrorSlot() = default;
  ThreadErrorSlot(const ThreadErrorSlot&) = delete;
  ThreadErrorSlot& operator=(const ThreadErrorSlot&) = delete;
  // A release at thread exit may leave a new error behind; that one goes too.
  ~ThreadErrorSlot() {
    while (IErrorInfo* info = Exchange(nullptr)) info->Release();
  }

  IErrorInfo* Exchange(IErrorInfo* next) {
    IErrorInfo* previous = m_info;
    m_info = next;
    return previous;
  }

 private:
  IErrorInfo* m_info = nullptr;
};

thread_local ThreadErrorSlot t_errorSlot;

}  // namespace
}  // namespace tvplatform

HRESULT CreateErrorInfo(ICreateErrorInfo** created) {
  if (!created) return E_INVALIDARG;
  auto* info = new (std::nothrow) tvplatform::CErrorInfo;
  *created = info;
  return info ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved) return E_INVALIDARG;
  if (info) info->AddRef();
  // The slot is settled before the old object goes, whose release may run any code.
  if (IErrorInfo* previous = tvplatform::t_errorSlot.Exchange(info)) previous->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (reserved) return E_INVALIDARG;
  *info = tvplatform::t_errorSlot.Exchange(nullptr);
  return *info ? S_OK : S_FALSE;
}
