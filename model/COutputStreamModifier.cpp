// LF to CR LF conversion on the way out; every member but Write forwards to the wrapped stream.
#include "model/COutputStreamModifier.h"

#include <cstring>

namespace {
constexpr BYTE kCr = 13;
constexpr BYTE kLf = 10;
}  // namespace

HRESULT COutputStreamModifier::QueryInterface(REFIID riid, void** ppv) {
  return m_wrapped->QueryInterface(riid, ppv);
}
ULONG COutputStreamModifier::AddRef() { return m_wrapped->AddRef(); }
ULONG COutputStreamModifier::Release() {
  ULONG count = m_wrapped->Release();
  if (count == 0 && m_deleteOnFinalRelease) delete this;
  return count;
}
HRESULT COutputStreamModifier::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  return m_wrapped->Read(pv, cb, pcbRead);
}
HRESULT COutputStreamModifier::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) {
  return m_wrapped->Seek(move, origin, pos);
}
HRESULT COutputStreamModifier::SetSize(ULARGE_INTEGER newSize) { return m_wrapped->SetSize(newSize); }
HRESULT COutputStreamModifier::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                      ULARGE_INTEGER* pcbWritten) {
  return m_wrapped->CopyTo(pstm, cb, pcbRead, pcbWritten);
}
HRESULT COutputStreamModifier::Commit(DWORD flags) { return m_wrapped->Commit(flags); }
HRESULT COutputStreamModifier::Revert() { return m_wrapped->Revert(); }
HRESULT COutputStreamModifier::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  return m_wrapped->LockRegion(offset, cb, type);
}
HRESULT COutputStreamModifier::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  return m_wrapped->UnlockRegion(offset, cb, type);
}
HRESULT COutputStreamModifier::Stat(STATSTG* pstatstg, DWORD flags) {
  return m_wrapped->Stat(pstatstg, flags);
}
HRESULT COutputStreamModifier::Clone(IStream** ppstm) { return m_wrapped->Clone(ppstm); }

// A piece that the wrapped stream does not take whole counts as a failure.
HRESULT COutputStreamModifier::WritePiece(const BYTE* data, ULONG count, ULONG* written) {
  ULONG done = 0;
  HRESULT hr = m_wrapped->Write(data, count, &done);
  if (written) *written = done;
  if (FAILED(hr)) return hr;
  return done == count ? hr : STG_E_MEDIUMFULL;
}

HRESULT COutputStreamModifier::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return m_wrapped->Write(pv, cb, nullptr);
  if (!pv) return STG_E_INVALIDPOINTER;
  const BYTE* bytes = static_cast<const BYTE*>(pv);
  static const BYTE kCrLf[2] = {kCr, kLf};
  HRESULT hr = S_OK;
  ULONG runStart = 0;
  // Each run up to a bare LF goes out whole; an LF after a CR (also one that ended the
  // previous write) is part of its run.
  for (ULONG at = 0; at < cb;) {
    const void* found = std::memchr(bytes + at, kLf, cb - at);
    if (!found) break;
    const ULONG i = static_cast<ULONG>(static_cast<const BYTE*>(found) - bytes);
    at = i + 1;
    if (i > 0 ? bytes[i - 1] == kCr : m_lastWasCr) continue;
    ULONG done = 0;
    if (i > runStart) {
      hr = WritePiece(bytes + runStart, i - runStart, &done);
      if (pcbWritten) *pcbWritten += done;
      if (FAILED(hr)) return hr;
    }
    hr = WritePiece(kCrLf, 2, &done);
    if (FAILED(hr)) return hr;
    if (pcbWritten) *pcbWritten += 1;  // the caller's LF went out
    runStart = i + 1;
  }
  if (runStart < cb) {
    ULONG done = 0;
    hr = WritePiece(bytes + runStart, cb - runStart, &done);
    if (pcbWritten) *pcbWritten += done;
    if (FAILED(hr)) return hr;
  }
  m_wroteAny = true;
  m_lastWasCr = bytes[cb - 1] == kCr;
  m_lastWasLf = bytes[cb - 1] == kLf;
  return hr;
}
