// The sink an option supplier advises on each option-value collection it hands out: events 1
// to 5 of the accessor events go to the supplier's callbacks. The sink reaches the supplier
// through a link the supplier clears when it goes, so a late event finds no callback and is
// answered DISP_E_MEMBERNOTFOUND.
#pragma once

#include "host/CAccessorEventsCallback.h"
#include "host/CEventSinkImpl.h"

class CAccessorEvents : public CEventSinkImpl {
 public:
  CAccessorEvents(bool deleteOnRelease, const IID& eventIID);

  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

  // The receiver, reached through its link (null: none).
  void SetCallbackLink(AccessorCallbackLinkPtr link) { m_pCallback = std::move(link); }
  CAccessorEventsCallback* Callback() const { return m_pCallback ? m_pCallback->target : nullptr; }

  // When set, every event goes unchanged to the receiver's OnCollectionInvoke.
  bool m_bForwardInvoke = false;

 protected:
  ~CAccessorEvents() override;

 private:
  AccessorCallbackLinkPtr m_pCallback;
};
