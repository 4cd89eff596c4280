// Line ends of part content: a part in a multipart ends before the line end of the delimiter
// line after it, a body that runs to the end keeps all its lines with their line ends, for every
// transfer encoding (Python's email package reads the same messages as the reference); saved
// and loaded again, every part exports the same bytes; imported content comes back as it was
// imported, since the writer gives every delimiter line a line end of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PythonRef.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

const char* const kEncodings[] = {"", "7bit", "8bit", "binary", "quoted-printable", "base64"};

std::string EncodingField(const std::string& encoding) {
  return encoding.empty() ? "" : "Content-Transfer-Encoding: " + encoding + "\r\n";
}

// The encoded body lines of each case, and how the case places them.
struct Placement {
  const char* note;
  std::string (*message)(const std::string& field, const std::string& body);
};

std::string InMultipart(const std::string& field, const std::string& body) {
  return "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n" + field + "\r\n" + body +
         "\r\n--B\r\n\r\nnext\r\n--B--\r\n";
}
std::string LastBeforeCloseWithLf(const std::string& field, const std::string& body) {
  return "Content-Type: multipart/mixed; boundary=B\n\n--B\n" + field + "\n" + body + "\n--B--\n";
}
std::string AtEndOfInput(const std::string& field, const std::string& body) {
  return "Subject: s\r\n" + field + "\r\n" + body;
}

const Placement kPlacements[] = {
    {"in a multipart", InMultipart},
    {"last part, LF line ends", LastBeforeCloseWithLf},
    {"single part at the end of the input", AtEndOfInput},
};

// Body texts as the message carries them, each ending with a line end (a body that runs to the
// end of the input without one gains CR LF from the end line, see below).
std::vector<std::string> BodiesFor(const std::string& encoding) {
  if (encoding == "base64") return {"YWJj\r\n", "YWJjDQo=\r\n", "YWIKDQ0K\r\n", "AAEC/w==\r\n\r\n"};
  if (encoding == "quoted-printable")
    return {"abc\r\n", "abc\r\n\r\n", "caf=E9=\r\n", "a=00b\r\n", "one\r\ntwo=0D=0A\r\n"};
  std::string withNul("x\0y\r\n", 5);
  return {"abc\r\n", "abc\r\n\r\n", "\r\n", "one\r\ntwo\r\n", withNul};
}

// A part's bytes before the charset step (its Export converts them to UTF-16).
std::string BytesOfPart(IMimeBody* part) {
  CHeaderValue* node = static_cast<CMimeBody*>(part)->LiveNode();
  CHeaderValue* content = node ? body_node::GetContent(*node, nullptr, false) : nullptr;
  return content ? content->StreamBytes() : "<none>";
}

CComPtr<IMimeBody> FirstLeaf(const Decoder& d) {
  CComPtr<IMimeBody> body = d.Body();
  return Major(body) == 0 ? Part(body, 0) : body;
}

TEST(ModelBodyLineEnds, ExportGivesWhatPythonReads) {
  std::vector<std::string> messages;
  std::vector<std::string> notes;
  for (const char* encoding : kEncodings)
    for (const Placement& placement : kPlacements)
      for (const std::string& body : BodiesFor(encoding)) {
        std::string text = placement.message(EncodingField(encoding), body);
        if (placement.message == LastBeforeCloseWithLf)
          for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
        messages.push_back(text);
        notes.push_back(std::string(encoding) + ", " + placement.note + ": " + body);
      }
  const auto expected = testsupport::RunPythonEach(R"PY(
import email
from email import policy
def f(d):
    m = email.message_from_bytes(d, policy=policy.default)
    if m.is_multipart():
        m = next(m.iter_parts())
    return m.get_payload(decode=True) or b''
)PY",
                                                   messages);
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(notes[i]);
    Decoder d;
    ASSERT_EQ(d.Load(messages[i]), S_OK);
    EXPECT_EQ(Exported(FirstLeaf(d)), expected[i]);
    // The end line "." of the SMTP form changes nothing.
    Decoder dotted;
    ASSERT_EQ(dotted.Load(messages[i] + ".\r\n"), S_OK);
    EXPECT_EQ(Exported(FirstLeaf(dotted)), expected[i]);
  }
}

// NULs are bytes of a body; in a header, a part's too, they vanish.
TEST(ModelBodyLineEnds, NulsStayInBodiesAndVanishFromHeaders) {
  const std::string text("Subject: a\0b\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
                         "--B\r\nContent-Type: text/pl\0ain; charset=us-\0ascii\r\n"
                         "Content-Transfer-Encoding: binary\r\n\r\n\0a\0\r\n\0\r\n--B--\r\n", 162);
  ASSERT_EQ(text.back(), '\n');
  Decoder d;
  ASSERT_EQ(d.Load(text), S_OK);
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "ab");
  CComPtr<IMimeBody> part = Part(d.Body(), 0);
  EXPECT_EQ(Major(part), 1);
  EXPECT_EQ(Minor(part), 0);
  CComVariant charset;
  ASSERT_EQ(part->get_Charset(&charset), S_OK);
  EXPECT_EQ(TextOf(charset), "us-ascii");
  EXPECT_EQ(BytesOfPart(part), std::string("\0a\0\r\n\0", 6));
}

// A body that runs to the end of the input without a line end: its last line ends with the
// CR LF of the end line, so the SMTP form of the message reads the same.
TEST(ModelBodyLineEnds, ALastLineWithoutALineEndGainsCrLf) {
  for (const char* encoding : {"", "7bit", "8bit", "binary", "quoted-printable"}) {
    SCOPED_TRACE(encoding);
    Decoder d;
    ASSERT_EQ(d.Load("Subject: s\r\n" + EncodingField(encoding) + "\r\nabc\r\nlast"), S_OK);
    EXPECT_EQ(Exported(d.Body()), "abc\r\nlast\r\n");
  }
}

std::vector<std::string> PartExports(const Decoder& d) {
  std::vector<std::string> out;
  CComPtr<IMimeBody> root = d.Body();
  if (Major(root) != 0) return {Exported(root)};
  for (LONG i = 0; i < CountOf(root); ++i) out.push_back(Exported(Part(root, i)));
  return out;
}

TEST(ModelBodyLineEnds, SavedAndLoadedAgainEveryPartExportsTheSame) {
  for (const char* encoding : kEncodings)
    for (const Placement& placement : kPlacements)
      for (const std::string& body : BodiesFor(encoding)) {
        SCOPED_TRACE(std::string(encoding) + ", " + placement.note + ": " + body);
        Decoder first;
        ASSERT_EQ(first.Load(placement.message(EncodingField(encoding), body)), S_OK);
        // A change makes the save go through the writer instead of the copy of the input.
        ASSERT_EQ(first.face->put_Subject(CComVariant(u"changed")), S_OK);
        const std::string saved = first.Save();
        Decoder second;
        ASSERT_EQ(second.Load(saved), S_OK);
        EXPECT_EQ(PartExports(second), PartExports(first));
        ASSERT_EQ(second.face->put_Subject(CComVariant(u"changed")), S_OK);
        EXPECT_EQ(second.Save(), saved) << "the saved text settles";
      }
}

std::string PartOfEncoding(const std::string& encoding) {
  return "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n" + EncodingField(encoding) +
         "\r\nold\r\n--B\r\n\r\nnext\r\n--B--\r\n";
}

void ImportInto(IMimeBody* body, const std::string& bytes) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(body->Import(StreamOf(bytes), VARIANT_FALSE, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
}

TEST(ModelBodyLineEnds, ImportedContentComesBackAfterASave) {
  const std::string anyBytes("\n\r\0\xff\r\nx\n", 8);
  struct Case {
    const char* encoding;
    std::string content;
  };
  const Case cases[] = {
      {"", "abc"}, {"", "abc\r\n"}, {"", "one\r\n\r\ntwo\r\n\r\n"},
      {"7bit", "abc"}, {"7bit", "abc\r\n"}, {"7bit", "\r\n"},
      {"8bit", "caf\xe9\r\nend"}, {"8bit", "caf\xe9\r\n"},
      {"binary", "abc"}, {"binary", "abc\r\n"},
      {"quoted-printable", "caf\xe9 ok\r\nline two"}, {"quoted-printable", "caf\xe9 ok\r\n"},
      {"base64", anyBytes}, {"base64", anyBytes + "\r"}, {"base64", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.content);
    Decoder d;
    ASSERT_EQ(d.Load(PartOfEncoding(c.encoding)), S_OK);
    ImportInto(Part(d.Body(), 0), c.content);
    const std::string saved = d.Save();
    Decoder again;
    ASSERT_EQ(again.Load(saved), S_OK);
    EXPECT_EQ(Exported(Part(again.Body(), 0)), c.content);
    EXPECT_EQ(Exported(Part(again.Body(), 1)), "next");

    // A single-part body's last line gains the CR LF that its "." line needs.
    Decoder single;
    ASSERT_EQ(single.Load("Subject: s\r\n" + EncodingField(c.encoding) + "\r\nold\r\n"), S_OK);
    ImportInto(single.Body(), c.content);
    Decoder reloaded;
    ASSERT_EQ(reloaded.Load(single.Save()), S_OK);
    const bool endsLine = !c.content.empty() && c.content.back() == '\n';
    const bool anyEncoding = std::string(c.encoding) == "base64";
    EXPECT_EQ(Exported(reloaded.Body()), anyEncoding || endsLine ? c.content : c.content + "\r\n");
  }
}

// The delimiter line's own line end follows content that ends with one.
TEST(ModelBodyLineEnds, EveryDelimiterLineGetsItsOwnLineEnd) {
  Decoder d;
  ASSERT_EQ(d.Load(PartOfEncoding("7bit")), S_OK);
  ImportInto(Part(d.Body(), 0), "abc\r\n");
  const std::string saved = d.Save();
  EXPECT_NE(saved.find("\r\n\r\nabc\r\n\r\n--B\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\n\r\nnext\r\n--B--\r\n"), std::string::npos) << saved;
}

// An embedded message's text is its part's content: its single-part body ends where the part
// ends, with or without a last line end, as Python reads it; a body put through the embedded
// message comes back as put after the parent is saved and loaded again.
TEST(ModelBodyLineEnds, EmbeddedMessageBodiesEndWithTheirPart) {
  const std::vector<std::string> bodies = {"hello", "hello\r\n", "one\r\n\r\n", "a\r\n\r\nb"};
  std::vector<std::string> messages;
  for (const std::string& body : bodies)
    messages.push_back("Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
                       "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\n" +
                       body + "\r\n--B--\r\n");
  const auto expected = testsupport::RunPythonEach(R"PY(
import email
from email import policy
def f(d):
    m = email.message_from_bytes(d, policy=policy.default)
    inner = next(m.iter_parts()).get_content()
    return inner.get_payload(decode=True)
)PY",
                                                   messages);
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(bodies[i]);
    Decoder d;
    ASSERT_EQ(d.Load(messages[i]), S_OK);
    CComPtr<IMimeBody> inner = Part(Part(d.Body(), 0), 0);
    EXPECT_EQ(Exported(inner), expected[i]);

    ASSERT_EQ(inner->put_Value(CComBSTR(u"put\r\nlast")), S_OK);
    Decoder again;
    ASSERT_EQ(again.Load(d.Save()), S_OK);
    EXPECT_EQ(ValueOf(Part(Part(again.Body(), 0), 0)), "put\r\nlast");
    const std::string part = Exported(Part(again.Body(), 0));
    EXPECT_TRUE(part.ends_with("Subject: inner\r\n\r\nput\r\nlast")) << part;
  }
}

}  // namespace
