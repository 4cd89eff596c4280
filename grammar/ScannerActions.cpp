// Scanner actions: field names, header and body ends, boundary lines, the end line and number
// values.
#include "grammar/ScannerActions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "grammar/MessageParser.hh"
#include "grammar/ParserInstance.h"

namespace {

using token = grammar::MessageParser::token;

constexpr int kBody = static_cast<int>(StartCondition::Body);
constexpr int kFieldContent = static_cast<int>(StartCondition::FieldContent);

// Text after the leading "--" of a boundary line.
std::string_view AfterDashes(const char* text, size_t length) {
  return std::string_view(text, length).substr(2);
}

}  // namespace

int FieldNameToken(ParserInstance& instance, const char* text, size_t length, int tok, int sc,
                   bool raw) {
  yy_count_newlines(instance, text, length);
  if (raw) {
    instance.yylval.SetKind(HeaderValueKind::Stream);
    yy_push_state(instance, kFieldContent);
  } else {
    yy_push_state(instance, sc);
  }
  return tok;
}

int ExtFieldToken(ParserInstance& instance, const char* text, size_t length) {
  yy_count_newlines(instance, text, length);
  std::string_view name(text, length);
  const size_t last = name.find_last_not_of("\t \n\r:");
  name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
  instance.yylval.SetText(std::string(name));
  yy_push_state(instance, kFieldContent);
  return token::tok_ExtField;
}

int ExpirationToken(ParserInstance& instance, const char* text, size_t length) {
  std::string_view value(text, length);
  value.remove_prefix(value.find('=') + 1);
  while (!value.empty() && std::strchr(" \t\r\n", value.front())) value.remove_prefix(1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  yy_unput_string(instance, (std::string(value) + " z").c_str());
  yy_push_state(instance, static_cast<int>(StartCondition::Date));
  return token::tok_Expiration;
}

int BodyToken(ParserInstance& instance) {
  const int tok = instance.pendingBodyToken != ParserInstance::kNoBodyToken
                      ? instance.pendingBodyToken
                      : static_cast<int>(token::tok_BEGIN_TEXT_BODY);
  instance.pendingBodyToken = ParserInstance::kNoBodyToken;
  return tok;
}

void MultipartSeen(ParserInstance& instance) {
  instance.pendingBodyToken = token::tok_BEGIN_MULTIPART_BODY;
  instance.boundaryParamSeen = false;
}

int MultipartWithoutBoundaryEnds(ParserInstance& instance) {
  if (instance.pendingBodyToken != token::tok_BEGIN_MULTIPART_BODY || instance.boundaryParamSeen)
    return kNoToken;
  instance.pendingBodyToken = ParserInstance::kNoBodyToken;
  return kNoToken;
}

int HeaderBoundaryLine(ParserInstance& instance, const char* text, size_t length) {
  yy_count_newlines(instance, text, length);
  // Only a look: the body rule matches the line again, so a close delimiter still closes.
  if (instance.boundaries.Peek(AfterDashes(text, length)) == BoundaryStack::LineKind::Text)
    return kNoToken;
  yy_push_state(instance, kBody);
  yy_unput_string(instance, text);
  return BodyToken(instance);
}

std::string TextWithoutNuls(const char* text, size_t length) {
  std::string out(text, length);
  if (std::memchr(text, '\0', length)) std::erase(out, '\0');
  return out;
}

int BodyBoundaryLine(ParserInstance& instance, const char* text, size_t length) {
  yy_count_newlines(instance, text, length);
  switch (instance.boundaries.Match(AfterDashes(text, length))) {
    case BoundaryStack::LineKind::Delimiter:
      yy_pop_state(instance, nullptr);
      return token::tok_Delimiter;
    case BoundaryStack::LineKind::CloseDelimiter:
      return token::tok_CloseDelimiter;
    case BoundaryStack::LineKind::Text:
      break;
  }
  instance.yylval.SetText(std::string(text, length));
  return token::tok_TEXT;
}

namespace {

bool HasPrefixIgnoringCase(const char* line, size_t length, std::string_view prefix) {
  if (length < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = line[i] >= 'A' && line[i] <= 'Z' ? static_cast<char>(line[i] + 32) : line[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// What the body rules other than the plain text line could match, decided by the prefixes
// they start with; a line counted special here still goes through the automaton.
bool MaySpecialBodyLine(const char* line, size_t length) {
  if (length == 0) return false;
  if (line[0] == '.') return true;
  if (line[0] == '-') return length > 1 && line[1] == '-';
  if (HasPrefixIgnoringCase(line, length, "end")) return true;
  return HasPrefixIgnoringCase(line, length, "begin") && length > 5 &&
         (line[5] == ' ' || line[5] == '\t');
}

}  // namespace

size_t TakeOrdinaryLines(char*& at, const char* end) {
  size_t lines = 0;
  while (at < end) {
    const size_t avail = static_cast<size_t>(end - at);
    const void* lf = std::memchr(at, '\n', avail);
    if (!lf) break;
    const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - at);
    if (MaySpecialBodyLine(at, length)) break;
    at += length + 1;
    ++lines;
  }
  return lines;
}

int EndLine(ParserInstance& instance, const char* text, size_t length, bool popOnEnd) {
  if (PopBoundaryUnput(instance, text)) return token::tok_CloseDelimiter;
  yy_count_newlines(instance, text, length);
  if (popOnEnd) yy_pop_state(instance, nullptr);
  return 0;
}

LONG DecimalValue(const char* text, size_t length) {
  size_t i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) ++i;
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<LONG>(negative ? -value : value);
}

void EnsureStream(CHeaderValue& value) {
  if (value.kind != HeaderValueKind::Stream || !value.stream)
    value.SetKind(HeaderValueKind::Stream);
}

void AppendUnfolded(CHeaderValue& value, const char* text, size_t length) {
  std::string blanks;
  for (size_t i = 0; i < length; ++i)
    if (text[i] != '\r' && text[i] != '\n') blanks += text[i];
  value.AppendText(blanks.c_str());
}
