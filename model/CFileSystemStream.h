// The component's IStream over an open file handle, with one 4096-byte buffer for reading and
// one for writing, so that the many small reads and writes of loading and saving a message cost
// few system calls. Loading, saving, import and export wrap the file they open in one of these.
#pragma once

#include <memory>

#include "platform/Handle.h"
#include "platform/Stream.h"
#include "platform/Types.h"

class CFileSystemStream : public IStream {
 public:
  static constexpr ULONG kBufferSize = 4096;

  // Takes over the handle (closed by the destructor when ownsHandle); one reference.
  explicit CFileSystemStream(HANDLE file, bool ownsHandle = true);
  CFileSystemStream(const CFileSystemStream&) = delete;
  CFileSystemStream& operator=(const CFileSystemStream&) = delete;

  // Opens a regular file (CreateFileA's modes) and wraps it; a directory, FIFO or device is
  // refused. On failure *stream is null and the result carries the file error.
  static HRESULT Open(LPCSTR path, DWORD access, DWORD share, DWORD creation, DWORD flags,
                      CFileSystemStream** stream);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override;
  // Writes out the buffer and forces the file to disk; the first error that any write or flush
  // of this stream met so far, S_OK when there was none. Savers call it before Release.
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

  virtual ~CFileSystemStream();

 private:
  bool PlaceFilePointer(ULONG position);
  void Flush();
  // Writes count bytes at writePos, advancing it by what reached the file; false on failure,
  // with the error kept when it is the first.
  bool WriteThrough(const BYTE* bytes, ULONG count, ULONG* written);
  void KeepWriteError(DWORD error);
  HRESULT ReadDirect(BYTE* destination, ULONG want, ULONG& total, bool& more);
  HRESULT FillReadBuffer(ULONG& held);

  LONG m_refCount = 1;
  HANDLE m_file;
  ULONG m_readPos = 0;
  ULONG m_writePos = 0;
  std::unique_ptr<BYTE[]> m_writeBuffer;
  ULONG m_writeFill = 0;
  std::unique_ptr<BYTE[]> m_readBuffer;
  ULONG m_readFill = 0;
  ULONG m_readIndex = 0;
  bool m_ownsHandle;
  bool m_wrote = false;
  HRESULT m_writeError = S_OK;
};
