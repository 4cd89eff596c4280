// Loaded messages changed through the object model and saved again: the written text after a
// Subject change, a part removed or added, content imported, and a change made inside an
// embedded message, which reaches the parent's part and the parent's saved text.
#include <gtest/gtest.h>

#include <string>

#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "support/ProgramRun.h"

// Loads a message from text, changes it through the object model and compares the complete saved
// text with the text expected. Loaded owns the decoder and gives its body view and saved text,
// StreamOf and BytesOf carry bytes into and out of streams, and Part and Exported reach single
// parts. Most tests save once before the change and build the expectation from that text with
// Between and Replaced, so a change anywhere else in the message fails them as well. Others load
// the saved text again and check that the values survive.
TV_DEFINE_COMPONENT_MODULE()

namespace {

// The tests rely on its layout: three parts counted from 0, with the attachment at 1 and the
// embedded message at 2, divided by "--outer" lines.
const std::string kMixed = testsupport::ReadFileBytes(std::string(TV_TEST_DATA_DIR) +
                                                      "/messages/mixed-nested.eml");

CComPtr<IStream> StreamOf(const std::string& bytes) {
  CISSHelper* stream = new CISSHelper(true);
  // The holder takes its reference before the stream is used and frees it at the end if nobody
  // else holds it.
  CComPtr<IStream> holder(stream);
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  // Writing leaves the position at the end; without going back to the start a load would find
  // nothing to read.
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return holder;
}

// Takes the whole buffer by its size, wherever the stream's position is, and copies it, so the
// result outlives the stream.
std::string BytesOf(CISSHelper& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// A decoder loaded from text, its body view and its saved text.
struct Loaded {
  CComPtr<IMimeDecoder> face;
  // A plain pointer to the same decoder that face keeps alive. It counts no reference, so it is
  // valid only as long as face holds that decoder.
  CComObject<CMimeDecoder>* object = nullptr;

  // CreateInstance hands out an object with no references yet, and the assignment to face takes
  // the first one. It has to come before Load, which could otherwise release the object by a
  // passing reference.
  explicit Loaded(const std::string& text) {
    EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
    face = static_cast<IMimeDecoder*>(object);
    EXPECT_EQ(object->Load(StreamOf(text)), S_OK);
  }
  CComPtr<IMimeBody> Body() const {
    CComVariant body;
    EXPECT_EQ(face->get_Body(&body), S_OK);
    // Anything but an object gives a null view, which the caller has to check before using it.
    CComQIPtr<IMimeBody> view(body.vt == VT_DISPATCH ? body.pdispVal : nullptr);
    return CComPtr<IMimeBody>(view.p);
  }
  std::string Saved() const { return SavedText(object); }

  // Static, so that it can also write the decoder of an embedded message. FALSE asks the save to
  // leave the dirty flag alone, so looking at the text does not disturb the checks of that flag.
  static std::string SavedText(CMimeDecoder* decoder) {
    CISSHelper* out = new CISSHelper(true);
    CComPtr<IStream> holder(out);
    EXPECT_EQ(decoder->Save(holder, FALSE), S_OK);
    return BytesOf(*out);
  }
};

CComPtr<IMimeBody> Part(IMimeBody* body, LONG index) {
  CComVariant item;
  EXPECT_EQ(body->get_Item(index, &item), S_OK);
  CComQIPtr<IMimeBody> part(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
  return CComPtr<IMimeBody>(part.p);
}

// The text with its one occurrence of from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A second occurrence fails the test, since it would be unclear which one the change should have
  // touched. If from is missing, the text comes back unchanged.
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  size_t from = text.find(start);
  // The result includes start but not end. The search goes on behind start because kAttachment
  // itself begins with "--outer\r\n"; searching from its first character would find that line and
  // give an empty piece.
  size_t to = from == std::string::npos ? from : text.find(end, from + start.size());
  if (to == std::string::npos) return std::string();
  return text.substr(from, to - from);
}

// Gives the part's content decoded: for a base64 attachment the original bytes, not the encoded
// text. The call has to succeed in both its result and its flag.
std::string Exported(IMimeBody* part) {
  CISSHelper* out = new CISSHelper(true);
  CComPtr<IStream> holder(out);
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(part->Export(holder, &ok), S_OK);
  EXPECT_TRUE(ok);
  return BytesOf(*out);
}

// Begins with the delimiter line, so a piece cut from here up to the next delimiter takes the
// part's own delimiter with it.
const std::string kAttachment = "--outer\r\nContent-Type: application/octet-stream;";

TEST(ModelSavedMessage, SubjectChangeRewritesOnlyItsLine) {
  Loaded message(kMixed);
  std::string before = message.Saved();
  // Subject puts always store encoded words.
  ASSERT_EQ(message.face->put_Subject(CComVariant(u"Plain words")), S_OK);
  // In a Q-encoded word a blank is written as an underscore, so "Plain words" appears as
  // "Plain_words".
  EXPECT_EQ(message.Saved(), Replaced(before, "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n",
                                      "Subject: =?iso-8859-1?Q?Plain_words?=\r\n"));
}

TEST(ModelSavedMessage, PartsRemovedAndAddedAreWrittenInPlace) {
  Loaded message(kMixed);
  std::string before = message.Saved();
  CComPtr<IMimeBody> body = message.Body();
  // Parts are counted from 0, so this removes the second one, the attachment.
  ASSERT_EQ(body->Remove(1), S_OK);
  std::string attachment = Between(before, kAttachment, "--outer\r\n");
  ASSERT_FALSE(attachment.empty());
  std::string removed = Replaced(before, attachment, "");
  EXPECT_EQ(message.Saved(), removed);

  CComPtr<IDispatch> added;
  ASSERT_EQ(body->AddNew(&added), S_OK);
  CComQIPtr<IMimeBody> part(added);
  ASSERT_EQ(part->put_MajorContentType(CComVariant(u"text")), S_OK);
  ASSERT_EQ(part->put_MinorContentType(CComVariant(u"html")), S_OK);
  ASSERT_EQ(part->put_Value(CComBSTR(u"<p>added</p>")), S_OK);
  // The new part goes in front of the closing "--outer--" line, behind the parts that are there.
  // Its header holds just the type that was put, and a line break divides its text from the
  // delimiter.
  EXPECT_EQ(message.Saved(),
            Replaced(removed, "--outer--\r\n",
                     "--outer\r\nContent-Type: text/html\r\n\r\n<p>added</p>\r\n--outer--\r\n"));
  LONG count = 0;
  ASSERT_EQ(body->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
}

TEST(ModelSavedMessage, ImportedContentIsEncodedWithThePartsEncoding) {
  Loaded message(kMixed);
  std::string before = message.Saved();
  CComPtr<IMimeBody> attachment = Part(message.Body(), 1);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(attachment->Import(StreamOf("new bytes\x01\xff"), VARIANT_FALSE, &ok), S_OK);
  ASSERT_TRUE(ok);
  std::string oldBody = Between(before, "X-Part-Note: kept\r\n\r\n", "--outer\r\n");
  ASSERT_FALSE(oldBody.empty());
  // The 11 imported bytes make three full groups and a rest of two: "new", " by" and "tes" give
  // bmV3, IGJ5 and dGVz, and the last two bytes give Af8=, padded with one sign.
  EXPECT_EQ(message.Saved(), Replaced(before, oldBody, "X-Part-Note: kept\r\n\r\nbmV3IGJ5dGVzAf8=\r\n"));
  EXPECT_EQ(Exported(attachment), "new bytes\x01\xff");
}

TEST(ModelSavedMessage, BodyPutTurnsALoadedMultipartIntoOneTextPart) {
  Loaded message(kMixed);
  CComPtr<IMimeBody> body = message.Body();
  // Taken before the put, so that the test holds a view of a part that is about to be dropped.
  CComPtr<IMimeBody> part = Part(body, 1);
  ASSERT_EQ(message.face->put_Body(CComVariant(u"Only this.")), S_OK);
  LONG count = -1;
  EXPECT_EQ(part->get_Count(&count), E_FAIL);  // the part left the tree
  EXPECT_EQ(body->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  std::string saved = message.Saved();
  size_t header = saved.find("Content-Type: text/plain;");
  ASSERT_NE(header, std::string::npos) << saved;
  // Searching from the Content-Type line on finds the blank line that ends the header. Behind it
  // stand the text and the "." line that closes a top-level message.
  EXPECT_EQ(saved.substr(saved.find("\r\n\r\n", header)),
            "\r\n\r\nOnly this.\r\n.\r\n") << saved;
  EXPECT_NE(saved.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("--outer"), std::string::npos);
}

// Load, save, load the saved text and save again: the second save gives the first.
TEST(ModelSavedMessage, SavedTextLoadsBackToTheSameText) {
  const char* cases[] = {
      // An empty second From field joined to the first one.
      "From: a@b.c\r\nFrom:\r\nSubject: kept?\r\nX-Later: 1\r\n\r\nbody\r\n",
      "Cc: a@b.c\r\nCc:\r\nCc: d@e.f\r\nSubject: three\r\n\r\nbody\r\n",
  };
  for (const char* text : cases) {
    Loaded first(text);
    std::string saved = first.Saved();
    // An empty field joined to an earlier one must not leave a continuation line with nothing but
    // a tab.
    ASSERT_EQ(saved.find("\r\n\t\r\n"), std::string::npos) << saved;
    // The last three characters are the "." and its line break. If they stayed, the second load
    // would take them for body text and the second save would add another such line.
    std::string reloadable = saved.substr(0, saved.size() - 3);  // without the "." line
    Loaded second(reloadable);
    EXPECT_EQ(second.Saved(), saved) << text;
    CComVariant subject;
    ASSERT_EQ(second.face->get_Subject(&subject), S_OK);
    // Subject stands behind the joined fields, so finding it filled shows that the header did not
    // end early on reload.
    EXPECT_NE(std::u16string(subject.bstrVal), u"") << text;
  }
}

TEST(ModelSavedMessage, LongSubjectReadsBackAsPut) {
  const std::u16string subject =
      u"A subject long enough to be folded by the encoder: Gr\u00FC\u00DFe aus K\u00F6ln, once more and more";
  Loaded message(kMixed);
  ASSERT_EQ(message.face->put_Subject(CComVariant(subject.c_str())), S_OK);
  CComVariant got;
  ASSERT_EQ(message.face->get_Subject(&got), S_OK);
  EXPECT_EQ(std::u16string(got.bstrVal), subject);
  std::string saved = message.Saved();
  Loaded reloaded(saved.substr(0, saved.size() - 3));
  // The getter writes over the variant without freeing what it holds, so the old string is
  // released first.
  got.Clear();
  ASSERT_EQ(reloaded.face->get_Subject(&got), S_OK);
  EXPECT_EQ(std::u16string(got.bstrVal), subject);
  // The blank before an unfinished word is text.
  ASSERT_EQ(message.face->put_SubjectRaw(CComVariant(u"=?iso-8859-1?Q?caf=E9?= =?iso-8859-1?Q?open")), S_OK);
  got.Clear();
  ASSERT_EQ(message.face->get_Subject(&got), S_OK);
  // A blank between two complete encoded words is dropped on decoding. Here the second word lacks
  // its closing "?=", so it stays as plain text together with the blank before it, while =E9 in
  // the first becomes é.
  EXPECT_EQ(std::u16string(got.bstrVal), u"caf\u00E9 =?iso-8859-1?Q?open");
}

TEST(ModelSavedMessage, LongFileNamesReadBackAsPut) {
  const std::u16string name =
      u"a long plain file name with many words in it to pass the line length of the writer.txt";
  Loaded message(kMixed);
  CComPtr<IMimeBody> attachment = Part(message.Body(), 1);
  ASSERT_EQ(attachment->put_FileName(CComBSTR(name.c_str())), S_OK);
  // The first round reads the name from the part it was put on, the second from the part loaded
  // back from the saved text.
  for (int round = 0; round < 2; ++round) {
    BSTR fileName = nullptr, partName = nullptr;
    ASSERT_EQ(attachment->get_FileName(&fileName), S_OK);
    ASSERT_EQ(attachment->get_Name(&partName), S_OK);
    EXPECT_EQ(std::u16string(fileName), name);
    // Setting the file name gives the part the same name, so both getters have to agree.
    EXPECT_EQ(std::u16string(partName), name);
    SysFreeString(fileName);
    SysFreeString(partName);
    std::string saved = message.Saved();
    Loaded reloaded(saved.substr(0, saved.size() - 3));
    attachment = Part(reloaded.Body(), 1);
    // Taking over face keeps the reloaded decoder alive when reloaded goes out of scope. object
    // has to be changed with it, as the old decoder may be gone after this line.
    message.face = reloaded.face;  // the second round reads the reloaded part
    message.object = reloaded.object;
  }
}

// The header as the embedded decoder writes it, in its own field order and with the closing blank
// line, so a body can be appended directly.
std::string InnerHeader(const std::string& subject) {
  return "Date: Thu, 17 Dec 2026 16:05:00 +0000\r\n"
         "From: Dave <dave@example.com>\r\n"
         "MIME-Version: 1.0\r\n"
         "Subject: " + subject + "\r\n"
         "Content-Type: text/plain;\r\n\tcharset=\"us-ascii\"\r\n"
         "\r\n";
}

TEST(ModelSavedMessage, EmbeddedMessageChangeReachesTheParentsPartAndText) {
  Loaded message(kMixed);
  std::string before = message.Saved();
  std::string oldInner = Between(before, "From: Dave", "--outer--");
  ASSERT_FALSE(oldInner.empty());
  CComPtr<IMimeBody> messagePart = Part(message.Body(), 2);
  CComPtr<IDispatch> embedded;
  ASSERT_EQ(messagePart->get_EmbeddedMessage(&embedded), S_OK);
  CComQIPtr<IMimeDecoder> inner(embedded);
  ASSERT_TRUE(inner);
  CComVariant subject;
  ASSERT_EQ(inner->get_Subject(&subject), S_OK);
  EXPECT_EQ(std::u16string(subject.bstrVal), u"Inner");
  CComQIPtr<IPersistStream> parentState(message.face);
  // Saving with TRUE into a stream that is thrown away clears the parent's dirty flag, so the S_OK
  // after the next put can only come from the change inside.
  ASSERT_EQ(message.object->Save(StreamOf(""), TRUE), S_OK);
  EXPECT_EQ(parentState->IsDirty(), S_FALSE);

  ASSERT_EQ(inner->put_Subject(CComVariant(u"Changed inside")), S_OK);
  EXPECT_EQ(parentState->IsDirty(), S_OK);
  // The part now holds what the embedded decoder writes (no "." line: it is not top-level),
  // its body as it was loaded.
  std::string innerText = Exported(messagePart);
  EXPECT_EQ(innerText, Loaded::SavedText(static_cast<CMimeDecoder*>(inner.p)));
  // The part's text ends before the delimiter line's line end, and so does its body.
  EXPECT_EQ(innerText, InnerHeader("=?iso-8859-1?Q?Changed_inside?=") + "Inside text.");
  // The line break added here belongs to the delimiter line, which is why the exported text lacks
  // it.
  EXPECT_EQ(message.Saved(), Replaced(before, oldInner, innerText + "\r\n"));

  // A change through the embedded message's own body view goes the same way.
  CComPtr<IMimeBody> innerBody = Part(messagePart, 0);
  ASSERT_EQ(innerBody->put_Value(CComBSTR(u"Rewritten inside.")), S_OK);
  std::string rewritten = InnerHeader("=?iso-8859-1?Q?Changed_inside?=") + "Rewritten inside.";
  EXPECT_EQ(Exported(messagePart), rewritten);
  // The expectation starts again from the first save, so it also shows that the second change
  // replaced the first body and added nothing.
  EXPECT_EQ(message.Saved(), Replaced(before, oldInner, rewritten + "\r\n"));
}

}  // namespace
