// Body view: the entity writer (IPersistStream::Save). Header fields in stored order, the empty
// line, then the content as loaded, encoded from its stored-decoded form, or for a multipart
// entity the preamble, each part between boundary lines and the closing delimiter.
#include <cctype>
#include <string>
#include <vector>

#include "coders/CoderFactory.h"
#include "coders/EncodedWords.h"
#include "model/BodyNode.h"
#include "model/BoundaryGenerator.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/HeaderFolding.h"
#include "model/MessageWriter.h"
#include "model/MimeTypeNames.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"

namespace {


// Its last line end is the one every delimiter line gets before it.
const char kPreamble[] =
    "This message is in MIME format. Since your mail reader does not understand\r\n"
    "this format, some or all of this message may not be legible.\r\n";

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  // Both texts must end together, so a mere prefix such as "bound" does not equal "boundary".
  return i == a.size() && !b[i];
}

// True for one complete quoted string: an opening quote whose closing quote is the last byte.
bool IsOneQuotedString(const std::string& text) {
  if (text.size() < 2 || text.front() != '"') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    // An escaped character cannot close the string: in "a\" the last quote belongs to the
    // backslash, the loop runs out and the answer is false.
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    // The first unescaped quote decides. For "a" b "c" that is index 2, not the last byte, so the
    // whole text counts as unquoted.
    if (text[i] == '"') return i == text.size() - 1;
  }
  return false;
}

// A value joined from pieces (a"b"c, an unclosed "x) is written as the one quoted string that
// reads as it does: its own quoted pieces lose their quotes and escapes first, since a reader
// unquotes only once.
std::string QuoteParameterValue(const std::string& text) {
  if (IsOneQuotedString(text)) return text;
  std::string out = "\"";
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == '\\' && quoted) {
      if (++i == text.size()) break;
      c = text[i];
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void WriteParameter(IStream* out, const std::string& name, const VARIANT& value, HRESULT* status) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return;
  WriteString(out, ";\r\n\t" + name + "=", status);
  CComVariant text;
  if (value.vt == VT_BSTR) {
    text.Copy(&value);
  } else if (value.vt == VT_DATE) {
    // A date in the form the reader takes back (an expiration), with the machine's zone.
    CHeaderValue date;
    date.SetDateFromVariant(value);
    text.vt = VT_BSTR;
    text.bstrVal = AnsiToBstr(date.ToText(), CP_ACP);
  } else if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
    return;
  }
  std::string ansi = BstrToAnsi(text.bstrVal, CP_ACP);
  size_t nul = ansi.find('\0');
  if (nul != std::string::npos) ansi.resize(nul);
  // A value of encoded words folds between them to the encoded-word line length; one byte is
  // left for the ";" that may follow.
  size_t limit = ansi.find("=?") != std::string::npos ? kEncodedWordLine : kMaxHeaderLine;
  WriteString(out, FoldLongLines(QuoteParameterValue(ansi), name.size() + 2, limit - 1), status);
}

void WriteParameters(IStream* out, const CHeaderValue& value, HRESULT* status) {
  if (value.kind != HeaderValueKind::Map) return;
  for (const auto& [name, parameter] : value.map()) WriteParameter(out, name, parameter, status);
}

void WriteRaw(IStream* out, const CHeaderValue& value) {
  if (value.stream) CopyStreamThroughRawCoder(value.stream, out);
}

// The usable boundary of a multipart Content-Type, or empty.
std::string BoundaryOf(CHeaderValue& parameters) {
  std::string boundary;
  for (const auto& [name, value] : parameters.map()) {
    if (!EqualNoCase(name, "boundary")) continue;
    if (value.vt != VT_BSTR) {
      boundary.clear();
      continue;
    }
    boundary = BstrToAnsi(value.bstrVal, CP_ACP);
    DecodeHeaderText(boundary);
  }
  return boundary;
}

// A multipart type without a usable boundary gets a new one first, so the parts can be told
// apart when the message is read back.
std::string EnsureBoundary(CHeaderValue& value) {
  while (value.list().size() < 3) value.list().push_back(CHeaderValue());
  CHeaderValue& parameters = value.list()[2];
  if (parameters.kind != HeaderValueKind::Map) parameters.SetKind(HeaderValueKind::Map);
  std::string boundary = BoundaryOf(parameters);
  if (!boundary.empty()) return boundary;
  for (auto it = parameters.map().begin(); it != parameters.map().end();) {
    if (EqualNoCase(it->first, "boundary")) it = parameters.map().erase(it);
    else ++it;
  }
  CComVariant fresh;
  fresh.vt = VT_BSTR;
  fresh.bstrVal = AnsiToBstr(MakeQuotedBoundary(), CP_THREAD_ACP);
  parameters.map()["boundary"] = fresh;
  return BoundaryOf(parameters);
}

}  // namespace

HRESULT CMimeBody::Save(IStream* pStm, BOOL fClearDirty) {
  if (!pStm) return E_INVALIDARG;
  CWriteRecorder recorder(pStm);
  HRESULT status = S_OK;
  // Failures arrive by three ways: a malformed tree as the result, failed writes and parts in
  // status, and the rest from the recorder. The recorder is needed because WriteContent ignores
  // its coders' results and never sets status.
  HRESULT hr = SaveEntity(&recorder, fClearDirty, &status);
  if (FAILED(hr)) return hr;
  if (FAILED(status)) return status;
  return recorder.Failure();
}

namespace {

bool HasParameterValues(const CHeaderValue& value) {
  if (value.kind != HeaderValueKind::List || value.list().size() < 3 ||
      value.list()[2].kind != HeaderValueKind::Map)
    return false;
  for (const auto& entry : value.list()[2].map())
    if (entry.second.vt != VT_EMPTY && entry.second.vt != VT_NULL) return true;
  return false;
}

}  // namespace

HRESULT CMimeBody::WriteContentType(IStream* out, CHeaderValue& value, bool& multipart,
                                    std::string& boundary, HRESULT* status) {
  if (TypeUnset(&value)) {
    // No type was set: the field stays out, or names the default type for the parameters
    // that were set.
    if (!HasParameterValues(value)) return S_OK;
    WriteString(out, IsMessage() ? "Content-Type: message/rfc822" : "Content-Type: text/plain",
                status);
    WriteParameters(out, value.list()[2], status);
    WriteString(out, "\r\n", status);
    return S_OK;
  }
  WriteString(out, "Content-Type: ", status);
  if (value.kind == HeaderValueKind::Stream) {
    WriteRaw(out, value);
    WriteString(out, "\r\n", status);
    return S_OK;
  }
  if (value.kind != HeaderValueKind::List) {
    WriteString(out, value.ToText(), status);
    WriteString(out, "\r\n", status);
    return S_OK;
  }
  // A major type put alone goes out with the first subtype of its table (text/plain,
  // application/octet-stream, ...), not as a type with nothing after its "/".
  const bool numericMajor = !value.list().empty() && value.list()[0].kind == HeaderValueKind::Number;
  const bool minorUnset = value.list().size() < 2 || !value.list()[1].IsSet();
  if (value.list().size() < 2 && !numericMajor) {
    WriteString(out, value.ToText(), status);
  } else if (numericMajor) {
    LONG major = value.list()[0].number;
    if (major < 0 || major > 6) return E_FAIL;
    std::string type = kMajorTypeNames[major];
    type += "/";
    if (minorUnset || value.list()[1].kind == HeaderValueKind::Number) {
      LONG minor = minorUnset ? 0 : value.list()[1].number;
      if (minor < 0 || static_cast<size_t>(minor) >= kMinorTypeNames[major].size()) return E_FAIL;
      type += kMinorTypeNames[major][minor];
    } else {
      type += value.list()[1].ToText();
    }
    if (major == 0) {
      multipart = true;
      boundary = EnsureBoundary(value);
    }
    WriteString(out, type, status);
  } else {
    WriteString(out, std::string(value.list()[0].ToText()) + "/" + value.list()[1].ToText(), status);
  }
  if (value.list().size() > 2) WriteParameters(out, value.list()[2], status);
  WriteString(out, "\r\n", status);
  return S_OK;
}

HRESULT CMimeBody::WriteField(IStream* out, CHeaderValue& entry, bool& multipart, LONG& code,
                              std::string& boundary, HRESULT* status) {
  if (entry.kind != HeaderValueKind::List || entry.list().size() < 2 ||
      entry.list()[0].kind != HeaderValueKind::Text)
    return E_FAIL;
  const std::string& name = entry.list()[0].text;
  CHeaderValue& value = entry.list()[1];
  // First, and in one write: most fields of a large header are extension fields.
  if (name == "ExtField") {
    if (value.kind != HeaderValueKind::List || value.list().empty()) return E_FAIL;
    // The entity's own Content-Type is the one written; another field of that name would
    // stand beside it and be read instead of it.
    if (EqualNoCase(value.list()[0].text, "Content-Type") && GetContentTypeField(false))
      return S_OK;
    std::string line = value.list()[0].text + ": ";
    if (value.list().size() > 1) {
      if (value.list()[1].kind != HeaderValueKind::Stream) {
        WriteString(out, line, status);
        return E_FAIL;
      }
      line += FoldLongLines(value.list()[1].StreamBytes(), value.list()[0].text.size() + 2);
    }
    line += "\r\n";
    WriteString(out, line, status);
    return S_OK;
  }
  if (name == "Content-Type") {
    CHeaderValue* parsed = GetContentTypeField(false);
    return WriteContentType(out, parsed ? *parsed : value, multipart, boundary, status);
  }
  if (name == "Content-ID" || name == "Content-Description") {
    WriteString(out, name + ": ", status);
    if (value.kind == HeaderValueKind::Stream) {
      WriteRaw(out, value);
    } else {
      WriteString(out, FoldLongLines(value.ToText(), name.size() + 2), status);
    }
    WriteString(out, "\r\n", status);
    return S_OK;
  }
  if (name == "Content-Transfer-Encoding") {
    if (IsMessage() && IsPlainUnencoded()) return S_OK;
    std::string text;
    if (value.kind == HeaderValueKind::Number) {
      if (value.number < 0 || value.number > 4) return E_FAIL;
      code = value.number;
      text = kEncodingNames[code];
    } else {
      text = value.ToText();
    }
    WriteString(out, "Content-Transfer-Encoding: " + text + "\r\n", status);
    return S_OK;
  }
  if (name == "Content-Disposition") {
    CHeaderValue* parsed = GetContentDispositionField(false);
    CHeaderValue& disposition = parsed ? *parsed : value;
    if (disposition.kind == HeaderValueKind::Stream) {
      WriteString(out, "Content-Disposition: ", status);
      WriteRaw(out, disposition);
      WriteString(out, "\r\n", status);
      return S_OK;
    }
    if (disposition.kind != HeaderValueKind::List || disposition.list().empty()) return S_OK;
    if (!disposition.list()[0].IsSet() && disposition.list().size() > 1)
      disposition.list()[0].SetText("attachment");
    if (!disposition.list()[0].IsSet()) return S_OK;
    WriteString(out, std::string("Content-Disposition: ") + disposition.list()[0].ToText(), status);
    if (disposition.list().size() > 1) WriteParameters(out, disposition.list()[1], status);
    WriteString(out, "\r\n", status);
    return S_OK;
  }
  return S_OK;
}

HRESULT CMimeBody::WriteParts(IStream* out, CHeaderValue& content, const std::string& boundary,
                              BOOL fClearDirty, HRESULT* status) {
  if (content.kind != HeaderValueKind::List) return E_FAIL;
  // Every delimiter line gets a line end of its own before it (RFC 2046 5.1.1), so a part's
  // content keeps the line end it ends with.
  WriteString(out, kPreamble, status);
  for (size_t i = 0; i < content.list().size(); ++i) {
    WriteString(out, "\r\n--" + boundary + "\r\n", status);
    IPersistStream* part = nullptr;
    if (FAILED(MakePartView(&content.list()[i], true, IID_IPersistStream,
                            reinterpret_cast<void**>(&part))))
      continue;
    static_cast<CMimeBody*>(part)->WriteWithoutClosingLineEnd();
    HRESULT hr = part->Save(out, fClearDirty);
    part->Release();
    if (SUCCEEDED(*status) && FAILED(hr)) *status = hr;
  }
  WriteString(out, "\r\n--" + boundary + "--\r\n\r\n", status);
  return S_OK;
}

// Stored-decoded content is charset-encoded from the form it was stored in, then transfer-
// encoded; without a numeric Content-Transfer-Encoding the 7bit coder's dot rule applies.
HRESULT CMimeBody::WriteContent(IStream* out, CHeaderValue& content, LONG flag, LONG code,
                                HRESULT* status) {
  (void)status;
  if (content.kind != HeaderValueKind::Stream || !content.stream) return E_FAIL;
  IStream* source = content.stream;
  CISSHelper* work = nullptr;
  if (flag != body_node::kAsLoaded) {
    auto charset = GetCharsetCoder();
    bool storedWide = flag == body_node::kDecodedWide;
    std::string bytes = content.StreamBytes();
    std::string input;
    if (charset && charset->IsWideOutput() && !storedWide) {
      std::u16string wide = AnsiToWide(bytes, CP_ACP);
      input.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    } else if ((!charset || !charset->IsWideOutput()) && storedWide) {
      std::u16string wide(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) |
                                        (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
      input = WideToAnsi(wide.data(), wide.size(), CP_ACP);
    } else {
      input = std::move(bytes);
    }
    CISSHelper* staged = new CISSHelper(true);
    staged->AddRef();
    ULONG written = 0;
    if (!input.empty()) staged->Write(input.data(), static_cast<ULONG>(input.size()), &written);
    work = new CISSHelper(true);
    work->growFactor = 1;
    work->AddRef();
    if (charset) charset->Encode(staged, work);
    else work->CopyFrom(staged);
    staged->Release();
    source = work;
    if (code < 0) code = 0;
  } else {
    // Content as loaded goes out as read (stuffed once when the target takes SMTP data).
    CopyStreamAsRead(source, out);
    return S_OK;
  }
  auto transfer = MakeTransferCoder(code);
  if (transfer) {
    LARGE_INTEGER zero{};
    source->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (work && m_bNoClosingLineEnd)
      EncodeWithoutClosingLineEnd(*transfer, code, *work, out, status);
    else
      transfer->Encode(source, out);
  }
  if (work) work->Release();
  return S_OK;
}

// The encoders close text that does not end with a line end with CR LF, and Base64 ends its
// last line; before a delimiter line, which brings its own line end, or at the end of an
// embedded message's text, that closing line end would read back as content, so it is left out.
void CMimeBody::EncodeWithoutClosingLineEnd(CMIMECode& transfer, LONG code,
                                            CISSHelper& source, IStream* out, HRESULT* status) {
  const BYTE* bytes = source.GetBuffer();
  const bool endsLine = source.GetSize() > 0 && bytes[source.GetSize() - 1] == '\n';
  CISSHelper* encoded = new CISSHelper(true);
  encoded->growFactor = 1;
  encoded->AddRef();
  transfer.Encode(&source, encoded);
  std::string_view text(reinterpret_cast<const char*>(encoded->GetBuffer()), encoded->GetSize());
  const bool closing = code == 2 || !endsLine;
  if (closing && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
    text.remove_suffix(2);
  WriteString(out, text, status);
  encoded->Release();
}

HRESULT CMimeBody::SaveEntity(IStream* out, BOOL fClearDirty, HRESULT* status) {
  CHeaderValue* node = LiveNode();
  if (!node || node->kind != HeaderValueKind::List) return E_FAIL;
  if (node->list().empty()) return S_OK;
  bool multipart = false;
  LONG code = -1;
  std::string boundary;
  if (node->list()[0].kind == HeaderValueKind::List) {
    CHeaderValue& fields = node->list()[0];
    for (size_t i = 0; i < fields.list().size(); ++i) {
      HRESULT hr = WriteField(out, fields.list()[i], multipart, code, boundary, status);
      if (FAILED(hr)) return hr;
    }
  }
  if (m_bHeaderOnly || node->list().size() < 2) return S_OK;
  LONG flag = node->list().size() > 2 && node->list()[2].kind == HeaderValueKind::Number
                  ? node->list()[2].number
                  : body_node::kAsLoaded;
  WriteString(out, "\r\n", status);
  if (multipart) return WriteParts(out, node->list()[1], boundary, fClearDirty, status);
  return WriteContent(out, node->list()[1], flag, code, status);
}
