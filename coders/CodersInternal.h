// Shared private pieces of the coders: the incremental core that every stream coder is built
// on, and the loop that drives a core from one stream into another.
#pragma once

#include <optional>
#include <string>

#include "platform/Stream.h"

namespace coders {

// One direction of one coding: Step takes the next chunk of input (any size, as small as one
// byte) and appends what it can already emit; Finish flushes what the end of the input decides;
// Reset makes the core ready for a new input.
class CoderCore {
 public:
  virtual ~CoderCore() = default;
  virtual void Step(const BYTE* data, size_t length, std::string& out) = 0;
  virtual void Finish(std::string& out) = 0;
  virtual void Reset() = 0;
};

// The number of bytes from the input's read position to its end, learned by seeking (the
// position is restored); none when the stream cannot seek.
std::optional<ULONGLONG> InputLength(IStream* input);

// Feeds the input through the core into the output: reads until the input's length (when
// learned) is consumed or a read delivers nothing or fails, then finishes the core.
void RunCore(CoderCore& core, IStream* input, IStream* output, bool learnLength = true);

// Writes bytes to a stream; write results are not examined.
void WriteAll(IStream* output, const std::string& bytes);

// The whole input as bytes, read the way RunCore reads it.
std::string ReadAll(IStream* input);

// ASCII comparison without regard to case (charset names are ASCII).
inline bool EqualsIgnoreCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace coders
