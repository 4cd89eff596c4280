// CBase64: Base64 encoding and decoding as incremental cores; the stream operations only
// drive them.
#include "coders/CBase64.h"

namespace coders {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;

constexpr int AlphabetValue(BYTE c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The alphabet value of every byte, -1 for a byte outside it, so decoding looks each up once.
struct DecodeTable {
  signed char value[256];
  constexpr DecodeTable() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = static_cast<signed char>(AlphabetValue(static_cast<BYTE>(c)));
  }
};

constexpr DecodeTable kDecodeTable;

}  // namespace

void Base64EncodeCore::Reset() {
  bits_ = 0;
  bitCount_ = 0;
  written_ = 0;
  column_ = 0;
  endsWithBreak_ = false;
}

void Base64EncodeCore::Emit(unsigned value, std::string& out) {
  out += kAlphabet[value & 63];
  ++written_;
  ++column_;
  endsWithBreak_ = false;
  if (column_ == kLineLength && !singleLine_) {
    out += "\r\n";
    column_ = 0;
    endsWithBreak_ = true;
  }
}

void Base64EncodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    bits_ = (bits_ << 8) | data[i];
    bitCount_ += 8;
    while (bitCount_ >= 6) {
      bitCount_ -= 6;
      Emit(bits_ >> bitCount_, out);
    }
    bits_ &= (1u << bitCount_) - 1;
  }
}

void Base64EncodeCore::Finish(std::string& out) {
  if (bitCount_ > 0) Emit(bits_ << (6 - bitCount_), out);
  bitCount_ = 0;
  bits_ = 0;
  // Pads do not advance the column; 76 is a multiple of 4, so a pad never follows a break.
  while (written_ % 4 != 0) {
    out += '=';
    ++written_;
    endsWithBreak_ = false;
  }
  if (!singleLine_ && !endsWithBreak_) out += "\r\n";
}

void Base64DecodeCore::Reset() {
  bits_ = 0;
  bitCount_ = 0;
}

void Base64DecodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  out.reserve(out.size() + length / 4 * 3 + 3);
  size_t i = 0;
  while (i < length) {
    // Between quanta, four alphabet bytes in a row make three bytes at once.
    if (bitCount_ == 0 && i + 4 <= length) {
      int a = kDecodeTable.value[data[i]], b = kDecodeTable.value[data[i + 1]];
      int c = kDecodeTable.value[data[i + 2]], d = kDecodeTable.value[data[i + 3]];
      if ((a | b | c | d) >= 0) {
        uint32_t quantum = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                           (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
        const char bytes[3] = {static_cast<char>(quantum >> 16), static_cast<char>(quantum >> 8),
                               static_cast<char>(quantum)};
        out.append(bytes, 3);
        i += 4;
        continue;
      }
    }
    int value = kDecodeTable.value[data[i++]];
    if (value < 0) continue;
    bits_ = (bits_ << 6) | static_cast<uint32_t>(value);
    bitCount_ += 6;
    if (bitCount_ >= 8) {
      bitCount_ -= 8;
      out += static_cast<char>((bits_ >> bitCount_) & 0xFF);
    }
    bits_ &= (1u << bitCount_) - 1;
  }
}

}  // namespace coders

void CBase64::Decode(IStream* input, IStream* output) {
  coders::Base64DecodeCore core;
  coders::RunCore(core, input, output);
}

void CBase64::Encode(IStream* input, IStream* output) {
  coders::Base64EncodeCore core(singleLine);
  coders::RunCore(core, input, output);
}
