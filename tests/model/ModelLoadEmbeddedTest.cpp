// Message parts: a message/rfc822 part shows the root view of a decoder of its own, loaded
// from the part; a part whose message does not parse stays a single part; each view of the
// part builds its own decoder; an embedded message with uuencoded sections converts and
// writes itself back into its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComModule.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

std::string WithPart(const std::string& inner) {
  return "Subject: outer\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
         "\r\n"
         "--b1\r\n"
         "\r\n"
         "cover text\r\n"
         "--b1\r\n"
         "Content-Type: message/rfc822\r\n"
         "\r\n" +
         inner +
         "--b1--\r\n"
         ".\r\n";
}

const std::string kInner =
    "Subject: inner\r\n"
    "Content-Type: multipart/alternative; boundary=\"b2\"\r\n"
    "\r\n"
    "--b2\r\n"
    "\r\n"
    "one\r\n"
    "--b2\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>two</p>\r\n"
    "--b2--\r\n";

CComPtr<IMimeDecoder> EmbeddedOf(IMimeBody* part) {
  CComPtr<IDispatch> message;
  CComPtr<IMimeDecoder> decoder;
  if (part && SUCCEEDED(part->get_EmbeddedMessage(&message)) && message)
    message->QueryInterface(IID_IMimeDecoder, reinterpret_cast<void**>(&decoder));
  return decoder;
}

TEST(ModelLoadEmbedded, MessagePartShowsTheEmbeddedRootView) {
  Decoder d;
  ASSERT_EQ(d.Load(WithPart(kInner)), S_OK);
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_EQ(CountOf(root), 2);
  CComPtr<IMimeBody> part = Part(root, 1);
  EXPECT_EQ(Major(part), 6);
  EXPECT_EQ(CountOf(part), 1);

  // Item on the message part gives the embedded message's root, whatever the index.
  CComPtr<IMimeBody> inner = Part(part, 7);
  ASSERT_TRUE(inner);
  EXPECT_EQ(Major(inner), 0);
  EXPECT_EQ(Minor(inner), 3);
  ASSERT_EQ(CountOf(inner), 2);
  EXPECT_EQ(ValueOf(Part(inner, 1)), "<p>two</p>");

  CComPtr<IMimeDecoder> embedded = EmbeddedOf(part);
  ASSERT_TRUE(embedded);
  CComVariant subject;
  ASSERT_EQ(embedded->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), "inner");
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE) << "reading an embedded message changes nothing";
}

TEST(ModelLoadEmbedded, EachViewOfThePartLoadsItsOwnDecoder) {
  Decoder d;
  ASSERT_EQ(d.Load(WithPart(kInner)), S_OK);
  CComPtr<IMimeBody> root = d.Body();
  CComPtr<IMimeBody> first = Part(root, 1), second = Part(root, 1);
  CComPtr<IMimeDecoder> a = EmbeddedOf(first), b = EmbeddedOf(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.p, b.p);
  ASSERT_EQ(a->put_Subject(CComVariant(u"changed in one")), S_OK);
  CComVariant subject;
  ASSERT_EQ(b->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), "inner") << "the other decoder was loaded before the change";
}

TEST(ModelLoadEmbedded, PartWhoseMessageDoesNotParseStaysASinglePart) {
  const std::string broken = "Subject: s\r\nContent-Type: multipart/mixed\r\nX-Next: y\r\n\r\n";
  Decoder d;
  ASSERT_EQ(d.Load(WithPart(broken)), S_OK) << "the outer message parses";
  CComPtr<IMimeBody> part = Part(d.Body(), 1);
  ASSERT_TRUE(part);
  EXPECT_EQ(CountOf(part), 0);
  CComVariant item;
  EXPECT_EQ(part->get_Item(0, &item), E_INVALIDARG);
  EXPECT_FALSE(EmbeddedOf(part));
  // Up to the line end that belongs to the next delimiter line.
  EXPECT_EQ(ValueOf(part), broken.substr(0, broken.size() - 2)) << "its text stays readable";
}

// Opening the part converts the embedded message's uuencoded section; the converted message
// goes back into the parent's part, which is then modified and writes the new text.
TEST(ModelLoadEmbedded, EmbeddedUuencodeConversionWritesBackIntoTheParent) {
  const std::string inner = "Subject: inner files\r\n\r\nbefore\r\nbegin 644 a.txt\r\n!80``\r\nend\r\n";
  Decoder d;
  ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_TRUE), S_OK);
  ASSERT_EQ(d.Load(WithPart(inner)), S_OK);
  ASSERT_NE(d->m_pRawInput, nullptr);
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);

  CComPtr<IMimeBody> part = Part(d.Body(), 1);
  CComPtr<IMimeBody> innerRoot = Part(part, 0);
  ASSERT_TRUE(innerRoot);
  ASSERT_EQ(CountOf(innerRoot), 2);
  EXPECT_EQ(Exported(Part(innerRoot, 1)), "a");
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  EXPECT_EQ(d->m_pRawInput, nullptr) << "the parent's verbatim copy is out of date";
  const std::string partText = ValueOf(part);
  EXPECT_NE(partText.find("multipart/mixed"), std::string::npos) << partText;
  EXPECT_EQ(partText.find("begin 644"), std::string::npos) << partText;
}

// Each level of nesting is built once, when it is opened: a view of a level builds nothing
// below it, so walking a deep chain of message parts builds one decoder per level (the module
// counts the decoders alive; the walk holds every level it opened).
TEST(ModelLoadEmbedded, DeeplyNestedMessagesBuildOneDecoderPerLevelOpened) {
  std::string message;
  const int depth = 40;
  for (int i = 0; i < depth; ++i)
    message += "Subject: l" + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n";
  message += "Subject: leaf\r\n\r\nx\r\n";
  Decoder d;
  ASSERT_EQ(d.Load(message), S_OK);
  const LONG before = ComponentModule().GetLockCount();
  std::vector<CComPtr<IMimeDecoder>> opened;
  CComPtr<IMimeBody> level = d.Body();
  for (int i = 1; i <= depth && level; ++i) {
    CComPtr<IMimeDecoder> embedded = EmbeddedOf(level);
    ASSERT_TRUE(embedded) << "level " << i;
    EXPECT_EQ(ComponentModule().GetLockCount(), before + i) << "decoders built on opening level " << i;
    // Asking again, for the level's body or the part's message, builds nothing more.
    CComVariant body, again;
    ASSERT_EQ(embedded->get_Body(&body), S_OK);
    ASSERT_EQ(embedded->get_Body(&again), S_OK);
    EXPECT_EQ(EmbeddedOf(level).p, embedded.p);
    EXPECT_EQ(ComponentModule().GetLockCount(), before + i) << "level " << i << " asked again";
    ASSERT_EQ(body.vt, VT_DISPATCH);
    level.Release();
    body.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&level));
    opened.push_back(embedded);
  }
  ASSERT_TRUE(level);
  EXPECT_EQ(ValueOf(level), "x\r\n");
}

}  // namespace
