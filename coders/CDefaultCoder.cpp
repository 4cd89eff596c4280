// CDefaultCoder: dot stuffing on the way out, dot unstuffing of whole "..\r\n" chunks and the
// dropped final line end on the way in.
#include "coders/CDefaultCoder.h"

namespace coders {

namespace {
constexpr size_t kChunkLimit = 4096;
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
  chunk_.clear();
  complete_.clear();
  haveComplete_ = false;
}

void DotUnstuffCore::Step(const BYTE* data, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    // The arrival of another byte proves that the finished chunk was not the last, so it goes out
    // with its line end intact.
    if (haveComplete_) {
      Emit(complete_, false, out);
      haveComplete_ = false;
    }
    chunk_ += static_cast<char>(data[i]);
    if (data[i] == '\n' || chunk_.size() == kChunkLimit) {
      complete_.swap(chunk_);
      chunk_.clear();
      haveComplete_ = true;
    }
  }
}

// Only here is the last chunk known: the finished one if no byte followed it, otherwise the
// partial one.
void DotUnstuffCore::Finish(std::string& out) {
  if (haveComplete_) Emit(complete_, true, out);  // chunk_ is empty then
  else Emit(chunk_, true, out);
  Reset();
}

void DotUnstuffCore::Emit(std::string& chunk, bool last, std::string& out) {
  if (chunk == "..\r\n") chunk = ".\r\n";
  // Unstuffing has to come before this trimming: a final "..\r\n" first turns into ".\r\n" and
  // then into ".", whereas trimming first would leave ".." unmatched.
  if (last && !chunk.empty() && chunk.back() == '\n') chunk.pop_back();
  if (last && !chunk.empty() && chunk.back() == '\r') chunk.pop_back();
  out += chunk;
  chunk.clear();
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
