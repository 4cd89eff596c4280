// What the writers produce from values built through the object model: no character lost (text
// beyond the chosen charset goes as UTF-8, under its label), no line over its limit, no empty or
// glued field, Received clauses and extension fields that read back. Saved texts are read back by
// the component and by Python's email package as SMTP data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/CDispatchHelper.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "support/LateBound.h"
#include "support/PythonRef.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

using testsupport::PythonBytesLiteral;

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

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Text(const VARIANT& value) {
  return value.vt == VT_BSTR && value.bstrVal
             ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
             : std::u16string();
}

std::u16string Taken(BSTR text) {
  std::u16string out = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return out;
}

std::string WithoutFinalLine(const std::string& saved) {
  EXPECT_GE(saved.size(), 3u);
  EXPECT_EQ(saved.substr(saved.size() - 3), ".\r\n");
  return saved.substr(0, saved.size() - 3);
}

struct Script {
  const char* name;
  std::u16string text;
};

std::u16string Repeated(const std::u16string& text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const Script kScripts[] = {
    {"latin", u"Gr\u00fc\u00dfe aus K\u00f6ln \u2014 caf\u00e9"},
    {"cyrillic", u"\u041e\u0442\u0447\u0451\u0442 \u2014 2024"},
    {"cjk", u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d"},
    {"emoji", u"Party \U0001F389 time \U0001F600"},
    {"long cyrillic", Repeated(u"\u041e\u0442\u0447\u0451\u0442 ", 60) + u"end"},
    {"long latin", Repeated(u"Gr\u00fc\u00dfe ", 150) + u"end"},
};

// Subject, the part's name and file name, a parameter put through Modify and the body text in each
// script, with no charset, with one that cannot hold most of them, and with UTF-8: the component
// and Python read back the same text, and no line passes its limit.
TEST(ModelWrittenText, TextInEveryScriptSurvivesTheRoundTrip) {
  std::vector<std::string> saves;
  std::vector<std::string> expected;
  for (const char16_t* charset : {u"", u"iso-8859-1", u"utf-8"}) {
    for (const Script& script : kScripts) {
      SCOPED_TRACE(std::string(script.name) + " charset " + Utf8(charset));
      const std::u16string& text = script.text;
      const std::u16string fileName = text + u".pdf";
      Decoder message;
      if (*charset) {
        ASSERT_EQ(message.face->put_Charset(CComVariant(charset)), S_OK);
      }
      ASSERT_EQ(message.face->put_Subject(CComVariant(text.c_str())), S_OK);
      // The body ends with its line end, so its text reads back the same however a reader
      // counts the line end the writer closes a body with.
      const std::u16string bodyText = text + u"\r\n";
      ASSERT_EQ(message.face->put_Body(CComVariant(bodyText.c_str())), S_OK);
      CComPtr<IMimeBody> body = message.Body();
      ASSERT_EQ(body->put_FileName(CComBSTR(fileName.c_str())), S_OK);
      CComPtr<IDispatch> type, parameters;
      ASSERT_EQ(body->get_ContentType(&type), S_OK);
      ASSERT_EQ(CComQIPtr<IContentType>(type)->get_Parameters(&parameters), S_OK);
      ASSERT_EQ(CComQIPtr<IParameterMap>(parameters)->Modify(CComVariant(u"x-note"),
                                                              CComVariant(text.c_str()), VARIANT_TRUE),
                S_OK);
      std::string saved = message.Save();

      Decoder reloaded(WithoutFinalLine(saved));
      CComVariant subject;
      ASSERT_EQ(reloaded.face->get_Subject(&subject), S_OK);
      EXPECT_EQ(Text(subject), text);
      CComPtr<IMimeBody> back = reloaded.Body();
      BSTR value = nullptr, name = nullptr, file = nullptr;
      ASSERT_EQ(back->get_Value(&value), S_OK);
      ASSERT_EQ(back->get_Name(&name), S_OK);
      ASSERT_EQ(back->get_FileName(&file), S_OK);
      EXPECT_EQ(Taken(value), bodyText);
      EXPECT_EQ(Taken(name), fileName);
      EXPECT_EQ(Taken(file), fileName);
      type.Release();
      parameters.Release();
      ASSERT_EQ(back->get_ContentType(&type), S_OK);
      ASSERT_EQ(CComQIPtr<IContentType>(type)->get_Parameters(&parameters), S_OK);
      CComVariant note;
      ASSERT_EQ(CComQIPtr<IParameterMap>(parameters)->get_Item(CComVariant(u"x-note"), &note), S_OK);
      EXPECT_EQ(Text(note), text);

      std::string header = saved.substr(0, saved.find("\r\n\r\n"));
      for (size_t pos = 0; pos < saved.size();) {
        size_t eol = saved.find("\r\n", pos);
        if (eol == std::string::npos) eol = saved.size();
        EXPECT_LE(eol - pos, pos < header.size() ? 998u : 76u) << saved.substr(pos, 80);
        pos = eol + 2;
      }
      saves.push_back(saved);
      expected.push_back(Utf8(text) + "\n--\n" + Utf8(fileName) + "\n--\n" + Utf8(fileName) +
                         "\n--\n" + Utf8(text) + "\n--\n" + Utf8(text));
    }
  }
  std::vector<std::string> theirs = testsupport::RunPythonEach(R"PY(
import email
from email import policy
def f(data):
    lines = [l[1:] if l.startswith(b".") else l for l in data.split(b"\r\n")[:-2]]
    msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=policy.default)
    out = [str(msg["Subject"]), msg.get_filename() or "", msg.get_param("name") or "",
           msg.get_param("x-note") or "", msg.get_content().rstrip("\r\n")]
    return "\n--\n".join(out).encode("utf-8")
)PY", saves);
  ASSERT_EQ(theirs.size(), expected.size());
  for (size_t i = 0; i < theirs.size(); ++i) EXPECT_EQ(theirs[i], expected[i]) << saves[i];
}

// A text that fits Latin-1 keeps the iso-8859-1 label and bytes: "—" and "é" are not cp1252 bytes
// under that label.
TEST(ModelWrittenText, LabelsNameTheirBytes) {
  Decoder message;
  ASSERT_EQ(message.face->put_Subject(CComVariant(u"caf\u00e9")), S_OK);
  CComPtr<IMimeBody> body = message.Body();
  ASSERT_EQ(body->put_FileName(CComBSTR(u"a\u2014b.txt")), S_OK);
  std::string saved = message.Save();
  EXPECT_NE(saved.find("Subject: =?iso-8859-1?Q?caf=E9?=\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("filename=\"=?UTF-8?B?YeKAlGIudHh0?=\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("=97"), std::string::npos) << saved;
}

// Reading the type views of a part without a Content-Type changes nothing that is written: the part
// keeps its default type and is saved without the field.
TEST(ModelWrittenText, ReadingTheTypeOfAPartWithoutOneWritesNoField) {
  const std::string digest =
      "Subject: d\r\nContent-Type: multipart/digest; boundary=\"b\"\r\n\r\n"
      "--b\r\n\r\nSubject: inner\r\n\r\ntext\r\n--b--\r\n";
  struct Case {
    const char* note;
    std::string text;
    bool inDigest;
  };
  const Case cases[] = {
      {"built", "", false},
      {"loaded", "Subject: s\r\n\r\nbody\r\n", false},
      {"digest part", digest, true},
  };
  for (const Case& c : cases) {
    for (int read = 0; read < 2; ++read) {
      SCOPED_TRACE(std::string(c.note) + (read ? " Parameters" : " ContentType"));
      Decoder message = c.text.empty() ? Decoder() : Decoder(c.text);
      CComPtr<IMimeBody> part = c.inDigest ? Item(message.Body(), 0) : message.Body();
      CComPtr<IDispatch> type;
      ASSERT_EQ(part->get_ContentType(&type), S_OK);
      CComQIPtr<IContentType> view(type);
      ASSERT_TRUE(view);
      if (read) {
        CComPtr<IDispatch> parameters;
        ASSERT_EQ(view->get_Parameters(&parameters), S_OK);
      }
      CComVariant major, minor;
      ASSERT_EQ(view->get_Major(&major), S_OK);
      ASSERT_EQ(view->get_Minor(&minor), S_OK);
      EXPECT_EQ(major.lVal, c.inDigest ? 6 : 1);
      EXPECT_EQ(minor.lVal, 0);
      std::string saved = message.Save();
      std::string partText = c.inDigest ? saved.substr(saved.find("--b\r\n")) : saved;
      EXPECT_EQ(partText.find("Content-Type: \r\n"), std::string::npos) << saved;
      EXPECT_EQ(partText.find("Content-Type: /"), std::string::npos) << saved;
      if (!c.inDigest) {
        EXPECT_EQ(saved.find("Content-Type:"), std::string::npos) << saved;
      }
      std::string theirs = testsupport::RunPython("SAVED = " + PythonBytesLiteral(saved) + R"PY(
import email
from email import policy
lines = [l[1:] if l.startswith(b".") else l for l in SAVED.split(b"\r\n")[:-2]]
msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=policy.default)
print(" ".join(p.get_content_type() for p in msg.walk()), len(msg.defects), end="")
)PY");
      EXPECT_EQ(theirs,
                c.inDigest ? "multipart/digest message/rfc822 text/plain 0" : "text/plain 0");
    }
  }
}

// A parameter set on a part that names no type goes out with the default type.
TEST(ModelWrittenText, ParametersAloneGetTheDefaultType) {
  Decoder message;
  CComPtr<IDispatch> type;
  ASSERT_EQ(message.Body()->get_ContentType(&type), S_OK);
  CComQIPtr<IContentType> view(type);
  CComPtr<IDispatch> parameters;
  ASSERT_EQ(view->get_Parameters(&parameters), S_OK);
  CComQIPtr<IParameterMap> map(parameters);
  ASSERT_EQ(map->Modify(CComVariant(u"format"), CComVariant(u"flowed"), VARIANT_FALSE), S_OK);
  EXPECT_NE(message.Save().find("Content-Type: text/plain;\r\n\tformat=\"flowed\"\r\n"),
            std::string::npos);
}

// An empty address list is left out; every other field keeps its line end.
TEST(ModelWrittenText, EmptyAddressListsAreNotWritten) {
  Decoder message;
  ASSERT_EQ(message.face->put_Subject(CComVariant(u"s")), S_OK);
  ASSERT_EQ(message.face->put_To(CComVariant(u"")), S_OK);
  ASSERT_EQ(message.face->put_CC(CComVariant(u"")), S_OK);
  ASSERT_EQ(message.face->put_From(CComVariant(u"a@example.org")), S_OK);
  std::string saved = message.Save();
  EXPECT_EQ(saved.find("To:"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("cc:"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("From: a@example.org\r\n"), std::string::npos) << saved;
}

// What a parameter change writes into a Received line loads again, with its date.
TEST(ModelWrittenText, ReceivedClausesPutReadBack) {
  struct Case {
    const char16_t* key;
    const char16_t* value;
    const char16_t* readBack;
  };
  const Case cases[] = {
      {u"from", u"mail.example.org", u"mail.example.org"},
      {u"by", u"caf\u00e9.example", u"caf\u00e9.example"},
      {u"with", u"ESMTP over TLS", u"ESMTP over TLS"},
      {u"id", u"<x1@example.org>", u"<x1@example.org>"},
      {u"for", u"<a@example.org>", u"<a@example.org>"},
      {u"for", u"a@example.org", u"<a@example.org>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.key) + " " + Utf8(c.value));
    Decoder message(
        "Received: by x.example; Tue, 5 Jan 2027 01:00:00 "
        "+0000\r\nSubject: x\r\n\r\nbody\r\n");
    auto line = [](Decoder& d) {
      CComPtr<IDispatch> list;
      EXPECT_EQ(d.face->get_Received(&list), S_OK);
      CComQIPtr<IReceivedCollection> received(list);
      CComPtr<IDispatch> item;
      EXPECT_EQ(received->get_Item(0, &item), S_OK);
      CComQIPtr<IReceived> one(item);
      return CComPtr<IReceived>(one.p);
    };
    CComPtr<IDispatch> parameters;
    ASSERT_EQ(line(message)->get_Parameters(&parameters), S_OK);
    CComQIPtr<IParameterMap> map(parameters);
    ASSERT_EQ(map->Modify(CComVariant(c.key), CComVariant(c.value), VARIANT_TRUE), S_OK);
    std::string saved = message.Save();
    Decoder reloaded(WithoutFinalLine(saved));
    CComPtr<IReceived> back = line(reloaded);
    CComVariant date;
    ASSERT_EQ(back->get_Date(&date), S_OK) << saved;
    EXPECT_EQ(date.vt, VT_DATE);
    parameters.Release();
    ASSERT_EQ(back->get_Parameters(&parameters), S_OK);
    CComQIPtr<IParameterMap> backMap(parameters);
    CComVariant value;
    ASSERT_EQ(backMap->get_Item(CComVariant(c.key), &value), S_OK);
    EXPECT_EQ(Text(value), c.readBack);
  }
  // A clause the reader does not know, or a "for" that is no address, would not read back.
  struct Refused {
    const char16_t* key;
    const char16_t* value;
  };
  const Refused refused[] = {{u"x-custom", u"v"}, {u"From", u"mail.example.org"},
                             {u"for", u"a b"},    {u"for", u"caf\u00e9@example.org"},
                             {u"for", u""},       {u"for", u"a;b"}};
  for (const Refused& c : refused) {
    SCOPED_TRACE(Utf8(c.key) + " " + Utf8(c.value));
    Decoder message(
        "Received: by x.example; Tue, 5 Jan 2027 01:00:00 +0000\r\nSubject: x\r\n\r\nbody\r\n");
    CComPtr<IDispatch> list, item, parameters;
    ASSERT_EQ(message.face->get_Received(&list), S_OK);
    ASSERT_EQ(CComQIPtr<IReceivedCollection>(list)->get_Item(0, &item), S_OK);
    ASSERT_EQ(CComQIPtr<IReceived>(item)->get_Parameters(&parameters), S_OK);
    CComQIPtr<IParameterMap> map(parameters);
    EXPECT_EQ(map->Modify(CComVariant(c.key), CComVariant(c.value), VARIANT_TRUE), E_INVALIDARG);
    LONG count = 0;
    ASSERT_EQ(map->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
  }
  // A Content-Type's parameters still take any name.
  Decoder message;
  CComPtr<IDispatch> type, parameters;
  ASSERT_EQ(message.Body()->get_ContentType(&type), S_OK);
  ASSERT_EQ(CComQIPtr<IContentType>(type)->get_Parameters(&parameters), S_OK);
  EXPECT_EQ(CComQIPtr<IParameterMap>(parameters)
                ->Modify(CComVariant(u"x-custom"), CComVariant(u"v"), VARIANT_TRUE),
            S_OK);
}

// Extension fields take only names that the reader gives back as extension fields, at the root and
// in nested parts alike.
TEST(ModelWrittenText, ExtensionFieldNamesThatShadowOrBreakAreRefused) {
  const char16_t* refused[] = {u"From",
                               u"to",
                               u"Content-Type",
                               u"content-transfer-encoding",
                               u"Content-ID",
                               u"Content-Description",
                               u"Content-Disposition",
                               u"Received",
                               u"Return-path",
                               u"Date",
                               u"Resent-Date",
                               u"Sender",
                               u"Reply-To",
                               u"Resent-Sender",
                               u"Resent-From",
                               u"Resent-Reply-To",
                               u"Resent-To",
                               u"cc",
                               u"Resent-cc",
                               u"bcc",
                               u"Resent-bcc",
                               u"Return-Receipt-To",
                               u"MIME-Version",
                               u"Subject",
                               u"Message-ID",
                               u"",
                               u"X Blank",
                               u"X:Colon",
                               u"X-\u00e9",
                               u"X-Tab\t",
                               u"X.Dot",
                               u"X(Paren",
                               u"--boundary",
                               u"__$$InternalCTTYPE$$__"};
  Decoder message(
      "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b--\r\n");
  CComPtr<IMimeBody> root = message.Body();
  CComPtr<IMimeBody> part = Item(root, 0);
  for (IMimeBody* body : {root.p, part.p}) {
    for (const char16_t* name : refused) {
      SCOPED_TRACE(Utf8(name));
      EXPECT_EQ(body->put_ExtField(CComBSTR(name), CComVariant(u"v")), E_INVALIDARG);
    }
    ASSERT_EQ(body->put_ExtField(CComBSTR(u"X-Mailer"), CComVariant(u"tv")), S_OK);
  }
  std::string saved = message.Save();
  EXPECT_EQ(saved.find(": v\r\n"), std::string::npos) << saved;
  Decoder reloaded(WithoutFinalLine(saved));
  CComPtr<IMimeBody> reloadedRoot = reloaded.Body();
  CComPtr<IMimeBody> reloadedPart = Item(reloadedRoot, 0);
  for (IMimeBody* body : {reloadedRoot.p, reloadedPart.p}) {
    CComVariant value;
    ASSERT_EQ(body->get_ExtField(CComBSTR(u"X-Mailer"), &value), S_OK);
    EXPECT_EQ(Text(value), u"tv");
  }
}

// A long extension field value and a long plain Subject fold at their blanks.
TEST(ModelWrittenText, LongPlainFieldsFoldWithinTheLineLimit) {
  Decoder message;
  std::u16string words = Repeated(u"word ", 400) + u"end";
  ASSERT_EQ(message.face->put_SubjectRaw(CComVariant(words.c_str())), S_OK);
  ASSERT_EQ(message.Body()->put_ExtField(CComBSTR(u"X-Long"), CComVariant(words.c_str())), S_OK);
  std::string saved = message.Save();
  for (size_t pos = 0; pos < saved.size();) {
    size_t eol = saved.find("\r\n", pos);
    EXPECT_LE(eol - pos, 998u);
    pos = eol + 2;
  }
  // Python and the component unfold them to the text put.
  std::string theirs = testsupport::RunPython("SAVED = " + PythonBytesLiteral(saved) + R"PY(
import email, sys
from email import policy
lines = [l[1:] if l.startswith(b".") else l for l in SAVED.split(b"\r\n")[:-2]]
msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=policy.default)
sys.stdout.write(str(msg["Subject"]) + "|" + str(msg["X-Long"]))
)PY");
  EXPECT_EQ(theirs, Utf8(words) + "|" + Utf8(words));
  Decoder reloaded(WithoutFinalLine(saved));
  CComVariant subject, ext;
  ASSERT_EQ(reloaded.face->get_Subject(&subject), S_OK);
  EXPECT_EQ(Text(subject), words);
  ASSERT_EQ(reloaded.Body()->get_ExtField(CComBSTR(u"X-Long"), &ext), S_OK);
  EXPECT_EQ(Text(ext).find(u"word word"), 0u);
}

// Display names of addresses in each script, put through MailAddress objects with and without a
// charset: saved as encoded words that the component and Python read back as put.
class WrittenAddresses : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_component = std::make_unique<testsupport::RegisteredComponent>();
  }
  static void TearDownTestSuite() { s_component.reset(); }
  void SetUp() override { ASSERT_EQ(s_component->RegisterResult(), S_OK); }

 private:
  static std::unique_ptr<testsupport::RegisteredComponent> s_component;
};

std::unique_ptr<testsupport::RegisteredComponent> WrittenAddresses::s_component;

// Python keeps the blanks between the encoded words of a display name (RFC 2047 drops them), also
// in names it folded itself; for names of more than one word blanks are not compared.
TEST_F(WrittenAddresses, DisplayNamesInEveryScriptReadBack) {
  using testsupport::LateBound;
  std::vector<std::string> saves;
  std::vector<std::u16string> names;
  for (const char16_t* charset : {u"", u"iso-8859-1", u"utf-8"}) {
    for (const Script& script : kScripts) {
      SCOPED_TRACE(std::string(script.name) + " charset " + Utf8(charset));
      CComPtr<IDispatch> address;
      ASSERT_EQ(CreateDispatchFromProgID(address, "Tessaravine.MailAddress"), S_OK);
      LateBound a(address);
      if (*charset) {
        ASSERT_TRUE(a.Put(u"Charset", CComVariant(charset)).ok());
      }
      ASSERT_TRUE(a.Put(u"Address", CComVariant(u"ann@example.org")).ok());
      ASSERT_TRUE(a.Put(u"Name", CComVariant(script.text.c_str())).ok());
      Decoder message;
      ASSERT_EQ(message.face->put_From(CComVariant(address)), S_OK);
      std::string saved = message.Save();
      for (size_t pos = 0; pos < saved.size();) {
        size_t eol = saved.find("\r\n", pos);
        EXPECT_LE(eol - pos, 998u);
        pos = eol + 2;
      }
      Decoder reloaded(WithoutFinalLine(saved));
      CComVariant from;
      ASSERT_EQ(reloaded.face->get_From(&from), S_OK);
      std::vector<CComVariant> items = LateBound(from).Items();
      ASSERT_EQ(items.size(), 1u);
      testsupport::LateResult name = LateBound(items[0]).Get(u"Name");
      ASSERT_TRUE(name.ok());
      EXPECT_EQ(Text(name.value), script.text);
      saves.push_back(saved);
      names.push_back(script.text);
    }
  }
  std::vector<std::string> theirs = testsupport::RunPythonEach(R"PY(
import email
from email import policy
def f(data):
    lines = [l[1:] if l.startswith(b".") else l for l in data.split(b"\r\n")[:-2]]
    msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=policy.default)
    a = msg["From"].addresses[0]
    return (a.display_name + "|" + a.addr_spec).encode("utf-8")
)PY",
                                                               saves);
  ASSERT_EQ(theirs.size(), names.size());
  auto squeezed = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(saves[i]);
    std::string expected = Utf8(names[i]) + "|ann@example.org";
    bool oneWord =
        saves[i].find("?=\r\n") == std::string::npos && saves[i].find("?= =?") == std::string::npos;
    if (oneWord)
      EXPECT_EQ(theirs[i], expected);
    else
      EXPECT_EQ(squeezed(theirs[i]), squeezed(expected));
  }
}

// An entry with a name and no address is an empty group: it goes out as one ("name:;"), after
// the mailboxes, reads back as the same entry and reads in Python as a group without members.
TEST_F(WrittenAddresses, EmptyGroupsGoOutAsGroups) {
  using testsupport::LateBound;
  struct Case {
    const char* note;
    std::string loaded;  // empty: To is put as an address object with a name only
    const char* group;    // the group as written
    const char* entries;  // name|address of each entry after a reload
    const char* python;   // Python's groups: name, then each member's address
  };
  const Case cases[] = {
      {"loaded alone", "To: undisclosed-recipients:;\r\nSubject: s\r\n\r\nbody\r\n",
       " undisclosed-recipients:;\r\n", "undisclosed-recipients|", "undisclosed-recipients:"},
      {"loaded beside a mailbox", "To: b@x.test, list:;\r\nSubject: s\r\n\r\nbody\r\n",
       "b@x.test\r\n     , list:;\r\n", "list|, |b@x.test", ":b@x.test,list:"},
      {"put as a name without an address", "", " =?iso-8859-1?Q?Team?=:;\r\n", "Team|", "Team:"},
  };
  std::vector<std::string> saves;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Decoder message = c.loaded.empty() ? Decoder() : Decoder(c.loaded);
    if (c.loaded.empty()) {
      CComPtr<IDispatch> address;
      ASSERT_EQ(CreateDispatchFromProgID(address, "Tessaravine.MailAddress"), S_OK);
      ASSERT_TRUE(LateBound(address).Put(u"Name", CComVariant(u"Team")).ok());
      ASSERT_EQ(message.face->put_To(CComVariant(address)), S_OK);
    }
    // Reading the field parses it, so the save writes the entries, not the text as loaded.
    CComVariant read;
    ASSERT_EQ(message.face->get_To(&read), S_OK);
    std::string saved = message.Save();
    EXPECT_NE(saved.find(c.group), std::string::npos) << saved;
    Decoder reloaded(WithoutFinalLine(saved));
    CComVariant to;
    ASSERT_EQ(reloaded.face->get_To(&to), S_OK);
    std::string entries;
    for (const CComVariant& item : LateBound(to).Items())
      entries += (entries.empty() ? "" : ", ") + Utf8(Text(LateBound(item).Get(u"Name").value)) +
                 "|" + Utf8(Text(LateBound(item).Get(u"Address").value));
    EXPECT_EQ(entries, c.entries);
    saves.push_back(saved);
  }
  std::vector<std::string> theirs = testsupport::RunPythonEach(R"PY(
import email
from email import policy
def f(data):
    lines = [l[1:] if l.startswith(b".") else l for l in data.split(b"\r\n")[:-2]]
    msg = email.message_from_bytes(b"\r\n".join(lines) + b"\r\n", policy=policy.default)
    return ",".join((g.display_name or "") + ":" + " ".join(a.addr_spec for a in g.addresses)
                    for g in msg["To"].groups).encode("utf-8")
)PY",
                                                               saves);
  ASSERT_EQ(theirs.size(), std::size(cases));
  for (size_t i = 0; i < theirs.size(); ++i) EXPECT_EQ(theirs[i], cases[i].python) << saves[i];
}

// A major type put alone is written with the first subtype of its table, which the minor type reads
// as, instead of a type with nothing after its "/".
TEST(ModelWrittenText, MajorTypeAloneGetsItsFirstSubtype) {
  struct Case {
    const char16_t* major;
    const char* written;
  };
  const Case cases[] = {{u"text", "text/plain"},
                        {u"image", "image/gif"},
                        {u"application", "application/octet-stream"},
                        {u"message", "message/rfc822"},
                        {u"multipart", "multipart/mixed;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Decoder message;
    ASSERT_EQ(message.Body()->put_MajorContentType(CComVariant(c.major)), S_OK);
    CComVariant minor;
    ASSERT_EQ(message.Body()->get_MinorContentType(&minor), S_OK);
    EXPECT_EQ(minor.vt, VT_I4);
    EXPECT_EQ(minor.lVal, 0);
    std::string saved = message.Save();
    EXPECT_NE(saved.find(std::string("Content-Type: ") + c.written), std::string::npos) << saved;
  }
}

}  // namespace
