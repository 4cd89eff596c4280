// A stream element of the in-memory storage: one seek pointer over the element's bytes,
// shared by its clones; reads and writes as the handle's access mode allows.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/ComCore.h"
#include "platform/MemoryStorageInternal.h"

namespace tv_storage {
namespace {

constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;
constexpr ULONG kCopyBlock = 4096;

// An open stream element. Bytes and openCount belong to the shared node and are guarded by the
// tree's mutex; the position belongs to this handle, and the same mutex guards its moves.
class StreamHandle final : public IStream {
 public:
  StreamHandle(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node, std::u16string name,
               DWORD mode, ULONGLONG position)
      : m_tree(std::move(tree)),
        m_node(std::move(node)),
        m_name(std::move(name)),
        m_mode(mode),
        m_position(position) {
    // Runs with the tree locked, as NewStreamHandle requires. A clone counts as well, so the
    // element stays open until the last clone is released.
    ++m_node->openCount;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ISequentialStream && riid != IID_IStream)
      return E_NOINTERFACE;
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    LONG count = --m_refs;
    if (count != 0) return static_cast<ULONG>(count);
    {
      std::lock_guard<std::mutex> lock(m_tree->mutex);
      --m_node->openCount;
    }
    // The lock is gone by now, which matters because deleting the handle may destroy the tree and
    // its mutex.
    delete this;
    return 0;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (!CanRead(m_mode)) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    const std::vector<BYTE>& bytes = m_node->bytes;
    // At or past the end a read succeeds with 0 bytes. The test also keeps the subtraction below
    // from wrapping.
    if (m_position >= bytes.size()) return S_OK;
    // A read is cut at the end: with 10 bytes, position 8 and cb 5, n is 2.
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes.size() - m_position));
    std::memcpy(pv, bytes.data() + m_position, n);
    m_position += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv) return STG_E_INVALIDPOINTER;
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    // A write of nothing does not extend the stream, even when the position lies past its end.
    if (cb == 0) return S_OK;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    // Cannot wrap: Seek keeps the position within the positive signed 64-bit range, and cb has 32
    // bits.
    ULONGLONG end = m_position + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    std::vector<BYTE>& bytes = m_node->bytes;
    try {
      // Fills a gap left by seeking past the end with zeros: with 10 bytes, position 100 and cb 5,
      // the size becomes 105 and bytes 10 to 99 are 0. If it throws, neither bytes nor position
      // have changed.
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    std::memcpy(bytes.data() + m_position, pv, cb);
    m_position = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    LONGLONG base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(m_position);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(m_node->bytes.size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    LONGLONG next = base + dlibMove.QuadPart;
    if (dlibMove.QuadPart < 0 ? next > base : next < base) return STG_E_INVALIDFUNCTION;
    // A position before the start is refused and the old one kept. One past the end is accepted
    // and does not change the size.
    if (next < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(next);
    if (plibNewPosition) plibNewPosition->QuadPart = m_position;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    if (!CanWrite(m_mode)) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    try {
      // Growth adds zero bytes. The position is not moved, so after a cut it can lie past the end,
      // where Read gives 0 bytes and Write fills the gap.
      m_node->bytes.resize(static_cast<size_t>(libNewSize.QuadPart));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  // Piece by piece through Read and the target's Write, so a target in the same tree works.
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    BYTE block[kCopyBlock];
    ULONGLONG left = cb.QuadPart;
    while (left != 0) {
      ULONG got = 0;
      // Read takes and releases the tree's mutex itself, so the lock is free when the target's
      // Write needs it. A request of 10000 bytes goes in blocks of 4096, 4096 and 1808.
      HRESULT hr = Read(block, static_cast<ULONG>(std::min<ULONGLONG>(left, kCopyBlock)), &got);
      if (FAILED(hr)) return hr;
      // The source ended before cb bytes: this is still success, and *pcbRead tells how many there
      // were.
      if (got == 0) break;
      if (pcbRead) pcbRead->QuadPart += got;
      ULONG put = 0;
      hr = pstm->Write(block, got, &put);
      if (pcbWritten) pcbWritten->QuadPart += put;
      if (FAILED(hr)) return hr;
      left -= got;
    }
    return S_OK;
  }

  HRESULT Commit(DWORD grfCommitFlags) override {
    return (grfCommitFlags & ~DWORD{0xF}) ? STG_E_INVALIDFLAG : S_OK;
  }
  HRESULT Revert() override { return S_OK; }
  // Region locks are not offered; both calls fail whatever the range.
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    return FillStat(m_name, *m_node, m_mode, grfStatFlag, pstatstg);
  }

  HRESULT Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(m_tree->mutex);
    // The clone starts at the current position with the same access mode, then moves
    // independently, while bytes written through either handle are seen by both. The lock is
    // needed because the new handle raises openCount.
    return NewStreamHandle(m_tree, m_node, m_name, m_mode, m_position, ppstm);
  }

 private:
  ~StreamHandle() = default;

  std::atomic<LONG> m_refs{0};
  std::shared_ptr<Tree> m_tree;
  std::shared_ptr<Node> m_node;
  std::u16string m_name;
  DWORD m_mode;
  ULONGLONG m_position;
};

}  // namespace

HRESULT NewStreamHandle(std::shared_ptr<Tree> tree, std::shared_ptr<Node> node,
                        std::u16string name, DWORD mode, ULONGLONG position, IStream** out) {
  *out = nullptr;
  // The constructor has already counted the handle as open, so the reference handed out below must
  // be released for the element to become free again.
  auto* handle = new (std::nothrow)
      StreamHandle(std::move(tree), std::move(node), std::move(name), mode, position);
  if (!handle) return STG_E_INSUFFICIENTMEMORY;
  handle->AddRef();
  *out = handle;
  return S_OK;
}

}  // namespace tv_storage
