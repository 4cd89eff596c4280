// The blob: filled from a text or a stream, saved and sized through its persistence face,
// the interfaces it answers, its stream face outliving it, and a blob handed as a stream
// object to the decoder and to a body part the way a script does it.
#include <gtest/gtest.h>

#include <string>

#include "interface/Tessaravine.h"
#include "model/CBlob.h"
#include "model/CISSHelper.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"

using testsupport::LateBound;
using testsupport::RegisteredComponent;

namespace {

class ModelBlob : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CBlob::CreateInstance(&m_blob), S_OK);
    ASSERT_EQ(m_blob.QueryInterface(&m_persist), S_OK);
  }
  void TearDown() override {
    m_persist.Release();
    m_blob.Release();
    EXPECT_EQ(ComponentModule().GetLockCount(), 0);
  }

  CComPtr<IStream> Face() {
    CComPtr<IStream> stream;
    EXPECT_EQ(m_blob.QueryInterface(&stream), S_OK);
    return stream;
  }
  // The blob's bytes as Save writes them into a fresh memory stream.
  std::string Saved() {
    CISSHelper out;
    out.AddRef();
    EXPECT_EQ(m_persist->Save(&out, TRUE), S_OK);
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
  }
  ULONGLONG SizeMax() {
    ULARGE_INTEGER size = MakeULargeInteger(~0ull);
    EXPECT_EQ(m_persist->GetSizeMax(&size), S_OK);
    return size.QuadPart;
  }
  static std::string ReadAll(IStream* stream) {
    std::string text;
    char block[64];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got != 0) text.append(block, got);
    return text;
  }

  CComPtr<IBlob> m_blob;
  CComPtr<IPersistStream> m_persist;
};

TEST_F(ModelBlob, AssignStringSavesTheBytesWithoutTerminator) {
  ASSERT_EQ(m_blob->AssignString(CComBSTR(u"abc")), S_OK);
  EXPECT_EQ(Saved(), "abc");
  EXPECT_EQ(SizeMax(), 3u);
  // Assigning again replaces, never appends; ANSI text goes out as its own bytes.
  ASSERT_EQ(m_blob->AssignString(CComBSTR(u"\u00e9")), S_OK);
  EXPECT_EQ(Saved(), "\xe9");
}

TEST_F(ModelBlob, NullOrEmptyTextEmptiesTheBlob) {
  CComBSTR empty(u"");
  for (BSTR text : {static_cast<BSTR>(nullptr), static_cast<BSTR>(empty)}) {
    ASSERT_EQ(m_blob->AssignString(CComBSTR(u"abc")), S_OK);
    EXPECT_EQ(m_blob->AssignString(text), S_OK);
    EXPECT_EQ(Saved(), "");
    EXPECT_EQ(SizeMax(), 0u);
  }
}

TEST_F(ModelBlob, LoadCopiesFromTheSourcesReadPosition) {
  ASSERT_EQ(m_blob->AssignString(CComBSTR(u"old content")), S_OK);
  CISSHelper source;
  source.AddRef();
  source.Write("0123456789", 10, nullptr);
  source.Seek(MakeLargeInteger(4), STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(m_persist->Load(&source), S_OK);
  EXPECT_EQ(Saved(), "456789");
  EXPECT_EQ(m_persist->Load(nullptr), E_POINTER);
  EXPECT_EQ(Saved(), "456789");  // a refused load keeps the bytes
}

TEST_F(ModelBlob, LoadTakesMoreThanOneBlock) {
  std::string big(10000, 'x');
  big[0] = 'a';
  big[9999] = 'z';
  CISSHelper source;
  source.AddRef();
  source.Write(big.data(), static_cast<ULONG>(big.size()), nullptr);
  ASSERT_EQ(m_persist->Load(&source), S_OK);
  EXPECT_EQ(Saved(), big);
  EXPECT_EQ(SizeMax(), big.size());
}

TEST_F(ModelBlob, PositionsAfterSaveAndGetSizeMax) {
  ASSERT_EQ(m_blob->AssignString(CComBSTR(u"abcdef")), S_OK);
  CComPtr<IStream> face = Face();
  // After Save the next write goes to the start, and reads stand at the end.
  Saved();
  ASSERT_EQ(face->Write("XY", 2, nullptr), S_OK);
  EXPECT_EQ(ReadAll(face), "");
  EXPECT_EQ(Saved(), "XYcdef");
  // After GetSizeMax both reads and writes start at 0.
  face->Seek(MakeLargeInteger(0), STREAM_SEEK_END, nullptr);
  EXPECT_EQ(SizeMax(), 6u);
  ASSERT_EQ(face->Write("1", 1, nullptr), S_OK);
  face->Seek(MakeLargeInteger(0), STREAM_SEEK_END, nullptr);
  EXPECT_EQ(SizeMax(), 6u);
  EXPECT_EQ(ReadAll(face), "1Ycdef");
}

TEST_F(ModelBlob, InterfacesItAnswers) {
  struct Row {
    const IID* iid;
    HRESULT hr;
  } rows[] = {{&IID_IBlob, S_OK},           {&IID_IDispatch, S_OK},
              {&IID_IPersistStream, S_OK},  {&IID_IStream, S_OK},
              {&IID_IUnknown, S_OK},        {&IID_IPersist, E_NOINTERFACE},
              {&IID_IPersistStreamInit, E_NOINTERFACE}};
  for (const Row& row : rows) {
    CComPtr<IUnknown> out;
    EXPECT_EQ(m_blob->QueryInterface(*row.iid, reinterpret_cast<void**>(&out)), row.hr);
  }
  // The stream face is the memory stream itself: it knows only the stream interfaces.
  CComPtr<IStream> face = Face();
  CComPtr<IUnknown> out;
  EXPECT_EQ(face->QueryInterface(IID_IBlob, reinterpret_cast<void**>(&out)), E_NOINTERFACE);
  EXPECT_EQ(face->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&out)),
            E_NOINTERFACE);
  EXPECT_EQ(face->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&out)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(m_persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Blob);
  EXPECT_EQ(m_persist->IsDirty(), S_OK);
}

TEST_F(ModelBlob, StreamFaceStaysUsableAfterTheBlobIsReleased) {
  ASSERT_EQ(m_blob->AssignString(CComBSTR(u"kept")), S_OK);
  CComPtr<IStream> face = Face();
  m_persist.Release();
  m_blob.Release();
  // The stream still holds the component while it lives.
  EXPECT_GT(ComponentModule().GetLockCount(), 0);
  EXPECT_EQ(ReadAll(face), "kept");
  ASSERT_EQ(face->Write("!", 1, nullptr), S_OK);
  face->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(ReadAll(face), "kept!");  // AssignString left the write position at the end
  face.Release();
}

// A script's view: the blob by its ProgID, handed to the decoder and to a part.
class ModelBlobScript : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_component.RegisterResult(), S_OK); }
  void TearDown() override { EXPECT_EQ(m_component.CanUnloadNow(), S_OK); }

  static CComPtr<IDispatch> Create(const char16_t* progId) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    CComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
  }
  static std::string SavedText(const LateBound& decoder) {
    LateBound blob(Create(u"Tessaravine.Blob"));
    EXPECT_EQ(decoder.Call(u"Save", {CComVariant(blob.Object())}).value, CComVariant(true));
    CComPtr<IStream> stream;
    EXPECT_EQ(blob.Object()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    std::string text;
    char block[256];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got != 0) text.append(block, got);
    return text;
  }

  RegisteredComponent m_component;
};

TEST_F(ModelBlobScript, DecoderLoadsAndSavesThroughABlob) {
  LateBound blob(Create(u"Tessaravine.Blob"));
  ASSERT_TRUE(blob.Call(u"AssignString", {CComVariant(u"Subject: from a blob\r\n\r\nbody\r\n")})
                  .ok());
  LateBound decoder(Create(u"Tessaravine.Decoder"));
  EXPECT_EQ(decoder.Call(u"Load", {CComVariant(blob.Object())}).value, CComVariant(true));
  EXPECT_EQ(decoder.Get(u"Subject").value, CComVariant(u"from a blob"));
  std::string saved = SavedText(decoder);
  EXPECT_NE(saved.find("Subject: from a blob\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\nbody\r\n"), std::string::npos) << saved;
}

TEST_F(ModelBlobScript, PartImportedByReferenceKeepsTheBlobsBytes) {
  LateBound decoder(Create(u"Tessaravine.Decoder"));
  LateBound body(decoder.Get(u"Body").value);
  ASSERT_TRUE(body);
  {
    LateBound blob(Create(u"Tessaravine.Blob"));
    ASSERT_TRUE(blob.Call(u"AssignString", {CComVariant(u"imported text")}).ok());
    EXPECT_EQ(body.Call(u"Import", {CComVariant(blob.Object()), CComVariant(true)}).value,
              CComVariant(true));
  }
  // The script has let go of the blob; the part still holds its stream.
  EXPECT_EQ(body.Get(u"Value").value, CComVariant(u"imported text"));
  EXPECT_NE(SavedText(decoder).find("imported text"), std::string::npos);
}

TEST_F(ModelBlobScript, PartImportCopiesAndExportFillsABlob) {
  LateBound decoder(Create(u"Tessaravine.Decoder"));
  LateBound body(decoder.Get(u"Body").value);
  LateBound source(Create(u"Tessaravine.Blob"));
  ASSERT_TRUE(source.Call(u"AssignString", {CComVariant(u"copied")}).ok());
  EXPECT_EQ(body.Call(u"Import", {CComVariant(source.Object())}).value, CComVariant(true));
  ASSERT_TRUE(source.Call(u"AssignString", {CComVariant(u"changed later")}).ok());
  LateBound target(Create(u"Tessaravine.Blob"));
  EXPECT_EQ(body.Call(u"Export", {CComVariant(target.Object())}).value, CComVariant(true));
  CComPtr<IPersistStream> persist;
  ASSERT_EQ(target.Object()->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)),
            S_OK);
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 6u);
}

}  // namespace
