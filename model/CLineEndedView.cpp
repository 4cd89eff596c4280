// CLineEndedView: reads the content bytes, then the CR LF that stands for the line end of the
// delimiter or end line after them.
#include "model/CLineEndedView.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr BYTE kLineEnd[2] = {'\r', '\n'};
}

// The pointer is handed out without AddRef because the counts are fixed: the view lives as long as
// its stack frame, and a caller's Release can't end it.
HRESULT CLineEndedView::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
    *ppv = static_cast<IStream*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CLineEndedView::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  BYTE* to = static_cast<BYTE*>(pv);
  ULONG done = 0;
  // With five stored bytes, a read of 10 at position 3 copies two bytes here, then the loop adds
  // CR and LF. It reports 4 and S_FALSE.
  if (m_position < m_size) {
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_size - m_position));
    std::memcpy(to, m_bytes + m_position, n);
    m_position += n;
    done = n;
  }
  while (done < cb && m_position < Length()) to[done++] = kLineEnd[m_position++ - m_size];
  if (pcbRead) *pcbRead = done;
  return done == cb ? S_OK : S_FALSE;
}

HRESULT CLineEndedView::Write(const void*, ULONG, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  return STG_E_ACCESSDENIED;
}

// A negative target is refused before m_position changes. A target beyond the end is accepted, and
// Read then matches neither of its position tests, so it gives zero bytes and S_FALSE.
HRESULT CLineEndedView::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) {
  LONGLONG base = 0;
  if (origin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(m_position);
  else if (origin == STREAM_SEEK_END) base = static_cast<LONGLONG>(Length());
  else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
  LONGLONG target = base + move.QuadPart;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<ULONGLONG>(target);
  if (pos) pos->QuadPart = m_position;
  return S_OK;
}
