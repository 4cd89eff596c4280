// Code-page conversions with the fallback to the ANSI code page. A destination that is too
// small is reported as a failure and not retried on another code page, which would give a
// different text.
#include "coders/CharsetConversion.h"

#include "platform/CodePage.h"
#include "platform/Handle.h"

namespace {

bool WorthRetrying() { return GetLastError() != ERROR_INSUFFICIENT_BUFFER; }

}  // namespace

int ConvertToUnicode(UINT codePage, const char* source, int sourceLength, WCHAR* destination,
                     int destinationCapacity) {
  if (!source || sourceLength <= 0) return 0;
  int capacity = destination ? destinationCapacity : 0;
  if (destination && capacity <= 0) return 0;
  int count = MultiByteToWideChar(codePage, 0, source, sourceLength, destination, capacity);
  if (count == 0 && codePage != CP_ACP && WorthRetrying())
    count = MultiByteToWideChar(CP_ACP, 0, source, sourceLength, destination, capacity);
  return count;
}

int ConvertFromUnicode(UINT codePage, const WCHAR* source, int sourceLength, char* destination,
                       int destinationCapacity) {
  if (!source || sourceLength <= 0) return 0;
  int capacity = destination ? destinationCapacity : 0;
  if (destination && capacity <= 0) return 0;
  int count = WideCharToMultiByte(codePage, 0, source, sourceLength, destination, capacity, nullptr, nullptr);
  if (count == 0 && codePage != CP_ACP && WorthRetrying())
    count = WideCharToMultiByte(CP_ACP, 0, source, sourceLength, destination, capacity, nullptr, nullptr);
  return count;
}
