// The test's parser instance: a scripted scanner, a recording sink and the hooks the grammar
// calls, plus the trace form of values.
#include "GrammarHarness.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "grammar/GrammarHooks.h"
#include "grammar/IDecoderSink.h"
#include "grammar/MessageParser.hh"

namespace {

// Escapes the delimiters and the line controls, so that a value holding CR or LF still takes one
// line of the trace. The escapes are the ones ScriptReader::Quoted reads, so a traced text can be
// pasted back into a script. Other bytes pass through unchanged.
std::string Quote(const std::string& text) {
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

// Zero prints as nothing: a list with number 0 reads "List[...]" and one with number 1 reads
// "List#1[...]".
std::string Mark(const CHeaderValue& value) {
  return value.number ? "#" + std::to_string(value.number) : "";
}

// Pads to two digits, so 9, 5, 0 gives "09:05:00". Nothing is range-checked here: an hour of 25
// shows as 25, which lets a test see exactly what the grammar stored.
std::string Clock(LONG h, LONG m, LONG s) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

}  // namespace

// A type without a case of its own shows only its numeric tag, so an unexpected variant still
// changes the trace.
std::string Describe(const CComVariant& value) {
  switch (value.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_BSTR: return "BSTR " + Quote(value.text);
    case VT_I4: return "I4 " + std::to_string(value.lVal);
    case VT_DATE: return "DATE " + value.text;
    default: return "VT " + std::to_string(value.vt);
  }
}

// Nested values are described recursively, so one line holds the whole tree. Expected traces
// compare against this exact text; a change in spacing or punctuation here breaks them.
std::string Describe(const CHeaderValue& value) {
  switch (value.kind) {
    case HeaderValueKind::None: return "None";
    case HeaderValueKind::Text: return "Text " + Quote(value.text);
    case HeaderValueKind::Number: return "Number " + std::to_string(value.number);
    case HeaderValueKind::Char: return "Char " + std::to_string(value.ch);
    case HeaderValueKind::Named:
      return "Named(" + Quote(value.named.first) + ", " + Describe(value.named.second) + ")";
    case HeaderValueKind::Map: {
      std::string out = "Map{";
      // "Map{" is four characters long, so a longer text means an entry is already written and a
      // comma is due.
      for (const auto& [name, v] : value.map)
        out += (out.size() > 4 ? ", " : "") + Quote(name) + ": " + Describe(v);
      return out + "}";
    }
    case HeaderValueKind::Time:
      return "Time " + Clock(value.hour, value.minute, value.second) + " " + Quote(value.zone);
    case HeaderValueKind::DateTime:
      return "DateTime " + std::to_string(value.day) + "." + std::to_string(value.month) + "." +
             std::to_string(value.year) + " " + Clock(value.hour, value.minute, value.second) +
             " " + Quote(value.zone);
    // The number is part of the trace because the uuencode steps use it as state: a list left with
    // a section open shows as "List#1[".
    case HeaderValueKind::List: {
      std::string out = "List" + Mark(value) + "[";
      for (size_t i = 0; i < value.list.size(); ++i)
        out += (i ? ", " : "") + Describe(value.list[i]);
      return out + "]";
    }
    case HeaderValueKind::Stream: return "Stream" + Mark(value) + " " + Quote(*value.stream);
  }
  return "?";
}

namespace {

using token = grammar::MessageParser::token;

// Maps the names used in scripts to the parser's token codes. The table is built on the first call
// and shared afterwards. A token missing from it can only be scripted by its number, as "#n".
const std::map<std::string, int>& TokenCodes() {
// The name is turned into a string and also pasted after tok_, so the 7bit and 8bit entries work
// although they could not be identifiers on their own.
#define TV_TOKEN(name) {#name, token::tok_##name}
  static const std::map<std::string, int> codes = {
      TV_TOKEN(ATOM), TV_TOKEN(DOMAIN_LITERAL), TV_TOKEN(QUOTED_STRING),
      TV_TOKEN(Date_WeekDay), TV_TOKEN(Date_Month), TV_TOKEN(Date_Zone), TV_TOKEN(TEXT),
      TV_TOKEN(UUENCODE_BEGIN), TV_TOKEN(UUENCODE_END), TV_TOKEN(MSGID), TV_TOKEN(FIELDCONTENT),
      TV_TOKEN(Version), TV_TOKEN(ReturnPath), TV_TOKEN(Received), TV_TOKEN(Received_from),
      TV_TOKEN(Received_by), TV_TOKEN(Received_via), TV_TOKEN(Received_with),
      TV_TOKEN(Received_id), TV_TOKEN(Received_for), TV_TOKEN(ReplyTo), TV_TOKEN(From),
      TV_TOKEN(Sender), TV_TOKEN(ResentReplyTo), TV_TOKEN(ResentFrom), TV_TOKEN(ResentSender),
      TV_TOKEN(Date), TV_TOKEN(ResentDate), TV_TOKEN(To), TV_TOKEN(ResentTo), TV_TOKEN(cc),
      TV_TOKEN(Resentcc), TV_TOKEN(bcc), TV_TOKEN(Resentbcc), TV_TOKEN(MessageID),
      TV_TOKEN(ResentMessageID), TV_TOKEN(InReplyTo), TV_TOKEN(References), TV_TOKEN(Keywords),
      TV_TOKEN(Subject), TV_TOKEN(Comments), TV_TOKEN(Encrypted), TV_TOKEN(ExtField),
      TV_TOKEN(ReturnReceiptTo), TV_TOKEN(INTEGER), TV_TOKEN(Postscript), TV_TOKEN(Application),
      TV_TOKEN(OctetStream), TV_TOKEN(ftp), TV_TOKEN(anon_ftp), TV_TOKEN(tftp),
      TV_TOKEN(local_file), TV_TOKEN(afs), TV_TOKEN(mail_server), TV_TOKEN(Audio),
      TV_TOKEN(Basic), TV_TOKEN(BoundValue), TV_TOKEN(CloseDelimiter), TV_TOKEN(Delimiter),
      TV_TOKEN(ContentType), TV_TOKEN(ContentTransferEncoding), TV_TOKEN(AccessType),
      TV_TOKEN(Expiration), TV_TOKEN(Size), TV_TOKEN(Permission), TV_TOKEN(Name),
      TV_TOKEN(Site), TV_TOKEN(Dir), TV_TOKEN(Mode), TV_TOKEN(Server), TV_TOKEN(SubjectParam),
      TV_TOKEN(IANA), TV_TOKEN(ContentID), TV_TOKEN(ContentDisposition), TV_TOKEN(Image),
      TV_TOKEN(Gif), TV_TOKEN(Jpeg), TV_TOKEN(7bit), TV_TOKEN(quoted_printable),
      TV_TOKEN(base64), TV_TOKEN(8bit), TV_TOKEN(binary), TV_TOKEN(rfc822), TV_TOKEN(partial),
      TV_TOKEN(external_body), TV_TOKEN(Message), TV_TOKEN(mixed), TV_TOKEN(parallel),
      TV_TOKEN(digest), TV_TOKEN(alternative), TV_TOKEN(Boundary), TV_TOKEN(Id),
      TV_TOKEN(Number), TV_TOKEN(Total), TV_TOKEN(Type), TV_TOKEN(Padding), TV_TOKEN(Plain),
      TV_TOKEN(Text), TV_TOKEN(Charset), TV_TOKEN(TOKEN), TV_TOKEN(mpeg), TV_TOKEN(XTOKEN),
      TV_TOKEN(ContentDescription), TV_TOKEN(Read), TV_TOKEN(ReadWrite), TV_TOKEN(Multipart),
      TV_TOKEN(Video), TV_TOKEN(Html), TV_TOKEN(BEGIN_MULTIPART_BODY),
      TV_TOKEN(BEGIN_TEXT_BODY), TV_TOKEN(KommaSepWord), TV_TOKEN(InternalKommaSep),
      TV_TOKEN(InternalAddress), TV_TOKEN(InternalCTTYPE), TV_TOKEN(InternalDisposition),
      TV_TOKEN(InternalUUEnc), TV_TOKEN(Invalid)};
#undef TV_TOKEN
  return codes;
}

// setsValue tells a token without a value from one whose value happens to be empty; Scan leaves
// yylval alone for the former.
struct ScriptToken {
  int code = 0;
  bool setsValue = false;
  CHeaderValue value;
};

// Script syntax: tokens parted by blanks, each a lone punctuation character, "#" with a numeric
// code, or a token name. A name may be followed by "=" and a value: #5 for a number, "x" for a
// text, ~"x" for a stream. The script is held by reference and must outlive the reader.
class ScriptReader {
 public:
  explicit ScriptReader(const std::string& script) : s_(script) {}

  std::vector<ScriptToken> Read() {
    std::vector<ScriptToken> tokens;
    // Blanks are skipped before each end check, so trailing blanks do not start another token. An
    // empty script gives no tokens, and the parser meets the end of input at once.
    for (SkipBlanks(); pos_ < s_.size(); SkipBlanks()) tokens.push_back(Token());
    return tokens;
  }

 private:
  // The cast matters: isspace is undefined for negative values, which a plain char above 127 may
  // have.
  void SkipBlanks() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool AtBreak(size_t at) const {
    return at >= s_.size() || std::isspace(static_cast<unsigned char>(s_[at]));
  }
  // The offset is where reading stopped, not where the token began: an unknown name "Foo" at the
  // start of a script is reported at offset 3.
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::invalid_argument("token script, offset " + std::to_string(pos_) + ": " + why);
  }

  ScriptToken Token() {
    ScriptToken t;
    const char c = s_[pos_];
    // Punctuation counts only when it stands alone; its token code is the character itself. In
    // ".ATOM" the dot falls through to the name scan, gives an empty name and fails as unknown.
    if (std::string(";,:<>@.=/").find(c) != std::string::npos && AtBreak(pos_ + 1)) {
      t.code = c;
      ++pos_;
      return t;
    }
    if (c == '#') {
      ++pos_;
      t.code = static_cast<int>(Number());
      return t;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      ++pos_;
    const std::string name = s_.substr(start, pos_ - start);
    const auto found = TokenCodes().find(name);
    // Fail does not return, so the iterator is valid below.
    if (found == TokenCodes().end()) Fail("unknown token " + name);
    t.code = found->second;
    if (pos_ < s_.size() && s_[pos_] == '=') {
      ++pos_;
      t.setsValue = true;
      t.value = Value();
    }
    if (!AtBreak(pos_)) Fail("junk after token " + name);
    return t;
  }

  CHeaderValue Value() {
    CHeaderValue v;
    if (pos_ < s_.size() && s_[pos_] == '#') {
      ++pos_;
      v.SetNumber(Number());
      return v;
    }
    const bool stream = pos_ < s_.size() && s_[pos_] == '~';
    if (stream) ++pos_;
    const std::string text = Quoted();
    if (!stream) {
      v.SetText(text.c_str());
      return v;
    }
    // The kind is set before the text is appended, the same order as in StartBody.
    v.SetKind(HeaderValueKind::Stream);
    v.AppendText(text.c_str());
    return v;
  }

  // stoi accepts a sign and stops at the first character that is not a digit; pos_ moves by what
  // it used. Without digits, or when the number does not fit an int, stoi's own exception leaves
  // the reader, without the script offset Fail would add.
  LONG Number() {
    size_t used = 0;
    const LONG n = std::stoi(s_.substr(pos_), &used);
    pos_ += used;
    return n;
  }

  std::string Quoted() {
    if (pos_ >= s_.size() || s_[pos_] != '"') Fail("expected a quoted text");
    std::string out;
    for (++pos_; pos_ < s_.size() && s_[pos_] != '"'; ++pos_) {
      if (s_[pos_] != '\\') {
        out += s_[pos_];
        continue;
      }
      // Steps onto the escaped character; the loop's own increment then passes it, so an escaped
      // quote does not end the text.
      if (++pos_ >= s_.size()) Fail("unfinished escape");
      const char e = s_[pos_];
      // Any other escaped character stands for itself, which covers the quote and the backslash.
      out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    if (pos_ >= s_.size()) Fail("unfinished quoted text");
    ++pos_;
    return out;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

// Writes one line per call into the trace it shares with the hooks below, so sink calls and hook
// calls appear in the order the parser made them. The rvalue overloads only read their argument
// and move nothing out of it.
class RecordingSink : public IDecoderSink {
 public:
  explicit RecordingSink(std::string& trace) : trace_(trace) {}

  void SetReturnPath(const CHeaderValue& v) override { Line("SetReturnPath", v); }
  void SetReplyTo(const CHeaderValue& v) override { Line("SetReplyTo", v); }
  void SetSender(const CHeaderValue& v) override { Line("SetSender", v); }
  void SetResentSender(const CHeaderValue& v) override { Line("SetResentSender", v); }
  void AddFrom(CHeaderValue&& v) override { Line("AddFrom", v); }
  void AddResentFrom(CHeaderValue&& v) override { Line("AddResentFrom", v); }
  void AddResentReplyTo(CHeaderValue&& v) override { Line("AddResentReplyTo", v); }
  void AddTo(CHeaderValue&& v) override { Line("AddTo", v); }
  void AddResentTo(CHeaderValue&& v) override { Line("AddResentTo", v); }
  void AddCc(CHeaderValue&& v) override { Line("AddCc", v); }
  void AddResentCc(CHeaderValue&& v) override { Line("AddResentCc", v); }
  void AddBcc(CHeaderValue&& v) override { Line("AddBcc", v); }
  void AddResentBcc(CHeaderValue&& v) override { Line("AddResentBcc", v); }
  void AddReturnReceiptTo(CHeaderValue&& v) override { Line("AddReturnReceiptTo", v); }
  void SetDate(const CHeaderValue& v) override { Line("SetDate", v); }
  void SetResentDate(const CHeaderValue& v) override { Line("SetResentDate", v); }
  void SetSubject(const CHeaderValue& v) override { Line("SetSubject", v); }
  void SetMessageID(const CHeaderValue& v) override { Line("SetMessageID", v); }
  void SetMimeVersion(const CHeaderValue& major, const CHeaderValue& minor) override {
    trace_ += "SetMimeVersion " + Describe(major) + ", " + Describe(minor) + "\n";
  }
  void AddReceived(const CHeaderValue& parameters, const CHeaderValue& date) override {
    trace_ += "AddReceived " + Describe(parameters) + ", " + Describe(date) + "\n";
  }
  void AddReceivedRaw(const CHeaderValue& raw) override { Line("AddReceivedRaw", raw); }
  void SetBody(const CHeaderValue& tree) override { Line("SetBody", tree); }
  void SetInternalResult(const CHeaderValue& v) override { Line("SetInternalResult", v); }

  // The uuencode steps are recorded and also carried out, so the value they build shows in the
  // result of the parse.
  void UuValueInit(CHeaderValue& v) override {
    trace_ += "UuValueInit\n";
    // Element 0 collects the text outside sections, and each section is appended after it. The
    // list's number is the state: 0 outside a section, 1 inside one.
    CHeaderValue outside;
    outside.SetKind(HeaderValueKind::Stream);
    v.StartList(outside);
    v.number = 0;
  }
  void UuValueAddText(CHeaderValue& v, const CHeaderValue& line) override {
    Line("UuValueAddText", line);
    if (v.kind != HeaderValueKind::List || v.list.empty()) return;
    // Inside a section the target is the last element of the newest section, the stream that
    // UuValueBeginSection put there.
    CHeaderValue& target = v.number == 0 ? v.list[0] : v.list.back().list.back();
    target.Append(line);
  }
  void UuValueBeginSection(CHeaderValue& v, const CHeaderValue& line) override {
    Line("UuValueBeginSection", line);
    // A section is a list of its begin line and a stream for its lines. After one begin, v reads
    // List#1[outside, List[begin line, lines]].
    CHeaderValue lines;
    lines.SetKind(HeaderValueKind::Stream);
    CHeaderValue section;
    section.StartList(line);
    section.Append(lines);
    v.Append(section);
    v.number = 1;
  }
  void UuValueEndSection(CHeaderValue& v, const CHeaderValue& line) override {
    Line("UuValueEndSection", line);
    // An end line with no section open is ordinary text and joins the outside stream. One that
    // closes a section shows in the trace but is not stored in the value.
    if (v.number == 0 && v.kind == HeaderValueKind::List && !v.list.empty()) {
      v.list[0].Append(line);
      return;
    }
    v.number = 0;
  }

 private:
  void Line(const char* call, const CHeaderValue& v) { trace_ += std::string(call) + " " + Describe(v) + "\n"; }

  std::string& trace_;
};

}  // namespace

// The test's instance: the script stands in for the scanner.
class ParserInstance {
 public:
  // The options are kept by reference and must outlive the instance.
  ParserInstance(std::vector<ScriptToken> tokens, const GrammarRunOptions& options)
      : options(options), tokens_(std::move(tokens)) {}

  int Scan() {
    // Runs before the token is handed out, with that token's index, and also at the end of input,
    // where the index equals the token count. Tests use it to arm a failure at a chosen token.
    if (options.onScan) options.onScan(next_);
    if (next_ >= tokens_.size()) {
      // The first end of input is normal; only scans after it are counted.
      if (ended_) ++scansAfterEnd;
      ended_ = true;
      return 0;
    }
    ScriptToken& t = tokens_[next_++];
    // A token without a value leaves the previous one in yylval, so the value yyerror prints may
    // belong to an earlier token.
    if (t.setsValue) yylval = t.value;
    return t.code;
  }

  std::string trace;
  // Holds a reference to the trace member above, so an instance has to stay where it was built.
  RecordingSink sink{trace};
  CHeaderValue yylval;
  int scansAfterEnd = 0;
  const GrammarRunOptions& options;

 private:
  std::vector<ScriptToken> tokens_;
  size_t next_ = 0;
  bool ended_ = false;
};

int yylex(ParserInstance& instance) { return instance.Scan(); }
const CHeaderValue& TokenValue(const ParserInstance& instance) { return instance.yylval; }
IDecoderSink& Sink(ParserInstance& instance) { return instance.sink; }

void PushBoundary(ParserInstance& instance, const VARIANT& boundary) {
  // The cast holds only when the caller's boundary really is a CComVariant; Describe needs that
  // type to reach the text.
  instance.trace += "PushBoundary " + Describe(static_cast<const CComVariant&>(boundary)) + "\n";
}

void StartBody(ParserInstance&, CHeaderValue& result, const CHeaderValue& first) {
  result.SetKind(HeaderValueKind::Stream);
  result.Append(first);
}

// Leaves no trace line of its own; the collected text shows once the body is passed on and
// described.
void AppendBody(ParserInstance&, CHeaderValue& body, const CHeaderValue& line) { body.Append(line); }

void ClearPendingBodyToken(ParserInstance& instance) { instance.trace += "ClearPendingBodyToken\n"; }

void yyerror(ParserInstance& instance, const char* message) {
  // The hook must run before the trace line is built: the allocation tests switch their failures
  // off here, and the strings below need memory.
  if (instance.options.onError) instance.options.onError();
  instance.trace += "yyerror \"" + std::string(message) + "\" at " + Describe(instance.yylval) + "\n";
}

// A malformed script throws before the parser starts. An exception during the parse, such as
// bad_alloc, passes through to the caller and the trace is lost with the instance. The result line
// comes last, so a trace also pins the parser's return value.
GrammarRun RunGrammar(const std::string& script, const GrammarRunOptions& options) {
  ParserInstance instance(ScriptReader(script).Read(), options);
  GrammarRun run;
  run.result = yyparse(instance);
  run.scansAfterEnd = instance.scansAfterEnd;
  run.trace = instance.trace + "result " + std::to_string(run.result) + "\n";
  return run;
}

std::string Trace(const std::string& script) { return RunGrammar(script).trace; }
