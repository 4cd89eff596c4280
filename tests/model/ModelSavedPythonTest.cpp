// Saved messages read back by Python's email package, after what an SMTP receiver does to the
// data (the final "." line dropped, one dot taken from each line that begins with one): the
// entity tree, each leaf's type and charset and its decoded content (our UTF-16 Export
// converted to the part's charset) must be what the object model holds. Messages built
// through the object model and loaded messages that were changed are both read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "support/ProgramRun.h"
#include "support/PythonRef.h"
#include "tests/model/ModelLoadSupport.h"

// Checks the writer against an independent reader. Walk flattens the object model into Python
// tuples, CompareWithPython places them beside the saved bytes in a script, and the script parses
// those bytes and prints each difference it finds, so an empty result means agreement. Both sides
// list entities depth first and are matched by position, so the order of Walk must stay that of
// Message.walk. LastReceivedPayload is a narrower check that returns one decoded leaf. The first
// test builds its message from nothing, the second edits a loaded one.
TV_DEFINE_COMPONENT_MODULE()

using testsupport::PythonBytesLiteral;

namespace {

std::string BytesOf(CISSHelper& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// Keeps only the low byte of each UTF-16 unit, so it suits ASCII names such as subtypes and
// charsets, not general text. A null string gives an empty result.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

using loadtest::Decoder;
using loadtest::StreamOf;

CComPtr<IMimeBody> AsBody(IDispatch* dispatch) {
  CComQIPtr<IMimeBody> body(dispatch);
  return CComPtr<IMimeBody>(body.p);
}

CComPtr<IMimeBody> Item(IMimeBody* body, LONG index) {
  CComVariant item;
  EXPECT_EQ(body->get_Item(index, &item), S_OK);
  return AsBody(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
}

// The part is appended behind the existing children, so their indexes do not move. It comes back
// with only its type set; charset, encoding and content are up to the caller.
CComPtr<IMimeBody> Add(IMimeBody* body, const char16_t* major, const char16_t* minor) {
  CComPtr<IDispatch> added;
  EXPECT_EQ(body->AddNew(&added), S_OK);
  CComPtr<IMimeBody> part = AsBody(added);
  EXPECT_EQ(part->put_MajorContentType(CComVariant(major)), S_OK);
  EXPECT_EQ(part->put_MinorContentType(CComVariant(minor)), S_OK);
  return part;
}

// ---- The object model's view of a message, as Python literals

std::string TypeText(const VARIANT& major, const VARIANT& minor) {
  // Each row belongs to the major type at the same index in kMajor, so the two tables must be
  // changed together. For example, major 1 with minor 1 gives text/html, and major 6 with minor 0
  // gives message/rfc822.
  static const std::vector<std::vector<const char*>> kMinor = {
      {"mixed", "parallel", "digest", "alternative"}, {"plain", "html"}, {"gif", "jpeg"},
      {"octet-stream", "postscript"}, {"basic"}, {"mpeg"}, {"rfc822", "partial", "external-body"}};
  static const char* kMajor[] = {"multipart", "text", "image", "application", "audio", "video", "message"};
  // The range check guards the indexing of both tables. A "?" matches no type Python reports, so
  // an unknown value turns up as a difference instead of passing unnoticed.
  if (major.vt != VT_I4 || major.lVal < 0 || major.lVal > 6) return "?";
  const auto& minors = kMinor[static_cast<size_t>(major.lVal)];
  // A minor type may come as a name, which is used as it is, or as a number, which is looked up
  // within the row of its major type.
  std::string minorText = minor.vt == VT_BSTR ? Narrow(minor.bstrVal)
                          : minor.vt == VT_I4 && minor.lVal >= 0 && static_cast<size_t>(minor.lVal) < minors.size()
                              ? minors[static_cast<size_t>(minor.lVal)]
                              : "?";
  return std::string(kMajor[major.lVal]) + "/" + minorText;
}

// Each entity depth first, as Python's Message.walk gives them: (type, whether it is the root
// of an embedded message, charset, content or None). A message part is followed by the root
// of its embedded message.
std::string Utf16Literal(const VARIANT& text) {
  // A missing string is treated as empty. The units are passed as raw memory, two bytes each,
  // which matches the utf-16-le decoding on a little-endian machine and avoids any escaping of
  // non-ASCII text.
  std::u16string value(text.vt == VT_BSTR && text.bstrVal ? text.bstrVal : u"");
  return PythonBytesLiteral(std::string(reinterpret_cast<const char*>(value.data()), value.size() * 2)) +
         ".decode('utf-16-le')";
}

// The entry for an entity is added before those of its children, which gives the depth-first
// order. The subject argument keeps its default of None except for the root of an embedded
// message, and the script uses that to tell such roots apart.
void Walk(IMimeBody* body, std::string& out, const std::string& embeddedSubject = "None") {
  CComVariant major, minor, charset;
  body->get_MajorContentType(&major);
  body->get_MinorContentType(&minor);
  body->get_Charset(&charset);
  std::string type = TypeText(major, minor);
  std::string content = "None";
  // Majors 0 and 6 are multipart and message. They are compared by type and children only, so
  // their content stays None and the script skips the payload check.
  bool container = major.vt == VT_I4 && (major.lVal == 0 || major.lVal == 6);
  if (!container) {
    CISSHelper* exported = new CISSHelper(true);
    CComPtr<IStream> holder(exported);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(body->Export(holder, &ok), S_OK);
    content = PythonBytesLiteral(BytesOf(*exported));
  }
  out += "  (" + PythonBytesLiteral(type) + ".decode(), " + embeddedSubject + ", " +
         PythonBytesLiteral(charset.vt == VT_BSTR ? Narrow(charset.bstrVal) : "") + ".decode(), " +
         content + "),\n";
  if (!container) return;
  LONG count = 0;
  body->get_Count(&count);
  std::string subject = "None";
  CComPtr<IDispatch> embedded;
  // Only a message part with a decoder of its own yields a subject. It is handed down to the
  // children because it belongs to the embedded root, not to the part that wraps it; below a
  // multipart the children get None.
  if (major.lVal == 6 && SUCCEEDED(body->get_EmbeddedMessage(&embedded)) && embedded) {
    CComQIPtr<IMimeDecoder> decoder(embedded);
    CComVariant text;
    if (decoder && SUCCEEDED(decoder->get_Subject(&text))) subject = Utf16Literal(text);
  }
  for (LONG i = 0; i < count; ++i) Walk(Item(body, i), out, subject);
}

// Python's differences from the object model's view, one per line; empty when they agree.
std::string CompareWithPython(const Decoder& message) {
  std::string saved = message.Save();
  CComVariant subject;
  EXPECT_EQ(message.face->get_Subject(&subject), S_OK);
  std::string entities;
  Walk(message.Body(), entities);
  std::string script = "SAVED = " + PythonBytesLiteral(saved) + "\nSUBJECT = " + Utf16Literal(subject) +
                       "\nOURS = [\n" + entities +
                       "]\n" + R"PY(
import email
from email.header import decode_header, make_header

problems = []
lines = SAVED.split(b"\r\n")
if lines[-2:] != [b".", b""]:
    problems.append("no final '.' line of its own: %r" % SAVED[-20:])
lines = [l[1:] if l.startswith(b".") else l for l in lines[:-2]]
msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n")

got = str(make_header(decode_header(msg["Subject"] or "")))
if got != SUBJECT:
    problems.append("subject %r, ours %r" % (got, SUBJECT))
theirs = list(msg.walk())
if len(theirs) != len(OURS):
    problems.append("%d entities, ours %d: %r" % (len(theirs), len(OURS),
                    [p.get_content_type() for p in theirs]))
for i, (part, (kind, subject, charset, content)) in enumerate(zip(theirs, OURS)):
    if part.get_content_type() != kind:
        problems.append("entity %d: %s, ours %s" % (i, part.get_content_type(), kind))
        continue
    embeddedRoot = subject is not None
    if embeddedRoot and str(make_header(decode_header(part["Subject"] or ""))) != subject:
        problems.append("entity %d subject %r, ours %r" % (i, part["Subject"], subject))
    if content is None:
        continue
    if (part.get_content_charset() or "") != charset.lower():
        problems.append("entity %d charset %r, ours %r" % (i, part.get_content_charset(), charset))
    if charset:
        content = content.decode("utf-16-le").encode(charset)
    payload = part.get_payload(decode=True)
    # The object model keeps the line end before a delimiter line in the part's content;
    # RFC 2046, and Python, count it to the delimiter.
    if payload != content and payload + b"\r\n" != content:
        problems.append("entity %d content %r, ours %r" % (i, payload, content))
print("\n".join(problems), end="")
)PY";
  return testsupport::RunPython(script);
}

// The decoded content of the last leaf as Python reads the received text.
std::string LastReceivedPayload(const std::string& saved) {
  // One input is passed, so front is its result. Multipart entities are skipped, and Python counts
  // a parsed message/rfc822 part among them, so the last leaf can lie inside an embedded message.
  return testsupport::RunPythonEach(R"PY(
import email
def f(data):
    lines = [l[1:] if l.startswith(b".") else l for l in data.split(b"\r\n")[:-2]]
    msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n")
    leaves = [p.get_payload(decode=True) for p in msg.walk() if not p.is_multipart()]
    return leaves[-1]
)PY", {saved}).front();
}

TEST(ModelSavedPython, BuiltMessageReadsBackAsBuilt) {
  Decoder message;
  ASSERT_EQ(message.face->put_Subject(CComVariant(u"Gr\u00FC\u00DFe, Stra\u00DFe")), S_OK);
  CComPtr<IMimeBody> root = message.Body();
  ASSERT_EQ(root->put_MajorContentType(CComVariant(u"multipart")), S_OK);
  ASSERT_EQ(root->put_MinorContentType(CComVariant(u"mixed")), S_OK);

  CComPtr<IMimeBody> alternative = Add(root, u"multipart", u"alternative");
  CComPtr<IMimeBody> text = Add(alternative, u"text", u"plain");
  ASSERT_EQ(text->put_Charset(CComVariant(u"iso-8859-1")), S_OK);
  ASSERT_EQ(text->put_Encoding(CComVariant(u"quoted-printable")), S_OK);
  ASSERT_EQ(text->put_Value(CComBSTR(u"Gr\u00FC\u00DFe\r\n.one dot\r\n..two dots\r\n.\r\nend")), S_OK);
  CComPtr<IMimeBody> html = Add(alternative, u"text", u"html");
  ASSERT_EQ(html->put_Value(CComBSTR(u"<p>a</p>\r\n.<p>dot</p>\r\n")), S_OK);

  CComPtr<IMimeBody> attachment = Add(root, u"application", u"octet-stream");
  ASSERT_EQ(attachment->put_Encoding(CComVariant(u"base64")), S_OK);
  ASSERT_EQ(attachment->put_FileName(CComBSTR(u"all-bytes.bin")), S_OK);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(attachment->Import(StreamOf(bytes), VARIANT_FALSE, &ok), S_OK);

  CComPtr<IMimeBody> inner = Add(root, u"message", u"rfc822");
  ASSERT_EQ(inner->put_Value(CComBSTR(u"Subject: inner\r\n"
                                     u"Content-Type: multipart/alternative; boundary=in\r\n\r\n"
                                     u"--in\r\nContent-Type: text/plain\r\n\r\n.inner dot\r\n"
                                     u"--in--\r\n")),
            S_OK);

  EXPECT_EQ(CompareWithPython(message), "") << message.Save();

  // A change inside the built message part is written back into it and sent with its dots
  // doubled once. (A new view reads the part back with both dots, as after any save and
  // reload, so this compares with the text that was put.)
  CComPtr<IMimeBody> innerPart = Item(Item(Item(root, 2), 0), 0);
  ASSERT_EQ(innerPart->put_Value(CComBSTR(u".changed inside\r\n..and here")), S_OK);
  EXPECT_NE(message.Save().find("\r\n\r\n..changed inside\r\n...and here\r\n--in--"), std::string::npos)
      << message.Save();
  EXPECT_EQ(LastReceivedPayload(message.Save()), ".changed inside\r\n..and here");
}

const std::string kMixed = testsupport::ReadFileBytes(std::string(TV_TEST_DATA_DIR) +
                                                      "/messages/mixed-nested.eml");

TEST(ModelSavedPython, ChangedLoadedMessageReadsBackWithItsChanges) {
  Decoder message(kMixed);
  ASSERT_EQ(message.face->put_Subject(CComVariant(u"Ge\u00E4ndert")), S_OK);
  CComPtr<IMimeBody> root = message.Body();
  CComPtr<IMimeBody> attachment = Item(root, 1);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(attachment->Import(StreamOf(std::string("\0\1.\r\n.x", 7)), VARIANT_FALSE, &ok), S_OK);
  CComPtr<IMimeBody> alternative = Item(root, 0);
  ASSERT_EQ(alternative->Remove(1), S_OK);
  CComPtr<IMimeBody> added = Add(root, u"text", u"plain");
  ASSERT_EQ(added->put_Charset(CComVariant(u"utf-8")), S_OK);
  ASSERT_EQ(added->put_Value(CComBSTR(u"\u00E9t\u00E9\r\n.\r\n")), S_OK);
  // A change inside the embedded message reaches the parent's saved text.
  CComPtr<IDispatch> embedded;
  ASSERT_EQ(Item(root, 2)->get_EmbeddedMessage(&embedded), S_OK);
  CComQIPtr<IMimeDecoder> inner(embedded);
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->put_Subject(CComVariant(u"Inner, changed \u00E0 la carte")), S_OK);

  EXPECT_EQ(CompareWithPython(message), "") << message.Save();
}

}  // namespace
