// CQuotedPrintable: the body-mode cores for both directions and the header-word buffer
// operations of "Q" encoded words.
#include "coders/CQuotedPrintable.h"

#include <cstdio>
#include <cstring>

namespace coders {

namespace {

constexpr BYTE kCr = '\r';
constexpr BYTE kLf = '\n';
constexpr size_t kSoftLimit = 75;

bool IsPlain(BYTE b) {
  return b == '\t' || b == kLf || b == kCr || (b >= 32 && b <= 60) || (b >= 62 && b <= 126);
}

void AppendEscape(BYTE b, std::string& out) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "=%02X", b);
  out += hex;
}

// The digit rule of escapes: nothing is checked, values wrap modulo 256.
BYTE HexValue(BYTE c) {
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 55);
  if (c >= 'a' && c <= 'f') return static_cast<BYTE>(c - 87);
  return static_cast<BYTE>(c - 48);
}

BYTE EscapeValue(BYTE first, BYTE second) {
  return static_cast<BYTE>(HexValue(first) * 16 + HexValue(second));
}

}  // namespace

// ---- encoder ----

void QuotedPrintableEncodeCore::Reset() {
  held_.clear();
  state_ = kLineStart;
  column_ = 0;
  wroteAny_ = false;
  lastWritten_ = '\n';
}

void QuotedPrintableEncodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) Byte(data[i], out);
}

void QuotedPrintableEncodeCore::Byte(BYTE b, std::string& out) {
  if (held_.size() > 40) {
    WriteUnit(held_.substr(0, 20), out);
    held_.erase(0, 20);
  }
  if (!IsPlain(b)) {
    AppendEscape(b, held_);
    Flush(out);
    state_ = kInside;
    return;
  }
  held_ += static_cast<char>(b);
  Plain(b, out);
}

// The byte is already held; the state decides what happens to the held run.
void QuotedPrintableEncodeCore::Plain(BYTE b, std::string& out) {
  switch (state_) {
    case kAfterCr:
      if (b == kLf) { state_ = kLineStart; return; }
      if (b == '.') return EscapeHeldDot(out);  // a dot after a bare CR
      return AsInside(b, out);
    case kLineStart:
      if (b == '.') return EscapeHeldDot(out);
      return AsInside(b, out);
    case kAfterSpace:
      if (b == kCr) { state_ = kAfterSpaceCr; return; }
      return AsInside(b, out);
    case kAfterSpaceCr:
      if (b == kLf) return EscapeHeldBlankLineEnd("=20\r\n", out);
      if (b == '.') return EscapeHeldDot(out);
      return AsInside(b, out);
    case kAfterTab:
      if (b == kCr) { state_ = kAfterTabCr; return; }
      return AsInside(b, out);
    case kAfterTabCr:
      if (b == kLf) return EscapeHeldBlankLineEnd("=09\r\n", out);
      if (b == '.') return EscapeHeldDot(out);
      return AsInside(b, out);
    case kInside:
      return AsInside(b, out);
  }
}

void QuotedPrintableEncodeCore::AsInside(BYTE b, std::string& out) {
  switch (b) {
    case kCr: state_ = kAfterCr; return;
    case ' ': state_ = kAfterSpace; return;
    case '\t': state_ = kAfterTab; return;
    case kLf:  // a bare LF also starts a line: the writer turns it into CR LF later
      Flush(out);
      state_ = kLineStart;
      return;
    default:
      Flush(out);
      state_ = kInside;
      return;
  }
}

void QuotedPrintableEncodeCore::EscapeHeldDot(std::string& out) {
  held_.pop_back();
  held_ += "=2E";
  Flush(out);
  state_ = kInside;
}

// The held run ends in blank, CR, LF: only that last blank is escaped.
void QuotedPrintableEncodeCore::EscapeHeldBlankLineEnd(const char* escape, std::string& out) {
  held_.resize(held_.size() - 3);
  held_ += escape;
  Flush(out);
  state_ = kLineStart;
}

void QuotedPrintableEncodeCore::Flush(std::string& out) {
  if (held_.empty()) return;
  WriteUnit(std::move(held_), out);
  held_.clear();
}

// Each line of a unit that would pass the line length gets a soft break before it (and its
// leading dot escaped, since it now starts a line); a unit's text before its line end counts
// too, so no line grows past the limit when a line end follows.
void QuotedPrintableEncodeCore::WriteUnit(std::string unit, std::string& out) {
  if (unit.empty()) return;
  size_t start = 0;
  while (start < unit.size()) {
    size_t lf = unit.find('\n', start);
    size_t end = lf == std::string::npos ? unit.size() : lf + 1;
    std::string segment = unit.substr(start, end - start);
    size_t text = segment.size();
    if (lf != std::string::npos) text -= (text >= 2 && segment[text - 2] == '\r') ? 2 : 1;
    if (column_ > 0 && text > 0 && column_ + text > kSoftLimit) {
      out += "=\r\n";
      column_ = 0;
      if (segment[0] == '.') segment.replace(0, 1, "=2E");
    }
    column_ = lf == std::string::npos ? column_ + segment.size() : 0;
    out += segment;
    start = end;
  }
  wroteAny_ = true;
  lastWritten_ = unit.back();
}

void QuotedPrintableEncodeCore::Finish(std::string& out) {
  if (!held_.empty()) {
    out += held_;
    wroteAny_ = true;
    lastWritten_ = held_.back();
    held_.clear();
  }
  if (wroteAny_ && lastWritten_ != '\n') out += "\r\n";
}

// ---- decoder ----

void QuotedPrintableDecodeCore::Reset() {
  heldCount_ = 0;
  state_ = kText;
  previous_ = 0;
  digit_ = 0;
}

// Each byte is decided once the next two are known, since the end of the input changes how a
// final CR or LF is treated: the last two bytes of a chunk wait for the next one.
void QuotedPrintableDecodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  size_t total = heldCount_ + length;
  if (total <= 2) {
    for (size_t i = 0; i < length; ++i) held_[heldCount_++] = data[i];
    return;
  }
  out.reserve(out.size() + total);
  size_t decided = total - 2;
  size_t fromHeld = decided < heldCount_ ? decided : heldCount_;
  for (size_t i = 0; i < fromHeld; ++i) Byte(held_[i], 2, out);
  if (decided > heldCount_) Run(data, decided - heldCount_, out);
  BYTE last[2];
  if (length >= 2) {
    last[0] = data[length - 2];
    last[1] = data[length - 1];
  } else {  // one new byte after two held ones
    last[0] = held_[1];
    last[1] = data[0];
  }
  held_[0] = last[0];
  held_[1] = last[1];
  heldCount_ = 2;
}

// Bytes with two more after them. In text, only "=" and a "." can start a construct (a line
// end matters only at the end of the input), so the bytes between are copied as one run.
void QuotedPrintableDecodeCore::Run(const BYTE* data, size_t length, std::string& out) {
  size_t i = 0;
  while (i < length) {
    if (state_ == kText) {
      size_t start = i;
      while (i < length && data[i] != '=' && data[i] != '.') ++i;
      if (i > start) {
        out.append(reinterpret_cast<const char*>(data + start), i - start);
        previous_ = data[i - 1];
      }
      if (i == length) return;
      // An escape or soft break whose bytes are all here is taken at once.
      if (data[i] == '=' && i + 2 < length) {
        BYTE first = data[i + 1];
        if (first != kCr && first != kLf) {
          out += static_cast<char>(EscapeValue(first, data[i + 2]));
          previous_ = data[i + 2];
          i += 3;
          continue;
        }
        if (first == kLf || data[i + 2] == kLf) {
          previous_ = kLf;
          i += first == kLf ? 2 : 3;
          continue;
        }
      }
    }
    Byte(data[i++], 2, out);
  }
}

void QuotedPrintableDecodeCore::Finish(std::string& out) {
  for (size_t i = 0; i < heldCount_; ++i)
    Byte(held_[i], static_cast<int>(heldCount_ - 1 - i), out);
  heldCount_ = 0;
  // A construct cut short by the end of the input ("=", "=X", leading dots) is dropped.
  state_ = kText;
}

void QuotedPrintableDecodeCore::Byte(BYTE b, int rest, std::string& out) {
  switch (state_) {
    case kText:
      return Text(b, rest, out);
    case kEquals:
      if (b == kLf) { state_ = kText; previous_ = kLf; return; }  // soft break
      if (b == kCr) { state_ = kEqualsCr; return; }
      digit_ = b;
      state_ = kEqualsDigit;
      return;
    case kEqualsCr:
      state_ = kText;
      if (b == kLf) { previous_ = kLf; return; }  // soft break
      digit_ = kCr;
      [[fallthrough]];
    case kEqualsDigit: {
      state_ = kText;
      BYTE value = EscapeValue(digit_, b);
      out += static_cast<char>(value);  // "=00" is a NUL of the content like any other byte
      previous_ = b;
      return;
    }
    case kDot:
      state_ = kText;
      if (b == '.') { state_ = kDotDot; return; }
      out += '.';
      previous_ = '.';
      return Text(b, rest, out);
    case kDotDot:
      state_ = kText;
      if (b == kLf) { out += ".\n"; previous_ = kLf; return; }
      if (b == kCr) { state_ = kDotDotCr; return; }
      out += "..";
      previous_ = '.';
      return Text(b, rest, out);
    case kDotDotCr:
      state_ = kText;
      if (b == kLf) { out += ".\r\n"; previous_ = kLf; return; }
      out += "..";
      previous_ = '.';
      // The CR goes on as an ordinary byte, one position before this one.
      Text(kCr, rest + 1, out);
      return Byte(b, rest, out);
  }
}

void QuotedPrintableDecodeCore::Text(BYTE b, int rest, std::string& out) {
  if (b == '=') { state_ = kEquals; return; }
  if (b == '.' && (previous_ == kCr || previous_ == kLf)) { state_ = kDot; return; }
  previous_ = b;
  if (b == kCr && rest == 1) return;  // the line end of the last line is not copied
  if (b == kLf && rest == 0) return;
  out += static_cast<char>(b);
}

}  // namespace coders

void CQuotedPrintable::Decode(IStream* input, IStream* output) {
  coders::QuotedPrintableDecodeCore core;
  coders::RunCore(core, input, output);
}

void CQuotedPrintable::Encode(IStream* input, IStream* output) {
  coders::QuotedPrintableEncodeCore core;
  coders::RunCore(core, input, output);
}

LONG CQuotedPrintable::DecodeBuffer(const char* source, char* destination, LONG srcLen) {
  if (mode != kHeaderWordMode) return CMIMECode::DecodeBuffer(source, destination, srcLen);
  if (!source) return 0;
  size_t length = srcLen == -1 ? std::strlen(source) : (srcLen < 0 ? 0 : static_cast<size_t>(srcLen));
  const BYTE* s = reinterpret_cast<const BYTE*>(source);
  LONG count = 0;
  auto produce = [&](BYTE b) {
    if (destination) destination[count] = static_cast<char>(b);
    ++count;
  };
  for (size_t i = 0; i < length; ++i) {
    if (s[i] == '=') {
      if (i + 2 >= length) continue;  // too short for an escape: the "=" alone is skipped
      if (!(s[i + 1] == '\r' && s[i + 2] == '\n')) produce(coders::EscapeValue(s[i + 1], s[i + 2]));
      i += 2;
    } else {
      produce(s[i] == '_' ? ' ' : s[i]);
    }
  }
  return count;
}

void CQuotedPrintable::EncodeBuffer(const char* source, LONG srcLen, std::string& output) {
  if (mode != kHeaderWordMode) return CMIMECode::EncodeBuffer(source, srcLen, output);
  output.clear();
  if (!source || srcLen <= 0 || source[0] == '\0') return;
  static constexpr char kOpen[] = "=?iso-8859-1?Q?";
  output = kOpen;
  size_t limit = 75;
  for (LONG i = 0; i < srcLen; ++i) {
    BYTE b = static_cast<BYTE>(source[i]);
    if (output.size() + 1 >= limit) {
      output += "?=\r\n\t";
      output += kOpen;
      limit += 75;
    }
    bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (b == ' ')
      output += '_';
    else if (alnum)
      output += static_cast<char>(b);
    else
      coders::AppendEscape(b, output);
  }
  output += "?=";
}
