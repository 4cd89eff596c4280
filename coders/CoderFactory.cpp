// The coder factories.
#include "coders/CoderFactory.h"

#include "coders/CBase64.h"
#include "coders/CDefaultCoder.h"
#include "coders/CMIMECodeRaw.h"
#include "coders/CQuotedPrintable.h"

CMIMECode* CreateTransferCoder(LONG encoderType) {
  switch (encoderType) {
    case 0:
    case 3:
    case 4:
      return new CDefaultCoder();
    case 1:
      return new CQuotedPrintable(CQuotedPrintable::kBodyMode);
    case 2:
      return new CBase64(/*singleLine=*/false);
    default:
      return new CMIMECodeRaw();
  }
}

CMIMECode* CreateCharsetCoder(const char*, bool) { return nullptr; }
