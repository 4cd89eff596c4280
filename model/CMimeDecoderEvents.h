// The decoder's outgoing interfaces: _IMimeDecoderEvents, offered for connection and never
// raised, and _IAccessorEvents, the node events a host listens to (event 4 follows every
// Subject put), whose connection point the host face keeps (host/CProxy_IAccessorEvents.h).
#pragma once

#include "host/CProxy_IAccessorEvents.h"
#include "interface/Tessaravine.h"
#include "platform/ComVariant.h"
#include "platform/ConnectionPoint.h"

template <class T>
class CProxy_IMimeDecoderEvents : public IConnectionPointImpl<T, &DIID__IMimeDecoderEvents> {
 protected:
  ~CProxy_IMimeDecoderEvents() = default;
};
