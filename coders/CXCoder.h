// CXCoder: a charset coder through a code page: charset bytes on the encoded side, UTF-16
// code units (little-endian) on the decoded side. The whole input is converted at once, so
// stateful charsets (iso-2022-jp, utf-7) keep their shift state across the text.
#pragma once

#include "coders/CMIMECode.h"

class CXCoder : public CMIMECode {
 public:
  // The code page comes from the charset lookup once, here; 0 when the name is unknown.
  explicit CXCoder(const char* charset);
  explicit CXCoder(UINT codePage) : codePage(codePage) {}

  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
  bool IsWideOutput() override { return true; }

  UINT codePage;
};
