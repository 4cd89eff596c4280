// A buffered, write-only stream into a replacement file; the first failure sticks, so the
// rest of a save after a full disk costs nothing and the new file is removed at the end.
#include "model/CFileSaveStream.h"

#include <cstring>

namespace {
// Writes of this size cost the file system least per byte; smaller ones cost it more than the
// copy into the buffer saves.
constexpr ULONG kBufferSize = 1024 * 1024;
}  // namespace

CFileSaveStream::CFileSaveStream() : m_buffer(new BYTE[kBufferSize]) {}

void CFileSaveStream::Open(LPCSTR path) {
  m_open = m_file.Begin(path);
  if (!m_open) m_error = GetLastError();
}

HRESULT CFileSaveStream::Failure() {
  if (m_error == ERROR_SUCCESS) return STG_E_WRITEFAULT;
  return m_error == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : HRESULT_FROM_WIN32(m_error);
}

bool CFileSaveStream::Put(const BYTE* bytes, ULONG count) {
  if (m_file.Write(bytes, count)) return true;
  m_error = GetLastError();
  m_writeFailed = true;
  m_file.Abort();
  return false;
}

bool CFileSaveStream::Flush() {
  if (m_buffered == 0) return true;
  ULONG count = m_buffered;
  m_buffered = 0;
  return Put(m_buffer.get(), count);
}

HRESULT CFileSaveStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  const ULONG given = cb;
  if (cb > 0 && !pv) return STG_E_INVALIDPOINTER;
  if (m_writeFailed) return Failure();
  if (!m_open) {  // nowhere to go: only the text's own errors count
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  const BYTE* bytes = static_cast<const BYTE*>(pv);
  if (cb > kBufferSize - m_buffered) {
    if (!Flush()) return Failure();
    // A piece as large as the buffer goes out as it is.
    if (cb >= kBufferSize) {
      if (!Put(bytes, cb)) return Failure();
      cb = 0;
    }
  }
  if (cb > 0) std::memcpy(m_buffer.get() + m_buffered, bytes, cb);
  m_buffered += cb;
  m_position += given;
  if (pcbWritten) *pcbWritten = given;
  return S_OK;
}

bool CFileSaveStream::Finish() {
  if (!m_open || m_writeFailed) return false;
  if (!Flush()) return false;
  if (m_file.Commit()) return true;
  m_error = GetLastError();
  return false;
}

HRESULT CFileSaveStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CFileSaveStream::Read(void*, ULONG, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT CFileSaveStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  if (move.QuadPart != 0 || origin != STREAM_SEEK_CUR) return STG_E_INVALIDFUNCTION;
  if (newPosition) newPosition->QuadPart = m_position;
  return S_OK;
}

HRESULT CFileSaveStream::SetSize(ULARGE_INTEGER) { return STG_E_INVALIDFUNCTION; }
HRESULT CFileSaveStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return STG_E_ACCESSDENIED;
}
HRESULT CFileSaveStream::Commit(DWORD) { return S_OK; }
HRESULT CFileSaveStream::Revert() { return S_OK; }
HRESULT CFileSaveStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}
HRESULT CFileSaveStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return STG_E_INVALIDFUNCTION;
}
HRESULT CFileSaveStream::Stat(STATSTG*, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT CFileSaveStream::Clone(IStream** ppstm) {
  if (ppstm) *ppstm = nullptr;
  return STG_E_INVALIDFUNCTION;
}
