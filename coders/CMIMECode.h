// CMIMECode: the one interface through which every transfer and charset conversion runs. A
// coder turns an input stream into an output stream (decode or encode); the buffer operations
// wrap the stream operations for callers that hold bytes in memory.
#pragma once

#include <string>

#include "platform/Stream.h"

class CMIMECode {
 public:
  virtual ~CMIMECode();

  // Reads the input from its read position to its end and writes the result at the output's
  // write position. Neither stream is rewound or closed; nothing is reported.
  virtual void Decode(IStream* input, IStream* output) = 0;

  // Decodes srcLen bytes (-1: NUL-terminated source) and returns the decoded length. With a
  // non-null destination the whole result is copied there, without a terminator: ask first
  // with a null destination when the size is not known to suffice.
  virtual LONG DecodeBuffer(const char* source, char* destination, LONG srcLen);

  virtual void Encode(IStream* input, IStream* output) = 0;

  // Encodes srcLen bytes; the output is the result up to its first NUL byte.
  virtual void EncodeBuffer(const char* source, LONG srcLen, std::string& output);

  // True when the decoded side is UTF-16 text (little-endian code units): Decode writes it
  // and Encode reads it.
  virtual bool IsWideOutput();
};
