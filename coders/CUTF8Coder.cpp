// CUTF8Coder: the UTF-8 cores. The decoder accepts both spellings of a character outside the
// BMP: the four-byte sequence and two three-byte encoded surrogates.
#include "coders/CUTF8Coder.h"

#include "platform/CodePage.h"

namespace {

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUnitLE(uint32_t unit, std::string& out) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

// The RFC 2279 forms, up to six bytes.
void AppendUtf8(uint32_t cp, std::string& out) {
  // Each call adds one continuation byte carrying six bits. For 20AC the lead byte is E0 | 2 = E2,
  // then shift 6 gives 82 and shift 0 gives AC.
  auto cont = [&](int shift) { out += static_cast<char>(0x80 | ((cp >> shift) & 0x3F)); };
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    cont(0);
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    cont(6), cont(0);
  } else if (cp < 0x200000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    cont(12), cont(6), cont(0);
  } else if (cp < 0x4000000) {
    out += static_cast<char>(0xF8 | (cp >> 24));
    cont(18), cont(12), cont(6), cont(0);
  } else {
    out += static_cast<char>(0xFC | ((cp >> 30) & 0x01));
    cont(24), cont(18), cont(12), cont(6), cont(0);
  }
}

// One ANSI byte as a code point through the system ANSI code page (0 when that gives nothing).
uint32_t AnsiByteToCodePoint(BYTE b) {
  WCHAR unit = 0;
  char c = static_cast<char>(b);
  return MultiByteToWideChar(CP_ACP, 0, &c, 1, &unit, 1) == 1 ? unit : 0;
}

// A surrogate pair is passed with a count of 2 so that the code page conversion sees both halves
// as one character.
BYTE UnitsToAnsiByte(const WCHAR* units, int count) {
  char bytes[8];
  int n = WideCharToMultiByte(CP_ACP, 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
  return n > 0 ? static_cast<BYTE>(bytes[0]) : 0;
}

}  // namespace

BYTE WideCharToAnsiByte(WCHAR unit) { return UnitsToAnsiByte(&unit, 1); }

namespace coders {

void Utf8EncodeCore::Reset() {
  partial_ = -1;
  highSurrogate_ = 0;
}

// In ANSI mode each byte stands alone. In UTF-16 mode a unit may be split between two calls, so
// its first byte waits in partial_, where -1 means none because 0 is a valid byte.
void Utf8EncodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    if (!wide_) {
      AppendUtf8(AnsiByteToCodePoint(data[i]), out);
      continue;
    }
    if (partial_ < 0) {
      partial_ = data[i];
      continue;
    }
    Unit(static_cast<uint32_t>(partial_) | (static_cast<uint32_t>(data[i]) << 8), out);
    partial_ = -1;
  }
}

void Utf8EncodeCore::Unit(uint32_t unit, std::string& out) {
  if (highSurrogate_ != 0) {
    uint32_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (IsLow(unit)) {
      // For D83D followed by DE00 this is 10000 + F400 + 200 = 1F600.
      AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
      return;
    }
    // The held high surrogate found no partner, so it is written by itself. The current unit is
    // then handled normally and may become the next one held.
    AppendUtf8(high, out);
  }
  if (IsHigh(unit)) {
    highSurrogate_ = unit;
    return;
  }
  AppendUtf8(unit, out);
}

void Utf8EncodeCore::Finish(std::string& out) {
  // The input ended while a high surrogate was still waiting, so it is written alone and not lost.
  if (highSurrogate_ != 0) AppendUtf8(highSurrogate_, out);
  Reset();  // a trailing half unit is dropped
}

void Utf8DecodeCore::Reset() {
  value_ = 0;
  needed_ = 0;
}

// A lead byte stores its payload bits and the number of bytes to follow; each later byte shifts in
// six more. E2 82 AC goes from 2 to 82 to 20AC. Both fields persist between calls, so a sequence
// may cross a chunk boundary.
void Utf8DecodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    BYTE b = data[i];
    if (needed_ > 0) {
      value_ = (value_ << 6) | (b & 0x3F);  // the form 10xxxxxx is not checked
      if (--needed_ == 0) Emit(value_, out);
      continue;
    }
    if (b < 0x80) Emit(b, out);
    else if ((b & 0xE0) == 0xC0) value_ = b & 0x1F, needed_ = 1;
    else if ((b & 0xF0) == 0xE0) value_ = b & 0x0F, needed_ = 2;
    else if ((b & 0xF8) == 0xF0) value_ = b & 0x07, needed_ = 3;
    else if ((b & 0xFC) == 0xF8) value_ = b & 0x03, needed_ = 4;
    else if ((b & 0xFE) == 0xFC) value_ = b & 0x01, needed_ = 5;
    // else: a stray continuation byte, FE or FF: skipped
  }
}

void Utf8DecodeCore::Emit(uint32_t value, std::string& out) {
  bool pair = value > 0xFFFF && value <= 0x10FFFF;
  WCHAR units[2] = {static_cast<WCHAR>(value & 0xFFFF), 0};
  if (pair) {
    // The inverse of the encoder's pairing: 1F600 less 10000 is F600, whose upper bits 3D give
    // D83D and whose lower ten bits 200 give DE00.
    units[0] = static_cast<WCHAR>(0xD800 + ((value - 0x10000) >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + ((value - 0x10000) & 0x3FF));
  }
  if (wide_) {
    // Two surrogates encoded as separate three-byte sequences arrive here one by one and are
    // written in turn, so together they form a normal pair in the output.
    AppendUnitLE(units[0], out);
    if (pair) AppendUnitLE(units[1], out);
    return;
  }
  // ASCII is copied directly; only values from 80 up go through the system code page, and each
  // yields exactly one byte.
  if (value < 0x80) {
    out += static_cast<char>(value);
    return;
  }
  out += static_cast<char>(UnitsToAnsiByte(units, pair ? 2 : 1));
}

}  // namespace coders

void CUTF8Coder::Decode(IStream* input, IStream* output) {
  // The mode is read at each call, so changing it affects the next conversion.
  coders::Utf8DecodeCore core(mode == kWideMode);
  coders::RunCore(core, input, output);
}

void CUTF8Coder::Encode(IStream* input, IStream* output) {
  coders::Utf8EncodeCore core(mode == kWideMode);
  coders::RunCore(core, input, output);
}
