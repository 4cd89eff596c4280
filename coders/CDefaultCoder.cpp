// CDefaultCoder: dot stuffing on the way out, dot unstuffing of whole "..\r\n" lines and the
// dropped final line end on the way in.
#include "coders/CDefaultCoder.h"

#include <string_view>

namespace coders {

namespace {
constexpr char kDoubledDotLine[] = "..\r\n";
}

void DotStuffCore::Reset() {
  lineStart_ = true;
  wroteAny_ = false;
  lastWritten_ = '\n';
}

// Line-start state survives from one call to the next, so a dot that opens a new block of data is
// still doubled when the previous block ended in a line end.
void DotStuffCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(data[i]);
    if (lineStart_ && c == '.') out += '.';
    out += c;
    lineStart_ = c == '\r' || c == '\n';
  }
  if (length) {
    wroteAny_ = true;
    lastWritten_ = static_cast<char>(data[length - 1]);
  }
}

// Empty input stays empty because nothing was written, while "a" becomes "a" plus CR LF.
void DotStuffCore::Finish(std::string& out) {
  if (wroteAny_ && lastWritten_ != '\n') out += "\r\n";
}

void DotUnstuffCore::Reset() {
  lineStart_ = true;
  candidate_.clear();
  lineEnd_.clear();
}

void DotUnstuffCore::Step(const BYTE* data, size_t length, std::string& out) {
  out.reserve(out.size() + length + 4);
  size_t i = 0;
  while (i < length) {
    const char c = static_cast<char>(data[i]);
    if (lineStart_) {
      ++i;
      // Only a line that starts with a dot can be the doubled-dot line.
      if (candidate_.empty() && c != '.') {
        Put(c, out);
        continue;
      }
      candidate_ += c;
      if (candidate_ == kDoubledDotLine) candidate_ = ".\r\n";
      else if (std::string_view(kDoubledDotLine).starts_with(candidate_)) continue;
      std::string line;
      line.swap(candidate_);
      lineStart_ = false;
      for (char held : line) Put(held, out);
      continue;
    }
    if (c == '\r' || c == '\n') {
      Put(c, out);
      ++i;
      continue;
    }
    // The rest of the line up to its line end goes out as one run, after the line end held.
    size_t start = i;
    while (i < length && data[i] != '\r' && data[i] != '\n') ++i;
    out += lineEnd_;
    lineEnd_.clear();
    out.append(reinterpret_cast<const char*>(data + start), i - start);
  }
}

// Bytes go out at once, except a trailing CR, LF or CR LF, which waits to see whether it ends
// the input.
void DotUnstuffCore::Put(char c, std::string& out) {
  if (c == '\n' && lineEnd_ == "\r") {
    lineEnd_ += c;
  } else if (c == '\r' || c == '\n') {
    out += lineEnd_;
    lineEnd_.assign(1, c);
  } else {
    out += lineEnd_;
    lineEnd_.clear();
    out += c;
  }
  lineStart_ = c == '\n';
}

void DotUnstuffCore::Finish(std::string& out) {
  std::string line;
  line.swap(candidate_);
  for (char held : line) Put(held, out);
  if (!lineEnd_.empty() && lineEnd_.back() == '\n') lineEnd_.pop_back();
  if (!lineEnd_.empty() && lineEnd_.back() == '\r') lineEnd_.pop_back();
  out += lineEnd_;
  Reset();
}

}  // namespace coders

void CDefaultCoder::Decode(IStream* input, IStream* output) {
  coders::DotUnstuffCore core;
  coders::RunCore(core, input, output);
}

void CDefaultCoder::Encode(IStream* input, IStream* output) {
  coders::DotStuffCore core;
  coders::RunCore(core, input, output);
}
