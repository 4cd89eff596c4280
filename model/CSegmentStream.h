// CSegmentStream: a stream whose bytes are windows on shared, unchanging blocks, so that body
// text read by the parser reaches a part's content without being copied again or regrown. It
// reads like the memory stream; the first change copies the bytes into one of its own and
// goes on as that stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/CISSHelper.h"
#include "platform/Stream.h"

class CSegmentStream : public IStream {
 public:
  using Block = std::shared_ptr<const char[]>;

  // A new heap instance with one reference for the caller; it deletes itself on its last
  // Release.
  static CSegmentStream* Create();

  CSegmentStream(const CSegmentStream&) = delete;
  CSegmentStream& operator=(const CSegmentStream&) = delete;

  // Appends at the end, as a write would; false once the stream holds bytes of its own (after
  // a change), when the caller writes instead.
  bool AppendWindow(Block block, size_t offset, size_t length);
  bool AppendBytes(const char* bytes, size_t count);
  // The same window appended as a write at the write position, when that is the end, would:
  // the read position stays.
  bool AppendWritten(Block block, size_t offset, size_t length);
  // Appends other's bytes, sharing its blocks (a few bytes are copied); false when either holds
  // bytes of its own.
  bool AppendSegments(const CSegmentStream& other);
  // A new stream (one reference) with this one's bytes and then suffix, sharing the blocks;
  // null once the stream holds bytes of its own.
  CSegmentStream* CopyWithSuffix(const char* suffix, size_t count) const;
  // The bytes after the last LF before the final byte: the last line when the bytes end one.
  std::string LastLine() const;
  // The stream has been changed and holds its bytes in one block of its own.
  bool Changed() const { return static_cast<bool>(m_own); }

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ISequentialStream
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

  // IStream
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override;
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  struct Segment {
    Block block;
    size_t offset = 0;
    size_t length = 0;
    ULONGLONG end = 0;  // the stream position after the segment
  };

  CSegmentStream() = default;
  virtual ~CSegmentStream();
  bool Fits(size_t count) const;
  void Push(Block block, size_t offset, size_t length);
  // The segment holding position at, from the last one read.
  size_t SegmentAt(ULONGLONG at);
  // Copies the bytes into a memory stream of the stream's own, positions kept.
  bool MakeOwn();

  std::vector<Segment> m_segments;
  // The block AppendBytes fills while no other stream shares it.
  std::shared_ptr<char[]> m_tail;
  size_t m_tailUsed = 0;
  size_t m_tailCapacity = 0;
  ULONGLONG m_size = 0;
  ULONGLONG m_readPos = 0;
  ULONGLONG m_writePos = 0;
  size_t m_cursor = 0;
  LONG m_refCount = 0;
  std::unique_ptr<CISSHelper> m_own;
};
