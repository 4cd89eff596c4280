// The two coder factories: a transfer coder chosen by a part's numeric Content-Transfer-
// Encoding, a charset coder chosen by its "charset" parameter. Each call returns a new coder
// that belongs to the caller.
#pragma once

#include <memory>

#include "coders/CMIMECode.h"

// 0 7bit, 3 8bit, 4 binary: CDefaultCoder; 1: CQuotedPrintable (body mode); 2: CBase64 with
// line breaks; any other value (callers pass -1 for stored-decoded content or no field): the
// copying coder.
CMIMECode* CreateTransferCoder(LONG encoderType);

// Null for a null or empty name; "utf-2" / "utf-fss" (any case): CUTF8Coder, UTF-16 mode when
// wide is set and ANSI mode otherwise; any other name: CXCoder on the charset's code page (0
// when unknown).
CMIMECode* CreateCharsetCoder(const char* charset, bool wide);

// The same factories with ownership spelled out.
inline std::unique_ptr<CMIMECode> MakeTransferCoder(LONG encoderType) {
  return std::unique_ptr<CMIMECode>(CreateTransferCoder(encoderType));
}
inline std::unique_ptr<CMIMECode> MakeCharsetCoder(const char* charset, bool wide) {
  return std::unique_ptr<CMIMECode>(CreateCharsetCoder(charset, wide));
}
