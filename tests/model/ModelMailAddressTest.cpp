// The mail-address object: how Address and RouteAddress read back what was set, the two views
// of the display name (Name and NameRaw), the charset of a new Name, and the trim helpers.
#include <gtest/gtest.h>

#include <string>

#include "model/CMailAddress.h"
#include "model/TextTrim.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/Stream.h"
#include "support/LateBound.h"

namespace {

// A value-returning helper cannot use ASSERT, so a failed creation is only recorded here and the
// caller receives a null pointer.
CComPtr<IMailAddress> NewAddress() {
  CComPtr<IMailAddress> address;
  EXPECT_EQ(CMailAddress::CreateInstance(&address), S_OK);
  return address;
}

// Takes the getter as a member pointer, so the text properties share one S_OK check. A null BSTR
// becomes an empty string, because its length is 0. Passing the length also keeps any NUL inside
// the text, which a construction from the pointer alone would silently cut off.
std::u16string Read(IMailAddress* a, HRESULT (IMailAddress::*get)(BSTR*)) {
  CComBSTR text;
  EXPECT_EQ((a->*get)(&text), S_OK);
  return std::u16string(text ? static_cast<const OLECHAR*>(text) : u"", text.Length());
}

std::u16string AddressOf(IMailAddress* a) { return Read(a, &IMailAddress::get_Address); }
std::u16string RouteOf(IMailAddress* a) { return Read(a, &IMailAddress::get_RouteAddress); }
std::u16string NameOf(IMailAddress* a) { return Read(a, &IMailAddress::get_Name); }
std::u16string NameRawOf(IMailAddress* a) { return Read(a, &IMailAddress::get_NameRaw); }

}  // namespace

// With no address put, RouteAddress is the empty text. That differs from an address put as blanks
// only, which reads as "<>" in the cases of the next test.
TEST(MailAddress, FreshObjectReadsEmpty) {
  CComPtr<IMailAddress> a = NewAddress();
  EXPECT_EQ(AddressOf(a), u"");
  EXPECT_EQ(RouteOf(a), u"");
  EXPECT_EQ(NameOf(a), u"");
  EXPECT_EQ(NameRawOf(a), u"");
}

TEST(MailAddress, AddressAndRouteAddressForms) {
  struct Case {
    const char16_t* set;
    const char16_t* address;
    const char16_t* route;
  } cases[] = {
      {u"  x  ", u"x", u"<x>"},
      // RouteAddress brackets the whole stored text and adds no ">" after a final one.
      {u"John Doe <jd@example.org>", u"<jd@example.org>", u"<John Doe <jd@example.org>"},
      {u"John <jd@example.org", u"jd@example.org", u"<John <jd@example.org>"},
      {u"<jd@example.org>", u"<jd@example.org>", u"<jd@example.org>"},
      {u"\t \r\n", u"", u"<>"},
      {u"jd@example.org", u"jd@example.org", u"<jd@example.org>"},
      // Encoded words are decoded before the brackets are looked for.
      {u"=?iso-8859-1?Q?J=F6rg?= <j@example.org>", u"<j@example.org>",
       u"<=?iso-8859-1?Q?J=F6rg?= <j@example.org>"},
      {u"=?iso-8859-1?Q?J=F6rg?=", u"J\u00f6rg", u"<=?iso-8859-1?Q?J=F6rg?=>"},
  };
  for (const Case& c : cases) {
    // The narrowing copies each UTF-16 unit into one char. That loses nothing here, because the
    // texts in the set column are plain ASCII.
    SCOPED_TRACE(std::string(c.set, c.set + std::char_traits<char16_t>::length(c.set)).c_str());
    CComPtr<IMailAddress> a = NewAddress();
    ASSERT_EQ(a->put_Address(CComBSTR(c.set)), S_OK);
    EXPECT_EQ(AddressOf(a), c.address);
    EXPECT_EQ(RouteOf(a), c.route);
  }
}

TEST(MailAddress, AddressIsCutAtItsFirstNul) {
  CComPtr<IMailAddress> a = NewAddress();
  // The counted constructor takes all five characters, the NUL included. Built from the pointer
  // alone the BSTR would already end after "ab", and the test would show nothing about
  // put_Address.
  CComBSTR text(5, u"ab\0cd");
  ASSERT_EQ(a->put_Address(text), S_OK);
  EXPECT_EQ(AddressOf(a), u"ab");
}

TEST(MailAddress, NameIsEncodedWithTheCharsetAndNameRawKeepsTheStoredForm) {
  CComPtr<IMailAddress> a = NewAddress();
  // The charset has to be put before the name, because the name is encoded at the moment it is
  // put.
  ASSERT_EQ(a->put_Charset(CComBSTR(u"UTF-8")), S_OK);
  // The euro sign has no code in iso-8859-1, so the name survives the round trip only if UTF-8 was
  // really used.
  ASSERT_EQ(a->put_Name(CComBSTR(u"J\u00f6rg \u20ac")), S_OK);
  // rfind with start 0 can match only at the front, which makes it a prefix test. The encoded
  // bytes themselves are checked through the decoded Name on the next line.
  EXPECT_EQ(NameRawOf(a).rfind(u"=?UTF-8?B?", 0), 0u) << "one Base64 word in UTF-8";
  EXPECT_EQ(NameOf(a), u"J\u00f6rg \u20ac");

  // A later charset does not touch the stored name.
  std::u16string stored = NameRawOf(a);
  ASSERT_EQ(a->put_Charset(CComBSTR(u"iso-8859-1")), S_OK);
  EXPECT_EQ(NameRawOf(a), stored);

  // Without a UTF-8 charset the name becomes quoted-printable words.
  CComPtr<IMailAddress> latin = NewAddress();
  // No charset was put on this object, so the iso-8859-1 in the expected word is the default.
  ASSERT_EQ(latin->put_Name(CComBSTR(u"J\u00f6rg")), S_OK);
  EXPECT_EQ(NameRawOf(latin).rfind(u"=?iso-8859-1?Q?", 0), 0u);
  EXPECT_EQ(NameOf(latin), u"J\u00f6rg");
}

TEST(MailAddress, QuotedNameRawReadsUnquotedThroughName) {
  CComPtr<IMailAddress> a = NewAddress();
  ASSERT_EQ(a->put_NameRaw(CComBSTR(u"\"Doe, John\"")), S_OK);
  // The raw form must keep its quotes, since the comma would otherwise separate two addresses in a
  // header. Only Name takes them off.
  EXPECT_EQ(NameRawOf(a), u"\"Doe, John\"");
  EXPECT_EQ(NameOf(a), u"Doe, John");
}

TEST(MailAddress, NullOutPointersAndInterfaces) {
  CComPtr<IMailAddress> a = NewAddress();
  EXPECT_EQ(a->get_Address(nullptr), E_POINTER);
  EXPECT_EQ(a->get_NameRaw(nullptr), E_POINTER);
  EXPECT_EQ(a->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(a->get_RouteAddress(nullptr), E_POINTER);
  EXPECT_EQ(a->put_Address(nullptr), S_OK);  // a null text is the empty text
  CComPtr<IDispatch> dispatch;
  // The object can be driven by scripts through IDispatch, but it offers no persistence of its
  // own, so the second query has to be refused.
  EXPECT_EQ(a.QueryInterface(&dispatch), S_OK);
  CComPtr<IPersistStream> persist;
  EXPECT_EQ(a.QueryInterface(&persist), E_NOINTERFACE);
}

TEST(MailAddress, MembersAnswerByName) {
  CComPtr<IMailAddress> a = NewAddress();
  testsupport::LateBound object(a);
  EXPECT_TRUE(object.Put(u"Address", CComVariant(u"Ann <ann@example.org>")).ok());
  EXPECT_TRUE(object.Put(u"NameRaw", CComVariant(u"Ann")).ok());
  testsupport::LateResult route = object.Get(u"RouteAddress");
  ASSERT_TRUE(route.ok());
  // bstrVal is one member of a union, so the type must be confirmed before it is read.
  ASSERT_EQ(route.value.vt, VT_BSTR);
  // The route text follows from Address alone: the NameRaw put above does not show up in it, and
  // the final ">" is not doubled.
  EXPECT_EQ(std::u16string(route.value.bstrVal), u"<Ann <ann@example.org>");
  EXPECT_FALSE(object.Get(u"Charset").ok()) << "Charset has no get";
}

// The second argument is a set of characters, not a suffix. "ab: " therefore loses its space and
// then its colon and ends as "ab", and a text made up of set characters only, such as "::", ends
// empty. The functions change the string in place.
TEST(TextTrim, SetsAndEmptyTexts) {
  struct Case {
    void (*trim)(std::string&, const char*);
    const char* in;
    const char* set;
    const char* out;
  } cases[] = {
      {&TrimRight, "ab: ", "\t \n\r:", "ab"},
      {&TrimRight, "  ab  ", " ", "  ab"},
      {&TrimLeft, "  ab  ", " ", "ab  "},
      {&Trim, "\t ab \r\n", "\t \n\r", "ab"},
      {&Trim, "", "\t \n\r", ""},
      {&Trim, " \t ", "\t \n\r", ""},
      {&TrimLeft, "::", ":", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    c.trim(text, c.set);
    EXPECT_EQ(text, c.out) << "input \"" << c.in << "\"";
  }
}
