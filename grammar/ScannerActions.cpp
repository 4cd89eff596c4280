// Scanner actions: field names, header and body ends, boundary lines, the end line and number
// values.
#include "grammar/ScannerActions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "grammar/MessageParser.hh"
#include "grammar/ParserInstance.h"
#include "model/CSegmentStream.h"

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

// The same decision at a line start with only the bytes up to end known: a line cut off by
// end counts as special, since a run never takes it anyway.
bool MaySpecialLineAt(const char* line, const char* end) {
  const size_t avail = static_cast<size_t>(end - line);
  const void* lf = std::memchr(line, '\n', std::min<size_t>(avail, 6));
  if (!lf) return avail < 6 || MaySpecialBodyLine(line, avail);
  return MaySpecialBodyLine(line, static_cast<size_t>(static_cast<const char*>(lf) - line));
}

// The first bytes of the special lines, in either case: lines starting otherwise are ordinary.
bool MayStartSpecial(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return c == '.' || c == '-' || lower == 'b' || lower == 'e';
}

}  // namespace

// One pass over the bytes: each LF is found, and only the lines whose first byte could start a
// special line are looked at more closely; 16 bytes at a time where the machine has SSE2.
size_t TakeOrdinaryLines(char*& at, const char* end) {
  if (at >= end || MaySpecialLineAt(at, end)) return 0;
  const char* p = at;
  const char* taken = at;  // just after the last LF taken
  size_t lines = 0;
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i dots = _mm_set1_epi8('.');
  const __m128i dashes = _mm_set1_epi8('-');
  const __m128i bs = _mm_set1_epi8('b');
  const __m128i es = _mm_set1_epi8('e');
  const __m128i lowerBit = _mm_set1_epi8(0x20);
  unsigned carry = 0;  // the byte before the chunk was an LF
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lower = _mm_or_si128(v, lowerBit);
    const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
    const __m128i first = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, dots), _mm_cmpeq_epi8(v, dashes)),
        _mm_or_si128(_mm_cmpeq_epi8(lower, bs), _mm_cmpeq_epi8(lower, es)));
    unsigned candidates =
        ((lf << 1) | carry) & static_cast<unsigned>(_mm_movemask_epi8(first)) & 0xFFFFu;
    while (candidates) {
      const int s = __builtin_ctz(candidates);
      if (MaySpecialLineAt(p + s, end)) {
        lines += static_cast<size_t>(__builtin_popcount(lf & ((1u << s) - 1)));
        at = const_cast<char*>(p + s);
        return lines;
      }
      candidates &= candidates - 1;
    }
    if (lf) {
      lines += static_cast<size_t>(__builtin_popcount(lf));
      taken = p + (31 - __builtin_clz(lf)) + 1;
    }
    carry = (lf >> 15) & 1u;
    p += 16;
  }
  if (carry && p < end && MayStartSpecial(*p) && MaySpecialLineAt(p, end)) {
    at = const_cast<char*>(p);
    return lines;
  }
#endif
  for (; p < end; ++p) {
    if (*p != '\n') continue;
    ++lines;
    taken = p + 1;
    if (taken < end && MayStartSpecial(*taken) && MaySpecialLineAt(taken, end)) break;
  }
  at = const_cast<char*>(taken);
  return lines;
}

int EndLine(ParserInstance& instance, const char* text, size_t length, bool popOnEnd) {
  if (PopBoundaryUnput(instance, text)) return token::tok_CloseDelimiter;
  yy_count_newlines(instance, text, length);
  if (popOnEnd) yy_pop_state(instance, nullptr);
  return 0;
}

void SetBodyRun(CHeaderValue& value, const char* text, size_t length) {
  CSegmentStream* run = CSegmentStream::Create();
  run->AppendBlock(std::make_shared<const std::string>(text, length));
  value.Reset();
  value.kind = HeaderValueKind::Stream;
  value.stream = run;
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
