// ScannerInput: the layer between a parse's input stream and the scanner's buffer. It reads at
// most 8192 bytes at a time, copies the bytes as read to the raw copy, drops NUL bytes,
// normalises line ends as if the whole stream were one read, and supplies the end line once the
// stream is exhausted, never more bytes than the scanner has room for.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Stream.h"

class ScannerInput {
 public:
  static constexpr ULONG kMaxRead = 8192;
  static constexpr const char* kEndLine = "\r\n.\r\n";

  // Binds the streams for the next parse (neither is owned; rawCopy may be null) and forgets
  // everything buffered from the previous one.
  void Reset(ISequentialStream* input, ISequentialStream* rawCopy);

  // Fills at most room bytes of buffer with normalised text and returns how many. Returns 0
  // only for room 0; after the end of the stream every call supplies (the rest of) the end
  // line. A failed Read throws CDecoderException("input stream read failed") after its bytes
  // went to the raw copy.
  size_t Fill(char* buffer, size_t room);

  bool AtEnd() const { return m_eof; }

 private:
  void ReadMore(size_t room);
  void Normalise(const char* bytes, size_t count);
  void FlushHeldRun();

  ISequentialStream* m_input = nullptr;
  ISequentialStream* m_rawCopy = nullptr;
  bool m_eof = false;
  // Normalised bytes not yet handed to the scanner, from m_pendingPos on.
  std::string m_pending;
  size_t m_pendingPos = 0;
  // CRs held back until the byte after them is known, and the byte before them.
  size_t m_heldCrs = 0;
  char m_lastByte = '\0';
  // Read staging, reused across reads.
  std::string m_chunk;
};
