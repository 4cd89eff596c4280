// The buffered file stream: reads come from a 4096-byte block refilled at the read position,
// small writes gather in another block written out at the write position. Every file access
// first places the file pointer, so the two sides keep their own positions.
#include "model/CFileSystemStream.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

namespace {

// Implements IStream over a Win32 file handle, with one position for reading and another for
// writing. A write shorter than the buffer is only stored and reports success; its bytes reach the
// file when room runs out, before a longer write, or on Seek, Commit or destruction. An error
// found then is kept for Commit, so callers who need to know must commit before the last Release.
// The stream takes no lock, so its calls must not overlap.
constexpr DWORD kHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL

HRESULT StorageError(DWORD error) {
  if (error == ERROR_DISK_FULL || error == kHandleDiskFull) return STG_E_MEDIUMFULL;
  return STG_E_WRITEFAULT;
}

}  // namespace

CFileSystemStream::CFileSystemStream(HANDLE file, bool ownsHandle)
    : m_file(file), m_ownsHandle(ownsHandle) {}

CFileSystemStream::~CFileSystemStream() {
  // Pending bytes need the handle, so they go out before it is closed; a failure here can no
  // longer be reported.
  Flush();
  if (m_ownsHandle) CloseHandle(m_file);
}

HRESULT CFileSystemStream::Open(LPCSTR path, DWORD access, DWORD share, DWORD creation,
                                DWORD flags, CFileSystemStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!path) return E_POINTER;
  HANDLE file = CreateFileA(path, access, share, nullptr, creation, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  *stream = new CFileSystemStream(file);
  return S_OK;
}

HRESULT CFileSystemStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CFileSystemStream::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CFileSystemStream::Release() {
  LONG count = --m_refCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

bool CFileSystemStream::PlaceFilePointer(ULONG position) {
  return SetFilePointerEx(m_file, MakeLargeInteger(position), nullptr, FILE_BEGIN) != FALSE;
}

void CFileSystemStream::KeepWriteError(DWORD error) {
  // The first error wins and no later success clears it, so every further Commit returns it.
  if (m_writeError == S_OK) m_writeError = StorageError(error);
}

bool CFileSystemStream::WriteThrough(const BYTE* bytes, ULONG count, ULONG* written) {
  // Set even if the write fails. Commit uses it to skip FlushFileBuffers, which needs write
  // access, on a stream that was only read.
  m_wrote = true;
  ULONG done = 0;
  bool ok = PlaceFilePointer(m_writePos);
  if (!ok) KeepWriteError(GetLastError());
  while (ok && done < count) {
    DWORD step = 0;
    ok = WriteFile(m_file, bytes + done, count - done, &step, nullptr) != FALSE;
    done += step;
    if (!ok) {
      KeepWriteError(GetLastError());
    } else if (step == 0) {
      // A file that takes nothing and reports no error would otherwise hold the loop for ever.
      KeepWriteError(ERROR_GEN_FAILURE);
      ok = false;
    }
  }
  m_writePos += done;
  if (written) *written = done;
  return ok;
}

// Bytes the file refuses are dropped; the error stays for Commit.
void CFileSystemStream::Flush() {
  if (!m_writeBuffer || m_writeFill == 0) return;
  WriteThrough(m_writeBuffer.get(), m_writeFill, nullptr);
  m_writeFill = 0;
}

HRESULT CFileSystemStream::ReadDirect(BYTE* destination, ULONG want, ULONG& total, bool& more) {
  more = false;
  if (!PlaceFilePointer(m_readPos)) return E_FAIL;
  DWORD got = 0;
  BOOL ok = ReadFile(m_file, destination + total, want, &got, nullptr);
  total += got;
  m_readPos += got;
  if (!ok) return E_FAIL;
  more = got > 0;
  return S_OK;
}

// Call only when no buffered bytes are left: the block is read from m_readPos, which counts the
// bytes already handed out. That position stays put here, and Read advances it as it copies.
HRESULT CFileSystemStream::FillReadBuffer(ULONG& held) {
  if (!m_readBuffer) {
    m_readBuffer = std::make_unique<BYTE[]>(kBufferSize);
    m_readFill = 0;
    m_readIndex = 0;
  }
  held = 0;
  if (!PlaceFilePointer(m_readPos)) return E_FAIL;
  DWORD got = 0;
  if (!ReadFile(m_file, m_readBuffer.get(), kBufferSize, &got, nullptr)) {
    // What did arrive is no longer trusted; the next read starts from the file again.
    m_readFill = 0;
    m_readIndex = 0;
    return E_FAIL;
  }
  m_readFill = got;
  m_readIndex = 0;
  held = got;
  return S_OK;
}

HRESULT CFileSystemStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  BYTE* destination = static_cast<BYTE*>(pv);
  ULONG total = 0;
  HRESULT hr = S_OK;
  while (total < cb) {
    ULONG want = cb - total;
    ULONG held = m_readFill - m_readIndex;
    // A request of at least one block skips the buffer, but only once the buffered bytes are used
    // up, or the order would break. With 100 bytes held, a request for 10000 copies those 100,
    // then reads 9900 directly; if just 9000 arrive, the last 900 go through the buffer.
    if (want >= kBufferSize && held == 0) {
      bool more = false;
      hr = ReadDirect(destination, want, total, more);
      if (FAILED(hr) || !more) break;
      continue;
    }
    if (held == 0) {
      hr = FillReadBuffer(held);
      if (FAILED(hr) || held == 0) break;
    }
    ULONG take = std::min(want, held);
    std::memcpy(destination + total, m_readBuffer.get() + m_readIndex, take);
    m_readIndex += take;
    m_readPos += take;
    total += take;
  }
  if (pcbRead) *pcbRead = total;
  return hr;
}

HRESULT CFileSystemStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!pv) return STG_E_INVALIDPOINTER;
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  const BYTE* source = static_cast<const BYTE*>(pv);
  if (cb < kBufferSize) {
    // A buffer holding 4000 bytes takes 96 more and is then full, but 200 would make 4200, over
    // 4096, so it is written out first.
    if (m_writeFill + cb > kBufferSize) Flush();
    if (!m_writeBuffer) m_writeBuffer = std::make_unique<BYTE[]>(kBufferSize);
    std::memcpy(m_writeBuffer.get() + m_writeFill, source, cb);
    m_writeFill += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  // Earlier small writes go first; Flush moves m_writePos past them, and the long write starts
  // there.
  Flush();
  ULONG written = 0;
  if (!WriteThrough(source, cb, &written)) return E_FAIL;
  if (pcbWritten) *pcbWritten = written;
  return S_OK;
}

HRESULT CFileSystemStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                ULARGE_INTEGER* plibNewPosition) {
  // The flush has to use the old write position, so it comes before any move. Dropping the read
  // block loses nothing, as m_readPos counts only bytes handed out.
  Flush();
  m_readFill = 0;
  m_readIndex = 0;
  // A backward move relies on unsigned wrap-around: -10 becomes 4294967286, and added to position
  // 100 it gives 90.
  auto offset = static_cast<ULONG>(static_cast<LONG>(dlibMove.QuadPart));
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      m_readPos = offset;
      m_writePos = offset;
      break;
    case STREAM_SEEK_CUR:
      m_readPos += offset;
      m_writePos += offset;
      break;
    case STREAM_SEEK_END: {
      ULONG size = GetFileSize(m_file, nullptr);
      m_readPos = size + offset;
      m_writePos = size + offset;
      break;
    }
    default:
      break;
  }
  // The read position is the one reported; after STREAM_SEEK_CUR the write position may differ, as
  // each moves from its own place.
  if (plibNewPosition) *plibNewPosition = MakeULargeInteger(m_readPos);
  return S_OK;
}

HRESULT CFileSystemStream::Commit(DWORD) {
  Flush();
  if (m_wrote && !FlushFileBuffers(m_file)) KeepWriteError(GetLastError());
  return m_writeError;
}

// This method and those after it return E_NOTIMPL and leave their outputs untouched. Without Stat,
// a caller finds the size by seeking to the end.
HRESULT CFileSystemStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

HRESULT CFileSystemStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return E_NOTIMPL;
}

HRESULT CFileSystemStream::Revert() { return E_NOTIMPL; }

HRESULT CFileSystemStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}

HRESULT CFileSystemStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  return E_NOTIMPL;
}

HRESULT CFileSystemStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

HRESULT CFileSystemStream::Clone(IStream**) { return E_NOTIMPL; }
