// Body view: the Content header fields as properties (type codes, encoding, charset, names,
// description, content ID, extension fields) and the lazy parse of raw Content fields.
#include "model/CContentDisposition.h"
#include "model/CContentType.h"
#include "model/CFieldCollection.h"
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "coders/CoderFactory.h"
#include "coders/EncodedWords.h"
#include "model/BodyNode.h"
#include "model/BoundaryGenerator.h"
#include "model/CMimeBody.h"
#include "model/CMimeBodyWords.h"
#include "model/CMimeDecoder.h"
#include "model/HeaderSafety.h"
#include "model/PutValue.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {

// The index of a name is its stored type code, so the order must stay: IsText compares with 1 and
// IsMessage with 6, and multipart has to be 0 for the boundary handling in put_MajorContentType.
const char* const kMajorTexts[] = {"multipart", "text", "image", "application",
                                   "audio", "video", "message"};

// The casts matter for bytes above 0x7F: where char is signed they would reach tolower as negative
// values, which is undefined.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The fallback answers only when the VARIANT can't be converted to a number. A number that
// converts is returned as it is, with no range check.
LONG VariantToCode(const VARIANT& value, LONG fallback) {
  if (value.vt == VT_I4) return value.lVal;
  CComVariant number;
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return fallback;
  return number.lVal;
}

// A code has meaning only beside its major type, since "mixed", "plain", "gif" and "basic" all
// give 0. The lookup doesn't ask for the major type, and known tells a real 0 from a name that is
// in neither table.
LONG MinorCode(std::string_view text, bool* known) {
  static const struct { const char* name; LONG code; } kNames[] = {
      {"mixed", 0}, {"parallel", 1}, {"digest", 2}, {"alternative", 3}, {"plain", 0},
      {"html", 1}, {"gif", 0}, {"jpg", 1}, {"jpeg", 1}};
  static const struct { const char* name; LONG code; } kLater[] = {
      {"postscript", 1}, {"basic", 0}, {"mpg", 0}, {"mpeg", 0}, {"rfc822", 0},
      {"partial", 1}, {"external-body", 2}};
  *known = true;
  for (const auto& entry : kNames)
    if (EqualNoCase(text, entry.name)) return entry.code;
  // A prefix is enough here, so "octet-stream" gives 0 in whatever case it is written.
  if (StartsNoCase(text, "octet")) return 0;
  for (const auto& entry : kLater)
    if (EqualNoCase(text, entry.name)) return entry.code;
  *known = false;
  return 0;
}

// Only grows the list: children already there keep their values, and the new ones are unset.
void ExtendTo(CHeaderValue& list, size_t count) {
  while (list.list().size() < count) list.list().push_back(CHeaderValue());
}

// A parameter value put between double quotes, quotes and backslashes escaped.
std::string QuoteParameter(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// VariantCopyInd frees what the destination holds before it copies, so the caller's VARIANT must
// be initialised when it comes in.
HRESULT CopyOut(const CComVariant& value, VARIANT* out) { return VariantCopyInd(out, &value); }

// The check runs on the converted text because that is what gets stored. The output is filled even
// when the result is false, so callers must not use it then.
bool ToSafeAnsi(const VARIANT& value, std::string& out) {
  std::u16string wide;
  VariantToText(value, wide);
  out = WideToAnsi(wide.data(), wide.size(), CP_THREAD_ACP);
  return IsSafeHeaderText(out);
}

}  // namespace

namespace {

// Answers for both forms a type can have: a parsed list is multipart when its first child is the
// number 0, and raw text when it begins with the word after blanks. An unset value is neither.
bool ReadsAsMultipart(const CHeaderValue& type) {
  if (type.kind == HeaderValueKind::List)
    return !type.list().empty() && type.list()[0].kind == HeaderValueKind::Number &&
           type.list()[0].number == 0;
  if (type.kind != HeaderValueKind::Stream) return false;
  const char* text = type.ToText();
  while (*text == ' ' || *text == '\t') ++text;
  // Text shorter than the word ends the loop too: its closing NUL differs from the expected
  // letter, so nothing is read past the end.
  for (const char* word = "multipart"; *word; ++word, ++text)
    if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

bool HoldsParts(CHeaderValue& node) {
  CHeaderValue* content = body_node::GetContent(node, nullptr, false);
  return content && content->kind == HeaderValueKind::List;
}

}  // namespace

// The parse runs on a copy: a raw value that does not parse is never touched, so the views
// that watch it (a parameter map over raw text) stay bound to it.
void CMimeBody::ParseRawField(const char* marker, CHeaderValue& value) {
  // The parser belongs to the owner, so without one the value stays raw. Callers therefore have to
  // look at the kind afterwards instead of taking a list for granted.
  if (!m_pOwner) return;
  CHeaderValue parsed(value);
  if (m_pOwner->ParseFieldValue(marker, parsed)) value = std::move(parsed);
}

// The parse happens on first use, so even a property get can turn the node's raw text into a list.
// Later calls find the list and return at the kind test; text that doesn't parse is tried again at
// each call.
CHeaderValue* CMimeBody::GetContentTypeField(bool create) {
  CHeaderValue* node = LiveNode();
  if (!node) return nullptr;
  CHeaderValue* value = body_node::FindField(*node, "Content-Type", create);
  if (!value || value->kind != HeaderValueKind::Stream) return value;
  ParseRawField("__$$InternalCTTYPE$$__", *value);
  // A type read only now did not shape the tree, which took the content as one part: one that
  // reads as multipart (parsed, or raw and so written as it stands, which a reader takes as
  // multipart) reads as text/plain, as a multipart type without a boundary does.
  if (ReadsAsMultipart(*value) && !HoldsParts(*node)) {
    // The clear also drops the children that a successful parse left, parameters included. The
    // list ends with the two codes 1 and 0, so ReadParameter finds no third child and the charset
    // reads as empty.
    CHeaderValue text, plain;
    text.SetNumber(1);
    plain.SetNumber(0);
    value->SetKind(HeaderValueKind::List);
    value->list().clear();
    value->list().push_back(std::move(text));
    value->list().push_back(std::move(plain));
  }
  return value;
}

CHeaderValue* CMimeBody::GetContentDispositionField(bool create) {
  CHeaderValue* node = LiveNode();
  if (!node) return nullptr;
  CHeaderValue* value = body_node::FindField(*node, "Content-Disposition", create);
  // A disposition that doesn't parse comes back with its Stream kind, which get_FileName and
  // put_FileName both test for.
  if (value && value->kind == HeaderValueKind::Stream) ParseRawField("__$$InternalDisposition$$__", *value);
  return value;
}

// One set child of the first two is enough to count as a type, and so is raw text that is set.
// Parameters alone are not: a list with a charset but two unset children still has the default
// type.
bool CMimeBody::TypeUnset(const CHeaderValue* value) {
  if (!value || !value->IsSet()) return true;
  if (value->kind != HeaderValueKind::List) return false;
  return (value->list().empty() || !value->list()[0].IsSet()) &&
         (value->list().size() < 2 || !value->list()[1].IsSet());
}

// Asking through the property brings in the default type, so an untyped part of a digest counts as
// a message although it has no Content-Type field.
bool CMimeBody::IsMessage() {
  CComVariant major;
  return SUCCEEDED(get_MajorContentType(&major)) && major.vt == VT_I4 && major.lVal == 6;
}

bool CMimeBody::IsText() {
  CComVariant major;
  return SUCCEEDED(get_MajorContentType(&major)) && major.vt == VT_I4 && major.lVal == 1;
}

// The major type isn't looked at, and minor code 0 is shared by text/plain, multipart/mixed and
// image/gif, so a true result means plain text only together with IsText.
bool CMimeBody::IsPlainUnencoded() {
  CComVariant minor;
  if (FAILED(get_MinorContentType(&minor)) || minor.vt != VT_I4) return false;
  if (minor.lVal != 0 && minor.lVal != -1) return false;
  CComVariant encoding;
  if (FAILED(get_Encoding(&encoding))) return false;
  if (encoding.vt == VT_EMPTY) return true;
  if (encoding.vt == VT_BSTR) return SysStringLen(encoding.bstrVal) == 0;
  // Codes 0 and 3 are the ones put_Encoding stores for "7bit" and "8bit", where the content stands
  // in the message as it is.
  return encoding.vt == VT_I4 && (encoding.lVal == 0 || encoding.lVal == 3);
}

HRESULT CMimeBody::get_MajorContentType(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  CHeaderValue* value = GetContentTypeField(false);
  if (TypeUnset(value)) {
    // An untyped part is text (1) unless its parent is multipart/digest, major 0 and minor 2,
    // whose parts default to message (6). The parent is asked through its own getters, so its
    // defaults apply as well.
    LONG code = 1;
    IMimeBody* parent = nullptr;
    if (m_Parent && SUCCEEDED(m_Parent->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&parent)))) {
      CComVariant major, minor;
      if (SUCCEEDED(parent->get_MajorContentType(&major)) && major.vt == VT_I4 && major.lVal == 0 &&
          SUCCEEDED(parent->get_MinorContentType(&minor)) && minor.vt == VT_I4 && minor.lVal == 2)
        code = 6;
      parent->Release();
    }
    return CopyOut(CComVariant(static_cast<int32_t>(code)), pVal);
  }
  if (value->kind == HeaderValueKind::List) {
    if (value->list().empty()) return E_FAIL;
    return CopyOut(value->list()[0].ToVariant(), pVal);
  }
  // Raw text that didn't parse can't be split, so the major and the minor getter both return the
  // whole value.
  return CopyOut(value->ToVariant(), pVal);
}

HRESULT CMimeBody::get_MinorContentType(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  CHeaderValue* value = GetContentTypeField(false);
  if (TypeUnset(value)) return CopyOut(CComVariant(static_cast<int32_t>(0)), pVal);
  if (value->kind == HeaderValueKind::List) {
    // A major type put alone has the first subtype of its table, as the writer writes it.
    bool minorUnset = value->list().size() < 2 || !value->list()[1].IsSet();
    // Reading the first child is possible because TypeUnset has already answered for an empty
    // list. The default applies only to a numeric major: one kept as text has no subtype table to
    // take a first entry from.
    if (minorUnset && value->list()[0].kind == HeaderValueKind::Number)
      return CopyOut(CComVariant(static_cast<int32_t>(0)), pVal);
    if (value->list().size() < 2) return E_FAIL;
    return CopyOut(value->list()[1].ToVariant(), pVal);
  }
  return CopyOut(value->ToVariant(), pVal);
}

// A known name is stored as its code and another one as text: "Image" becomes 2, while "font"
// stays "font". A type that becomes multipart also gets a boundary, since its parts can't be
// delimited without one.
HRESULT CMimeBody::put_MajorContentType(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  if (!LiveNode()) return E_FAIL;
  std::string text;
  // This test comes before the field is fetched with create set, so a refused text leaves no new
  // Content-Type behind.
  if (newVal.vt == VT_BSTR && !ToSafeAnsi(newVal, text)) return E_INVALIDARG;
  CHeaderValue* value = GetContentTypeField(true);
  // A raw value that didn't parse is given up here, with its parameters, and a list whose type
  // isn't set yet takes its place.
  if (value->kind != HeaderValueKind::List) value->StartList(CHeaderValue());
  CHeaderValue& major = value->list()[0];
  if (newVal.vt == VT_BSTR) {
    LONG code = -1;
    for (LONG i = 0; i < 7 && code < 0; ++i)
      if (EqualNoCase(text, kMajorTexts[i])) code = i;
    if (code >= 0) major.SetNumber(code);
    else major.SetText(text);
  } else {
    // A value that can't be read as a number falls back to 3, application.
    major.SetNumber(VariantToCode(newVal, 3));
  }
  if (major.kind == HeaderValueKind::Number && major.number == 0) {
    // Parameters live in the third child. When only the major type was there, this adds an unset
    // subtype between them, which get_MinorContentType reads as 0, mixed.
    ExtendTo(*value, 3);
    if (value->list()[2].kind != HeaderValueKind::Map) value->list()[2].SetKind(HeaderValueKind::Map);
    CComVariant& boundary = value->list()[2].GetParameter("boundary");
    // A boundary already present is kept, so putting multipart a second time doesn't change it.
    // The empty VARIANT owns nothing, so it can be filled in place without a Clear.
    if (boundary.vt == VT_EMPTY) {
      boundary.vt = VT_BSTR;
      boundary.bstrVal = AnsiToBstr(MakeQuotedBoundary(), CP_THREAD_ACP);
    }
  }
  Modified();
  return S_OK;
}

// Without a usable Content-Type the list starts as text/plain, so putting "html" alone on an
// untyped part gives the codes 1 and 1, text/html.
HRESULT CMimeBody::put_MinorContentType(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  if (!LiveNode()) return E_FAIL;
  std::string text;
  if (newVal.vt == VT_BSTR && !ToSafeAnsi(newVal, text)) return E_INVALIDARG;
  CHeaderValue* value = GetContentTypeField(true);
  if (value->kind != HeaderValueKind::List) {
    value->StartList(CHeaderValue(static_cast<LONG>(1)));
    value->list().push_back(CHeaderValue(static_cast<LONG>(0)));
  }
  // The list may hold only a major type, so it has to grow before its second child is referred to.
  ExtendTo(*value, 2);
  CHeaderValue& minor = value->list()[1];
  if (newVal.vt == VT_BSTR) {
    bool known = false;
    LONG code = MinorCode(text, &known);
    // A subtype missing from the tables keeps its text, for example "csv"; storing the 0 that
    // MinorCode returns for it would turn it into plain.
    if (known) minor.SetNumber(code);
    else minor.SetText(text);
  } else {
    minor.SetNumber(VariantToCode(newVal, 0));
  }
  Modified();
  return S_OK;
}

HRESULT CMimeBody::get_Encoding(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  CHeaderValue* node = LiveNode();
  CHeaderValue* value = node ? body_node::FindField(*node, "Content-Transfer-Encoding", false) : nullptr;
  // Clearing first makes a missing or unset encoding come back as VT_EMPTY with S_OK, which
  // IsPlainUnencoded takes as not encoded.
  VariantClear(pVal);
  if (!value || !value->IsSet()) return S_OK;
  return CopyOut(value->ToVariant(), pVal);
}

// Text is always reduced to a code: "Quoted-Printable" gives 1, and "7bit" or a name not listed
// gives 0. Export chooses its decoder by this number unless the content is flagged as stored
// decoded.
HRESULT CMimeBody::put_Encoding(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  LONG code = 0;
  if (newVal.vt == VT_BSTR) {
    std::string text = BstrToAnsi(newVal.bstrVal, CP_THREAD_ACP);
    if (StartsNoCase(text, "quoted")) code = 1;
    else if (EqualNoCase(text, "base64")) code = 2;
    else if (EqualNoCase(text, "8bit")) code = 3;
    else if (EqualNoCase(text, "binary")) code = 4;
  } else {
    code = VariantToCode(newVal, 0);
  }
  body_node::FindField(*node, "Content-Transfer-Encoding", true)->SetNumber(code);
  Modified();
  return S_OK;
}

namespace {

// A null node gives an empty value and S_OK. The two callers turn away a lost node first, so here
// null means a view that was never bound to one.
HRESULT GetPlainField(CHeaderValue* node, const char* name, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  CHeaderValue* value = node ? body_node::FindField(*node, name, false) : nullptr;
  VariantClear(pVal);
  if (!value || !value->IsSet()) return S_OK;
  CHeaderValue copy(*value);
  return CopyOut(copy.ToVariant(), pVal);
}

// Texts and stream objects are checked against header injection before they are stored; a
// stream object's bytes are copied at the put so a later change cannot slip past the check.
HRESULT PutPlainField(CHeaderValue* node, const char* name, const VARIANT& newVal) {
  // The new value is built aside and moved into the field only after the checks, so a refused put
  // neither creates the field nor changes what it held.
  CHeaderValue staged;
  if (newVal.vt == VT_BSTR) {
    std::string text = BstrToAnsi(newVal.bstrVal, CP_ACP);
    if (!IsSafeHeaderText(text)) return E_INVALIDARG;
    staged.SetFromVariantValue(newVal);
  } else if (newVal.vt == VT_UNKNOWN || newVal.vt == VT_DISPATCH) {
    // The object is read once into bytes, and those same bytes are both checked and written to a
    // stream of the field's own.
    CHeaderValue source;
    source.SetFromVariantValue(newVal);
    std::string bytes = source.StreamBytes();
    if (!IsSafeHeaderText(bytes)) return E_INVALIDARG;
    staged.SetKind(HeaderValueKind::Stream);
    ULONG written = 0;
    if (!bytes.empty()) staged.stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  } else {
    staged.SetFromVariantValue(newVal);
  }
  *body_node::FindField(*node, name, true) = std::move(staged);
  return S_OK;
}

}  // namespace

HRESULT CMimeBody::get_Description(VARIANT* pVal) {
  if (NodeLost()) return E_FAIL;
  return GetPlainField(LiveNode(), "Content-Description", pVal);
}
HRESULT CMimeBody::put_Description(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  HRESULT hr = PutPlainField(node, "Content-Description", newVal);
  // A refused value has changed nothing, so the body is marked as modified only on success.
  if (SUCCEEDED(hr)) Modified();
  return hr;
}
HRESULT CMimeBody::get_ContentID(VARIANT* pVal) {
  if (NodeLost()) return E_FAIL;
  return GetPlainField(LiveNode(), "Content-ID", pVal);
}
HRESULT CMimeBody::put_ContentID(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  HRESULT hr = PutPlainField(node, "Content-ID", newVal);
  if (SUCCEEDED(hr)) Modified();
  return hr;
}

HRESULT CMimeBody::get_ExtField(BSTR strName, VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  CHeaderValue* node = LiveNode();
  std::string name = BstrToAnsi(strName, CP_THREAD_ACP);
  CHeaderValue* value = node ? body_node::FindExtField(*node, name.c_str(), false) : nullptr;
  // A missing extension field reads as an empty string, not as VT_EMPTY the way a missing encoding
  // or description does.
  std::string text = value && value->IsSet() ? value->ToText() : "";
  CComVariant out;
  out.vt = VT_BSTR;
  out.bstrVal = AnsiToBstr(text, CP_THREAD_ACP);
  return CopyOut(out, pVal);
}

HRESULT CMimeBody::put_ExtField(BSTR strName, VARIANT given) {
  CComVariant value;
  if (HRESULT hr = TakePutValue(given, value); FAILED(hr)) return hr;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  std::string name = BstrToAnsi(strName, CP_THREAD_ACP);
  // The name is checked before the field is looked up with create set, so a refused name adds
  // nothing to the header.
  if (!IsExtensionFieldName(name)) {
    CMimeDecoder::SetErrorDescription(
        "An extension field needs a field name of its own (printable ASCII without a colon) that "
        "is not one of the fields the message itself holds");
    return E_INVALIDARG;
  }
  CComVariant text;
  bool isText = value.vt == VT_BSTR ? SUCCEEDED(text.Copy(&value))
                                    : SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR));
  std::string bytes = isText ? BstrToAnsi(text.bstrVal, CP_ACP) : std::string();
  // Empty text is let through whatever the check says of it, so a field can be put without a
  // value.
  if (!IsSafeHeaderText(bytes) && !bytes.empty()) return E_INVALIDARG;
  CHeaderValue* field = body_node::FindExtField(*node, name.c_str(), true);
  field->SetKind(HeaderValueKind::Stream);
  ULONG written = 0;
  if (!bytes.empty()) field->stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  Modified();
  return S_OK;
}

// The Content-Type prepared for a parameter put: a List of three children with a Map.
CHeaderValue* CMimeBody::PrepareTypeParameters() {
  // Null comes back only when there is no node. put_Name and put_Charset use the result without a
  // test, which holds because both check LiveNode first.
  CHeaderValue* value = GetContentTypeField(true);
  if (!value) return nullptr;
  if (value->kind != HeaderValueKind::List) {
    // Parameters need a type to stand behind, so a missing or unparsed Content-Type becomes
    // text/plain: putting a charset on an untyped part labels it as that.
    value->StartList(CHeaderValue(static_cast<LONG>(1)));
    value->list().push_back(CHeaderValue(static_cast<LONG>(0)));
  }
  ExtendTo(*value, 3);
  if (value->list()[2].kind != HeaderValueKind::Map) value->list()[2].SetKind(HeaderValueKind::Map);
  return &value->list()[2];
}

// A parameter of the Content-Type: decoded and unquoted, empty when missing.
HRESULT CMimeBody::ReadParameter(const char* name, UINT codePage, BSTR* out) {
  *out = nullptr;
  CHeaderValue* value = GetContentTypeField(false);
  std::u16string text;
  // A raw type or a list without a parameter map falls through with empty text and S_OK, so
  // callers can't tell a missing parameter from an empty one.
  if (value && value->kind == HeaderValueKind::List && value->list().size() >= 3 &&
      value->list()[2].kind == HeaderValueKind::Map) {
    for (const auto& [key, parameter] : value->list()[2].map()) {
      if (!EqualNoCase(key, name)) continue;
      CComVariant copy;
      if (parameter.vt == VT_BSTR) copy.Copy(&parameter);
      else if (FAILED(VariantChangeType(&copy, &parameter, 0, VT_BSTR))) break;
      // Folds are taken out before decoding, so that white space which only split the stored words
      // doesn't end up in the text.
      std::string stored = UnfoldEncodedWords(BstrToAnsi(copy.bstrVal, codePage), true);
      DecodeHeaderText(stored, &text);
      break;
    }
  }
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMimeBody::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  return ReadParameter("name", CP_ACP, pVal);
}

// The order of the steps counts: the name is encoded in the owner's charset, unfolded to stay on
// one line, and quoted last, so that the outer quotes are not encoded with it.
HRESULT CMimeBody::put_Name(BSTR newVal) {
  if (!LiveNode()) return E_FAIL;
  std::string charset = m_pOwner ? m_pOwner->GetOwnerCharset() : std::string();
  std::string encoded;
  EncodeHeaderText(newVal ? newVal : u"", charset.c_str(), encoded);
  encoded = UnfoldEncodedWords(encoded, false);
  CComVariant stored;
  stored.vt = VT_BSTR;
  stored.bstrVal = AnsiToBstr(QuoteParameter(encoded), CP_THREAD_ACP);
  PrepareTypeParameters()->map()["name"] = stored;
  Modified();
  return S_OK;
}

HRESULT CMimeBody::get_Charset(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  BSTR text = nullptr;
  HRESULT hr = ReadParameter("charset", CP_THREAD_ACP, &text);
  if (FAILED(hr)) return hr;
  CComVariant out;
  out.vt = VT_BSTR;
  // The VARIANT takes over the BSTR and frees it on return; the caller gets a copy.
  out.bstrVal = text;
  return CopyOut(out, pVal);
}

HRESULT CMimeBody::put_Charset(VARIANT given) {
  CComVariant newVal;
  if (HRESULT hr = TakePutValue(given, newVal); FAILED(hr)) return hr;
  // Unlike the type and encoding puts, this one converts nothing: a number is refused, not turned
  // into a charset name.
  if (newVal.vt != VT_BSTR) return E_INVALIDARG;
  if (!LiveNode()) return E_FAIL;
  std::string text = BstrToAnsi(newVal.bstrVal, CP_THREAD_ACP);
  if (!IsSafeHeaderText(text)) return E_INVALIDARG;
  CComVariant stored;
  stored.vt = VT_BSTR;
  stored.bstrVal = AnsiToBstr(QuoteParameter(text), CP_THREAD_ACP);
  PrepareTypeParameters()->map()["charset"] = stored;
  Modified();
  return S_OK;
}

HRESULT CMimeBody::get_FileName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  if (NodeLost()) return E_FAIL;
  CHeaderValue* disposition = GetContentDispositionField(false);
  // Only a parsed disposition has parameters; a raw one stays as it is and Name answers.
  if (disposition && disposition->kind == HeaderValueKind::List && disposition->list().size() >= 2 &&
      disposition->list()[1].kind == HeaderValueKind::Map) {
    CHeaderValue& parameters = disposition->list()[1];
    for (const auto& entry : parameters.map()) {
      if (!EqualNoCase(entry.first, "filename") || entry.second.vt != VT_BSTR) continue;
      std::string text = UnfoldEncodedWords(BstrToAnsi(entry.second.bstrVal, CP_ACP), true);
      std::u16string wide;
      DecodeHeaderText(text, &wide);
      // An empty file name counts as missing. With filename="" and name="a.txt" the loop runs out
      // and get_Name answers "a.txt".
      if (wide.empty()) continue;
      *pVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      return *pVal ? S_OK : E_OUTOFMEMORY;
    }
  }
  return get_Name(pVal);
}

HRESULT CMimeBody::put_FileName(BSTR newVal) {
  if (!LiveNode()) return E_FAIL;
  // The name goes into the Content-Type as well as the disposition, so get_FileName still finds it
  // when the disposition can't take parameters.
  put_Name(newVal);
  CHeaderValue* disposition = GetContentDispositionField(true);
  if (!disposition) return S_OK;
  if (disposition->kind == HeaderValueKind::Stream) return S_OK;  // raw text that does not parse
  if (disposition->kind != HeaderValueKind::List) disposition->StartList(CHeaderValue());
  ExtendTo(*disposition, 2);
  if (disposition->list()[1].kind != HeaderValueKind::Map) disposition->list()[1].SetKind(HeaderValueKind::Map);
  CComVariant value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(newVal ? newVal : u"");
  CHeaderValue& parameters = disposition->list()[1];
  parameters.SetParameter("filename", value, "iso-8859-1");
  // The encoder folds long values, inside words too; the parameter keeps its value on one line.
  CComVariant& stored = parameters.map()["filename"];
  if (stored.vt == VT_BSTR) {
    // The unfolded copy is made before the Clear, which frees the string it is read from. If the
    // allocation fails, the folded value stays in place.
    BSTR unfolded = AnsiToBstr(UnfoldEncodedWords(BstrToAnsi(stored.bstrVal, CP_ACP), false), CP_ACP);
    if (unfolded) {
      stored.Clear();
      stored.vt = VT_BSTR;
      stored.bstrVal = unfolded;
    }
  }
  Modified();
  return S_OK;
}

// Views over the Content-Type, the disposition and the header list; the two content gets
// create their field when it is missing.
HRESULT CMimeBody::get_ContentDisposition(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!LiveNode()) return E_FAIL;
  return CContentDisposition::Create(GetContentDispositionField(true), this, m_pOwner, pVal);
}
HRESULT CMimeBody::get_ContentType(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!LiveNode()) return E_FAIL;
  // A mere get can thus leave a Content-Type that names no type. TypeUnset treats such a field as
  // missing, so the part keeps its default type.
  return CContentType::Create(GetContentTypeField(true), this, m_pOwner, pVal);
}
HRESULT CMimeBody::get_Fields(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  return CFieldCollection::Create(node, m_pOwner, pVal);
}

std::unique_ptr<CMIMECode> CMimeBody::GetCharsetCoder() {
  // Only text has characters: a PDF that carries a charset parameter still travels as its bytes.
  if (!IsText()) return nullptr;
  CComVariant charset;
  // An untyped part passes IsText but has no charset parameter, so it ends here with null.
  // CharsetHolds then accepts only units up to 0x7F.
  if (FAILED(get_Charset(&charset)) || charset.vt != VT_BSTR || SysStringLen(charset.bstrVal) == 0)
    return nullptr;
  std::string name = BstrToAnsi(charset.bstrVal, CP_THREAD_ACP);
  return MakeCharsetCoder(name.c_str(), false);
}

// Without a coder the content is taken as bytes. Import and put_Value record this answer with the
// content, and get_Value asks again only for content that was not stored decoded.
bool CMimeBody::IsWideCharset() {
  auto coder = GetCharsetCoder();
  return coder && coder->IsWideOutput();
}
