// The receiver of the events an option-value collection sends to a sink, and the link by
// which a sink reaches it: the receiver owns the link and clears it when it goes, so a sink
// that outlives its receiver finds nothing to call instead of freed memory.
#pragma once

#include <memory>

#include "platform/Dispatch.h"

class CAccessorEvents;

class CAccessorEventsCallback {
 public:
  virtual void OnCollectionEvent1(CAccessorEvents* sink, IDispatch* source, VARIANT* item) = 0;
  virtual void OnCollectionEvent2(CAccessorEvents* sink, IDispatch* source, VARIANT* item) = 0;
  virtual void OnCollectionEvent3(CAccessorEvents* sink, IDispatch* source, VARIANT* item) = 0;
  virtual void OnCollectionEvent4(CAccessorEvents* sink, IDispatch* source, VARIANT* item) = 0;
  virtual void OnCollectionEvent5(CAccessorEvents* sink, IDispatch* source, VARIANT* item,
                                  VARIANT_BOOL flag) = 0;
  virtual HRESULT OnCollectionInvoke(CAccessorEvents* sink, DISPID dispid, REFIID riid, LCID lcid,
                                     WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr) = 0;

 protected:
  ~CAccessorEventsCallback() = default;
};

// Shared by a receiver and the sinks it made; target is null once the receiver is gone.
struct AccessorCallbackLink {
  CAccessorEventsCallback* target = nullptr;
};
using AccessorCallbackLinkPtr = std::shared_ptr<AccessorCallbackLink>;
