// An internal interface that a stream answers when what is written into it is SMTP message
// data. The writer then sends what it copies as read (a verbatim copy of the input, content
// loaded and not changed) through the dot rule its encoders apply to their own output, so the
// receiver stores the text line for line, and ends a verbatim copy with one "." line.
#pragma once

#include "platform/Unknown.h"

inline constexpr IID IID_ISmtpDataTarget =
    TV_GUID(0xDA00F2C0, 0x44EC, 0x4458, 0x96, 0x55, 0xB3, 0x2F, 0x61, 0x50, 0x42, 0x58);

// A marker: it has no members of its own.
struct ISmtpDataTarget : IUnknown {
  static constexpr const IID& kIid = IID_ISmtpDataTarget;

 protected:
  ~ISmtpDataTarget() = default;
};

// True when the stream (or the stream it forwards to) takes SMTP data.
inline bool TakesSmtpData(IUnknown* stream) {
  if (!stream) return false;
  void* target = nullptr;
  if (FAILED(stream->QueryInterface(IID_ISmtpDataTarget, &target)) || !target) return false;
  static_cast<IUnknown*>(target)->Release();
  return true;
}
