// The node's connection point for the accessor events and its fire operations. Sinks are
// asked for IDispatch, not for the event interface; every connected sink is called in
// connection order, and one that unadvises itself or another during its call does not
// disturb the walk.
#pragma once

#include "interface/Tessaravine.h"
#include "platform/ComVariant.h"
#include "platform/ConnectionPoint.h"

template <class T>
class CProxy_IAccessorEvents
    : public IConnectionPointImpl<T, &DIID__IAccessorEvents, &IID_IDispatch> {
 public:
  LONG Fire_Event1(IDispatch* source, const VARIANT& item) { return Fire(1, source, item); }
  LONG Fire_Event2(IDispatch* source, const VARIANT& item) { return Fire(2, source, item); }
  LONG Fire_Event3(IDispatch* source, const VARIANT& item) { return Fire(3, source, item); }
  LONG Fire_Event4(IDispatch* source, const VARIANT& value) { return Fire(4, source, value); }
  LONG Fire_Event5(IDispatch* source, const VARIANT& item, bool flag) {
    return Fire(5, source, item, &flag);
  }

 protected:
  ~CProxy_IAccessorEvents() = default;

 private:
  // A failing sink does not stop the others. The result is the 32-bit value of the last
  // sink's result.
  LONG Fire(DISPID dispid, IDispatch* source, const VARIANT& item, const bool* flag = nullptr) {
    LONG last = 0;
    this->template ForEachSink<IDispatch>([&](IDispatch* sink) {
      // Arguments in reverse order: [flag,] item, source.
      CComVariant args[3];
      UINT count = 0;
      if (flag) {
        args[count].vt = VT_BOOL;
        args[count].boolVal = *flag ? VARIANT_TRUE : VARIANT_FALSE;
        ++count;
      }
      if (FAILED(VariantCopy(&args[count], &item))) return;
      ++count;
      args[count].vt = VT_DISPATCH;
      args[count].pdispVal = source;
      if (source) source->AddRef();
      ++count;
      DISPPARAMS params{args, nullptr, count, 0};
      CComVariant result;
      sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                   nullptr, nullptr);
      last = result.vt == VT_I4 ? result.lVal : 0;
    });
    return last;
  }
};
