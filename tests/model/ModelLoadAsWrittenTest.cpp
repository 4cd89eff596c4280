// Header texts read as their sender wrote them: folds keep their blanks, display names hold
// dots, quotes stay in unstructured text and leave quoted strings, decoded words are not
// decoded again, an empty line ends every header (so an embedded or body text that begins like
// a header stays where it is), and a dropped header line takes its continuation lines along.
// Each message is read by Python's email package as well, and read again after a save.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LateBound.h"
#include "support/PythonRef.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;
using testsupport::LateBound;

namespace {

class ModelLoadAsWritten : public testing::Test {
 protected:
  // Address gets make their address objects by ProgID.
  static void SetUpTestSuite() { s_component = std::make_unique<testsupport::RegisteredComponent>(); }
  static void TearDownTestSuite() { s_component.reset(); }
  void SetUp() override { ASSERT_EQ(s_component->RegisterResult(), S_OK); }

  static std::unique_ptr<testsupport::RegisteredComponent> s_component;
};

std::unique_ptr<testsupport::RegisteredComponent> ModelLoadAsWritten::s_component;

// "name|address" of each entry; the address without the brackets a route address keeps.
std::string AddressesOf(IMimeDecoder* decoder, HRESULT (IMimeDecoder::*get)(VARIANT*)) {
  CComVariant value;
  if (FAILED((decoder->*get)(&value)) || value.vt != VT_DISPATCH) return "<none>";
  std::string out;
  for (const CComVariant& item : LateBound(value).Items()) {
    LateBound address(item);
    std::string text = TextOf(address.Get(u"Address").value);
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
    out += (out.empty() ? "" : ", ") + TextOf(address.Get(u"Name").value) + "|" + text;
  }
  return out;
}

// What one message reads as, in the form the Python script below prints.
std::string ReadAs(IMimeDecoder* decoder) {
  CComVariant subject;
  decoder->get_Subject(&subject);
  return "subject=" + TextOf(subject) + "\nfrom=" + AddressesOf(decoder, &IMimeDecoder::get_From) +
         "\nto=" + AddressesOf(decoder, &IMimeDecoder::get_To) + "\n";
}

const char* const kPythonReadAs = R"PY(
import email, email.policy
def f(d):
    m = email.message_from_bytes(d, policy=email.policy.default)
    def addresses(name):
        h = m[name]
        return ', '.join(a.display_name + '|' + a.addr_spec for a in h.addresses) if h else ''
    s = m['subject']
    return ('subject=' + (str(s) if s else '') + '\nfrom=' + addresses('from') +
            '\nto=' + addresses('to') + '\n').encode('latin-1', 'surrogateescape')
)PY";

struct Case {
  const char* note;
  std::string message;
  std::string readsAs;
};

std::string Header(const std::string& subject, const std::string& from, const std::string& to) {
  return "Subject: " + subject + "\r\nFrom: " + from + "\r\nTo: " + to + "\r\n\r\nbody\r\n";
}

const Case kCases[] = {
    {"a folded subject keeps the blanks of its folds",
     Header("Hello\r\n World and\r\n\tmore", "a@x.test", "b@x.test"),
     "subject=Hello World and\tmore\nfrom=|a@x.test\nto=|b@x.test\n"},
    {"a fold inside a quoted name keeps its blank",
     Header("s", "\"John\r\n Doe\" <j@x.test>", "\"a\r\n\t b\" <x@y.test>"),
     "subject=s\nfrom=John Doe|j@x.test\nto=a\t b|x@y.test\n"},
    {"the blanks between two encoded words still vanish",
     Header("=?utf-8?q?a?=\r\n =?utf-8?q?b?= c\r\n d", "a@x.test", "b@x.test"),
     "subject=ab c d\nfrom=|a@x.test\nto=|b@x.test\n"},
    {"display names with dots",
     Header("s", "John X. Doe <j@x.test>", "Mary Q. Public <m@x.test>, J.R.R. Tolkien <t@x.test>"),
     "subject=s\nfrom=John X. Doe|j@x.test\nto=Mary Q. Public|m@x.test, J.R.R. Tolkien|t@x.test\n"},
    // Python keeps 8-bit header bytes as they are; they read here as Latin-1 (the ANSI code
    // page where the two agree).
    {"8-bit bytes of a display name keep their letters",
     Header("s", "J\xfcrgen M\xfcller <jm@x.test>", "\xc9. Zola <ez@x.test>, \"G\xe9rard\" <g@x.test>"),
     "subject=s\nfrom=J\xfcrgen M\xfcller|jm@x.test\nto=\xc9. Zola|ez@x.test, G\xe9rard|g@x.test\n"},
    {"a dotted local part is no name", Header("s", "john.q.doe@x.test", "J. Doe <j.doe@x.test>"),
     "subject=s\nfrom=|john.q.doe@x.test\nto=J. Doe|j.doe@x.test\n"},
    {"unstructured text keeps quotes and backslashes",
     Header("He said \"hi\" to a\\b", "\"A \\\"B\\\" C\" <c@d.test>", "\"x\\\\y\" <x@y.test>"),
     "subject=He said \"hi\" to a\\b\nfrom=A \"B\" C|c@d.test\nto=x\\y|x@y.test\n"},
    {"a decoded text that looks like an encoded word stays",
     Header("=?us-ascii?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?=", "=?utf-8?q?=22q=22?= <q@x.test>",
            "b@x.test"),
     "subject==?utf-8?q?x?=\nfrom=\"q\"|q@x.test\nto=|b@x.test\n"},
};

TEST_F(ModelLoadAsWritten, FieldsReadAsPythonReadsThem) {
  std::vector<std::string> messages;
  for (const Case& c : kCases) messages.push_back(c.message);
  const std::vector<std::string> python = testsupport::RunPythonEach(kPythonReadAs, messages);
  ASSERT_EQ(python.size(), messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.note);
    EXPECT_EQ(python[i], c.readsAs) << "Python's reading";
    Decoder d;
    ASSERT_EQ(d.Load(c.message), S_OK);
    EXPECT_EQ(ReadAs(d.face), c.readsAs);
    Decoder again;
    ASSERT_EQ(again.Load(d.Save()), S_OK);
    EXPECT_EQ(ReadAs(again.face), c.readsAs) << "after a save";
  }
}

// A Subject put with quotes and a backslash reads back as put, also after a save.
TEST_F(ModelLoadAsWritten, PutSubjectKeepsQuotesAndBackslashes) {
  Decoder d;
  ASSERT_EQ(d.Load(Header("s", "a@x.test", "b@x.test")), S_OK);
  for (const char16_t* text : {u"say \"hi\" to a\\b", u"=?utf-8?q?x?=", u"\"\\\""}) {
    ASSERT_EQ(d.face->put_Subject(CComVariant(text)), S_OK);
    std::string expected(text, text + std::char_traits<char16_t>::length(text));
    EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), expected);
    Decoder again;
    ASSERT_EQ(again.Load(d.Save()), S_OK);
    EXPECT_EQ(again.Get(&IMimeDecoder::get_Subject), expected) << "after a save";
  }
}

CComPtr<IMimeDecoder> EmbeddedOf(IMimeBody* part) {
  CComPtr<IDispatch> message;
  CComPtr<IMimeDecoder> decoder;
  if (part && SUCCEEDED(part->get_EmbeddedMessage(&message)) && message)
    message->QueryInterface(IID_IMimeDecoder, reinterpret_cast<void**>(&decoder));
  return decoder;
}

const char* const kPythonFirstPart = R"PY(
import email, email.policy
def f(d):
    m = email.message_from_bytes(d, policy=email.policy.default)
    p = m.get_payload(0)
    inner = p.get_payload(0) if p.get_content_type() == 'message/rfc822' else None
    return ('%s|%s|%s|%s' % (m['subject'], m['from'], p.get_content_type(),
                             inner['subject'] if inner else '-')).encode()
)PY";

// The header of an embedded message or of a digest part ends at its empty line; what follows
// is the part's message, whatever field it begins with.
TEST_F(ModelLoadAsWritten, EmbeddedFieldsStayInTheirMessage) {
  const std::string inner =
      "From: inner@y.test\r\nSubject: inner\r\n\r\nhello\r\n";
  const std::vector<std::string> messages = {
      "From: outer@x.test\r\nSubject: outer\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
      "--B\r\nContent-Type: message/rfc822\r\n\r\nContent-Type: text/plain\r\n" + inner + "--B--\r\n",
      "From: outer@x.test\r\nSubject: outer\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
      "--B\r\nContent-Type: message/rfc822\r\n\r\nContent-Transfer-Encoding: 7bit\r\n"
      "Content-Description: d\r\n" + inner + "--B--\r\n",
      "From: outer@x.test\r\nSubject: outer\r\nContent-Type: multipart/digest; boundary=B\r\n\r\n"
      "--B\r\n\r\nContent-Type: text/plain\r\n" + inner + "--B--\r\n",
  };
  const std::vector<std::string> python = testsupport::RunPythonEach(kPythonFirstPart, messages);
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i]);
    EXPECT_EQ(python[i], "outer|outer@x.test|message/rfc822|inner") << "Python's reading";
    Decoder d;
    ASSERT_EQ(d.Load(messages[i]), S_OK);
    for (const std::string& saved : {std::string(), d.Save()}) {
      Decoder again;
      if (!saved.empty()) {
        ASSERT_EQ(again.Load(saved), S_OK);
      }
      IMimeDecoder* reading = saved.empty() ? d.face.p : again.face.p;
      CComVariant subject;
      ASSERT_EQ(reading->get_Subject(&subject), S_OK);
      EXPECT_EQ(TextOf(subject), "outer");
      EXPECT_EQ(AddressesOf(reading, &IMimeDecoder::get_From), "|outer@x.test");
      CComVariant body;
      ASSERT_EQ(reading->get_Body(&body), S_OK);
      CComQIPtr<IMimeBody> root(body.vt == VT_DISPATCH ? body.pdispVal : nullptr);
      ASSERT_EQ(CountOf(root), 1);
      CComPtr<IMimeBody> part = Part(root, 0);
      EXPECT_EQ(Major(part), 6);
      CComPtr<IMimeDecoder> embedded = EmbeddedOf(part);
      ASSERT_TRUE(embedded);
      CComVariant innerSubject;
      ASSERT_EQ(embedded->get_Subject(&innerSubject), S_OK);
      EXPECT_EQ(TextOf(innerSubject), "inner");
      EXPECT_EQ(AddressesOf(embedded, &IMimeDecoder::get_From), "|inner@y.test");
    }
  }
}

// A body whose first line reads like a Content- field is body text, at the top as in parts.
TEST_F(ModelLoadAsWritten, BodyTextThatReadsAsHeaderStaysBody) {
  const char* const lines[] = {
      "Content-Type: text/html\r\n", "Content-ID: <x>\r\n", "Content-Description: d\r\n",
      "Content-Transfer-Encoding: base64\r\n", "Content-Disposition: attachment\r\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const std::string value = std::string(line) + "hello\r\n";
    Decoder d;
    ASSERT_EQ(d.Load("From: a@x.test\r\n\r\n" + value), S_OK);
    EXPECT_EQ(ValueOf(d.Body()), value);
    EXPECT_EQ(Major(d.Body()), 1) << "the default type";

    Decoder put;
    ASSERT_EQ(put.Load("From: a@x.test\r\n\r\nold\r\n"), S_OK);
    ASSERT_EQ(put.Body()->put_Value(Bstr(value)), S_OK);
    Decoder again;
    ASSERT_EQ(again.Load(put.Save()), S_OK);
    EXPECT_EQ(ValueOf(again.Body()), value) << "after a save";
  }
}

// A parameter value joined from quoted and plain pieces reads as their contents, and reads so
// again after a save: the writer quotes it once, as the one quoted string it reads as.
TEST_F(ModelLoadAsWritten, ParameterOfQuotedPiecesReadsTheSameAfterASave) {
  const struct {
    const char* value;
    const char* name;
  } cases[] = {
      {"a\"b\"c", "abc"},
      {"\"x\\\"y\"z", "x\"yz"},
      {"\"unclosed", "unclosed"},
      {"\"a\\\\b\"", "a\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Decoder d;
    ASSERT_EQ(d.Load(std::string("From: a@x.test\r\nContent-Type: text/plain; name=") + c.value +
                     "\r\n\r\nbody\r\n"),
              S_OK);
    CComBSTR name;
    ASSERT_EQ(d.Body()->get_Name(&name), S_OK);
    EXPECT_EQ(Narrow(name), c.name);
    Decoder again;
    ASSERT_EQ(again.Load(d.Save()), S_OK);
    CComBSTR back;
    ASSERT_EQ(again.Body()->get_Name(&back), S_OK);
    EXPECT_EQ(Narrow(back), c.name) << "after a save";
  }
}

// A header line without a colon is dropped with the blank-led lines that continue it, so none
// of them can bring in a second field of a kind the component parses itself.
TEST_F(ModelLoadAsWritten, ContinuationOfADroppedLineGoesWithIt) {
  const std::string message =
      "From: a@x.test\r\nMIME-Version: 1.0\r\nSub\r\n\tMIME-Version: .1.6\r\n\tFrom: evil@x.test\r\n"
      " Content-Type: multipart/mixed; boundary=b\r\n\tX-Smuggled: 1\r\n\r\nbody\r\n";
  Decoder d;
  ASSERT_EQ(d.Load(message), S_OK);
  EXPECT_EQ(AddressesOf(d.face, &IMimeDecoder::get_From), "|a@x.test");
  LONG minor = -1;
  ASSERT_EQ(d.face->get_MinorMimeVersion(&minor), S_OK);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(Major(d.Body()), 1);
  EXPECT_EQ(ValueOf(d.Body()), "body\r\n");
  const std::string saved = d.Save();
  EXPECT_EQ(saved.find("Smuggled"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("evil"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("MIME-Version"), saved.rfind("MIME-Version")) << saved;
  // The saved text loads and settles.
  Decoder again;
  ASSERT_EQ(again.Load(saved), S_OK);
  const std::string second = again.Save();
  Decoder third;
  ASSERT_EQ(third.Load(second), S_OK);
  EXPECT_EQ(third.Save(), second);
}

}  // namespace
