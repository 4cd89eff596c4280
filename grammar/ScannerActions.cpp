// Scanner actions: field names, header and body ends, boundary lines, the end line and number
// values.
#include "grammar/ScannerActions.h"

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
  // The view points into the matched text and is valid only while that text stays put. The match
  // must hold at least two characters, since substr throws when the offset is past the end.
  return std::string_view(text, length).substr(2);
}

}  // namespace

int FieldNameToken(ParserInstance& instance, const char* text, size_t length, int tok, int sc,
                   bool raw) {
  yy_count_newlines(instance, text, length);
  if (raw) {
    // Set before the raw-text condition starts, so the value's bytes go into a new Stream and not
    // into what an earlier token left.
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
  // The announcement counts for one header only; the next one falls back to a text body unless it
  // announces its own.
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
  // The push-back comes after the state change, so the line is matched next by the body rules.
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

// What the body rules other than the plain text line could match, decided by the prefixes
// they start with ("--", ".", "begin" and a blank or tab, "end", in any letter case); a line
// counted special here still goes through the automaton. Only the bytes up to end are known:
// a line cut off by end counts as special, since a run never takes it anyway. An LF never
// matches a letter of a prefix, so a line shorter than the prefix is ordinary.
bool MatchesPrefixAt(const char* line, size_t avail, std::string_view prefix) {
  for (size_t i = 1; i < prefix.size(); ++i) {
    if (i >= avail) return true;
    if (static_cast<char>(line[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

bool MaySpecialLineAt(const char* line, const char* end) {
  const size_t avail = static_cast<size_t>(end - line);
  if (avail == 0) return true;
  switch (line[0]) {
    case '.': return true;
    case '-': return avail < 2 || line[1] == '-';
    case 'e':
    case 'E': return MatchesPrefixAt(line, avail, "end");
    case 'b':
    case 'B':
      if (!MatchesPrefixAt(line, avail, "begin")) return false;
      return avail < 6 || line[5] == ' ' || line[5] == '\t';
    default: return false;
  }
}

// The first bytes of the special lines, in either case: lines starting otherwise are ordinary.
bool MayStartSpecial(char c) {
  switch (c) {
    case '.': case '-': case 'b': case 'B': case 'e': case 'E': return true;
    default: return false;
  }
}

}  // namespace

// One pass over the bytes: the LFs of 64 bytes at a time are found together (where the machine
// has SSE2), and only the lines whose first byte could start a special line are looked at more
// closely.
size_t TakeOrdinaryLines(char*& at, const char* end) {
  if (at >= end || MaySpecialLineAt(at, end)) return 0;
  const char* p = at;
  const char* taken = at;  // just after the last LF taken
  size_t lines = 0;
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  for (; end - p >= 64; p += 64) {
    uint64_t lf = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      lf |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs))))
            << (16 * i);
    }
    for (; lf; lf &= lf - 1) {
      const char* next = p + __builtin_ctzll(lf) + 1;
      ++lines;
      taken = next;
      if (next < end && MayStartSpecial(*next) && MaySpecialLineAt(next, end)) {
        at = const_cast<char*>(next);
        return lines;
      }
    }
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
  // With two boundaries open, the first two scans each close one and push the line back, and the
  // third returns 0, the end of input. A pushed-back line is not counted here because it will be
  // scanned again.
  if (PopBoundaryUnput(instance, text)) return token::tok_CloseDelimiter;
  yy_count_newlines(instance, text, length);
  if (popOnEnd) yy_pop_state(instance, nullptr);
  return 0;
}

CSegmentStream* SetBodyRun(CHeaderValue& value, const char* text, size_t length) {
  CSegmentStream* run = CSegmentStream::Create();
  run->AppendBytes(text, length);
  value.Reset();
  value.kind = HeaderValueKind::Stream;
  value.stream = run;
  return run;
}

// An empty line holds nothing but CRs before its LF.
bool RunEndsEmptyLine(const char* begin, const char* end) {
  const char* at = end - 1;
  while (at > begin && at[-1] == '\r') --at;
  return at == begin || at[-1] == '\n';
}

// Stops at the first character that is not a digit: "-12x" gives -12, and text without leading
// digits gives 0.
LONG DecimalValue(const char* text, size_t length) {
  size_t i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) ++i;
  // The negative limit is 2147483648, one more than the positive one. It is widened to 64 bits
  // before the sign change because it does not fit in 32.
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at once keeps value below the limit before each multiplication, so the 64-bit
    // arithmetic can't overflow however long the number is.
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<LONG>(negative ? -value : value);
}

// An existing stream is left alone, so bytes already collected in it survive repeated calls. A
// Stream kind with a null pointer is set up anew.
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
