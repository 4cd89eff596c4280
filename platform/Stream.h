// Byte streams and stream persistence: ISequentialStream, IStream with its seek origins and
// status record, and the IPersist family through which objects load and save themselves.
#pragma once

#include "platform/Unknown.h"

// Declares the binary contracts for byte streams and for objects that save themselves to them.
// Each interface carries its identifier as kIid, so that code written for a type can get at its
// IID. ISequentialStream reads and writes, and IStream adds position, size and status to it. The
// persistence interfaces build on IPersist, which names the class, and take an IStream to load
// from or save to.
inline constexpr IID IID_ISequentialStream = TV_GUID(0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
inline constexpr IID IID_IStream = TV_GUID(0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IPersist = TV_GUID(0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IPersistStream = TV_GUID(0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IPersistStreamInit = TV_GUID(0x7FD52380, 0x4E07, 0x101B, 0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13);

// These enums are unscoped with DWORD beneath, so their values pass straight into the DWORD
// parameters of the methods below.
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STGC : DWORD { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 };

// Read, write and read-write are the values 0, 1 and 2 of one field, not separate bits:
// STGM_READWRITE & STGM_WRITE is 0. Test for write access by comparing the field, not by masking
// with STGM_WRITE.
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_CREATE = 0x00001000;

// Filled in by IStream::Stat. The order and types of the fields are the layout both sides rely on.
// By COM convention the name is allocated for the caller, who frees it, and STATFLAG_NONAME asks
// for it to be left out.
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

// The order of the virtual methods here and in the interfaces below sets their places in the
// vtable, so moving or inserting one breaks code built against the old order.
struct ISequentialStream : IUnknown {
  static constexpr const IID& kIid = IID_ISequentialStream;
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  // Protected and not virtual: nobody can delete an object through the interface, so its life is
  // governed by its reference count, and no destructor takes a vtable slot.
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  static constexpr const IID& kIid = IID_IStream;
  // The move is signed so that it can go backwards from the current position or the end, while the
  // resulting position is unsigned.
  virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                         ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

struct IPersist : IUnknown {
  static constexpr const IID& kIid = IID_IPersist;
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStream : IPersist {
  static constexpr const IID& kIid = IID_IPersistStream;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

 protected:
  ~IPersistStream() = default;
};

// Derives from IPersist and not from IPersistStream, although it repeats its four methods. The two
// pointer types therefore do not convert, and an object offering both must answer for each IID.
// InitNew is the alternative to Load: it starts an object in its default state.
struct IPersistStreamInit : IPersist {
  static constexpr const IID& kIid = IID_IPersistStreamInit;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

// Wraps a signed distance for Seek, for instance -4 to step back four bytes; the unsigned twin
// below serves sizes and counts.
inline LARGE_INTEGER MakeLargeInteger(LONGLONG v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}
inline ULARGE_INTEGER MakeULargeInteger(ULONGLONG v) {
  ULARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}
