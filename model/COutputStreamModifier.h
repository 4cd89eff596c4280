// COutputStreamModifier: an IStream wrapper through which the message writer writes, turning
// every bare LF into CR LF (also across Write calls) and remembering the last bytes that went
// out, so the writer can put the final "." on a line of its own.
#pragma once

#include "platform/Stream.h"

class COutputStreamModifier : public IStream {
 public:
  // Takes no reference on the wrapped stream; with deleteOnFinalRelease the wrapper deletes
  // itself when a forwarded Release brings the wrapped stream's count to 0.
  explicit COutputStreamModifier(IStream* wrapped, bool deleteOnFinalRelease = false)
      : m_wrapped(wrapped), m_deleteOnFinalRelease(deleteOnFinalRelease) {}
  virtual ~COutputStreamModifier() = default;
  COutputStreamModifier(const COutputStreamModifier&) = delete;
  COutputStreamModifier& operator=(const COutputStreamModifier&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  // *pcbWritten receives the caller's bytes that went out; inserted CRs are not counted.
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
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

  // True when nothing went out yet or the output ends with CR LF (or a bare LF turned into one).
  bool AtLineStart() const { return !m_wroteAny || m_lastWasLf; }

 private:
  HRESULT WritePiece(const BYTE* data, ULONG count, ULONG* written);

  IStream* m_wrapped;
  bool m_deleteOnFinalRelease;
  bool m_lastWasCr = false;
  bool m_lastWasLf = false;
  bool m_wroteAny = false;
};
