// CReceived: the view of one Received line of a decoder. A line stays raw text until its date
// or parameters are first read; then a decoder of its own parses the text as one Received
// field and the view keeps the parsed clauses and date in the decoder's entry.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CWaitHandle.h"
#include "model/ReceivedEntry.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"

class CMimeDecoder;
class IBodyOwner;

class CReceived : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CReceived, &CLSID_Received>,
                  public IDispatchImpl<IReceived, &IID_IReceived, &LIBID_TESSARAVINELib, 1, 0> {
 public:
  using InterfaceMap = ComInterfaceMap<ComInterfaceAs<IReceived>, ComInterfaceAs<IDispatch, IReceived>>;
  static HRESULT UpdateRegistry(bool bRegister);

  CReceived();
  ~CReceived();

  // A new view over entry of decoder's Received list; the view holds a reference on the
  // decoder through owner (the decoder's own body-owner face).
  static HRESULT Create(CMimeDecoder* decoder, IBodyOwner* owner, ReceivedEntry* entry,
                        IDispatch** out);

  HRESULT get_Value(BSTR* pVal) override;
  HRESULT put_Value(BSTR newVal) override;
  HRESULT get_Date(VARIANT* pVal) override;
  HRESULT put_Date(VARIANT newVal) override;
  HRESULT get_Parameters(IDispatch** pVal) override;

  // The text the writer puts after "Received: ": the raw text, or the clauses in name order
  // joined by CR LF TAB, then "; " and the date.
  static std::string ValueText(const ReceivedEntry& entry);

 private:
  // The entry, or null once it left the decoder's list (removed, cleared, reset by a load).
  ReceivedEntry* Entry();
  // Parses a raw line through a decoder of its own; S_OK when there was nothing to parse.
  HRESULT Reparse(ReceivedEntry& entry);

  CWaitHandle m_mutex;
  CMimeDecoder* m_pDecoder = nullptr;
  IBodyOwner* m_pOwner = nullptr;
  ReceivedEntry* m_pEntry = nullptr;
  uint64_t m_entrySerial = 0;
};
