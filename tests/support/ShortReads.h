// A read-only stream over a copy of some bytes that gives at most a set number of bytes a read,
// as a socket or a pipe does: loads through it must not depend on where the reads end.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Stream.h"

namespace testsupport {

class ShortReads : public IStream {
 public:
  ShortReads(std::string bytes, size_t perRead) : m_bytes(std::move(bytes)), m_perRead(perRead) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
    const size_t n = std::min<size_t>({cb, m_perRead, m_bytes.size() - m_pos});
    std::memcpy(pv, m_bytes.data() + m_pos, n);
    m_pos += n;
    if (got) *got = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::string m_bytes;
  size_t m_perRead;
  size_t m_pos = 0;
};

}  // namespace testsupport
