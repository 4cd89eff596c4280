// Test helpers for the message scanner: an input stream that hands out at most N bytes per read
// (and can fail), a scanner source over it with a raw copy, and a runner that scans a text to
// the end of input and writes each token in a short form ("From", "ATOM=\"a\"", "';'").
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "grammar/GrammarHooks.h"
#include "grammar/IScannerSource.h"
#include "grammar/MessageParser.hh"
#include "grammar/ParserInstance.h"
#include "grammar/ScannerInput.h"
#include "model/CISSHelper.h"
#include "tests/support/ChunkedStream.h"

namespace scantest {

using token = grammar::MessageParser::token;

using testsupport::ChunkedStream;

// The decoder side of a scan: the stream, a raw copy and the two flags.
class TestSource : public IScannerSource {
 public:
  explicit TestSource(IStream* input, bool deferFields = false, bool deferContent = false)
      : input_(input), deferFields_(deferFields), deferContent_(deferContent) {}

  IStream* Input() override { return input_; }
  IStream* RawCopy() override { return collectRaw ? &raw : nullptr; }
  bool DeferFields() override { return deferFields_; }
  bool DeferContentFields() override { return deferContent_; }

  std::string RawBytes() const {
    return std::string(reinterpret_cast<const char*>(raw.GetBuffer()), raw.GetSize());
  }

  bool collectRaw = true;
  CISSHelper raw;

 private:
  IStream* input_;
  bool deferFields_;
  bool deferContent_;
};

inline const std::map<int, std::string>& TokenNames() {
#define TV_NAME(name) {token::tok_##name, #name}
  static const std::map<int, std::string> names = {
      TV_NAME(ATOM), TV_NAME(DOMAIN_LITERAL), TV_NAME(QUOTED_STRING), TV_NAME(Date_WeekDay),
      TV_NAME(Date_Month), TV_NAME(Date_Zone), TV_NAME(TEXT), TV_NAME(UUENCODE_BEGIN),
      TV_NAME(UUENCODE_END), TV_NAME(MSGID), TV_NAME(FIELDCONTENT), TV_NAME(Version),
      TV_NAME(ReturnPath), TV_NAME(Received), TV_NAME(Received_from), TV_NAME(Received_by),
      TV_NAME(Received_via), TV_NAME(Received_with), TV_NAME(Received_id),
      TV_NAME(Received_for), TV_NAME(ReplyTo), TV_NAME(From), TV_NAME(Sender),
      TV_NAME(ResentReplyTo), TV_NAME(ResentFrom), TV_NAME(ResentSender), TV_NAME(Date),
      TV_NAME(ResentDate), TV_NAME(To), TV_NAME(ResentTo), TV_NAME(cc), TV_NAME(Resentcc),
      TV_NAME(bcc), TV_NAME(Resentbcc), TV_NAME(MessageID), TV_NAME(Subject),
      TV_NAME(ExtField), TV_NAME(ReturnReceiptTo), TV_NAME(INTEGER), TV_NAME(Postscript),
      TV_NAME(Application), TV_NAME(OctetStream), TV_NAME(ftp), TV_NAME(anon_ftp),
      TV_NAME(tftp), TV_NAME(local_file), TV_NAME(afs), TV_NAME(mail_server), TV_NAME(Audio),
      TV_NAME(Basic), TV_NAME(BoundValue), TV_NAME(CloseDelimiter), TV_NAME(Delimiter),
      TV_NAME(ContentType), TV_NAME(ContentTransferEncoding), TV_NAME(AccessType),
      TV_NAME(Expiration), TV_NAME(Size), TV_NAME(Permission), TV_NAME(Name), TV_NAME(Site),
      TV_NAME(Dir), TV_NAME(Mode), TV_NAME(Server), TV_NAME(SubjectParam), TV_NAME(ContentID),
      TV_NAME(ContentDisposition), TV_NAME(Image), TV_NAME(Gif), TV_NAME(Jpeg), TV_NAME(7bit),
      TV_NAME(quoted_printable), TV_NAME(base64), TV_NAME(8bit), TV_NAME(binary),
      TV_NAME(rfc822), TV_NAME(partial), TV_NAME(external_body), TV_NAME(Message),
      TV_NAME(mixed), TV_NAME(parallel), TV_NAME(digest), TV_NAME(alternative),
      TV_NAME(Boundary), TV_NAME(Id), TV_NAME(Number), TV_NAME(Total), TV_NAME(Type),
      TV_NAME(Padding), TV_NAME(Plain), TV_NAME(Text), TV_NAME(Charset), TV_NAME(TOKEN),
      TV_NAME(mpeg), TV_NAME(XTOKEN), TV_NAME(ContentDescription), TV_NAME(Read),
      TV_NAME(ReadWrite), TV_NAME(Multipart), TV_NAME(Video), TV_NAME(Html),
      TV_NAME(BEGIN_MULTIPART_BODY), TV_NAME(BEGIN_TEXT_BODY), TV_NAME(KommaSepWord),
      TV_NAME(InternalKommaSep), TV_NAME(InternalAddress), TV_NAME(InternalCTTYPE),
      TV_NAME(InternalDisposition), TV_NAME(InternalUUEnc), TV_NAME(Invalid)};
#undef TV_NAME
  return names;
}

// The tokens whose value the scanner sets, so that the short form shows it.
inline bool CarriesValue(int code) {
  switch (code) {
    case token::tok_ATOM: case token::tok_DOMAIN_LITERAL: case token::tok_QUOTED_STRING:
    case token::tok_Date_WeekDay: case token::tok_Date_Month: case token::tok_Date_Zone:
    case token::tok_TEXT: case token::tok_UUENCODE_BEGIN: case token::tok_UUENCODE_END:
    case token::tok_MSGID: case token::tok_FIELDCONTENT: case token::tok_ExtField:
    case token::tok_INTEGER: case token::tok_BoundValue: case token::tok_TOKEN:
    case token::tok_XTOKEN: case token::tok_Read: case token::tok_ReadWrite:
    case token::tok_KommaSepWord: case token::tok_Invalid:
      return true;
    default:
      return false;
  }
}

inline std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
  }
  return out + "\"";
}

inline std::string ValueForm(const CHeaderValue& value) {
  switch (value.kind) {
    case HeaderValueKind::Number: return "#" + std::to_string(value.number);
    case HeaderValueKind::Stream: return "~" + Quote(value.StreamBytes());
    case HeaderValueKind::Text: return Quote(value.text);
    default: return "?";
  }
}

inline std::string TokenForm(int code, const CHeaderValue& value) {
  if (code > 0 && code < 256) return std::string("'") + static_cast<char>(code) + "'";
  const auto found = TokenNames().find(code);
  std::string form = found != TokenNames().end() ? found->second : "#" + std::to_string(code);
  if (!CarriesValue(code)) return form;
  // A text token's bytes, whether held as text or as a run the body shares.
  if (form == "TEXT" && value.kind == HeaderValueKind::Stream) return form + "=" + Quote(value.StreamBytes());
  form += "=" + ValueForm(value);
  return form;
}

struct ScanOptions {
  bool deferFields = false;
  bool deferContent = false;
  size_t perRead = 1 << 20;
  // Boundaries opened before the scan, as the grammar would have opened them.
  std::vector<std::u16string> boundaries;
  // Opens each boundary parameter's value the way the grammar does: once the token after the
  // value has been scanned.
  bool grammarPushes = false;
  // Tokens scanned before giving up on a scan that does not end.
  size_t limit = 100000;
};

// Opens a boundary from an 8-bit (ASCII) text, as PushBoundary gets it from the grammar.
inline void PushBoundaryText(ParserInstance& instance, const std::string& text) {
  const std::u16string wide(text.begin(), text.end());
  instance.boundaries.Push(CComVariant(wide.c_str()));
}

// The tokens of a scan in short form, separated by blanks; "..." when the limit was reached.
inline std::string ScanWith(ParserInstance& instance, TestSource& source,
                            const ScanOptions& options = {}) {
  instance.Bind(&source, nullptr);
  yy_reset_instance(instance);
  for (const std::u16string& b : options.boundaries) {
    BoundaryStack& stack = instance.boundaries;
    // An enclosing boundary must have been seen before the next one opens.
    if (!stack.Empty()) stack.Match(stack.Entries().back().boundary + "\r\n");
    stack.Push(CComVariant(b.c_str()));
  }
  std::string out;
  bool boundaryNext = false;
  bool pushDue = false;
  std::string boundary;
  for (size_t i = 0; i < options.limit; ++i) {
    const int code = yylex(instance);
    if (pushDue) PushBoundaryText(instance, boundary);
    pushDue = false;
    if (options.grammarPushes && boundaryNext &&
        (code == token::tok_BoundValue || code == token::tok_QUOTED_STRING)) {
      boundary = instance.yylval.text;
      pushDue = true;
    }
    boundaryNext = code == token::tok_Boundary;
    if (code == 0) return out;
    if (!out.empty()) out += ' ';
    out += TokenForm(code, instance.yylval);
  }
  return out + " ...";
}

inline std::string Scan(const std::string& text, const ScanOptions& options = {}) {
  ChunkedStream stream(text, options.perRead);
  TestSource source(&stream, options.deferFields, options.deferContent);
  ParserInstance instance;
  return ScanWith(instance, source, options);
}

}  // namespace scantest
