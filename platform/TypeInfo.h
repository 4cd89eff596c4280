// Type descriptions: the static tables that describe a type library's enumerations,
// interfaces and classes (written by the interface generator), and ITypeInfo / ITypeLib, the
// objects through which a late-bound client walks them for member names, DISPIDs and
// parameters. The generic IDispatch (DispatchImpl.h) works on the same tables.
#pragma once

#include "platform/Dispatch.h"

struct ITypeLib;

inline constexpr IID IID_ITypeInfo =
    TV_GUID(0x00020401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
inline constexpr IID IID_ITypeLib =
    TV_GUID(0x00020402, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

enum TYPEKIND : int {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum INVOKEKIND : int {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

constexpr USHORT PARAMFLAG_NONE = 0x00;
constexpr USHORT PARAMFLAG_FIN = 0x01;
constexpr USHORT PARAMFLAG_FOUT = 0x02;
constexpr USHORT PARAMFLAG_FLCID = 0x04;
constexpr USHORT PARAMFLAG_FRETVAL = 0x08;
constexpr USHORT PARAMFLAG_FOPT = 0x10;
constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

constexpr WORD TYPEFLAG_FAPPOBJECT = 0x0001;
constexpr WORD TYPEFLAG_FCANCREATE = 0x0002;
constexpr WORD TYPEFLAG_FHIDDEN = 0x0010;
constexpr WORD TYPEFLAG_FDUAL = 0x0040;
constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x0080;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x0100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

constexpr MEMBERID MEMBERID_NIL = -1;
// Enumeration constants have no DISPID; they are numbered from here in declaration order.
constexpr MEMBERID MEMBERID_FIRSTCONSTANT = 0x40000000;

using HREFTYPE = DWORD;

// ---- Static tables (written by the generator, never changed at run time) -----------------

struct TvTypeDesc;
struct TvLibraryDesc;

// One parameter. `vt` is the declared type; an [out] parameter is a pointer to it (the caller
// passes VT_BYREF | vt). `defaultText` is the default value as written in the definition,
// `defaultNumber` the same value as a number where the type is numeric.
struct TvParamDesc {
  const char16_t* name;
  VARTYPE vt;
  USHORT flags;
  const char16_t* defaultText;
  LONGLONG defaultNumber;
};

// One virtual-table slot of an interface (a get and a put are two members with one DISPID).
struct TvMemberDesc {
  const char16_t* name;
  DISPID dispid;
  INVOKEKIND invkind;
  const TvParamDesc* params;
  USHORT paramCount;
  const char16_t* help;
};

struct TvEnumValueDesc {
  const char16_t* name;
  LONG value;
  const char16_t* help;
};

// An interface a class implements, or the parent of an interface.
struct TvImplTypeDesc {
  const TvTypeDesc* type;
  INT flags;
};

// Calls the C++ slot of member `memberIndex` on `self` (a pointer of the interface's own
// type). `args` holds one VARIANT per parameter in declaration order, already coerced: an
// [in] parameter of type T as a VARIANT of type T (VARIANT parameters as given), an [out]
// parameter as VT_BYREF pointing to the storage the slot writes.
using TvInvokeThunk = HRESULT (*)(void* self, UINT memberIndex, VARIANT* args);

struct TvTypeDesc {
  TYPEKIND kind;
  const char16_t* name;
  GUID guid;
  const char16_t* help;
  WORD typeFlags;
  const TvImplTypeDesc* implTypes;  // the parent of an interface, the interfaces of a class
  UINT implTypeCount;
  const TvMemberDesc* members;
  UINT memberCount;
  const TvEnumValueDesc* values;
  UINT valueCount;
  TvInvokeThunk invoke;          // null where there is no C++ face to call
  USHORT inheritedSlots;         // slots of the parents before the first member
  const TvLibraryDesc* library;  // null for a type outside any library
};

struct TvLibraryDesc {
  const char16_t* name;
  GUID guid;
  WORD majorVersion;
  WORD minorVersion;
  const char16_t* help;
  const TvTypeDesc* const* types;
  UINT typeCount;
};

// The descriptions of the two root interfaces, parents of every generated interface.
TV_PLATFORM_API extern const TvTypeDesc TvTypeDesc_IUnknown;
TV_PLATFORM_API extern const TvTypeDesc TvTypeDesc_IDispatch;

// Lookups on the tables. Names compare without regard to case, for any locale (simple
// Unicode case folding, the same for every caller).
TV_PLATFORM_API bool TvNamesEqual(const OLECHAR* a, const OLECHAR* b);
// Index of the first member with that name, or -1.
TV_PLATFORM_API int TvFindMemberByName(const TvTypeDesc& type, const OLECHAR* name);
// Index of the first member with that DISPID, or -1.
TV_PLATFORM_API int TvFindMemberByDispid(const TvTypeDesc& type, DISPID dispid);
// Resolves a member name and then names of its parameters (their positions), as
// IDispatch::GetIDsOfNames does: every unknown name gets DISPID_UNKNOWN and the result is
// DISP_E_UNKNOWNNAME.
TV_PLATFORM_API HRESULT TvResolveNames(const TvTypeDesc& type, const OLECHAR* const* names,
                                       UINT count, DISPID* ids);
TV_PLATFORM_API const TvTypeDesc* TvFindTypeInLibrary(const TvLibraryDesc& lib, REFGUID guid);
// The default value of an optional parameter as a VARIANT of its type (out is initialised
// first); false when the parameter has none.
TV_PLATFORM_API bool TvMakeDefaultValue(const TvParamDesc& param, VARIANT* out);

// ---- The walkable objects -----------------------------------------------------------------

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  TYPEKIND typekind;
  WORD cFuncs;      // members of this type itself (not of its parents)
  WORD cVars;       // constants of an enumeration
  WORD cImplTypes;  // parent of an interface, interfaces of a class
  WORD cbSizeVft;   // virtual table size in bytes, parents included
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

// A parameter or result: `vt` is VT_BYREF | type for an [out] parameter.
struct ELEMDESC {
  VARTYPE vt;
  USHORT wParamFlags;
  VARIANT varDefaultValue;  // VT_EMPTY unless PARAMFLAG_FHASDEFAULT
};

struct FUNCDESC {
  MEMBERID memid;
  INVOKEKIND invkind;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;  // byte offset of the slot in the virtual table
  ELEMDESC* lprgelemdescParam;
  ELEMDESC elemdescFunc;  // VT_HRESULT, or VT_VOID for an event
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  VARIANT varValue;  // VT_I4 value of an enumeration constant
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeInfo : IUnknown {
  static constexpr const IID& kIid = IID_ITypeInfo;
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
  // The member's name, then the names of its parameters (of its first slot with that id).
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  // MEMBERID_NIL describes the type itself. Any out pointer may be null.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  // Late-bound call on an object of this interface (pvInstance is the interface pointer).
  virtual HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  static constexpr const IID& kIid = IID_ITypeLib;
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
  // index -1 describes the library itself.
  virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;

 protected:
  ~ITypeLib() = default;
};

// New objects over static tables; each holds one reference for the caller.
TV_PLATFORM_API HRESULT CreateTypeInfoFromDesc(const TvTypeDesc* type, ITypeInfo** ppTInfo);
TV_PLATFORM_API HRESULT CreateTypeLibFromDesc(const TvLibraryDesc* lib, ITypeLib** ppTLib);
