// Helpers of the load tests: a decoder made directly, message texts as streams, the thread's
// error description, the root body view and its parts, and what a save writes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/BodyNode.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/CMimeDecoder.h"
#include "platform/Bstr.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"

namespace loadtest {

inline std::string Narrow(const char16_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += static_cast<char>(text[i]);
  return out;
}

inline std::string Narrow(BSTR text) { return text ? Narrow(text, SysStringLen(text)) : ""; }

inline std::string TextOf(const VARIANT& v) {
  return v.vt == VT_BSTR ? Narrow(v.bstrVal) : std::string("<vt ") + std::to_string(v.vt) + ">";
}

inline LONG LongOf(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : -999; }

// The description of the thread's error information; empty when there is none. Taking it
// clears it, as for any client.
inline std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::string out = Narrow(text);
  SysFreeString(text);
  return out;
}

inline void ClearError() { SetErrorInfo(0, nullptr); }

// A memory stream holding text, read from its start.
inline CComPtr<IStream> StreamOf(const std::string& text) {
  auto* stream = new CISSHelper(true);
  CComPtr<IStream> ref(stream);
  stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return ref;
}

inline std::string Bytes(IStream* stream) {
  if (!stream) return "<none>";
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  std::string out;
  char chunk[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) out.append(chunk, got);
  return out;
}

inline std::string DataPath(const std::string& relative) {
  return std::string(TV_TEST_DATA_DIR) + "/" + relative;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline CComBSTR Bstr(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  return CComBSTR(wide.c_str());
}

// One decoder made directly, with its faces.
struct Decoder {
  CComObject<CMimeDecoder>* object = nullptr;
  CComPtr<IMimeDecoder> face;
  CComPtr<IPersistStream> persist;

  Decoder() {
    EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
    face = object;
    face->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
  }
  // A decoder that has loaded text, which it must take.
  explicit Decoder(const std::string& text) : Decoder() { EXPECT_EQ(Load(text), S_OK); }
  CMimeDecoder* operator->() const { return object; }

  HRESULT Load(const std::string& text) { return persist->Load(StreamOf(text)); }

  // Load(StreamObject) with a memory stream; the outcome. The method asks its object only for
  // IStream (QueryInterface, the first slot of every interface), so the stream stands in for a
  // script's stream object.
  bool LoadObject(const std::string& text) {
    CComPtr<IStream> stream = StreamOf(text);
    VARIANT_BOOL outcome = VARIANT_FALSE;
    EXPECT_EQ(face->Load(reinterpret_cast<IDispatch*>(static_cast<IStream*>(stream)), &outcome),
              S_OK);
    return outcome == VARIANT_TRUE;
  }

  CComPtr<IMimeBody> Body() const {
    CComVariant v;
    EXPECT_EQ(face->get_Body(&v), S_OK);
    CComPtr<IMimeBody> body;
    if (v.vt == VT_DISPATCH && v.pdispVal)
      v.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&body));
    return body;
  }

  std::string Save() const {
    auto* out = new CISSHelper(true);
    CComPtr<IStream> ref(out);
    EXPECT_EQ(persist->Save(out, FALSE), S_OK);
    return Bytes(out);
  }

  std::string Get(HRESULT (IMimeDecoder::*get)(VARIANT*)) const {
    CComVariant v;
    HRESULT hr = (face->*get)(&v);
    if (FAILED(hr)) return "<failed>";
    return TextOf(v);
  }
};

// The content of the decoder's tree as stored, whether or not a view would show it.
inline std::string BodyText(const Decoder& d) {
  CHeaderValue* content = body_node::GetContent(d->m_Body, nullptr, false);
  return content ? content->StreamBytes() : "<none>";
}

inline CComPtr<IMimeBody> Part(IMimeBody* body, LONG index) {
  CComPtr<IMimeBody> part;
  if (!body) return part;
  CComVariant v;
  if (FAILED(body->get_Item(index, &v)) || v.vt != VT_DISPATCH || !v.pdispVal) return part;
  v.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&part));
  return part;
}

inline LONG CountOf(IMimeBody* body) {
  LONG count = -1;
  if (body) body->get_Count(&count);
  return count;
}

inline LONG Major(IMimeBody* body) {
  CComVariant v;
  if (!body || FAILED(body->get_MajorContentType(&v))) return -999;
  return LongOf(v);
}

inline LONG Minor(IMimeBody* body) {
  CComVariant v;
  if (!body || FAILED(body->get_MinorContentType(&v))) return -999;
  return LongOf(v);
}

inline std::string ValueOf(IMimeBody* body) {
  if (!body) return "<none>";
  CComBSTR value;
  if (FAILED(body->get_Value(&value))) return "<failed>";
  return Narrow(value);
}

inline std::string FileNameOf(IMimeBody* body) {
  if (!body) return "<none>";
  CComBSTR name;
  if (FAILED(body->get_FileName(&name))) return "<failed>";
  return Narrow(name);
}

// The decoded bytes of a part's content.
inline std::string Exported(IMimeBody* body) {
  if (!body) return "<none>";
  auto* out = new CISSHelper(true);
  CComPtr<IStream> ref(out);
  VARIANT_BOOL ok = VARIANT_FALSE;
  if (FAILED(body->Export(out, &ok)) || ok != VARIANT_TRUE) return "<export failed>";
  return Bytes(out);
}

}  // namespace loadtest
