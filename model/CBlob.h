// CBlob: the creatable byte container ("Tessaravine.Blob"). A script fills it from a text or
// another stream and hands it to any member that takes a stream object; its IStream face is
// its memory stream itself, which may outlive the blob while someone still holds it.
#pragma once

#include "interface/Tessaravine.h"
#include "model/CISSHelper.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"
#include "platform/Stream.h"

class CBlob : public CComObjectRootEx<CComMultiThreadModel>,
              public CComCoClass<CBlob, &CLSID_Blob>,
              public IDispatchImpl<IBlob, &IID_IBlob, &LIBID_TESSARAVINELib, 1, 0>,
              public IPersistStream {
 public:
  // IBlob, IDispatch and IPersistStream (not IPersist) are the blob's own; IStream goes to
  // the memory stream, which answers for itself from then on.
  struct InterfaceMap {
    using Own = ComInterfaceMap<ComInterfaceAs<IBlob>, ComInterfaceAs<IDispatch, IBlob>,
                                ComInterfaceAs<IPersistStream>>;
    template <class T>
    static IUnknown* Identity(T* self) {
      return Own::Identity(self);
    }
    template <class T>
    static HRESULT Query(T* self, REFIID riid, void** ppv) {
      if (ppv && riid == IID_IStream) return self->QueryStream(ppv);
      return Own::Query(self, riid, ppv);
    }
  };

  static HRESULT UpdateRegistry(bool bRegister);

  CBlob() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // IBlob
  HRESULT AssignString(BSTR strBlob) override;

  // IPersistStream
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* pStm) override;
  HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  HRESULT QueryStream(void** ppv);

 protected:
  ~CBlob() = default;

 private:
  // The bytes; the blob holds one reference, so a client's reference keeps them alive.
  CISSHelper* m_stream = nullptr;
};
