// What the puts take: the value a by-reference VARIANT points to, as script hosts pass their
// variables, on the decoder, the body view and through late binding; and values a field
// cannot hold (a text that is no date, a number for an address), refused with the field, the
// saved text and the dirty flag as they were.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "support/LateBound.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;
using testsupport::LateBound;

namespace {

// Puts values into a decoder and its body view and judges the outcome mostly by the text of a
// save. ByRef wraps a value in one of two by-reference forms, DateOf makes date values, and Field
// picks one header line out of the saved text. The accepting tests look for the new value there;
// the refusing ones compare the saved text and the dirty flag with what was noted before the put.
// The table-driven tests make a new decoder for each case, so one case cannot affect the next.
constexpr const char* kMessage =
    "Date: Tue, 2 Jan 2024 10:20:30 +0000\r\n"
    "From: ann@example.org\r\n"
    "To: bob@example.org\r\n"
    "Reply-To: back@example.org\r\n"
    "Subject: plain\r\n"
    "\r\n"
    "Body\r\n";

// A script variable handed over by reference: VT_BYREF|VT_VARIANT pointing at the value, or
// VT_BYREF of the value's own type pointing at its data.
struct ByRef {
  // outer points into inner, so the ByRef has to outlive the call that uses it and must not be
  // copied or moved: a copy's outer would still point at the first object's inner.
  CComVariant inner;
  VARIANT outer;
  // With typed false the callee has to follow the reference to a whole VARIANT and read its type
  // there; with typed true the type is already in outer.vt and the pointer leads straight to the
  // data.
  ByRef(CComVariant value, bool typed) : inner(std::move(value)) {
    VariantInit(&outer);
    if (!typed) {
      outer.vt = VT_BYREF | VT_VARIANT;
      outer.pvarVal = &inner;
    } else if (inner.vt == VT_BSTR) {
      outer.vt = VT_BYREF | VT_BSTR;
      outer.pbstrVal = &inner.bstrVal;
    } else if (inner.vt == VT_DATE) {
      outer.vt = VT_BYREF | VT_DATE;
      outer.pdate = &inner.date;
    } else {
      // Whatever is neither a string nor a date goes out as a 32-bit integer, so the typed form
      // suits only these three types. Flags and reals are passed in the VT_VARIANT form.
      outer.vt = VT_BYREF | VT_I4;
      outer.plVal = &inner.lVal;
    }
  }
};

CComVariant DateOf(double value) {
  CComVariant date;
  // The type is set by hand so that the number counts as a date and not as a plain real. It is in
  // days from 30 December 1899 with the time of day as fraction: 44197.5 is 1 January 2021, 12:00.
  date.vt = VT_DATE;
  date.date = value;
  return date;
}

// The saved line of a field, or "<none>".
std::string Field(const std::string& saved, const std::string& name) {
  // The added line break lets the first header line match like the later ones, and keeps a name
  // from matching in the middle of a line.
  std::string text = "\r\n" + saved;
  size_t at = text.find("\r\n" + name + ":");
  if (at == std::string::npos) return "<none>";
  size_t end = text.find("\r\n", at + 2);
  // Skips the break before the name and stops at the next one. For "To: a\r\n" the match is at 0
  // and the end at 7, which gives the 5 characters "To: a". Folded continuation lines are left
  // out.
  return text.substr(at + 2, end - at - 2);
}

TEST(ModelPutValue, DecoderPutsTakeWhatAReferencePointsTo) {
  using Put = std::function<HRESULT(IMimeDecoder*, const VARIANT&)>;
  // The field name is matched with its case, so each entry has to spell it as the save writes it,
  // such as "cc" in lower case.
  struct Case {
    const char* name;
    Put put;
    CComVariant value;
    const char* field;
    const char* expected;  // a part of the saved field
  } cases[] = {
      {"To", [](IMimeDecoder* d, const VARIANT& v) { return d->put_To(v); },
       CComVariant(u"cy@example.org"), "To", "cy@example.org"},
      {"From", [](IMimeDecoder* d, const VARIANT& v) { return d->put_From(v); },
       CComVariant(u"dee@example.org"), "From", "dee@example.org"},
      {"ReplyTo", [](IMimeDecoder* d, const VARIANT& v) { return d->put_ReplyTo(v); },
       CComVariant(u"reply@example.org"), "Reply-To", "reply@example.org"},
      {"CC", [](IMimeDecoder* d, const VARIANT& v) { return d->put_CC(v); },
       CComVariant(u"cc@example.org"), "cc", "cc@example.org"},
      {"Date", [](IMimeDecoder* d, const VARIANT& v) { return d->put_Date(v); },
       DateOf(44197.5), "Date", "1 Jan 2021 12:00:00"},
      {"Subject", [](IMimeDecoder* d, const VARIANT& v) { return d->put_Subject(v); },
       CComVariant(u"Hello"), "Subject", "Hello"},
      {"MessageID", [](IMimeDecoder* d, const VARIANT& v) { return d->put_MessageID(v); },
       CComVariant(u"<id@example.org>"), "Message-ID", "<id@example.org>"},
  };
  // Seven puts in two forms make 14 runs, each on a freshly loaded message.
  for (bool typed : {false, true}) {
    for (const Case& c : cases) {
      Decoder d;
      ASSERT_EQ(d.Load(kMessage), S_OK);
      ByRef ref(c.value, typed);
      EXPECT_EQ(c.put(d.face, ref.outer), S_OK) << c.name << " typed " << typed;
      std::string field = Field(d.Save(), c.field);
      EXPECT_NE(field.find(c.expected), std::string::npos) << c.name << " typed " << typed << ": " << field;
    }
  }
}

TEST(ModelPutValue, CharsetAndBodyPutsTakeReferences) {
  Decoder d;
  ByRef charset(CComVariant(u"utf-8"), false);
  ASSERT_EQ(d.face->put_Charset(charset.outer), S_OK);
  // The charset went in as a VT_VARIANT reference and the body goes in as a VT_BSTR one, so this
  // test meets both forms.
  ByRef body(CComVariant(u"Grüße\r\n"), true);
  ASSERT_EQ(d.face->put_Body(body.outer), S_OK);
  std::string text = d.Save();
  EXPECT_NE(text.find("charset=\"utf-8\""), std::string::npos) << text;
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_TRUE(root);
  CComBSTR value;
  ASSERT_EQ(root->get_Value(&value), S_OK);
  // The string is built with the BSTR's own length, so the comparison covers the whole value and
  // not just the part before a first null character.
  EXPECT_EQ(std::u16string(value, value.Length()), u"Grüße\r\n");
}

TEST(ModelPutValue, BodyViewPutsTakeReferences) {
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  CComPtr<IMimeBody> body = d.Body();
  ASSERT_TRUE(body);
  // The two reference forms alternate from put to put, so both reach the body view without running
  // every put twice.
  ByRef major(CComVariant(u"application"), false);
  ByRef minor(CComVariant(u"pdf"), true);
  ByRef encoding(CComVariant(u"base64"), false);
  ByRef description(CComVariant(u"The report"), true);
  ByRef id(CComVariant(u"<part@example.org>"), false);
  ByRef charset(CComVariant(u"us-ascii"), true);
  ByRef note(CComVariant(u"kept"), false);
  ASSERT_EQ(body->put_MajorContentType(major.outer), S_OK);
  ASSERT_EQ(body->put_MinorContentType(minor.outer), S_OK);
  ASSERT_EQ(body->put_Encoding(encoding.outer), S_OK);
  ASSERT_EQ(body->put_Description(description.outer), S_OK);
  ASSERT_EQ(body->put_ContentID(id.outer), S_OK);
  ASSERT_EQ(body->put_Charset(charset.outer), S_OK);
  ASSERT_EQ(body->put_ExtField(CComBSTR(u"X-Note"), note.outer), S_OK);
  std::string text = d.Save();
  EXPECT_NE(Field(text, "Content-Type").find("application/pdf"), std::string::npos) << text;
  // Searched in the whole text because parameters can stand on a folded line, which Field does not
  // return.
  EXPECT_NE(text.find("charset=\"us-ascii\""), std::string::npos) << text;
  EXPECT_EQ(Field(text, "Content-Transfer-Encoding"), "Content-Transfer-Encoding: base64");
  EXPECT_EQ(Field(text, "Content-Description"), "Content-Description: The report");
  EXPECT_EQ(Field(text, "Content-ID"), "Content-ID: <part@example.org>");
  EXPECT_EQ(Field(text, "X-Note"), "X-Note: kept");

  // A parameter's Modify takes its name and value by reference as well.
  CComPtr<IDispatch> type, parameters;
  // The content type and its parameters come back as plain IDispatch, so each is asked for its own
  // interface before use.
  ASSERT_EQ(body->get_ContentType(&type), S_OK);
  CComPtr<IContentType> contentType;
  type->QueryInterface(IID_IContentType, reinterpret_cast<void**>(&contentType));
  ASSERT_TRUE(contentType);
  ASSERT_EQ(contentType->get_Parameters(&parameters), S_OK);
  CComPtr<IParameterMap> map;
  parameters->QueryInterface(IID_IParameterMap, reinterpret_cast<void**>(&map));
  ASSERT_TRUE(map);
  ByRef name(CComVariant(u"name"), false);
  ByRef value(CComVariant(u"report.pdf"), true);
  ASSERT_EQ(map->Modify(name.outer, value.outer, VARIANT_TRUE), S_OK);
  // The tab shows that the new parameter is written on a continuation line of its own.
  EXPECT_NE(d.Save().find("\tname="), std::string::npos) << d.Save();
}

// The way a script host calls: Invoke with the variable by reference.
TEST(ModelPutValue, LateBoundPutsOfVariables) {
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  LateBound decoder(static_cast<IDispatch*>(d.face.p));
  ByRef to(CComVariant(u"script@example.org"), false);
  EXPECT_TRUE(decoder.Put(u"To", to.outer).ok());
  ByRef charset(CComVariant(u"utf-8"), false);
  EXPECT_TRUE(decoder.Put(u"Charset", charset.outer).ok());
  ByRef date(CComVariant(u"garbage"), false);
  // A refusal has to come through Invoke as a failure too, and must leave the two puts before it
  // in place.
  EXPECT_FALSE(decoder.Put(u"Date", date.outer).ok());
  std::string text = d.Save();
  EXPECT_NE(Field(text, "To").find("script@example.org"), std::string::npos) << text;
  EXPECT_EQ(Field(text, "Date"), "Date: Tue, 2 Jan 2024 10:20:30 +0000");
}

TEST(ModelPutValue, ValuesAFieldCannotHoldAreRefused) {
  using Put = std::function<HRESULT(IMimeDecoder*, const VARIANT&)>;
  struct Case {
    const char* name;
    Put put;
    CComVariant value;
    const char* field;
  } cases[] = {
      {"Date text", [](IMimeDecoder* d, const VARIANT& v) { return d->put_Date(v); },
       CComVariant(u"garbage"), "Date"},
      {"Date out of range", [](IMimeDecoder* d, const VARIANT& v) { return d->put_Date(v); },
       DateOf(1e9), "Date"},
      {"ResentDate text", [](IMimeDecoder* d, const VARIANT& v) { return d->put_ResentDate(v); },
       CComVariant(u"soon"), "Resent-Date"},
      {"To number", [](IMimeDecoder* d, const VARIANT& v) { return d->put_To(v); },
       CComVariant(42), "To"},
      {"To flag", [](IMimeDecoder* d, const VARIANT& v) { return d->put_To(v); },
       CComVariant(true), "To"},
      {"ReplyTo number", [](IMimeDecoder* d, const VARIANT& v) { return d->put_ReplyTo(v); },
       CComVariant(42), "Reply-To"},
      {"ReplyTo real", [](IMimeDecoder* d, const VARIANT& v) { return d->put_ReplyTo(v); },
       CComVariant(3.5), "Reply-To"},
      {"Sender date", [](IMimeDecoder* d, const VARIANT& v) { return d->put_Sender(v); },
       DateOf(44197.5), "Sender"},
  };
  for (const Case& c : cases) {
    Decoder d;
    ASSERT_EQ(d.Load(kMessage), S_OK);
    std::string before = d.Save();
    // Read after the save above, so that the flag is compared with its state right before the put.
    HRESULT dirty = d.persist->IsDirty();
    // Clears an error left by an earlier call, so the text checked below can only come from this
    // put.
    ClearError();
    EXPECT_EQ(c.put(d.face, c.value), DISP_E_TYPEMISMATCH) << c.name;
    EXPECT_EQ(ErrorText(), kTypeMismatchError) << c.name;
    EXPECT_EQ(d.persist->IsDirty(), dirty) << c.name;
    // By reference the same.
    ByRef ref(c.value, false);
    EXPECT_EQ(c.put(d.face, ref.outer), DISP_E_TYPEMISMATCH) << c.name;
    // One comparison covers both refused puts, since the direct and the by-reference one ran on
    // the same decoder.
    EXPECT_EQ(d.Save(), before) << c.name;
    EXPECT_EQ(Field(d.Save(), c.field), Field(before, c.field)) << c.name;
  }
  // An object that is no mail address is no Reply-To either.
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  // The decoder offers itself as the value: a valid object, but of the wrong kind.
  CComVariant object(static_cast<IDispatch*>(d.face.p));
  EXPECT_EQ(d.face->put_ReplyTo(object), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Field(d.Save(), "Reply-To"), "Reply-To: back@example.org");
}

TEST(ModelPutValue, RefusedDateLeavesAnUnsetDateToTheSave) {
  // Nothing is loaded here, so the message has no date of its own when the put is refused.
  Decoder d;
  ASSERT_EQ(d.face->put_To(CComVariant(u"bob@example.org")), S_OK);
  EXPECT_EQ(d.face->put_Date(CComVariant(u"garbage")), DISP_E_TYPEMISMATCH);
  // The save gives the message the current date, not an empty field.
  std::string date = Field(d.Save(), "Date");
  // The whole line has to match, with the time zone left to the final ".*". "Date: Tue, 2 Jan 2024
  // 10:20:30 +0000" would pass, an empty "Date:" would not.
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(Date: \w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d.*)")))
      << date;
}

}  // namespace
