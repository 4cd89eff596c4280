// ISupportErrorInfo for a fixed set of interfaces: a caller learns which of the object's
// interfaces leave rich error information on the thread when they fail.
#pragma once

#include "platform/ErrorInfo.h"

template <const IID*... piids>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return ((riid == *piids) || ...) ? S_OK : S_FALSE;
  }

 protected:
  ~ISupportErrorInfoImpl() = default;
};
