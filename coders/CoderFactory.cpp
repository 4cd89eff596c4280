// The coder factories.
#include "coders/CoderFactory.h"

#include "coders/CBase64.h"
#include "coders/CDefaultCoder.h"
#include "coders/CMIMECodeRaw.h"
#include "coders/CQuotedPrintable.h"
#include "coders/CUTF8Coder.h"
#include "coders/CXCoder.h"
#include "coders/CodersInternal.h"

// Turns a numeric transfer encoding or a charset name into a newly allocated coder; the two
// choices are independent and keep no state between calls.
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

CMIMECode* CreateCharsetCoder(const char* charset, bool wide) {
  if (!charset) return nullptr;
  // These two names are caught before the general route, so they do not depend on a code page;
  // "utf-8" is not among them and goes on to CXCoder.
  if (coders::EqualsIgnoreCase(charset, "utf-2") || coders::EqualsIgnoreCase(charset, "utf-fss"))
    return new CUTF8Coder(wide ? CUTF8Coder::kWideMode : CUTF8Coder::kAnsiMode);
  if (*charset == '\0') return nullptr;
  return new CXCoder(charset);
}
