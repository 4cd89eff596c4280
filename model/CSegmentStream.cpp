// CSegmentStream: reads walk the segments; positions and results follow the memory stream's,
// including its 32-bit sizes, so a caller cannot tell the two apart.
#include "model/CSegmentStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;
constexpr ULONG kOwnGrowIncrement = 256;
constexpr size_t kTailReserve = 256;
constexpr size_t kLargestTail = 65536;
constexpr ULONGLONG kShareFrom = 1024;

}  // namespace

CSegmentStream* CSegmentStream::Create() {
  auto* stream = new CSegmentStream();
  stream->AddRef();
  return stream;
}

CSegmentStream::~CSegmentStream() = default;

HRESULT CSegmentStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CSegmentStream::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CSegmentStream::Release() {
  const LONG count = --m_refCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

bool CSegmentStream::Fits(size_t count) const {
  return !m_own && m_size + count <= kMaxSize;
}

// Appends land as a seek to the end and a write put them: the read position at the old end,
// the write position at the new one.
void CSegmentStream::Push(Block block, size_t offset, size_t length) {
  m_readPos = m_size;
  m_size += length;
  m_writePos = m_size;
  m_segments.push_back(Segment{std::move(block), offset, length, m_size});
}

bool CSegmentStream::AppendWindow(Block block, size_t offset, size_t length) {
  if (!block || !Fits(length)) return false;
  if (length == 0) return true;
  // A window that goes on from the last one on the same block widens it.
  if (!m_segments.empty()) {
    Segment& last = m_segments.back();
    if (last.block == block && last.offset + last.length == offset) {
      m_readPos = m_size;
      m_size += length;
      m_writePos = m_size;
      last.length += length;
      last.end = m_size;
      return true;
    }
  }
  Push(std::move(block), offset, length);
  return true;
}

bool CSegmentStream::AppendWritten(Block block, size_t offset, size_t length) {
  if (m_own || m_writePos != m_size) return false;
  const ULONGLONG read = m_readPos;
  if (!AppendWindow(std::move(block), offset, length)) return false;
  m_readPos = read;
  return true;
}

bool CSegmentStream::AppendBytes(const char* bytes, size_t count) {
  if (!Fits(count)) return false;
  if (count == 0) return true;
  // The tail block is filled in place only while this stream alone holds it.
  if (m_tail && !m_segments.empty() && m_segments.back().block == m_tail &&
      m_tail.use_count() == 2 && m_tailUsed + count <= m_tailCapacity) {
    std::memcpy(m_tail.get() + m_tailUsed, bytes, count);
    m_tailUsed += count;
    return AppendWindow(m_segments.back().block, m_tailUsed - count, count);
  }
  // Each new tail twice the last, so that many small pieces take few blocks.
  m_tailCapacity = std::max(count, std::clamp(2 * m_tailCapacity, kTailReserve, kLargestTail));
  m_tail.reset(new char[m_tailCapacity]);
  std::memcpy(m_tail.get(), bytes, count);
  m_tailUsed = count;
  Push(m_tail, 0, count);
  return true;
}

std::string CSegmentStream::LastLine() const {
  std::string line;
  if (m_own || m_segments.empty()) return line;
  // Walk back over the segments to the LF before the final byte.
  bool skipFinal = true;
  size_t i = m_segments.size();
  while (i-- > 0) {
    const Segment& s = m_segments[i];
    const char* begin = s.block.get() + s.offset;
    size_t n = s.length;
    if (skipFinal) {
      --n;
      skipFinal = false;
    }
    size_t at = n;
    while (at > 0 && begin[at - 1] != '\n') --at;
    line.insert(0, begin + at, s.length - at);
    if (at > 0) break;
  }
  return line;
}

bool CSegmentStream::AppendSegments(const CSegmentStream& other) {
  if (&other == this || other.m_own || !Fits(other.m_size)) return false;
  if (other.m_size == 0) return true;
  // A few bytes cost less copied into the tail than held in a block of their own.
  if (other.m_size < kShareFrom) {
    for (const Segment& s : other.m_segments) AppendBytes(s.block.get() + s.offset, s.length);
    return true;
  }
  m_readPos = m_size;
  for (const Segment& s : other.m_segments) {
    m_size += s.length;
    m_segments.push_back(Segment{s.block, s.offset, s.length, m_size});
  }
  m_writePos = m_size;
  return true;
}

CSegmentStream* CSegmentStream::CopyWithSuffix(const char* suffix, size_t count) const {
  if (m_own || !Fits(count)) return nullptr;
  CSegmentStream* copy = Create();
  copy->m_segments = m_segments;
  copy->m_size = m_size;
  if (count > 0) {
    std::shared_ptr<char[]> block(new char[count]);
    std::memcpy(block.get(), suffix, count);
    copy->Push(std::move(block), 0, count);
  }
  copy->m_readPos = 0;
  copy->m_writePos = copy->m_size;
  return copy;
}

size_t CSegmentStream::SegmentAt(ULONGLONG at) {
  auto holds = [&](size_t i) {
    const Segment& s = m_segments[i];
    return at < s.end && at >= s.end - s.length;
  };
  if (m_cursor < m_segments.size() && holds(m_cursor)) return m_cursor;
  if (m_cursor + 1 < m_segments.size() && holds(m_cursor + 1)) return ++m_cursor;
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), at,
                             [](ULONGLONG pos, const Segment& s) { return pos < s.end; });
  m_cursor = static_cast<size_t>(it - m_segments.begin());
  return m_cursor;
}

HRESULT CSegmentStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (m_own) return m_own->Read(pv, cb, pcbRead);
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  if (m_readPos >= m_size) return S_FALSE;
  const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_size - m_readPos));
  char* out = static_cast<char*>(pv);
  ULONG done = 0;
  while (done < n) {
    const Segment& s = m_segments[SegmentAt(m_readPos)];
    const size_t into = static_cast<size_t>(m_readPos - (s.end - s.length));
    const size_t take = std::min<size_t>(s.length - into, n - done);
    std::memcpy(out + done, s.block.get() + s.offset + into, take);
    done += static_cast<ULONG>(take);
    m_readPos += take;
  }
  if (pcbRead) *pcbRead = n;
  return n == cb ? S_OK : S_FALSE;
}

bool CSegmentStream::MakeOwn() {
  if (m_own) return true;
  auto own = std::make_unique<CISSHelper>(false);
  own->growIncrement = std::max<ULONG>(kOwnGrowIncrement, static_cast<ULONG>(m_size));
  own->growFactor = 1;
  for (const Segment& s : m_segments)
    if (FAILED(own->Write(s.block.get() + s.offset, static_cast<ULONG>(s.length), nullptr)))
      return false;
  own->SetPositions(static_cast<ULONG>(m_readPos), static_cast<ULONG>(m_writePos));
  m_own = std::move(own);
  m_segments.clear();
  m_segments.shrink_to_fit();
  m_tail.reset();
  return true;
}

HRESULT CSegmentStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (m_own) return m_own->Write(pv, cb, pcbWritten);
  if (!pv) return STG_E_INVALIDPOINTER;
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  // The bytes may lie in one of our blocks: the blocks live on until the write is done.
  const std::vector<Segment> keep = m_segments;
  if (!MakeOwn()) return E_OUTOFMEMORY;
  return m_own->Write(pv, cb, pcbWritten);
}

HRESULT CSegmentStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                             ULARGE_INTEGER* plibNewPosition) {
  if (m_own) return m_own->Seek(dlibMove, dwOrigin, plibNewPosition);
  if (!CISSHelper::SeekPositions(dlibMove.QuadPart, dwOrigin, m_size, m_readPos, m_writePos))
    return STG_E_INVALIDFUNCTION;
  if (plibNewPosition) plibNewPosition->QuadPart = m_readPos;
  return S_OK;
}

// Cutting the end off (the line end a delimiter takes) keeps the blocks shared; only growth
// makes the bytes the stream's own.
HRESULT CSegmentStream::SetSize(ULARGE_INTEGER libNewSize) {
  if (m_own) return m_own->SetSize(libNewSize);
  if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
  const ULONGLONG next = libNewSize.QuadPart;
  if (next <= m_size) {
    while (!m_segments.empty() && m_segments.back().end - m_segments.back().length >= next)
      m_segments.pop_back();
    if (!m_segments.empty() && m_segments.back().end > next) {
      Segment& last = m_segments.back();
      last.length -= static_cast<size_t>(last.end - next);
      last.end = next;
    }
    m_tail.reset();
    m_cursor = 0;
    m_size = next;
    m_readPos = std::min(m_readPos, next);
    m_writePos = std::min(m_writePos, next);
    return S_OK;
  }
  if (!MakeOwn()) return E_OUTOFMEMORY;
  return m_own->SetSize(libNewSize);
}

HRESULT CSegmentStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return E_NOTIMPL;
}
HRESULT CSegmentStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CSegmentStream::Revert() { return E_NOTIMPL; }
HRESULT CSegmentStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CSegmentStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CSegmentStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

// Like the memory stream's copy: the source is left at its start, the copy reads from its own.
HRESULT CSegmentStream::Clone(IStream** ppstm) {
  if (m_own) return m_own->Clone(ppstm);
  if (!ppstm) return E_POINTER;
  *ppstm = CopyWithSuffix(nullptr, 0);
  m_readPos = m_writePos = 0;
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}
