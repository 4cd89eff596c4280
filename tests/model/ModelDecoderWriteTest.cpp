// Saving a message built through the decoder: its fields, a text body through the Body put and
// a multipart through the body view, written by IPersistStream::Save, SaveToFile, Save with a
// stream object and MessageHeader; the dirty flag around saves that work and saves that fail.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

std::string Bytes(const CISSHelper& s) {
  return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize());
}

// A memory stream whose writes fail.
class FailingStream : public CISSHelper {
 public:
  HRESULT Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_MEDIUMFULL;
  }
};

CComVariant Text(const char16_t* text) { return CComVariant(text); }

struct Decoder {
  CComObject<CMimeDecoder>* object = nullptr;
  CComPtr<IMimeDecoder> face;
  CComPtr<IPersistStream> persist;
  Decoder() {
    EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
    face = object;
    face->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    EXPECT_EQ(face->put_Subject(Text(u"Greetings")), S_OK);
    EXPECT_EQ(face->put_From(Text(u"ann@example.org")), S_OK);
    EXPECT_EQ(face->put_To(Text(u"bob@example.org")), S_OK);
    // A fixed instant and zone, so the Date line does not depend on the machine.
    object->m_Date.SetDateTime(2, 1, 2024, 10, 20, 30, "+0000");
  }
  CComPtr<IMimeBody> Body() {
    CComVariant v;
    EXPECT_EQ(face->get_Body(&v), S_OK);
    CComPtr<IMimeBody> body;
    if (v.vt == VT_DISPATCH && v.pdispVal)
      v.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&body));
    return body;
  }
  std::string Save(BOOL clearDirty = TRUE) {
    CISSHelper out;
    out.AddRef();
    EXPECT_EQ(persist->Save(&out, clearDirty), S_OK);
    return Bytes(out);
  }
  // An address list writes each item after a blank; the Subject put stores encoded words.
  std::string HeaderLines() const {
    return std::string("Date: ") + object->m_Date.ToText() +
           "\r\nFrom: ann@example.org\r\nTo:  bob@example.org\r\nMIME-Version: 1.0\r\n"
           "Subject: =?iso-8859-1?Q?Greetings?=\r\n";
  }
};

std::string Boundary(const std::string& text) {
  std::smatch m;
  std::regex re("boundary=\"([^\"]+)\"");
  return std::regex_search(text, m, re) ? m[1].str() : std::string();
}

TEST(ModelDecoderWrite, TextBodyThroughBodyPut) {
  Decoder d;
  EXPECT_EQ(d.face->put_Body(CComVariant(static_cast<int32_t>(5))), E_FAIL);
  ASSERT_EQ(d.face->put_Body(Text(u"Hello there.\r\n.dot line\r\n")), S_OK);
  std::string text = d.Save();
  EXPECT_EQ(text, d.HeaderLines() +
                      "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                      "\r\nHello there.\r\n=2Edot line\r\n.\r\n")
      << text;
  // The body view reads back what the put stored.
  CComPtr<IMimeBody> body = d.Body();
  ASSERT_TRUE(body);
  CComBSTR value;
  ASSERT_EQ(body->get_Value(&value), S_OK);
  EXPECT_EQ(std::u16string(value, value.Length()), u"Hello there.\r\n.dot line\r\n");
}

TEST(ModelDecoderWrite, MultipartBuiltThroughTheBodyView) {
  Decoder d;
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_TRUE(root);
  ASSERT_EQ(root->put_MajorContentType(Text(u"multipart")), S_OK);
  ASSERT_EQ(root->put_MinorContentType(Text(u"mixed")), S_OK);
  for (const char16_t* content : {u"first", u"second"}) {
    CComPtr<IDispatch> added;
    ASSERT_EQ(root->AddNew(&added), S_OK);
    CComPtr<IMimeBody> part;
    added->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&part));
    ASSERT_TRUE(part);
    ASSERT_EQ(part->put_Value(CComBSTR(content)), S_OK);
  }
  std::string text = d.Save();
  std::string b = Boundary(text);
  ASSERT_FALSE(b.empty()) << text;
  EXPECT_EQ(text, d.HeaderLines() +
                      "Content-Type: multipart/mixed;\r\n\tboundary=\"" + b + "\"\r\n\r\n"
                      "This message is in MIME format. Since your mail reader does not understand\r\n"
                      "this format, some or all of this message may not be legible.\r\n\r\n"
                      "--" + b + "\r\n\r\nfirst\r\n"
                      "--" + b + "\r\n\r\nsecond\r\n"
                      "--" + b + "--\r\n\r\n.\r\n")
      << text;
}

TEST(ModelDecoderWrite, DirtyFlagAroundSaves) {
  Decoder d;
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  d.Save(FALSE);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);  // fClearDirty FALSE keeps it
  d.Save(TRUE);
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
  // A change through a body view marks the decoder again.
  ASSERT_EQ(d.face->put_Body(Text(u"x")), S_OK);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  // A failing target: the save reports it and the message stays changed.
  FailingStream failing;
  failing.AddRef();
  EXPECT_EQ(d.persist->Save(&failing, TRUE), STG_E_MEDIUMFULL);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(d.face->Save(static_cast<IDispatch*>(nullptr), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(d.persist->Save(nullptr, TRUE), E_INVALIDARG);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
}

TEST(ModelDecoderWrite, SaveToFileAndMessageHeader) {
  Decoder d;
  ASSERT_EQ(d.face->put_Body(Text(u"Body text\r\n")), S_OK);
  std::string expected = d.Save(FALSE);
  std::string path = testing::TempDir() + "/tess-decoder-write.eml";
  CComBSTR wide(std::u16string(path.begin(), path.end()).c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(d.face->SaveToFile(wide, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
  std::ifstream file(path, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  EXPECT_EQ(read.str(), expected);
  std::remove(path.c_str());

  std::string missing = "/nonexistent-dir/x.eml";
  CComBSTR bad(std::u16string(missing.begin(), missing.end()).c_str());
  ASSERT_EQ(d.face->SaveToFile(bad, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);

  CComBSTR header;
  ASSERT_EQ(d.face->get_MessageHeader(&header), S_OK);
  std::string headerText(header.Length(), '\0');
  for (size_t i = 0; i < headerText.size(); ++i) headerText[i] = static_cast<char>(header[i]);
  EXPECT_EQ(headerText, expected.substr(0, expected.find("\r\n\r\n") + 2) + ".\r\n");
}

TEST(ModelDecoderWrite, ViewsOfTheDecoder) {
  Decoder d;
  // Each Body get makes a new view over the same tree.
  CComPtr<IMimeBody> first = d.Body();
  CComPtr<IMimeBody> second = d.Body();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.p, second.p);
  ASSERT_EQ(first->put_Value(CComBSTR(u"shared")), S_OK);
  CComBSTR value;
  ASSERT_EQ(second->get_Value(&value), S_OK);
  EXPECT_EQ(std::u16string(value, value.Length()), u"shared");
  CComPtr<IDispatch> received;
  ASSERT_EQ(d.face->get_Received(&received), S_OK);
  CComPtr<IReceivedCollection> lines;
  ASSERT_TRUE(received);
  received->QueryInterface(IID_IReceivedCollection, reinterpret_cast<void**>(&lines));
  ASSERT_TRUE(lines);
  LONG count = -1;
  ASSERT_EQ(lines->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(d.face->get_Received(nullptr), E_POINTER);
  // After a failed load the Body get gives an empty value.
  d.object->m_bParseFailed = true;
  CComVariant body(u"stale");
  ASSERT_EQ(d.face->get_Body(&body), S_OK);
  EXPECT_EQ(body.vt, VT_EMPTY);
  d.object->m_bParseFailed = false;
}

}  // namespace
