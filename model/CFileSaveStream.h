// CFileSaveStream: the IStream a message is saved through into a file. The bytes go through a
// buffer straight into the new file that replaces the target, so a large message is never
// staged whole in memory, and the target changes only when the whole text is on the disk.
#pragma once

#include <memory>

#include "platform/File.h"
#include "platform/Stream.h"

class CFileSaveStream : public IStream {
 public:
  CFileSaveStream();
  virtual ~CFileSaveStream() = default;
  CFileSaveStream(const CFileSaveStream&) = delete;
  CFileSaveStream& operator=(const CFileSaveStream&) = delete;

  // Makes the new file. A target that cannot be replaced is kept as the failure that Finish
  // reports; the writes then go nowhere, so a text that cannot be composed still says so first.
  void Open(LPCSTR path);
  // True once a write into the new file failed: the save's error is then the file's.
  bool WriteFailed() const { return m_writeFailed; }
  // Flushes and puts the new file in place of the target; false with Error() on failure,
  // the target then unchanged and the new file removed.
  bool Finish();
  DWORD Error() const { return m_error; }

  // Counts references without owning itself: the saver's scope does.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_refCount; }
  ULONG Release() override { return --m_refCount; }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  // Only the position can be asked for (a move of 0 from the current one).
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD flags) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  bool Flush();
  bool Put(const BYTE* bytes, ULONG count);
  HRESULT Failure();

  CFileReplacement m_file;
  std::unique_ptr<BYTE[]> m_buffer;
  ULONG m_buffered = 0;
  ULONGLONG m_position = 0;
  ULONG m_refCount = 0;
  bool m_open = false;
  bool m_writeFailed = false;
  DWORD m_error = ERROR_SUCCESS;
};
