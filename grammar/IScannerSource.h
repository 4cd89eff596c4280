// What the scanner of a parser instance reads from the decoder its parse is bound to: the input
// stream, the raw copy that a top-level load fills with every byte read, and the two flags that
// store header fields raw. The decoder (or a test) implements it; the pool binds it.
#pragma once

struct IStream;

class IScannerSource {
 public:
  virtual ~IScannerSource() = default;

  // The stream the parse reads; null reads as an exhausted stream.
  virtual IStream* Input() = 0;
  // The raw copy of the input, or null when none is collected.
  virtual IStream* RawCopy() = 0;
  // Set in a top-level parse: address, date and Received fields are stored raw, and the bytes
  // read go to the raw copy.
  virtual bool DeferFields() = 0;
  // Content-Type (other than multipart) and Content-Disposition values are stored raw.
  virtual bool DeferContentFields() = 0;
};
