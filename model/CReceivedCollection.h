// CReceivedCollection: the decoder's Received lines in message order, as line views made anew
// for each Item; Remove and Clear change the decoder's list and mark it modified.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CWaitHandle.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CMimeDecoder;
class IBodyOwner;

class CReceivedCollection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CReceivedCollection, &CLSID_ReceivedCollection>,
      public IDispatchImpl<IReceivedCollection, &IID_IReceivedCollection, &LIBID_TESSARAVINELib,
                           1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IReceivedCollection>,
                                       ComInterfaceAs<IDispatch, IReceivedCollection>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CReceivedCollection();
  ~CReceivedCollection();

  // The view the decoder's Received get hands out; it holds a reference on the decoder.
  static HRESULT Create(CMimeDecoder* decoder, IBodyOwner* owner, IDispatch** out);

  HRESULT get_Item(LONG Index, IDispatch** pVal) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT Remove(LONG Index) override;
  HRESULT Clear() override;

 private:
  CWaitHandle m_mutex;
  CMimeDecoder* m_pDecoder = nullptr;
  IBodyOwner* m_pOwner = nullptr;
};
