// CMIMECodeRaw: the copying coder. Both directions copy the input unchanged; it carries
// verbatim message copies, imports, raw field texts and unknown transfer encodings.
#pragma once

#include "coders/CMIMECode.h"

class CMIMECodeRaw : public CMIMECode {
 public:
  void Decode(IStream* input, IStream* output) override;
  void Encode(IStream* input, IStream* output) override;
};
