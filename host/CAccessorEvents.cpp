// The accessor-event sink: events 1 to 4 carry the collection that changed as their first
// argument, event 5 also a flag; each goes to the receiver's callback for it.
#include "host/CAccessorEvents.h"

#include "platform/ComVariant.h"

CAccessorEvents::CAccessorEvents(bool deleteOnRelease, const IID& eventIID)
    : CEventSinkImpl(eventIID, deleteOnRelease) {}

CAccessorEvents::~CAccessorEvents() = default;

HRESULT CAccessorEvents::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                UINT* argErr) {
  CAccessorEventsCallback* callback = Callback();
  if (m_bForwardInvoke && callback)
    return callback->OnCollectionInvoke(this, dispid, riid, lcid, flags, params, result, excepInfo,
                                        argErr);
  if (!callback) return DISP_E_MEMBERNOTFOUND;
  if (dispid < 1 || dispid > 5) return DISP_E_MEMBERNOTFOUND;
  // Arguments counted but not given would be read from nowhere.
  if (!params || (params->cArgs > 0 && !params->rgvarg)) return E_INVALIDARG;
  UINT needed = dispid == 5 ? 3 : 2;
  if (params->cArgs < needed) return S_OK;
  VARIANT* args = params->rgvarg;
  UINT last = params->cArgs - 1;  // the first argument in calling order
  CComVariant source;
  if (FAILED(VariantCopyInd(&source, &args[last])) || source.vt != VT_DISPATCH) return S_OK;
  // The callback may release the collection, and with it this sink's last reference.
  AddRef();
  VARIANT* item = &args[last - 1];
  switch (dispid) {
    case 1:
      callback->OnCollectionEvent1(this, source.pdispVal, item);
      break;
    case 2:
      callback->OnCollectionEvent2(this, source.pdispVal, item);
      break;
    case 3:
      callback->OnCollectionEvent3(this, source.pdispVal, item);
      break;
    case 4:
      callback->OnCollectionEvent4(this, source.pdispVal, item);
      break;
    default:
      callback->OnCollectionEvent5(this, source.pdispVal, item, args[last - 2].boolVal);
      break;
  }
  Release();
  return S_OK;
}
