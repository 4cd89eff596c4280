// The viewer's memory stream: reads and writes at a position, seeks from any origin.
#include "examples/mailinfo/ByteStream.h"

#include <cstring>

namespace mailinfo {

// Every interface handed out adds a reference that the caller must release; a refused request
// leaves a null pointer.
HRESULT ByteStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1 for the creator. It is copied to a local because the member is gone after
// the delete.
ULONG ByteStream::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT ByteStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  // The position may lie past the end after a Seek or SetSize; testing first keeps the unsigned
  // subtraction from wrapping. The end shows as a short or zero count, still with S_OK.
  size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
  size_t count = cb < available ? cb : available;
  if (count) std::memcpy(pv, m_bytes.data() + m_position, count);
  m_position += count;
  if (pcbRead) *pcbRead = static_cast<ULONG>(count);
  return S_OK;
}

HRESULT ByteStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  // Fills a gap left by seeking past the end with zero bytes.
  if (m_position > m_bytes.size()) m_bytes.resize(m_position);
  size_t overlap = m_bytes.size() - m_position;
  if (overlap > cb) overlap = cb;
  const char* bytes = static_cast<const char*>(pv);
  // Overwrites what overlaps and appends the rest: 5 bytes at position 8 of 10 replace 2 and leave
  // 13.
  m_bytes.replace(m_position, overlap, bytes, cb);
  m_position += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT ByteStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  int64_t base = 0;
  if (origin == STREAM_SEEK_CUR)
    base = static_cast<int64_t>(m_position);
  else if (origin == STREAM_SEEK_END)
    base = static_cast<int64_t>(m_bytes.size());
  else if (origin != STREAM_SEEK_SET)
    return STG_E_INVALIDFUNCTION;
  int64_t target = base + move.QuadPart;
  // Only targets before the start are refused, with the position unchanged.
  if (target < 0) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<size_t>(target);
  if (newPosition) newPosition->QuadPart = static_cast<uint64_t>(target);
  return S_OK;
}

HRESULT ByteStream::SetSize(ULARGE_INTEGER size) {
  m_bytes.resize(static_cast<size_t>(size.QuadPart));
  return S_OK;
}

HRESULT ByteStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return E_POINTER;
  std::memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = m_bytes.size();
  return S_OK;
}

}  // namespace mailinfo
