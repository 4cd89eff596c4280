// LF to CR LF conversion on the way out; every member but Write forwards to the wrapped stream.
#include "model/COutputStreamModifier.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr BYTE kCr = 13;
constexpr BYTE kLf = 10;

using Block = BYTE __attribute__((vector_size(16)));

Block Load(const BYTE* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

// The first bare LF (one not after a CR) at or after `from`, which is at least 1, or `count`.
// Text with CR LF line ends has none, so it is checked sixteen bytes at a time.
ULONG FindBareLf(const BYTE* bytes, ULONG from, ULONG count) {
  ULONG at = from;
  for (; count - at >= sizeof(Block); at += sizeof(Block)) {
    const Block lf = Load(bytes + at) == kLf;
    const Block afterCr = Load(bytes + at - 1) == kCr;
    const Block bare = lf & ~afterCr;
    uint64_t halves[2];
    std::memcpy(halves, &bare, sizeof halves);
    if (halves[0] | halves[1]) break;
  }
  for (; at < count; ++at)
    if (bytes[at] == kLf && bytes[at - 1] != kCr) return at;
  return count;
}
}  // namespace

// The pointer handed out comes from the wrapped object, not from this wrapper. Line-end conversion
// applies only to Write calls made on the wrapper itself.
HRESULT COutputStreamModifier::QueryInterface(REFIID riid, void** ppv) {
  return m_wrapped->QueryInterface(riid, ppv);
}
ULONG COutputStreamModifier::AddRef() { return m_wrapped->AddRef(); }
ULONG COutputStreamModifier::Release() {
  ULONG count = m_wrapped->Release();
  // The count is held in a local because no member may be touched once the wrapper has deleted
  // itself.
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
  // The count is passed on before the result is checked, so a caller can add up the bytes of a
  // piece that went out only in part.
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
  ULONG i = bytes[0] == kLf && !m_lastWasCr ? 0 : FindBareLf(bytes, 1, cb);
  while (i < cb) {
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
    i = FindBareLf(bytes, i + 1, cb);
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
