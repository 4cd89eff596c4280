// CLineEndedView: a read-only stream over stored content with one CR LF after it, so the
// decoders that drop the last line end they read can read content in place instead of from a
// copy. Lives on the caller's stack; the bytes must outlive it and stay unchanged.
#pragma once

#include "platform/Stream.h"

class CLineEndedView : public IStream {
 public:
  CLineEndedView(const BYTE* bytes, ULONG size) : m_bytes(bytes), m_size(size) {}
  virtual ~CLineEndedView() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void*, ULONG, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override;
  HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ULONGLONG Length() const { return static_cast<ULONGLONG>(m_size) + 2; }

  const BYTE* m_bytes;
  ULONG m_size;
  ULONGLONG m_position = 0;
};
