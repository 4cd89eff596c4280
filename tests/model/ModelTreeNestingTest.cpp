// Messages nested in messages: every level gets a decoder of its own until 63 decoders stand
// above one; below that the part stays a single part whose content is the rest of the text.
#include <gtest/gtest.h>

#include <string>

#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

// Loads one message nested deeper than the limit and walks down it, going from each decoder to its
// body view and on to the embedded decoder until there is none. What the last decoder holds then
// shows where the nesting stopped and that the remaining text was kept.
TV_DEFINE_COMPONENT_MODULE()

namespace {

CComPtr<IStream> StreamOf(const std::string& bytes) {
  CISSHelper* stream = new CISSHelper(true);
  CComPtr<IStream> holder(stream);
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return holder;
}

CComPtr<IMimeBody> BodyOf(IMimeDecoder* decoder) {
  CComVariant body;
  EXPECT_EQ(decoder->get_Body(&body), S_OK);
  CComQIPtr<IMimeBody> view(body.vt == VT_DISPATCH ? body.pdispVal : nullptr);
  return CComPtr<IMimeBody>(view.p);
}

// Builds from the leaf outwards, so level 0 is the outermost message and the leaf lies inside
// level levels - 1. With 70 the levels run from 0 to 69, past the limit.
std::string Nested(int levels) {
  std::string text = "Subject: leaf\r\n\r\nleaf text\r\n";
  for (int i = levels - 1; i >= 0; --i)
    text = "Subject: level " + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n" + text;
  return text;
}

TEST(ModelTreeNesting, EmbeddedDecodersStopSixtyThreeLevelsDown) {
  CComObject<CMimeDecoder>* object = nullptr;
  ASSERT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
  CComPtr<IMimeDecoder> top(static_cast<IMimeDecoder*>(object));
  ASSERT_EQ(object->Load(StreamOf(Nested(70))), S_OK);

  CComPtr<IMimeDecoder> decoder = top;
  int embedded = 0;
  for (;;) {
    CComPtr<IMimeBody> body = BodyOf(decoder);
    ASSERT_TRUE(body);
    CComPtr<IDispatch> next;
    ASSERT_EQ(body->get_EmbeddedMessage(&next), S_OK);
    if (!next) {
      LONG count = -1;
      EXPECT_EQ(body->get_Count(&count), S_OK);
      EXPECT_EQ(count, 0);
      CComVariant subject;
      ASSERT_EQ(decoder->get_Subject(&subject), S_OK);
      // The top decoder is level 0, so 63 steps down lead to level 63, and its undivided content
      // must begin with level 64.
      EXPECT_EQ(std::u16string(subject.bstrVal), u"level 63");
      BSTR rest = nullptr;
      ASSERT_EQ(body->get_Value(&rest), S_OK);
      EXPECT_EQ(std::u16string(rest).rfind(u"Subject: level 64\r\n", 0), 0u);
      SysFreeString(rest);
      break;
    }
    CComQIPtr<IMimeDecoder> inner(next);
    ASSERT_TRUE(inner);
    decoder = inner;
    ++embedded;
    // Ends the otherwise unbounded loop if the limit is not applied.
    ASSERT_LE(embedded, 63);
  }
  EXPECT_EQ(embedded, 63);
  EXPECT_EQ(static_cast<CMimeDecoder*>(decoder.p)->GetParentDepth(), 63);
}

}  // namespace
