// IExternalConnection: the count of strong outside connections an object keeps, asked for by
// the platform's marshalling; sinks offer it as a second face.
#pragma once

#include "platform/Unknown.h"

inline constexpr IID IID_IExternalConnection =
    TV_GUID(0x00000019, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

constexpr DWORD EXTCONN_STRONG = 0x0001;
constexpr DWORD EXTCONN_WEAK = 0x0002;
constexpr DWORD EXTCONN_CALLABLE = 0x0004;

struct IExternalConnection : IUnknown {
  static constexpr const IID& kIid = IID_IExternalConnection;
  virtual DWORD AddConnection(DWORD extconn, DWORD reserved) = 0;
  virtual DWORD ReleaseConnection(DWORD extconn, DWORD reserved, BOOL lastReleaseCloses) = 0;

 protected:
  ~IExternalConnection() = default;
};
