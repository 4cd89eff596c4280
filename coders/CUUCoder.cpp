// CUUCoder: a line-shape state machine over the uuencoded lines. Each character stands for
// (c - 32) mod 64; a line passes only when its declared byte count is fully present and only
// CR, "`", "A", "B" or blanks follow the data (encoders pad the last group with blanks).
#include "coders/CUUCoder.h"

namespace coders {

namespace {

int CharValue(BYTE c) { return (c - 32) & 63; }

// A blank is the padding of the last group as Python's binascii writes it, a "`" the same
// padding in the other common spelling.
bool AllowedAfterData(BYTE b) {
  return b == '\r' || b == '`' || b == 'A' || b == 'B' || b == ' ';
}

}  // namespace

void UUDecodeCore::Reset() {
  state_ = kFirst;
  passing_ = false;
  groupsLeft_ = remainder_ = quadCount_ = 0;
  line_.clear();
}

void UUDecodeCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) Byte(data[i], out);
}

void UUDecodeCore::Byte(BYTE b, std::string& out) {
  switch (state_) {
    case kFirst:
      return StartLine(b, out);
    case kSkipLineEnds:
      if (b == '\r' || b == '\n') return;
      return StartLine(b, out);
    case kData:
      if (b == '\n') {
        passing_ = false;
        return EndLine(out);
      }
      if (b == '\r') {  // the line end came before the data was complete
        passing_ = false;
        state_ = kTrailing;
        return;
      }
      return DataChar(b);
    case kTrailing:
      if (b == '\n') return EndLine(out);
      if (!AllowedAfterData(b)) passing_ = false;
      return;
  }
}

void UUDecodeCore::StartLine(BYTE b, std::string& out) {
  line_.clear();
  quadCount_ = 0;
  if (b == '\n') {
    passing_ = false;
    return EndLine(out);
  }
  if (b == '\r') {  // a line without data
    passing_ = true;
    state_ = kTrailing;
    return;
  }
  int declared = b == '`' ? 0 : b - 32;
  if (declared < 1 || declared > 92) {
    passing_ = false;
    state_ = kTrailing;
    return;
  }
  groupsLeft_ = declared / 3;
  remainder_ = declared % 3;
  passing_ = false;
  state_ = kData;
}

void UUDecodeCore::DataChar(BYTE b) {
  quad_[quadCount_++] = CharValue(b);
  int w = quad_[0], x = quad_[1], y = quad_[2], z = quad_[3];
  if (groupsLeft_ > 0) {
    if (quadCount_ < 4) return;
    line_ += static_cast<char>((w * 4 + x / 16) & 0xFF);
    line_ += static_cast<char>((x * 16 + y / 4) & 0xFF);
    line_ += static_cast<char>((y * 64 + z) & 0xFF);
    quadCount_ = 0;
    if (--groupsLeft_ > 0 || remainder_ > 0) return;
  } else {
    if (quadCount_ < remainder_ + 1) return;
    line_ += static_cast<char>((w * 4 + x / 16) & 0xFF);
    if (remainder_ == 2) line_ += static_cast<char>((x * 16 + y / 4) & 0xFF);
  }
  passing_ = true;
  state_ = kTrailing;
}

void UUDecodeCore::EndLine(std::string& out) {
  if (passing_) out += line_;
  line_.clear();
  passing_ = false;
  state_ = kSkipLineEnds;
}

void UUDecodeCore::Finish(std::string& out) {
  // Input that ends inside a line ends that line: written when it passed.
  if (state_ == kTrailing && passing_) out += line_;
  Reset();
}

}  // namespace coders

void CUUCoder::Decode(IStream* input, IStream* output) {
  coders::UUDecodeCore core;
  coders::RunCore(core, input, output);
}

void CUUCoder::Encode(IStream*, IStream*) {}
