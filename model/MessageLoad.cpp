// The message loads of a decoder and what follows a successful one. The parse itself is the
// parse dispatch's; here is what is reset before, and the uuencode conversion and plug-in call
// after.
#include "model/MessageLoad.h"

#include <cstdio>
#include <vector>

#include "coders/CUUCoder.h"
#include "model/BodyNode.h"
#include "model/CFileSystemStream.h"
#include "model/CHeaderValue.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/CMimeDecoder.h"
#include "model/FieldValueParse.h"
#include "model/FilePath.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/ComBstr.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/File.h"

namespace {

// Each load hands a stream to the decoder's Load, and FinishLoad then reworks the parsed tree.
// Duplicate Content-Type fields are settled first, because the uuencode check reads the root's
// type. A marked plain-text body is then split by the field grammar, the root becomes a multipart,
// and its text and decoded sections are imported as new parts. The plug-in is called last, so it
// sees the finished tree.
constexpr ULONG kDecodedGrowIncrement = 65536;
constexpr LONG kMajorMultipart = 0;
constexpr LONG kMajorText = 1;
constexpr LONG kMajorApplication = 3;
constexpr LONG kMinorMixed = 0;
constexpr LONG kMinorPlain = 0;
constexpr LONG kMinorOctetStream = 0;
constexpr LONG kEncodingBase64 = 2;

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A failing getter and a value that is not VT_I4 both give false and leave out untouched, so
// callers set their own default first.
bool LongOf(IMimeBody* body, HRESULT (IMimeBody::*get)(VARIANT*), LONG& out) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED((body->*get)(&v))) return false;
  bool isLong = v.vt == VT_I4;
  if (isLong) out = v.lVal;
  VariantClear(&v);
  return isLong;
}

void SetTypes(IMimeBody* body, LONG major, LONG minor) {
  body->put_MajorContentType(Long(major));
  body->put_MinorContentType(Long(minor));
}

// A text/plain body whose content the grammar marked as holding a "begin" line.
IStream* UuencodeCandidate(CMimeDecoder& decoder, IMimeBody* root) {
  CHeaderValue* content = body_node::GetContent(decoder.m_Body, nullptr, false);
  if (!content || content->kind != HeaderValueKind::Stream || content->number != 1) return nullptr;
  LONG major = -1, minor = -1;
  if (!LongOf(root, &IMimeBody::get_MajorContentType, major) || major != kMajorText) return nullptr;
  // A minor type that is not an integer, or is -1, still passes; another number rules the
  // conversion out.
  if (LongOf(root, &IMimeBody::get_MinorContentType, minor) && minor != 0 && minor != -1)
    return nullptr;
  // Borrowed from the tree without a reference; ConvertUuencoded adds its own before it changes
  // the tree.
  return content->stream;
}

// The caller owns the returned reference and must release it; null means that no part could be
// had.
IMimeBody* AddPart(IMimeBody* root) {
  IDispatch* part = nullptr;
  if (FAILED(root->AddNew(&part)) || !part) return nullptr;
  IMimeBody* body = nullptr;
  part->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&body));
  part->Release();
  return body;
}

void AddSection(IMimeBody* root, CUUCoder& coder, const CHeaderValue& section) {
  // A section is a pair: the "begin" line, then the stream of encoded lines. Anything shorter is
  // skipped without adding a part.
  if (section.kind != HeaderValueKind::List || section.list().size() < 2) return;
  IMimeBody* part = AddPart(root);
  if (!part) return;
  SetTypes(part, kMajorApplication, kMinorOctetStream);
  part->put_Encoding(Long(kEncodingBase64));
  const char* beginLine = section.list()[0].ToText();
  std::string name = ExtractUUFileName(beginLine ? beginLine : "");
  CComBSTR wide;
  // Attach takes over the new BSTR, so the wrapper frees it after put_FileName.
  wide.Attach(AnsiToBstr(name, CP_ACP));
  part->put_FileName(wide);
  auto* decoded = new CISSHelper(true);
  decoded->growIncrement = kDecodedGrowIncrement;
  decoded->growFactor = 1;  // doubling: a large section must not copy itself at every step
  CComPtr<IStream> decodedRef(decoded);
  IStream* encoded = section.list()[1].stream;
  // Without an encoded stream the attachment is still added, imported from an empty buffer.
  if (encoded) {
    encoded->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
    coder.Decode(encoded, decoded);
  }
  // Decoding leaves the position behind the last byte written, so the buffer is rewound before
  // Import reads it.
  decoded->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  VARIANT_BOOL ok = VARIANT_FALSE;
  part->Import(decoded, VARIANT_FALSE, &ok);
  part->Release();
}

void ConvertUuencoded(CMimeDecoder& decoder, IMimeBody* root, IStream* content) {
  CHeaderValue value;
  value.kind = HeaderValueKind::Stream;
  value.stream = content;
  // The local value is a second holder of the stream beside the tree, so it needs a reference of
  // its own.
  content->AddRef();
  ParseFieldValue(decoder, kMarkerUuencode, value, TRUE, "\r\n");
  // Nothing in the tree has changed yet, so content that does not split into sections stays a
  // plain-text body.
  if (value.kind != HeaderValueKind::List || value.list().empty()) return;
  // The conversion changes the tree the value came from: keep what it needs.
  const CHeaderValue sections(value);

  SetTypes(root, kMajorMultipart, kMinorMixed);
  if (IMimeBody* text = AddPart(root)) {
    SetTypes(text, kMajorText, kMinorPlain);
    if (IStream* lines = sections.list()[0].stream) {
      lines->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
      VARIANT_BOOL ok = VARIANT_FALSE;
      text->Import(lines, VARIANT_FALSE, &ok);
    }
    text->Release();
  }
  CUUCoder coder;
  // Entry 0 was the text, so attachments start at 1: a list of three entries gives one text part
  // and up to two attachments.
  for (size_t i = 1; i < sections.list().size(); ++i) AddSection(root, coder, sections.list()[i]);
}

bool IsContentTypeEntry(const CHeaderValue& entry) {
  return entry.kind == HeaderValueKind::List && entry.list().size() >= 2 &&
         entry.list()[0].kind == HeaderValueKind::Text && entry.list()[0].text == "Content-Type";
}

bool IsMultipartType(const CHeaderValue& value) {
  return value.kind == HeaderValueKind::List && !value.list().empty() &&
         value.list()[0].kind == HeaderValueKind::Number && value.list()[0].number == kMajorMultipart;
}

// An entity with several Content-Type fields keeps one, the one its content was read by: a
// multipart type for parts, otherwise the first that is not one. It takes the place of the
// first, and the others go, so that views and writer see the type that shaped the tree.
void KeepShapingContentType(CHeaderValue& node, int depth) {
  if (node.kind != HeaderValueKind::List || node.list().empty()) return;
  const CHeaderValue* content = node.list().size() > 1 ? &node.list()[1] : nullptr;
  // A node is a list with its fields at 0 and its content at 1; content that is itself a list
  // holds the child parts.
  const bool parts = content && content->kind == HeaderValueKind::List;
  // Children are handled before this node's early returns, so they are settled even when this node
  // has nothing to fix. The depth limit bounds the recursion: a node at depth 256 still settles
  // its own fields but goes no deeper.
  if (parts && depth < 256)
    for (size_t i = 0; i < node.list()[1].list().size(); ++i)
      KeepShapingContentType(node.list()[1].list()[i], depth + 1);
  CHeaderValue& fields = node.list()[0];
  if (fields.kind != HeaderValueKind::List) return;
  std::vector<size_t> types;
  for (size_t i = 0; i < fields.list().size(); ++i)
    if (IsContentTypeEntry(fields.list()[i])) types.push_back(i);
  if (types.size() < 2) return;
  // The first type stays when none fits the content. With text/plain, multipart/mixed and
  // text/html on a node that has parts, the second is chosen, its value moves into the first slot,
  // and the last two entries are erased.
  size_t keep = types[0];
  for (size_t i : types) {
    if (IsMultipartType(fields.list()[i].list()[1]) == parts) {
      keep = i;
      break;
    }
  }
  if (keep != types[0]) {
    CHeaderValue shaping(fields.list()[keep].list()[1]);
    fields.list()[types[0]].list()[1] = std::move(shaping);
  }
  // Erasing from the back keeps the remaining indexes valid: for types at 2, 5 and 7 it removes 7,
  // then 5, and stops before the kept 2.
  for (size_t n = types.size(); n-- > 1;) fields.list().erase(types[n]);
}

}  // namespace

void FinishLoad(CMimeDecoder& decoder, IBodyOwner* owner) {
  KeepShapingContentType(decoder.m_Body, 0);
  CComObject<CMimeBody>* view = nullptr;
  if (SUCCEEDED(CComObject<CMimeBody>::CreateInstance(&view)) && view) {
    view->AddRef();
    // The check needs only the root's own type and content: a message part's embedded
    // decoder is built when a caller opens the part, not once more per nesting level here.
    view->Attach(&decoder.m_Body, nullptr, owner, true, false);
    if (IStream* content = UuencodeCandidate(decoder, view)) ConvertUuencoded(decoder, view, content);
  }
  // Called even when no view could be created, in which case the conversion was skipped.
  if (decoder.m_pfnSnapInOnLoaded) decoder.m_pfnSnapInOnLoaded(&decoder);
  if (view) view->Release();
}

HRESULT LoadMessageFromFile(CMimeDecoder& decoder, BSTR path, VARIANT_BOOL* outcome) {
  decoder.InitNew();
  if (outcome) *outcome = VARIANT_FALSE;
  std::string file;
  CFileSystemStream* stream = nullptr;
  HRESULT opened = E_FAIL;
  // A path that gives no usable name leaves E_FAIL in place and so ends in the same "File not
  // found" text as a failed open.
  if (FileNameFromPath(path, file))
    opened = CFileSystemStream::Open(file.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0,
                                     &stream);
  if (FAILED(opened)) {
    SetFileErrorInfo(FileErrorText(kFileNotFoundError, path));
    return E_FAIL;
  }
  HRESULT hr = decoder.Load(stream);
  if (outcome) *outcome = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  stream->Release();
  return hr;
}

HRESULT LoadMessageFromObject(CMimeDecoder& decoder, IDispatch* object, VARIANT_BOOL* outcome) {
  if (outcome) *outcome = VARIANT_FALSE;
  IStream* stream = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) ||
      !stream)
    return S_OK;
  // The reset waits until the object has proved to have a stream. The stream is then loaded
  // without a rewind, unlike an embedded one.
  decoder.InitNew();
  HRESULT hr = decoder.Load(stream);
  if (outcome) *outcome = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  stream->Release();
  // A failed parse shows only in outcome, so a caller that passes null there cannot tell it from
  // success.
  return S_OK;
}

HRESULT LoadEmbeddedMessage(CMimeDecoder& decoder, IStream* stream, IStream* partStream,
                            CMimeDecoder* parent) {
  // The binding comes before the load, so the parent is already known while the text is parsed. A
  // null stream skips only the rewind and is still passed to Load.
  decoder.AttachToParentPart(parent, partStream);
  if (stream) stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return decoder.Load(stream);
}

std::string ExtractUUFileName(const std::string& beginLine) {
  // For "begin 644 my file.txt" the four searches stop at 5, 6, 9 and 10, and the name is "my
  // file.txt". A run of blanks counts as one separator, and a search that finds nothing makes the
  // later ones be skipped.
  const char* blanks = " \t";
  size_t pos = beginLine.find_first_of(blanks);
  if (pos != std::string::npos) pos = beginLine.find_first_not_of(blanks, pos);
  if (pos != std::string::npos) pos = beginLine.find_first_of(blanks, pos);
  if (pos != std::string::npos) pos = beginLine.find_first_not_of(blanks, pos);
  if (pos == std::string::npos) return std::string();
  std::string name = beginLine.substr(pos);
  // With "begin 644 \r\n" the last search stops at the CR, and this cut then leaves an empty name.
  size_t end = name.find_first_of("\r\n");
  if (end != std::string::npos) name.erase(end);
  return name;
}
