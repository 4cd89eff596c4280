// Structured storage: storages that hold named streams and named sub-storages, their element
// enumeration, the persistence interface of objects that save into a storage, and an
// in-memory storage to hand to such objects. Elements are opened exclusively and written
// directly: a commit has nothing left to write, and a revert nothing to undo.
#pragma once

#include "platform/Stream.h"

inline constexpr IID IID_IStorage = TV_GUID(0x0000000B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IEnumSTATSTG = TV_GUID(0x0000000D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_IPersistStorage = TV_GUID(0x0000010A, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHResult(0x80030050u);
constexpr HRESULT STG_E_INVALIDNAME = MakeHResult(0x800300FCu);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHResult(0x800300FEu);
constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FFu);

constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr STGC STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = static_cast<STGC>(4);
constexpr STGC STGC_CONSOLIDATE = static_cast<STGC>(8);

// Element names: 1 to 31 UTF-16 units, none of \ / : !
constexpr size_t kStorageNameMax = 31;

using SNB = OLECHAR**;

struct IEnumSTATSTG : IUnknown {
  static constexpr const IID& kIid = IID_IEnumSTATSTG;
  // Each record's name is the caller's, freed with CoTaskMemFree.
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
  static constexpr const IID& kIid = IID_IStorage;
  virtual HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                               DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                             DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                DWORD reserved2, IStorage** ppstg) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                              SNB snbExclude, DWORD reserved, IStorage** ppstg) = 0;
  virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                         IStorage* pstgDest) = 0;
  virtual HRESULT MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest,
                                const OLECHAR* pwcsNewName, DWORD grfFlags) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* pwcsName) = 0;
  virtual HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
  virtual HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime,
                                  const FILETIME* patime, const FILETIME* pmtime) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~IStorage() = default;
};

struct IPersistStorage : IPersist {
  static constexpr const IID& kIid = IID_IPersistStorage;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* pStg) = 0;
  virtual HRESULT Load(IStorage* pStg) = 0;
  virtual HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* pStgNew) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

// A new empty storage in memory, read-write, gone with its last reference (and those of
// every element opened from it). Inside it:
// - creating needs STGM_SHARE_EXCLUSIVE with an access mode, and a writable parent; an
//   element of that name gives STG_E_FILEALREADYEXISTS, or with STGM_CREATE is replaced;
// - opening needs STGM_SHARE_EXCLUSIVE and no STGM_CREATE; an element of the other kind or
//   none is STG_E_FILENOTFOUND; one already open is STG_E_ACCESSDENIED, and so is a write
//   mode under a read-only parent;
// - an element that is open, or holds one that is, cannot be destroyed, replaced or renamed
//   (STG_E_ACCESSDENIED);
// - elements enumerate in the order of their names (UTF-16 code units), which match exactly;
// - element times are those SetElementTimes gave (zero until then);
// - CopyTo, MoveElementTo and region locks are not offered.
TV_PLATFORM_API HRESULT StgCreateMemoryStorage(IStorage** ppstg);
