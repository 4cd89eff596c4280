// Type descriptions at run time: name lookups on the static tables (case-insensitive for any
// locale) and the ITypeInfo / ITypeLib objects over them, so that a late-bound client can
// walk a library, its types and their members.
#include "platform/TypeInfo.h"

#include <atomic>
#include <new>

#include "platform/DispatchImpl.h"

const TvTypeDesc TvTypeDesc_IUnknown = {
    TKIND_INTERFACE, u"IUnknown", IID_IUnknown, nullptr, 0,       nullptr, 0,
    nullptr,         0,           nullptr,      0,       nullptr, 3,       nullptr};

namespace {
// The parent entry that lets a client walk up from IDispatch: GetRefTypeOfImplType(0) gives
// reference 1, and GetRefTypeInfo(1) opens the description of IUnknown.
const TvImplTypeDesc kDispatchParent[] = {{&TvTypeDesc_IUnknown, 0}};
}  // namespace

const TvTypeDesc TvTypeDesc_IDispatch = {TKIND_INTERFACE,
                                         u"IDispatch",
                                         IID_IDispatch,
                                         nullptr,
                                         TYPEFLAG_FDISPATCHABLE,
                                         kDispatchParent,
                                         1,
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         nullptr,
                                         7,
                                         nullptr};

namespace {

// Simple case folding (one code unit to one) of the scripts whose letters have case in the
// Basic Multilingual Plane's first blocks, plus the few compatibility letters that fold into
// them. The same for every locale: no Turkish dotless i.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 0x20 : c;
  // Latin-1 capitals lie 0x20 below their small letters; 0xD7 in their midst is the multiplication
  // sign and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0xB5) return 0x3BC;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return u's';
    // In this block capital and small letter are neighbours, but which of them is even changes
    // along the way: 0x100 folds to 0x101, while 0x139 folds to 0x13A.
    bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (evenUpper) return (c & 1) ? c : c + 1;
    return (c & 1) ? c + 1 : c;  // 0x139-0x148 and 0x179-0x17E: odd code points are upper
  }
  if (c >= 0x370 && c <= 0x3FF) {
    if (c == 0x386) return 0x3AC;
    // The accented Greek capitals lie at irregular distances from their small letters, so they
    // need their own offsets: 0x388 + 0x25 = 0x3AD.
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
    // The final sigma and the symbol forms of Greek letters fold to the ordinary small letter, so
    // a name matches whichever form was typed.
    switch (c) {
      case 0x3C2:
        return 0x3C3;
      case 0x3D0:
        return 0x3B2;
      case 0x3D1:
        return 0x3B8;
      case 0x3D5:
        return 0x3C6;
      case 0x3D6:
        return 0x3C0;
      case 0x3F0:
        return 0x3BA;
      case 0x3F1:
        return 0x3C1;
      case 0x3F5:
        return 0x3B5;
      default:
        return c;
    }
  }
  // Cyrillic uses two distances: 0x401 folds to 0x451, and 0x410 to 0x430.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // Even code points are capitals here. The range skips 0x482 to 0x489, a sign and combining marks
  // without case.
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c & 1) ? c : c + 1;
  // The capital sharp s, the Kelvin sign and the Angstrom sign lie far from the small letters they
  // fold to.
  if (c == 0x1E9E) return 0xDF;
  if (c == 0x212A) return u'k';
  if (c == 0x212B) return 0xE5;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

// A missing text gives a null BSTR and not an allocated empty one.
BSTR AllocText(const char16_t* text) { return text ? SysAllocString(text) : nullptr; }

// A caller may pass null for an output it does not want, and then nothing is allocated. A string
// that is returned belongs to the caller.
void SetOut(BSTR* out, const char16_t* text) {
  if (out) *out = AllocText(text);
}

// The lower bound is tested first, so the difference is not negative when it is cast to UINT. With
// three values, the accepted identifiers are MEMBERID_FIRSTCONSTANT to MEMBERID_FIRSTCONSTANT + 2.
bool IsEnumConstant(const TvTypeDesc& t, MEMBERID memid) {
  return t.kind == TKIND_ENUM && memid >= MEMBERID_FIRSTCONSTANT &&
         static_cast<UINT>(memid - MEMBERID_FIRSTCONSTANT) < t.valueCount;
}

int FindConstantByName(const TvTypeDesc& t, const OLECHAR* name) {
  for (UINT i = 0; i < t.valueCount; ++i)
    if (TvNamesEqual(t.values[i].name, name)) return static_cast<int>(i);
  return -1;
}

// IUnknown of the description objects: one interface, an atomic count starting at one.
template <class Interface>
class CSingleInterfaceObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Interface::kIid) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    // The returned pointer carries its own reference, which the caller gives back with Release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The result of the atomic decrement is kept and tested. Reading refs_ again could let two
    // threads both see zero, or touch an object that another thread has just deleted.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so that outside code ends an object through Release and not with delete.
  virtual ~CSingleInterfaceObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A view over one static description, which is held by pointer and must outlive the object.
// Structures handed out by the getters are allocated here and must come back through the matching
// Release method. Members are identified by their DISPID, enum constants by MEMBERID_FIRSTCONSTANT
// plus their position.
class CTypeInfo final : public CSingleInterfaceObject<ITypeInfo> {
 public:
  explicit CTypeInfo(const TvTypeDesc* desc) : desc_(desc) {}

  HRESULT GetTypeAttr(TYPEATTR** pp) override {
    if (!pp) return E_POINTER;
    auto* a = new (std::nothrow) TYPEATTR{};
    *pp = a;
    if (!a) return E_OUTOFMEMORY;
    a->guid = desc_->guid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->typekind = desc_->kind;
    a->cFuncs = static_cast<WORD>(desc_->memberCount);
    a->cVars = static_cast<WORD>(desc_->valueCount);
    a->cImplTypes = static_cast<WORD>(desc_->implTypeCount);
    // The table size counts inherited slots too: 7 inherited and 5 own members make 12 slots, or
    // 96 bytes with 8-byte pointers. Types without a callable table keep 0.
    if (IsCallable())
      a->cbSizeVft =
          static_cast<WORD>((desc_->inheritedSlots + desc_->memberCount) * sizeof(void*));
    a->wTypeFlags = desc_->typeFlags;
    if (desc_->library) {
      a->wMajorVerNum = desc_->library->majorVersion;
      a->wMinorVerNum = desc_->library->minorVersion;
    }
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* a) override { delete a; }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index >= desc_->memberCount) return TYPE_E_ELEMENTNOTFOUND;
    const TvMemberDesc& m = desc_->members[index];
    auto* f = new (std::nothrow) FUNCDESC{};
    if (!f) return E_OUTOFMEMORY;
    // A member without parameters keeps a null array, which ReleaseFuncDesc can pass to delete[].
    if (m.paramCount) {
      f->lprgelemdescParam = new (std::nothrow) ELEMDESC[m.paramCount]{};
      if (!f->lprgelemdescParam) {
        delete f;
        return E_OUTOFMEMORY;
      }
    }
    f->memid = m.dispid;
    f->invkind = m.invkind;
    f->cParams = static_cast<SHORT>(m.paramCount);
    for (USHORT i = 0; i < m.paramCount; ++i) {
      const TvParamDesc& p = m.params[i];
      ELEMDESC& e = f->lprgelemdescParam[i];
      // An output parameter is described as a reference to its type: VT_BSTR (8) becomes 0x4008
      // with VT_BYREF.
      e.vt = (p.flags & PARAMFLAG_FOUT) ? static_cast<VARTYPE>(p.vt | VT_BYREF) : p.vt;
      e.wParamFlags = p.flags;
      VariantInit(&e.varDefaultValue);
      // The result can be ignored: a parameter without a usable default is left as VT_EMPTY.
      TvMakeDefaultValue(p, &e.varDefaultValue);
      if (p.flags & PARAMFLAG_FOPT) ++f->cParamsOpt;
    }
    // The offset follows from the position in the table, so members must be listed in vtable
    // order: index 2 after 7 inherited slots gives 9 * 8 = 72 with 8-byte pointers.
    f->oVft =
        IsCallable() ? static_cast<SHORT>((desc_->inheritedSlots + index) * sizeof(void*)) : 0;
    f->elemdescFunc.vt = IsCallable() ? VT_HRESULT : VT_VOID;
    VariantInit(&f->elemdescFunc.varDefaultValue);
    *pp = f;
    return S_OK;
  }
  void ReleaseFuncDesc(FUNCDESC* f) override {
    if (!f) return;
    // A text default owns a BSTR, so each variant is cleared before the array that holds it is
    // freed.
    for (SHORT i = 0; i < f->cParams; ++i) VariantClear(&f->lprgelemdescParam[i].varDefaultValue);
    delete[] f->lprgelemdescParam;
    delete f;
  }

  HRESULT GetVarDesc(UINT index, VARDESC** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index >= desc_->valueCount) return TYPE_E_ELEMENTNOTFOUND;
    auto* v = new (std::nothrow) VARDESC{};
    if (!v) return E_OUTOFMEMORY;
    // The identifier encodes the position, and GetNames and GetDocumentation subtract the base
    // again to find the value.
    v->memid = MEMBERID_FIRSTCONSTANT + static_cast<MEMBERID>(index);
    VariantInit(&v->varValue);
    v->varValue.vt = VT_I4;
    v->varValue.lVal = desc_->values[index].value;
    *pp = v;
    return S_OK;
  }
  // Plain delete is enough, because the variant holds a VT_I4 and owns no memory.
  void ReleaseVarDesc(VARDESC* v) override { delete v; }

  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) override {
    if (!names || !pcNames) return E_POINTER;
    *pcNames = 0;
    if (IsEnumConstant(*desc_, memid)) {
      if (cMax > 0)
        names[(*pcNames)++] = AllocText(desc_->values[memid - MEMBERID_FIRSTCONSTANT].name);
      return S_OK;
    }
    // When a property's get and put share a DISPID, the first entry in the table supplies the
    // names.
    int index = TvFindMemberByDispid(*desc_, memid);
    if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
    const TvMemberDesc& m = desc_->members[index];
    if (cMax > 0) names[(*pcNames)++] = AllocText(m.name);
    // The member's name comes first and its parameters follow in order, until cMax is reached.
    // *pcNames tells how many strings the caller has to free.
    for (USHORT i = 0; i < m.paramCount && *pcNames < cMax; ++i)
      names[(*pcNames)++] = AllocText(m.params[i].name);
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    // Constants are tried first, and just for enums; a name that is no constant goes on to the
    // member lookup in TvResolveNames.
    int constant = desc_->kind == TKIND_ENUM ? FindConstantByName(*desc_, names[0]) : -1;
    if (constant < 0) return TvResolveNames(*desc_, names, count, ids);
    ids[0] = MEMBERID_FIRSTCONSTANT + constant;
    // A constant has no parameters, so further names cannot be resolved. The first identifier is
    // still delivered along with the error code.
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }

  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                           BSTR* helpFile) override {
    const char16_t* n = nullptr;
    const char16_t* h = nullptr;
    // MEMBERID_NIL asks about the type itself and not one of its members.
    if (memid == MEMBERID_NIL) {
      n = desc_->name;
      h = desc_->help;
    } else if (IsEnumConstant(*desc_, memid)) {
      n = desc_->values[memid - MEMBERID_FIRSTCONSTANT].name;
      h = desc_->values[memid - MEMBERID_FIRSTCONSTANT].help;
    } else {
      int index = TvFindMemberByDispid(*desc_, memid);
      if (index < 0) return TYPE_E_ELEMENTNOTFOUND;
      n = desc_->members[index].name;
      h = desc_->members[index].help;
    }
    // The outputs are written after the lookup has succeeded, so an unknown member leaves them
    // untouched and allocates nothing.
    SetOut(name, n);
    SetOut(doc, h);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }

  // A reference is the parent's index plus one, which keeps 0 invalid. It has meaning only for the
  // type that issued it, because GetRefTypeInfo looks it up in that type's own parent list.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_POINTER;
    if (index >= desc_->implTypeCount) return TYPE_E_ELEMENTNOTFOUND;
    *ref = index + 1;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_POINTER;
    if (index >= desc_->implTypeCount) return TYPE_E_ELEMENTNOTFOUND;
    *flags = desc_->implTypes[index].flags;
    return S_OK;
  }
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (ref == 0 || ref > desc_->implTypeCount) return TYPE_E_ELEMENTNOTFOUND;
    return CreateTypeInfoFromDesc(desc_->implTypes[ref - 1].type, pp);
  }
  HRESULT GetContainingTypeLib(ITypeLib** pp, UINT* index) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    const TvLibraryDesc* lib = desc_->library;
    if (!lib) return TYPE_E_ELEMENTNOTFOUND;
    if (index) {
      *index = 0;
      // The type is found by the address of its description, not by name or GUID, so the library
      // must list the same object.
      for (UINT i = 0; i < lib->typeCount; ++i)
        if (lib->types[i] == desc_) *index = i;
    }
    return CreateTypeLibFromDesc(lib, pp);
  }

  HRESULT Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override {
    if (!instance) return E_INVALIDARG;
    // The description directs the call, so instance must really be an object of the described
    // type. IID_NULL fills the interface argument, which IDispatch::Invoke reserves.
    return TvDispatchInvoke(*desc_, instance, memid, IID_NULL, flags, params, result, excepInfo,
                            argErr);
  }

 private:
  ~CTypeInfo() = default;
  // True for types that are called through a vtable: plain interfaces and dual ones. For the
  // others, GetFuncDesc reports offset 0 and a VT_VOID result.
  bool IsCallable() const {
    return desc_->kind == TKIND_INTERFACE || desc_->typeFlags & TYPEFLAG_FDUAL;
  }

  const TvTypeDesc* desc_;
};

// The library counterpart of CTypeInfo, also a view on a static description. Types are not cached:
// each request creates a new ITypeInfo object, so two requests for one type give different
// pointers.
class CTypeLib final : public CSingleInterfaceObject<ITypeLib> {
 public:
  explicit CTypeLib(const TvLibraryDesc* lib) : lib_(lib) {}

  UINT GetTypeInfoCount() override { return lib_->typeCount; }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index >= lib_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    return CreateTypeInfoFromDesc(lib_->types[index], pp);
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_POINTER;
    if (index >= lib_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
    *kind = lib_->types[index]->kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    const TvTypeDesc* t = TvFindTypeInLibrary(*lib_, guid);
    if (!t) return TYPE_E_ELEMENTNOTFOUND;
    return CreateTypeInfoFromDesc(t, pp);
  }
  HRESULT GetLibAttr(TLIBATTR** pp) override {
    if (!pp) return E_POINTER;
    auto* a = new (std::nothrow) TLIBATTR{};
    *pp = a;
    if (!a) return E_OUTOFMEMORY;
    a->guid = lib_->guid;
    a->wMajorVerNum = lib_->majorVersion;
    a->wMinorVerNum = lib_->minorVersion;
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* a) override { delete a; }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext,
                           BSTR* helpFile) override {
    const char16_t* n = lib_->name;
    const char16_t* h = lib_->help;
    // A negative index, such as -1, asks about the library itself. The sign is tested before the
    // cast, which would turn -1 into a huge index.
    if (index >= 0) {
      if (static_cast<UINT>(index) >= lib_->typeCount) return TYPE_E_ELEMENTNOTFOUND;
      n = lib_->types[index]->name;
      h = lib_->types[index]->help;
    }
    SetOut(name, n);
    SetOut(doc, h);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }

 private:
  ~CTypeLib() = default;
  const TvLibraryDesc* lib_;
};

}  // namespace

bool TvNamesEqual(const OLECHAR* a, const OLECHAR* b) {
  // Null equals null and nothing else, not even an empty string.
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (FoldCase(*a) != FoldCase(*b)) return false;
  // The loop stops when at least one string has ended, so this holds only if both have: "Item" and
  // "Items" differ here.
  return *a == *b;
}

int TvFindMemberByName(const TvTypeDesc& type, const OLECHAR* name) {
  if (!name) return -1;
  for (UINT i = 0; i < type.memberCount; ++i)
    if (TvNamesEqual(type.members[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Returns the first match, though a get and its put can share a DISPID. Code that needs both has
// to scan the members, as TvResolveNames does.
int TvFindMemberByDispid(const TvTypeDesc& type, DISPID dispid) {
  for (UINT i = 0; i < type.memberCount; ++i)
    if (type.members[i].dispid == dispid) return static_cast<int>(i);
  return -1;
}

HRESULT TvResolveNames(const TvTypeDesc& type, const OLECHAR* const* names, UINT count,
                       DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  // All results are preset, so on an unknown member the caller finds DISPID_UNKNOWN throughout and
  // no leftover values.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  int member = TvFindMemberByName(type, names[0]);
  if (member < 0) return DISP_E_UNKNOWNNAME;
  DISPID dispid = type.members[member].dispid;
  ids[0] = dispid;
  HRESULT hr = S_OK;
  // The names after the first are parameters of that member. For a member with DISPID 5 and
  // parameters Row and Column, the names Item, Column give 5 and 1.
  for (UINT n = 1; n < count; ++n) {
    // A get and its put share the DISPID; either may name the parameter.
    for (UINT m = 0; m < type.memberCount && ids[n] == DISPID_UNKNOWN; ++m) {
      const TvMemberDesc& md = type.members[m];
      if (md.dispid != dispid) continue;
      for (USHORT p = 0; p < md.paramCount; ++p)
        if (TvNamesEqual(md.params[p].name, names[n])) {
          // A parameter's identifier is its zero-based position within its member.
          ids[n] = p;
          break;
        }
    }
    // The search goes on after a miss, so the names that can be resolved still get their
    // identifiers beside the error.
    if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

const TvTypeDesc* TvFindTypeInLibrary(const TvLibraryDesc& lib, REFGUID guid) {
  if (guid == GUID_NULL) return nullptr;  // the identifier of every type that has none
  for (UINT i = 0; i < lib.typeCount; ++i)
    if (lib.types[i]->guid == guid) return lib.types[i];
  return nullptr;
}

bool TvMakeDefaultValue(const TvParamDesc& p, VARIANT* out) {
  // The variant starts as VT_EMPTY and gets its type after its value, so a false result leaves an
  // empty variant that can be cleared without harm.
  VariantInit(out);
  if (!(p.flags & PARAMFLAG_FHASDEFAULT)) return false;
  const char16_t* text = p.defaultText ? p.defaultText : u"";
  bool quoted = text[0] == u'"';
  switch (p.vt) {
    case VT_BSTR: {
      std::u16string s(text);
      // The surrounding quotes are dropped: a text of 5 units, "abc" with its quotes, leaves 3.
      // Unquoted text is used as it is, and a missing one gives an empty string.
      if (quoted && s.size() >= 2) s = s.substr(1, s.size() - 2);
      out->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
      if (!out->bstrVal) return false;
      break;
    }
    case VT_VARIANT:
      // A VARIANT parameter takes its type from the default: quoted text becomes VT_BSTR, anything
      // else VT_I4. Both paths return at once, because the common ending would label the value
      // VT_VARIANT.
      if (quoted) {
        VARIANT inner{};
        TvParamDesc asText = p;
        asText.vt = VT_BSTR;
        // The text is built by the VT_BSTR case. The copy that follows hands the string over to
        // out, so inner must not be cleared.
        if (!TvMakeDefaultValue(asText, &inner)) return false;
        *out = inner;
        return true;
      }
      out->lVal = static_cast<LONG>(p.defaultNumber);
      out->vt = VT_I4;
      return true;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so the number cannot simply be copied: a default of 1 has to become
      // -1.
      out->boolVal = p.defaultNumber ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_I1:
      out->cVal = static_cast<CHAR>(p.defaultNumber);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(p.defaultNumber);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(p.defaultNumber);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(p.defaultNumber);
      break;
    case VT_I4:
      out->lVal = static_cast<LONG>(p.defaultNumber);
      break;
    case VT_UI4:
      out->ulVal = static_cast<ULONG>(p.defaultNumber);
      break;
    case VT_INT:
      out->intVal = static_cast<INT>(p.defaultNumber);
      break;
    case VT_UINT:
      out->uintVal = static_cast<UINT>(p.defaultNumber);
      break;
    case VT_I8:
      out->llVal = p.defaultNumber;
      break;
    case VT_UI8:
      out->ullVal = static_cast<ULONGLONG>(p.defaultNumber);
      break;
    case VT_R4:
      out->fltVal = static_cast<float>(p.defaultNumber);
      break;
    case VT_R8:
      out->dblVal = static_cast<double>(p.defaultNumber);
      break;
    default:
      return false;
  }
  out->vt = p.vt;
  return true;
}

// The new object starts with a count of one, which belongs to the caller. It keeps the pointer to
// the description and makes no copy.
HRESULT CreateTypeInfoFromDesc(const TvTypeDesc* type, ITypeInfo** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!type) return E_INVALIDARG;
  *pp = new (std::nothrow) CTypeInfo(type);
  return *pp ? S_OK : E_OUTOFMEMORY;
}

// The same contract as CreateTypeInfoFromDesc: *pp is null on failure, and otherwise holds one
// reference for the caller to release.
HRESULT CreateTypeLibFromDesc(const TvLibraryDesc* lib, ITypeLib** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!lib) return E_INVALIDARG;
  *pp = new (std::nothrow) CTypeLib(lib);
  return *pp ? S_OK : E_OUTOFMEMORY;
}
