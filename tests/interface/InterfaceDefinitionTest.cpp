// The generated tables against the definition: a second, independent reading of
// Tessaravine.idl (a few lines of Python) must find what a late-bound client finds by walking
// ITypeLib and ITypeInfo, and the counts of the interface tables must hold.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interface/Tessaravine.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/TypeInfo.h"
#include "support/PythonRef.h"

namespace {

// Used twice: to open the definition for the independent reading, and as the import path for the
// generator module.
const std::string kInterfaceDir = std::string(TV_TEST_DATA_DIR) + "/../../interface";

// Cuts each 16-bit unit down to one char, which is right for ASCII. The names and help strings
// compared in these tests are ASCII.
std::string Narrow(BSTR text) {
  std::u16string wide = BstrToU16(text);
  return std::string(wide.begin(), wide.end());
}

// Overload for the zero-terminated strings of the generated tables; a null pointer gives an empty
// string.
std::string Narrow(const char16_t* text) {
  return text ? std::string(text, text + std::char_traits<char16_t>::length(text)) : "";
}

// The words must be the ones the Python script prints, as both end up in lines that are compared
// as text. INVOKE_FUNC falls to the default and gives "method".
const char* KindName(INVOKEKIND kind) {
  switch (kind) {
    case INVOKE_PROPERTYGET:
      return "get";
    case INVOKE_PROPERTYPUT:
      return "put";
    case INVOKE_PROPERTYPUTREF:
      return "putref";
    default:
      return "method";
  }
}

// One line per member of every interface with DISPIDs: "type member dispid kind params".
const char* kIndependentReading = R"(
import re, sys
text = open(IDL).read()
text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
text = re.sub(r'//[^\n]*', '', text)
current = None
for line in text.splitlines():
    m = re.match(r'\s*(?:interface|dispinterface)\s+(\w+)\s*(:|$)', line)
    if m:
        current = m.group(1)
        continue
    if re.match(r'\s*\};', line):
        current = None
        continue
    m = re.match(r'\s*\[([^\]]*)\]\s*(?:HRESULT|void)\s+(\w+)\s*\((.*)\)\s*;', line)
    if not (m and current):
        continue
    attrs, name, params = m.groups()
    dispid = re.search(r'\bid\((-?\d+)\)', attrs).group(1)
    kind = 'get' if 'propget' in attrs else 'putref' if 'propputref' in attrs else 'put' if 'propput' in attrs else 'method'
    params = re.sub(r'\[[^\]]*\]', '', params).strip()
    count = 0 if not params else params.count(',') + 1
    print(current, name, dispid, kind, count)
)";

// Splits script output into lines and drops empty ones, so blank output gives an empty vector and
// not one empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Walks one type as a client would and appends its member lines; checks on the way that
// every member's name leads back to its DISPID.
void WalkMembers(ITypeInfo* info, std::vector<std::string>* lines) {
  // A failed ASSERT in this helper returns from the helper alone: the calling test goes on,
  // already marked as failed, with the lines gathered so far.
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  CComBSTR typeName;
  // MEMBERID_NIL asks for the documentation of the type itself, here its name, which starts each
  // line.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
  // Functions are taken in table order, one line for each slot, so a get and its put give two
  // lines with the same name and DISPID.
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    // Room for the member's name and up to seven parameter names. GetNames puts the member first
    // and reports in count how many it filled.
    BSTR names[8] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(f->memid, names, 8, &count), S_OK);
    ASSERT_GE(count, 1u);
    std::string member = Narrow(names[0]);
    MEMBERID back = 0;
    // The way back from name to DISPID is the one a script host takes before Invoke, so a name
    // that led to another member would make late-bound calls go astray.
    ASSERT_EQ(info->GetIDsOfNames(&names[0], 1, &back), S_OK) << member;
    EXPECT_EQ(back, f->memid) << member;
    // The strings belong to the caller. They are freed after names[0] has served the lookup above;
    // member is a copy and stays valid for the line below.
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    std::ostringstream line;
    // cParams counts the out and retval parameters too, as the script does by counting commas.
    // ItemID with Index, pID and pVal gives "ICollection ItemID 6 get 3".
    line << Narrow(typeName) << ' ' << member << ' ' << f->memid << ' ' << KindName(f->invkind)
         << ' ' << f->cParams;
    lines->push_back(line.str());
    // Descriptions go back to the ITypeInfo that handed them out, so each GetFuncDesc is paired
    // with a release here, as GetTypeAttr is after the loop.
    info->ReleaseFuncDesc(f);
  }
  info->ReleaseTypeAttr(attr);
}

TEST(InterfaceDefinition, WalkedTablesMatchAnIndependentReading) {
  // The path is pasted into a Python literal in single quotes, so the directory must contain no
  // quote and no backslash that Python would read as an escape.
  std::string script =
      "IDL = " + std::string("'") + kInterfaceDir + "/Tessaravine.idl'\n" + kIndependentReading;
  std::vector<std::string> expected = Lines(testsupport::RunPython(script));
  // A floor under the expected lines: if the script read nothing, or its patterns stopped
  // matching, the test ends here with a clear cause instead of a long list of differences.
  ASSERT_GT(expected.size(), 200u);

  std::vector<std::string> walked;
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(CreateTypeLibFromDesc(&TvTypeLib_TESSARAVINELib, &lib), S_OK);
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    // Enumerations and classes have no member lines in the script's output, so they are passed
    // over. Dual interfaces report TKIND_DISPATCH as well and are walked.
    if (kind != TKIND_DISPATCH) continue;
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    WalkMembers(info, &walked);
  }
  // These types are reached through their table descriptions, not through the library. Their lines
  // come last, and since the vectors are compared in order, the definition must list them after
  // the library's interfaces.
  for (UINT i = 0; i < TvOtherTypeCount; ++i) {
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(CreateTypeInfoFromDesc(TvOtherTypes[i], &info), S_OK);
    WalkMembers(info, &walked);
  }
  // GetNames gives the first slot's name for a DISPID, which for a put is its get's name:
  // the same, as the definition requires of a get/put pair.
  EXPECT_EQ(walked, expected);
}

// A slot is one entry of the member table, while a member is one distinct DISPID, so a get/put
// pair is two slots but one member. IMailAddress shows it: three pairs, one get alone and one put
// alone make 8 slots and 5 members.
TEST(InterfaceDefinition, SlotAndMemberCountsOfTheInterfaceTables) {
  struct Row {
    // A reference into the generated tables, so the rows copy no descriptions.
    const TvTypeDesc& type;
    UINT slots;
    size_t members;
  } rows[] = {
      {TvTypeDesc_IMimeDecoder, 65, 44},
      {TvTypeDesc_IMimeBody, 33, 23},
      {TvTypeDesc_IFieldCollection, 4, 4},
      {TvTypeDesc_IMailAddress, 8, 5},
      {TvTypeDesc_ICollection, 11, 11},
      {TvTypeDesc_IContentType, 5, 3},
      {TvTypeDesc_IContentDisposition, 3, 2},
      {TvTypeDesc_IParameterMap, 7, 7},
      {TvTypeDesc_IReceived, 5, 3},
      {TvTypeDesc_IReceivedCollection, 4, 4},
      {TvTypeDesc_IBlob, 1, 1},
      {TvTypeDesc_IClientSocket, 4, 4},
      {TvTypeDesc_IDialupCollection, 11, 11},
      {TvTypeDesc_IDialupConnection, 3, 3},
      {TvTypeDesc__IMimeDecoderEvents, 1, 1},
      {TvTypeDesc__IAccessorEvents, 5, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.type.name));
    // The set folds slots with the same DISPID into one, which turns the slot count into the
    // member count.
    std::set<DISPID> dispids;
    for (UINT i = 0; i < row.type.memberCount; ++i) dispids.insert(row.type.members[i].dispid);
    EXPECT_EQ(row.type.memberCount, row.slots);
    EXPECT_EQ(dispids.size(), row.members);
    // Ties the help text to the type's name: IBlob must carry "IBlob Interface".
    EXPECT_EQ(Narrow(row.type.help), Narrow(row.type.name) + " Interface");
  }
  // Gaps the tables keep.
  for (DISPID absent : {19, 20, 26, 99})
    EXPECT_LT(TvFindMemberByDispid(TvTypeDesc_IMimeDecoder, absent), 0) << absent;
  EXPECT_EQ(TvFindMemberByDispid(TvTypeDesc_IMimeDecoder, 0), 42);  // Item, slot 43
}

// Goes from the library to its classes, from a class to its interfaces, and last into an
// enumeration. Positions are fixed numbers here, so a type added to or moved within the definition
// shifts the indexes used below.
TEST(InterfaceDefinition, LibraryClassesAndEnumerations) {
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(CreateTypeLibFromDesc(&TvTypeLib_TESSARAVINELib, &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_TESSARAVINELib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(attr);
  CComBSTR name, help;
  // Index -1 means the library itself, where 0 and above would name one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Narrow(name), "TESSARAVINELib");
  EXPECT_EQ(Narrow(help), "Tessaravine 1.0 Type Library");

  // Nine enumerations, fifteen interfaces, fourteen classes, in that order.
  std::string kinds;
  // Turns the order of the types into a string with one letter each, so a single comparison covers
  // both counts and order, and a failure shows the place.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    lib->GetTypeInfoType(i, &kind);
    kinds += kind == TKIND_ENUM       ? 'e'
             : kind == TKIND_DISPATCH ? 'i'
             : kind == TKIND_COCLASS  ? 'c'
                                      : '?';
  }
  // 9 + 15 + 14 makes 38 types. The classes therefore start at index 24, which the loop below
  // builds on.
  EXPECT_EQ(kinds, std::string(9, 'e') + std::string(15, 'i') + std::string(14, 'c'));

  // Each class in the class map's order with its default interface.
  const char* classes[][2] = {
      {"MimeDecoder", "IMimeDecoder"},
      {"MailAddress", "IMailAddress"},
      {"Collection", "ICollection"},
      {"ClientSocket", "IClientSocket"},
      {"MimeBody", "IMimeBody"},
      {"ContentDisposition", "IContentDisposition"},
      {"ParameterMap", "IParameterMap"},
      {"FieldCollection", "IFieldCollection"},
      {"ReceivedCollection", "IReceivedCollection"},
      {"Received", "IReceived"},
      {"ContentType", "IContentType"},
      {"Blob", "IBlob"},
      {"DialupCollection", "IDialupCollection"},
      {"DialupConnection", "IDialupConnection"},
  };
  for (UINT c = 0; c < 14; ++c) {
    SCOPED_TRACE(classes[c][0]);
    CComPtr<ITypeInfo> info;
    // 24 is the nine enumerations plus the fifteen interfaces, so MimeDecoder is type 24 and
    // DialupConnection type 37.
    ASSERT_EQ(lib->GetTypeInfo(24 + c, &info), S_OK);
    CComBSTR className, classHelp;
    info->GetDocumentation(MEMBERID_NIL, &className, &classHelp, nullptr, nullptr);
    EXPECT_EQ(Narrow(className), classes[c][0]);
    EXPECT_EQ(Narrow(classHelp), std::string(classes[c][0]) + " Class");
    HREFTYPE ref = 0;
    // A class refers to its interfaces by handle: the handle is fetched by position and then
    // resolved through GetRefTypeInfo on the same type info.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    INT flags = 0;
    ASSERT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
    // The exact comparison also rules out the source flag, so the first interface is one the class
    // implements and not one it calls.
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    CComPtr<ITypeInfo> itf;
    ASSERT_EQ(info->GetRefTypeInfo(ref, &itf), S_OK);
    CComBSTR itfName;
    itf->GetDocumentation(MEMBERID_NIL, &itfName, nullptr, nullptr, nullptr);
    EXPECT_EQ(Narrow(itfName), classes[c][1]);
    TYPEATTR* a = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    // MimeDecoder alone lists a second interface, its event interface, which is checked after the
    // loop.
    EXPECT_EQ(a->cImplTypes, c == 0 ? 2 : 1);
    info->ReleaseTypeAttr(a);
  }
  CComPtr<ITypeInfo> decoder;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_MimeDecoder, &decoder), S_OK);
  INT flags = 0;
  ASSERT_EQ(decoder->GetImplTypeFlags(1, &flags), S_OK);
  // FSOURCE marks an interface the class calls on its clients. Together with FDEFAULT it is the
  // one an event-aware host connects to by itself.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE ref = 0;
  decoder->GetRefTypeOfImplType(1, &ref);
  CComPtr<ITypeInfo> events;
  ASSERT_EQ(decoder->GetRefTypeInfo(ref, &events), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(events->GetTypeAttr(&a), S_OK);
  // Compared by GUID, since that is what a client uses to find the connection point.
  EXPECT_EQ(a->guid, DIID__IMimeDecoderEvents);
  events->ReleaseTypeAttr(a);

  // An enumeration: constants with their values and help strings.
  CComPtr<ITypeInfo> encoders;
  // A null GUID must match no type. The enumeration is fetched by position instead: index 8, the
  // last of the nine.
  ASSERT_EQ(lib->GetTypeInfoOfGuid(GUID_NULL, &encoders), TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(lib->GetTypeInfo(8, &encoders), S_OK);
  ASSERT_EQ(encoders->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->typekind, TKIND_ENUM);
  // An ASSERT because the loop below asks for exactly five constants.
  ASSERT_EQ(a->cVars, 5);
  encoders->ReleaseTypeAttr(a);
  const char* expectHelp[] = {"EncoderType 7Bit", "EncoderType Quoted-Printable",
                              "EncoderType Base64", "EncoderType 8Bit", "EncoderType Binary"};
  const char* expectName[] = {"SevenBit", "QuotedPrintable", "Base64", "EightBit", "Binary"};
  for (UINT i = 0; i < 5; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(encoders->GetVarDesc(i, &v), S_OK);
    // The constants count up from 0 in declaration order, so the index is also the expected value:
    // Base64 is at position 2 and has the value 2.
    EXPECT_EQ(v->varValue.lVal, static_cast<LONG>(i));
    CComBSTR constName, constHelp;
    encoders->GetDocumentation(v->memid, &constName, &constHelp, nullptr, nullptr);
    EXPECT_EQ(Narrow(constName), expectName[i]);
    EXPECT_EQ(Narrow(constHelp), expectHelp[i]);
    encoders->ReleaseVarDesc(v);
  }
  // The constants of the generated header, to show that compiled code and type library agree.
  EXPECT_EQ(TESSARAVINELib::Base64, 2);
  EXPECT_EQ(MajorMimeTypes::Message, 6);
  EXPECT_EQ(ImageTypes::Jpg, 1);
}

TEST(InterfaceDefinition, ParametersAsDeclared) {
  // names, types and flags run parallel, one entry for each parameter in declared order, with the
  // retval included.
  struct Row {
    const TvTypeDesc& type;
    const char* member;
    INVOKEKIND kind;
    std::vector<std::string> names;
    std::vector<VARTYPE> types;
    std::vector<USHORT> flags;
  } rows[] = {
      {TvTypeDesc_IMimeDecoder,
       "Load",
       INVOKE_FUNC,
       {"StreamObject", "pbvarRestult"},
       {VT_DISPATCH, VT_BOOL | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc_IMimeDecoder,
       "Save",
       INVOKE_FUNC,
       {"StreamObject", "pbvarRestult"},
       {VT_DISPATCH, VT_BOOL | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc_IMimeBody,
       "ImportFromFile",
       INVOKE_FUNC,
       {"Path", "StreamByReference", "pbvarResult"},
       {VT_BSTR, VT_BOOL, VT_BOOL | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT,
        PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc_IClientSocket,
       "ConnectSMTP",
       INVOKE_FUNC,
       {"strServer", "nPort", "pRet"},
       {VT_BSTR, VT_I4, VT_BOOL | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT,
        PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc_ICollection,
       "ItemID",
       INVOKE_PROPERTYGET,
       {"Index", "pID", "pVal"},
       {VT_I4, VT_VARIANT | VT_BYREF, VT_VARIANT | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc_IFieldCollection,
       "Item",
       INVOKE_PROPERTYGET,
       {"Index", "FieldName"},
       {VT_I4, VT_BSTR | VT_BYREF},
       {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
      {TvTypeDesc__IMimeDecoderEvents,
       "OnError",
       INVOKE_FUNC,
       {"strHint", "Line"},
       {VT_BSTR, VT_I4},
       {PARAMFLAG_FIN, PARAMFLAG_FIN}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(CreateTypeInfoFromDesc(&row.type, &info), S_OK);
    // Widens char by char, which suffices for the ASCII member names in the rows.
    std::u16string wide(row.member, row.member + strlen(row.member));
    int index = TvFindMemberByName(row.type, wide.c_str());
    ASSERT_GE(index, 0);
    FUNCDESC* f = nullptr;
    // The index found in the table is used for GetFuncDesc as well, so this holds only while both
    // count the slots in the same order.
    ASSERT_EQ(info->GetFuncDesc(index, &f), S_OK);
    EXPECT_EQ(f->invkind, row.kind);
    // ASSERT, as the loop below indexes the parameter array by the expected size and must not run
    // past it.
    ASSERT_EQ(f->cParams, static_cast<SHORT>(row.names.size()));
    BSTR names[8] = {};
    UINT count = 0;
    info->GetNames(f->memid, names, 8, &count);
    // One more than the parameters, because names[0] is the member itself; parameter p is
    // therefore found at names[p + 1].
    ASSERT_EQ(count, row.names.size() + 1);
    for (UINT p = 0; p < row.names.size(); ++p) {
      EXPECT_EQ(Narrow(names[p + 1]), row.names[p]);
      // A pointer parameter is described by the type it points to with VT_BYREF added: a
      // VARIANT_BOOL* appears as VT_BOOL | VT_BYREF.
      EXPECT_EQ(f->lprgelemdescParam[p].vt, row.types[p]);
      // The whole flag word is compared, so a parameter with a default must carry both FOPT and
      // FHASDEFAULT beside FIN.
      EXPECT_EQ(f->lprgelemdescParam[p].wParamFlags, row.flags[p]);
    }
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(f);
  }

  // Defaults: 25 for the port, VARIANT_TRUE for bQuote, false for StreamByReference.
  struct Default {
    // param counts from 0, so 1 is nPort in ConnectSMTP(strServer, nPort, pRet).
    const TvTypeDesc& type;
    const char16_t* member;
    USHORT param;
    VARTYPE vt;
    LONG value;
  } defaults[] = {
      {TvTypeDesc_IClientSocket, u"ConnectSMTP", 1, VT_I4, 25},
      {TvTypeDesc_IParameterMap, u"Modify", 2, VT_BOOL, VARIANT_TRUE},
      {TvTypeDesc_IMimeBody, u"Import", 1, VT_BOOL, VARIANT_FALSE},
  };
  for (const Default& d : defaults) {
    SCOPED_TRACE(Narrow(d.member));
    // The lookup result is used as an index without a check, so each row must name a member that
    // exists; a miss would be negative.
    const TvMemberDesc& m = d.type.members[TvFindMemberByName(d.type, d.member)];
    VARIANT v;
    ASSERT_TRUE(TvMakeDefaultValue(m.params[d.param], &v));
    EXPECT_EQ(v.vt, d.vt);
    // A VT_BOOL fills just the 16-bit boolVal. Reading lVal would take in two more bytes, and
    // VARIANT_TRUE, which is -1, need not compare equal.
    EXPECT_EQ(d.vt == VT_BOOL ? v.boolVal : v.lVal, d.value);
  }
}

// Follows the links out of a type info made directly from its description: up to the library that
// contains it, and across to its parent interface.
TEST(InterfaceDefinition, TypeInfoReachesItsLibraryAndParent) {
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(CreateTypeInfoFromDesc(&TvTypeDesc_ICollection, &info), S_OK);
  CComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(&lib, &index), S_OK);
  EXPECT_EQ(index, 12u);  // after the nine enumerations, IMimeDecoder, its events, IMailAddress
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  // Seven inherited slots, three of IUnknown and four of IDispatch, and eleven of its own make 18
  // pointers: 144 bytes where a pointer has 8.
  EXPECT_EQ(attr->cbSizeVft, (7 + 11) * sizeof(void*));
  info->ReleaseTypeAttr(attr);

  HREFTYPE ref = 0;
  // For an interface, implemented type 0 is its parent. There is a single parent, so index 1 must
  // fail further down.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  CComPtr<ITypeInfo> parent;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &parent), S_OK);
  CComBSTR parentName;
  parent->GetDocumentation(MEMBERID_NIL, &parentName, nullptr, nullptr, nullptr);
  EXPECT_EQ(Narrow(parentName), "IDispatch");
  EXPECT_EQ(info->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);

  FUNCDESC* f = nullptr;
  // Eleven functions have the indexes 0 to 10, so 11 is the first one beyond the end.
  EXPECT_EQ(info->GetFuncDesc(11, &f), TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(info->GetFuncDesc(10, &f), S_OK);
  // The last own slot comes after the seven inherited and ten own ones: 17 pointers, or 136 bytes
  // with 8-byte pointers.
  EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + 10) * sizeof(void*)));
  EXPECT_EQ(f->elemdescFunc.vt, VT_HRESULT);
  info->ReleaseFuncDesc(f);

  CComPtr<ITypeInfo> outside;
  ASSERT_EQ(CreateTypeInfoFromDesc(&TvTypeDesc__IAccessorEvents, &outside), S_OK);
  // This event interface is described in the tables but is not in the library, so it has no
  // container to name.
  EXPECT_EQ(outside->GetContainingTypeLib(&lib, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

// The generator refuses definitions it cannot turn into consistent tables.
TEST(InterfaceDefinition, GeneratorRefusesInconsistentDefinitions) {
  // Opens a library and one dual interface. Each row adds its members, and the closing braces
  // follow where the script is run.
  const std::string lib =
      "[uuid(11111111-1111-1111-1111-111111111111)] library L {\n"
      "[object, uuid(22222222-2222-2222-2222-222222222222), dual] interface I : IDispatch {\n";
  struct Row {
    const char* note;
    std::string members;
    std::string error;  // a piece of the message; empty: accepted
  } rows[] = {
      {"sound",
       "[propget, id(1)] HRESULT A([out, retval] long* p);\n[propput, id(1)] HRESULT A([in] long "
       "v);\n",
       ""},
      {"two gets with one id",
       "[propget, id(1)] HRESULT A([out, retval] long* p);\n[propget, id(1)] HRESULT B([out, "
       "retval] long* p);\n",
       "two INVOKE_PROPERTYGET members"},
      {"get and put apart",
       "[propget, id(1)] HRESULT A([out, retval] long* p);\n[propput, id(2)] HRESULT A([in] long "
       "v);\n",
       "has two ids"},
      {"retval not last", "[id(1)] HRESULT A([out, retval] long* p, [in] long v);\n",
       "must be the last"},
      {"out not a pointer", "[id(1)] HRESULT A([out] long p);\n", "no pointer"},
      {"unknown type", "[id(1)] HRESULT A([in] HWND w);\n", "no automation type"},
      {"no id", "[propget] HRESULT A([out, retval] long* p);\n", "has no id"},
      {"default of an out", "[id(1)] HRESULT A([out, defaultvalue(1)] long* p);\n",
       "cannot have a default"},
      {"put without value", "[propput, id(1)] HRESULT A();\n", "needs a value"},
  };
  // Reads the definition from standard input and prints either "accepted" or the message.
  // DefinitionError alone is caught, so another exception in the generator is not printed as a
  // refusal. Bytecode writing is off to keep cache files out of the interface directory.
  const std::string script =
      "import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" + kInterfaceDir +
      "')\nimport generate\n"
      "try:\n"
      "    generate.check(generate.Parser(generate.tokenize(sys.stdin.read())).parse())\n"
      "    print('accepted')\n"
      "except generate.DefinitionError as e:\n"
      "    print(e)\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    std::string out = testsupport::RunPython(script, lib + row.members + "};\n};\n");
    if (row.error.empty()) {
      // The newline comes from print; the exact comparison also rules out further output.
      EXPECT_EQ(out, "accepted\n");
    } else {
      // Looks for a piece of the message, so the rest of the wording may change without touching
      // the rows.
      EXPECT_NE(out.find(row.error), std::string::npos) << out;
    }
  }
}

}  // namespace
