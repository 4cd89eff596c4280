// CISSHelper: the growable in-memory IStream in which the component stages bytes (body
// content, raw field texts, coder input and output, nested-parse texts). One contiguous block
// with separate read and write positions, so a freshly written stream reads from its start.
#pragma once

#include "platform/Stream.h"

class CISSHelper : public IStream {
 public:
  // An auto-delete instance lives on the heap and destroys itself on its last Release; any
  // other instance belongs to its owner's scope and reference counting only counts.
  explicit CISSHelper(bool autoDelete = false);
  virtual ~CISSHelper();

  CISSHelper(const CISSHelper&) = delete;
  CISSHelper& operator=(const CISSHelper&) = delete;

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

  // Frees the block and zeroes size, capacity, positions and the growth count; the growth
  // settings, the reference count and auto-delete stay.
  virtual void Reset();

  // Reset, then copy the source from its current read position to its end.
  CISSHelper& CopyFrom(IStream* source);
  // The same copy without Reset: the bytes go on at the write position.
  CISSHelper& AppendFrom(IStream* source);
  // Seek the source to its start, CopyFrom, and seek the source to its start again.
  CISSHelper& CopyFromStart(IStream* source);

  // The positions a seek gives, for this stream and those that read like it: SET and END move
  // both, CUR each from itself; false, and nothing moves, when either would leave 0..4 GiB-1.
  static bool SeekPositions(LONGLONG offset, DWORD origin, ULONGLONG size, ULONGLONG& read,
                            ULONGLONG& write);

  // Sets the read and write positions apart, as a stream that was written and then read has
  // them; for owners that rebuild such a stream.
  void SetPositions(ULONG read, ULONG write) {
    readPos = read;
    writePos = write;
  }

  // Read-only views of the state, for owners that hand the bytes on without a copy.
  const BYTE* GetBuffer() const { return buffer; }
  ULONG GetSize() const { return size; }
  ULONG GetCapacity() const { return capacity; }
  ULONG GetReadPos() const { return readPos; }
  ULONG GetWritePos() const { return writePos; }
  ULONG GetGrowCount() const { return growCount; }
  LONG GetRefCount() const { return refCount; }

  // Growth settings, set by the owner after construction and before the first write.
  // Factor 0: linear steps of the increment (or straight to the need); factor non-zero:
  // doubling from the increment.
  ULONG growIncrement = 4096;
  ULONG growFactor = 0;

 private:
  BYTE* Grow(ULONGLONG need);
  void AppendLoop(IStream* source);

  BYTE* buffer = nullptr;
  ULONG size = 0;
  ULONG capacity = 0;
  LONG refCount = 0;
  ULONG readPos = 0;
  ULONG writePos = 0;
  bool autoDelete = false;
  ULONG growCount = 0;
};
