// Shared pieces of the host-face tests: a decoder made by its class, a recording sink of the
// accessor events, a connection helper and the bytes of a stream.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/CMimeDecoder.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ConnectionPoint.h"
#include "platform/Stream.h"

namespace hosttest {

inline CComPtr<IMimeDecoder> NewDecoder(CMimeDecoder** object = nullptr) {
  CComObject<CMimeDecoder>* decoder = nullptr;
  EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&decoder), S_OK);
  CComPtr<IMimeDecoder> face(decoder);
  if (object) *object = decoder;
  return face;
}

inline std::u16string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR) return u"<not a text>";
  return std::u16string(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
}

// The object's identity (its IUnknown), without a reference.
inline IUnknown* Identity(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* unknown = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))))
    return nullptr;
  unknown->Release();
  return unknown;
}

inline std::u16string TextOf(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

// A host sink of the accessor events: records each call's DISPID and arguments; a hook may
// run inside the call.
class CRecordingSink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;

  // Objects are kept by identity only: a sink that held its source would keep it alive.
  struct Call {
    DISPID dispid;
    std::vector<VARTYPE> types;     // in calling order
    std::vector<CComVariant> args;  // in calling order; objects left VT_EMPTY
    std::vector<IUnknown*> objects;  // identities of the object arguments, no reference
  };

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Call call{dispid, {}, {}, {}};
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& arg = params->rgvarg[i];
      call.types.push_back(arg.vt);
      bool object = arg.vt == VT_DISPATCH || arg.vt == VT_UNKNOWN;
      if (object) call.objects.push_back(Identity(arg.punkVal));
      call.args.emplace_back(object ? CComVariant() : CComVariant(arg));
    }
    calls.push_back(call);
    if (during) during();
    return failing ? E_FAIL : S_OK;
  }

  std::vector<Call> calls;
  bool failing = false;
  std::function<void()> during;
};

inline CComPtr<CComObject<CRecordingSink>> NewSink() {
  CComObject<CRecordingSink>* sink = nullptr;
  EXPECT_EQ(CComObject<CRecordingSink>::CreateInstance(&sink), S_OK);
  return CComPtr<CComObject<CRecordingSink>>(sink);
}

inline CComPtr<IConnectionPoint> PointOf(IUnknown* source, REFIID events) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  EXPECT_TRUE(container);
  if (container) {
    EXPECT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  }
  return point;
}

inline DWORD Advise(IUnknown* source, REFIID events, IUnknown* sink) {
  CComPtr<IConnectionPoint> point = PointOf(source, events);
  DWORD cookie = 0;
  if (point) {
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  }
  return cookie;
}

// Every byte of the stream from its start; the stream is left at its end.
inline std::vector<BYTE> BytesOf(IStream* stream) {
  std::vector<BYTE> bytes;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  BYTE chunk[256];
  for (;;) {
    ULONG read = 0;
    if (FAILED(stream->Read(chunk, sizeof chunk, &read)) || read == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + read);
  }
  return bytes;
}

}  // namespace hosttest
