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

// A byte's six bits already moved to its place in a quantum, one table per place; a byte
// outside the alphabet sets a bit no quantum has, so one test checks all four.
constexpr uint32_t kNotInAlphabet = 1u << 24;

struct QuantumTables {
  uint32_t place[4][256];
  constexpr QuantumTables() : place() {
    for (int p = 0; p < 4; ++p)
      for (int c = 0; c < 256; ++c) {
        int value = AlphabetValue(static_cast<BYTE>(c));
        place[p][c] = value < 0 ? kNotInAlphabet : static_cast<uint32_t>(value) << (18 - 6 * p);
      }
  }
};

constexpr QuantumTables kQuantumTables;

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
  // Room for the most the chunk can make, written through a pointer and trimmed at the end.
  size_t start = out.size();
  out.resize(start + (length + 3) / 4 * 3 + 3);
  char* const base = out.data();
  char* put = base + start;
  size_t i = 0;
  while (i < length) {
    // Between quanta, four alphabet bytes in a row make three bytes at once.
    if (bitCount_ == 0) {
      while (i + 4 <= length) {
        uint32_t quantum = kQuantumTables.place[0][data[i]] | kQuantumTables.place[1][data[i + 1]] |
                           kQuantumTables.place[2][data[i + 2]] | kQuantumTables.place[3][data[i + 3]];
        if (quantum & kNotInAlphabet) break;
        put[0] = static_cast<char>(quantum >> 16);
        put[1] = static_cast<char>(quantum >> 8);
        put[2] = static_cast<char>(quantum);
        put += 3;
        i += 4;
      }
      if (i == length) break;
    }
    int value = kDecodeTable.value[data[i++]];
    if (value < 0) continue;
    bits_ = (bits_ << 6) | static_cast<uint32_t>(value);
    bitCount_ += 6;
    if (bitCount_ >= 8) {
      bitCount_ -= 8;
      *put++ = static_cast<char>((bits_ >> bitCount_) & 0xFF);
    }
    bits_ &= (1u << bitCount_) - 1;
  }
  out.resize(static_cast<size_t>(put - base));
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
