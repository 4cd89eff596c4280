// CISSHelper: the in-memory stream. Positions and sizes are 32-bit; every position and end is
// computed in 64 bits first, so nothing wraps and nothing is touched outside the block.
#include "model/CISSHelper.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;
constexpr ULONG kCopyBlock = 4096;

}  // namespace

CISSHelper::CISSHelper(bool autoDelete) : autoDelete(autoDelete) {}

CISSHelper::~CISSHelper() { Reset(); }

HRESULT CISSHelper::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CISSHelper::AddRef() { return static_cast<ULONG>(++refCount); }

ULONG CISSHelper::Release() {
  // Kept in a local because no member may be read after delete this.
  LONG count = --refCount;
  if (count == 0 && autoDelete) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT CISSHelper::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  // A seek can leave readPos past size; returning here keeps the unsigned subtraction below from
  // wrapping.
  if (readPos >= size) return S_FALSE;
  ULONG n = std::min(cb, size - readPos);
  std::memcpy(pv, buffer + readPos, n);
  readPos += n;
  if (pcbRead) *pcbRead = n;
  // A short read still delivers its bytes: with size 10, readPos 8 and cb 4, two bytes are copied
  // and the result is S_FALSE.
  return n == cb ? S_OK : S_FALSE;
}

HRESULT CISSHelper::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!pv) return STG_E_INVALIDPOINTER;
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  ULONGLONG end = static_cast<ULONGLONG>(writePos) + cb;
  if (end > kMaxSize) return STG_E_MEDIUMFULL;
  // The source may lie in our own block: the old block is freed only after the copy.
  std::unique_ptr<BYTE[]> old;
  if (end > capacity) old.reset(Grow(std::max<ULONGLONG>(size, end)));
  // A gap left by a seek past the end reads as zero bytes.
  if (writePos > size) std::memset(buffer + size, 0, writePos - size);
  // When the block was not replaced, source and target may overlap, which memcpy does not allow.
  std::memmove(buffer + writePos, pv, cb);
  writePos = static_cast<ULONG>(end);
  // Overwriting inside the data keeps the size: 3 bytes written at 4 into 10 end at 7, and size
  // stays 10.
  size = std::max(size, writePos);
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

// Replaces the block by a larger one holding the old bytes and returns the old block, which
// the caller frees; on an allocation failure nothing has changed.
BYTE* CISSHelper::Grow(ULONGLONG need) {
  ULONGLONG next;
  // Doubling starts with the second block, as growCount is still 0 for the first. With increment
  // 4096, factor 1 and small needs the blocks are 4096, 8192, 16384.
  if (growIncrement != 0 && growFactor != 0 && growCount != 0) {
    // kMaxSize + 1 stands for "past the limit". Bounding the shift and then the steps keeps both
    // the shift and the product within 64 bits.
    ULONGLONG steps = growCount >= 32 ? kMaxSize + 1 : static_cast<ULONGLONG>(growFactor) << growCount;
    next = steps > kMaxSize ? kMaxSize + 1 : steps * growIncrement;
    next = std::max(next, need);
  } else if (growIncrement != 0) {
    next = capacity + std::max<ULONGLONG>(growIncrement, need - capacity);
  } else {
    next = need;
  }
  next = std::max(std::min(next, kMaxSize), need);
  BYTE* block = new BYTE[next];
  // Only the first size bytes are carried over and the rest stays uninitialized, which is why
  // Write and SetSize zero any gap themselves.
  if (size != 0) std::memcpy(block, buffer, size);
  BYTE* old = buffer;
  buffer = block;
  capacity = static_cast<ULONG>(next);
  ++growCount;
  return old;
}

bool CISSHelper::SeekPositions(LONGLONG offset, DWORD origin, ULONGLONG size, ULONGLONG& read,
                               ULONGLONG& write) {
  LONGLONG nextRead;
  LONGLONG nextWrite;
  switch (origin) {
    case STREAM_SEEK_SET:
      nextRead = nextWrite = offset;
      break;
    case STREAM_SEEK_CUR:
      nextRead = static_cast<LONGLONG>(read) + offset;
      nextWrite = static_cast<LONGLONG>(write) + offset;
      break;
    case STREAM_SEEK_END:
      nextRead = nextWrite = static_cast<LONGLONG>(size) + offset;
      break;
    default:
      // An unknown origin moves nothing yet counts as success, so Seek then returns S_OK with the
      // current position.
      return true;
  }
  auto outside = [](LONGLONG p) { return p < 0 || p > static_cast<LONGLONG>(kMaxSize); };
  // Both targets are checked before either is stored. The bound is kMaxSize, not the stream's
  // size, so seeking past the end is allowed.
  if (outside(nextRead) || outside(nextWrite)) return false;
  read = static_cast<ULONGLONG>(nextRead);
  write = static_cast<ULONGLONG>(nextWrite);
  return true;
}

HRESULT CISSHelper::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  ULONGLONG read = readPos;
  ULONGLONG write = writePos;
  if (!SeekPositions(dlibMove.QuadPart, dwOrigin, size, read, write)) return STG_E_INVALIDFUNCTION;
  readPos = static_cast<ULONG>(read);
  writePos = static_cast<ULONG>(write);
  // After a CUR seek the two positions can differ; the one reported is the read position.
  if (plibNewPosition) plibNewPosition->QuadPart = readPos;
  return S_OK;
}

HRESULT CISSHelper::SetSize(ULARGE_INTEGER libNewSize) {
  if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
  ULONG next = static_cast<ULONG>(libNewSize.QuadPart);
  if (next == 0) {
    Reset();
    return S_OK;
  }
  // Shrinking keeps the block and pulls back positions beyond the new end: cutting 100 bytes to 50
  // moves a read position of 80 to 50.
  if (next <= size) {
    size = next;
    readPos = std::min(readPos, next);
    writePos = std::min(writePos, next);
    return S_OK;
  }
  std::unique_ptr<BYTE[]> old;
  if (next > capacity) old.reset(Grow(next));
  // Bytes left from before an earlier shrink may still lie here, so the added range is zeroed even
  // when the block is reused.
  std::memset(buffer + size, 0, next - size);
  size = next;
  return S_OK;
}

HRESULT CISSHelper::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return E_NOTIMPL;
}
HRESULT CISSHelper::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CISSHelper::Revert() { return E_NOTIMPL; }
HRESULT CISSHelper::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CISSHelper::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CISSHelper::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

HRESULT CISSHelper::Clone(IStream** ppstm) {
  if (!ppstm) return E_POINTER;
  *ppstm = nullptr;
  std::unique_ptr<CISSHelper> copy(new CISSHelper(true));
  // AppendLoop writes in pieces of kCopyBlock, but the first growth takes the whole increment: for
  // 10000 bytes the first write allocates 10000 and the later ones fit.
  copy->growIncrement = std::max<ULONG>(growIncrement, size);  // one block for the whole copy
  copy->growFactor = 1;
  copy->CopyFromStart(this);
  // The count starts at 0, so this gives the caller the one reference whose Release destroys the
  // copy.
  copy->AddRef();
  *ppstm = copy.release();
  return S_OK;
}

void CISSHelper::Reset() {
  delete[] buffer;
  buffer = nullptr;
  // With growCount back at 0, the next write starts the growth sequence afresh.
  size = capacity = readPos = writePos = growCount = 0;
}

void CISSHelper::AppendLoop(IStream* source) {
  if (!source) return;
  std::unique_ptr<BYTE[]> block(new BYTE[kCopyBlock]);
  for (;;) {
    ULONG got = 0;
    HRESULT hr = source->Read(block.get(), kCopyBlock, &got);
    // A read returning S_FALSE with some bytes is still written; the loop ends on a failure or on
    // zero bytes. Callers get no error code, so a copy cut short is not reported.
    if (FAILED(hr) || got == 0) break;
    if (FAILED(Write(block.get(), std::min(got, kCopyBlock), nullptr))) break;
  }
}

CISSHelper& CISSHelper::CopyFrom(IStream* source) {
  // Reset frees this stream's bytes before the source is read, so the source must not be this
  // stream.
  Reset();
  AppendLoop(source);
  return *this;
}

CISSHelper& CISSHelper::AppendFrom(IStream* source) {
  AppendLoop(source);
  return *this;
}

CISSHelper& CISSHelper::CopyFromStart(IStream* source) {
  // A null source still goes through CopyFrom, which leaves this stream empty.
  if (!source) return CopyFrom(source);
  source->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  CopyFrom(source);
  source->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return *this;
}
