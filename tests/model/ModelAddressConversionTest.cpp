// Address values and automation objects: the MailAddress and Collection copies a header value
// hands out, the setters that take texts, MailAddress objects and collections, the injection
// rule on every text they take in, and the decoder's From versus To comma rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/CDispatchHelper.h"
#include "model/CHeaderValue.h"
#include "model/CMimeDecoder.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"

using testsupport::LateBound;

namespace {

class AddressConversion : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_component = std::make_unique<testsupport::RegisteredComponent>();
  }
  static void TearDownTestSuite() { s_component.reset(); }
  void SetUp() override { ASSERT_EQ(s_component->RegisterResult(), S_OK); }

  static CComPtr<IDispatch> Create(const char* progId) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(CreateDispatchFromProgID(object, progId), S_OK);
    return object;
  }

  static CComPtr<IDispatch> MailAddress(const char16_t* address, const char16_t* nameRaw) {
    CComPtr<IDispatch> object = Create("Tessaravine.MailAddress");
    LateBound a(object);
    EXPECT_TRUE(a.Put(u"Address", CComVariant(address)).ok());
    EXPECT_TRUE(a.Put(u"NameRaw", CComVariant(nameRaw)).ok());
    return object;
  }

  static CComPtr<IDispatch> Collection(const std::vector<CComVariant>& items) {
    CComPtr<IDispatch> object = Create("Tessaravine.Collection");
    for (const CComVariant& item : items) EXPECT_TRUE(LateBound(object).Call(u"Add", {item}).ok());
    return object;
  }

 private:
  static std::unique_ptr<testsupport::RegisteredComponent> s_component;
};

std::unique_ptr<testsupport::RegisteredComponent> AddressConversion::s_component;

std::u16string Text(const LateBound& object, const char16_t* name) {
  testsupport::LateResult r = object.Get(name);
  if (!r.ok() || r.value.vt != VT_BSTR) return u"<no text>";
  return std::u16string(r.value.bstrVal ? r.value.bstrVal : u"", SysStringLen(r.value.bstrVal));
}

// "address|nameRaw" for each address object a conversion gave.
std::vector<std::u16string> Addresses(const VARIANT& converted) {
  std::vector<std::u16string> out;
  for (const CComVariant& item : LateBound(converted).Items()) {
    LateBound a(item);
    out.push_back(Text(a, u"Address") + u"|" + Text(a, u"NameRaw"));
  }
  return out;
}

std::u16string Entry(const std::string& name, const CComVariant& value) {
  std::u16string text(name.begin(), name.end());
  text += u"|";
  if (value.vt == VT_BSTR)
    text += value.bstrVal ? value.bstrVal : u"";
  else if (value.vt == VT_EMPTY)
    text += u"<empty>";
  else
    text += u"<other>";
  return text;
}

// The entries a value holds, as "name|value" (a Named value gives one).
std::vector<std::u16string> Entries(const CHeaderValue& v) {
  std::vector<std::u16string> out;
  if (v.kind == HeaderValueKind::Named) out.push_back(Entry(v.named().first, v.named().second));
  if (v.kind == HeaderValueKind::Map)
    for (const auto& [name, value] : v.map()) out.push_back(Entry(name, value));
  return out;
}

CHeaderValue Named(const char* address, const char16_t* nameRaw) {
  return CHeaderValue(NamedVariant(address, CComVariant(nameRaw)));
}

}  // namespace

TEST_F(AddressConversion, MailAddressFromEachKind) {
  CHeaderValue raw;
  raw.SetKind(HeaderValueKind::Stream);
  raw.AppendText("Unparsed <u@example.org>");
  struct Case {
    CHeaderValue value;
    const char16_t* expected;
  } cases[] = {
      {CHeaderValue("a@example.org"), u"a@example.org|"},
      {Named("<b@example.org>", u"\"Bee\""), u"<b@example.org>|\"Bee\""},
      {raw, u"<u@example.org>|"},  // a raw field keeps its text
      {CHeaderValue(static_cast<LONG>(5)), u"|"},
      {CHeaderValue(), u"|"},
  };
  for (const Case& c : cases) {
    CComVariant out(7);
    ASSERT_TRUE(c.value.ToMailAddress(&out));
    ASSERT_EQ(out.vt, VT_DISPATCH);
    LateBound a(out);
    EXPECT_EQ(Text(a, u"Address") + u"|" + Text(a, u"NameRaw"), c.expected);
  }
}

TEST_F(AddressConversion, CollectionFromEachKind) {
  CHeaderValue map;
  map.SetKind(HeaderValueKind::Map);
  map.map()["z@example.org"] = CComVariant(u"Zed");
  map.map()["a@example.org"] = CComVariant(u"");
  CHeaderValue list;
  list.SetKind(HeaderValueKind::List);
  list.list().push_back(Named("<l1@example.org>", u"One"));
  list.list().push_back(CHeaderValue("l2@example.org"));
  struct Case {
    CHeaderValue value;
    std::vector<std::u16string> expected;
  } cases[] = {
      {CHeaderValue(), {}},
      {Named("<n@example.org>", u"N"), {u"<n@example.org>|N"}},
      {map, {u"a@example.org|", u"z@example.org|Zed"}},  // key order
      {list, {u"<l1@example.org>|One", u"l2@example.org|"}},
      {CHeaderValue("x@example.org, y@example.org"), {u"x@example.org, y@example.org|"}},
  };
  for (const Case& c : cases) {
    CComVariant out;
    ASSERT_TRUE(c.value.ToAddressCollection(&out));
    ASSERT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(CDispatchHelper(out.pdispVal).GetCount(), static_cast<LONG>(c.expected.size()));
    EXPECT_EQ(Addresses(out), c.expected);
  }
  // The objects are copies: changing one leaves the value alone.
  CComVariant out;
  ASSERT_TRUE(map.ToAddressCollection(&out));
  LateBound first(LateBound(out).Items().at(0));
  ASSERT_TRUE(first.Put(u"Address", CComVariant(u"changed@example.org")).ok());
  EXPECT_EQ(map.map().count("a@example.org"), 1u);
}

TEST_F(AddressConversion, SetAddressFromEachSort) {
  CComVariant number(3);
  CComVariant nul;
  nul.vt = VT_BSTR;
  nul.bstrVal = SysAllocStringLen(u"a@x\0tail", 8);
  CComVariant nullObject;
  nullObject.vt = VT_DISPATCH;
  nullObject.pdispVal = nullptr;
  struct Case {
    CComVariant value;
    std::vector<std::u16string> expected;
  } cases[] = {
      {CComVariant(u"Ann <ann@example.org>, Bob <bob@example.org>"),
       {u"Ann <ann@example.org>, Bob <bob@example.org>|"}},
      {nul, {u"a@x|"}},
      {CComVariant(MailAddress(u"cy@example.org", u"\"Cy\"")), {u"<cy@example.org>|\"Cy\""}},
  };
  for (const Case& c : cases) {
    CHeaderValue v("previous");
    EXPECT_EQ(v.SetAddressFromVariant(c.value), S_OK);
    EXPECT_EQ(Entries(v), c.expected);
  }
  // What is no address (a number, a date, no object, an object that is no mail address) is
  // refused and the stored value stays.
  CComVariant date;
  date.vt = VT_DATE;
  date.date = 45000.5;
  for (const CComVariant& refused : {number, date, nullObject, CComVariant(Collection({}))}) {
    CHeaderValue v("previous");
    EXPECT_EQ(v.SetAddressFromVariant(refused), DISP_E_TYPEMISMATCH) << refused.vt;
    EXPECT_EQ(v.kind, HeaderValueKind::Text);
    EXPECT_STREQ(v.ToText(), "previous");
  }
  CHeaderValue v("previous");
  EXPECT_EQ(v.SetAddressFromVariant(CComVariant()), S_OK);
  EXPECT_EQ(v.kind, HeaderValueKind::None);
}

TEST_F(AddressConversion, SetAddressListFromEachSort) {
  CComVariant null;
  null.vt = VT_NULL;
  CComVariant nul;
  nul.vt = VT_BSTR;
  nul.bstrVal = SysAllocStringLen(u"a,b\0,c", 6);
  struct Case {
    CComVariant value;
    std::vector<std::u16string> expected;
  } cases[] = {
      // Cut at every comma, empty pieces skipped, nothing trimmed (the stored names keep
      // their blanks; a MailAddress trims them when Address is read).
      {CComVariant(u"first, second,,third"), {u" second|", u"first|", u"third|"}},
      {CComVariant(u""), {}},
      {nul, {u"a|", u"b|"}},  // the text ends at its first NUL
      {CComVariant(u"same,same"), {u"same|"}},
      // A single MailAddress has no enumerator: it is one entry under its route address.
      {CComVariant(MailAddress(u"m@example.org", u"Em")), {u"<m@example.org>|Em"}},
      // A collection's texts and addresses become entries; other items are skipped, and a
      // name that comes twice keeps the value set last.
      {CComVariant(Collection({CComVariant(MailAddress(u"<p@example.org>", u"Pe")),
                               CComVariant(u"q@example.org"), CComVariant(12),
                               CComVariant(MailAddress(u"p@example.org", u"Again"))})),
       {u"<p@example.org>|Again", u"q@example.org|"}},
      {CComVariant(Collection({})), {}},
  };
  for (const Case& c : cases) {
    CHeaderValue v("previous");
    EXPECT_EQ(v.SetAddressListFromVariant(c.value), S_OK);
    EXPECT_EQ(v.kind, HeaderValueKind::Map);
    EXPECT_EQ(Entries(v), c.expected);
  }
  CComVariant nullObject;
  nullObject.vt = VT_DISPATCH;
  nullObject.pdispVal = nullptr;
  for (const CComVariant& refused : {CComVariant(4), CComVariant(true), nullObject}) {
    CHeaderValue v("previous");
    EXPECT_EQ(v.SetAddressListFromVariant(refused), DISP_E_TYPEMISMATCH) << refused.vt;
    EXPECT_STREQ(v.ToText(), "previous");
  }
  CHeaderValue v("previous");
  EXPECT_EQ(v.SetAddressListFromVariant(null), S_OK);
  EXPECT_EQ(v.kind, HeaderValueKind::None);
}

// Every text an address setter takes in reaches the header as it stands; one that would start
// a new header line or end the header is refused and the value stays as it was.
TEST_F(AddressConversion, SettersRefuseTextsThatWouldStartAHeaderLine) {
  struct Case {
    const char16_t* text;
    bool accepted;
    // A MailAddress's RouteAddress trims line ends at the ends of its address.
    bool acceptedAsRouteAddress;
  } texts[] = {
      {u"a@example.org", true, true},
      {u"Ann\r\n <ann@example.org>", true, true},              // folded
      {u"Ann\n\t<ann@example.org>", true, true},               // folded with a bare LF
      {u"a@example.org\r\nBcc: b@example.org", false, false},  // unfolded
      {u"a@example.org\nBcc: b@example.org", false, false},
      {u"a@example.org\rBcc: b@example.org", false, false},
      {u"a@example.org\r\n \r\n\r\nbody", false, false},  // blank continuation line
      {u"a@example.org\r\n", false, true},                // a line end at the very end
  };
  for (const Case& c : texts) {
    SCOPED_TRACE(testing::Message() << "text " << (&c - texts));
    const std::vector<std::pair<CComVariant, bool>> inputs = {
        {CComVariant(c.text), c.accepted},
        {CComVariant(MailAddress(c.text, u"Name")), c.acceptedAsRouteAddress},
        {CComVariant(MailAddress(u"ok@example.org", c.text)), c.accepted},
    };
    for (const auto& [input, accepted] : inputs) {
      HRESULT expected = accepted ? S_OK : E_INVALIDARG;
      CHeaderValue single("before");
      EXPECT_EQ(single.SetAddressFromVariant(input), expected);
      CHeaderValue list("before");
      EXPECT_EQ(list.SetAddressListFromVariant(input), expected);
      CHeaderValue inCollection("before");
      EXPECT_EQ(inCollection.SetAddressListFromVariant(
                    CComVariant(Collection({CComVariant(u"fine@example.org"), input}))),
                expected);
      if (!accepted) {
        for (CHeaderValue* v : {&single, &list, &inCollection}) {
          EXPECT_EQ(v->kind, HeaderValueKind::Text);
          EXPECT_EQ(v->text, "before");
        }
      }
    }
  }
  // A piece of a comma list counts on its own: a line end left at the end of a piece would
  // end with a line of blanks when the list is written.
  CHeaderValue v("before");
  EXPECT_EQ(v.SetAddressListFromVariant(CComVariant(u"a@example.org\r\n ,b@example.org")),
            E_INVALIDARG);
  EXPECT_EQ(v.text, "before");
}

namespace {

CComPtr<IMimeDecoder> NewDecoder() {
  CComPtr<IMimeDecoder> decoder;
  EXPECT_EQ(CMimeDecoder::CreateInstance(&decoder), S_OK);
  return decoder;
}

}  // namespace

TEST_F(AddressConversion, FromTakesATextAsOneAddressWhileToSplitsIt) {
  const CComVariant two(u"a@example.org, b@example.org");
  using Put = HRESULT (IMimeDecoder::*)(VARIANT);
  using Get = HRESULT (IMimeDecoder::*)(VARIANT*);
  struct Case {
    Put put;
    Get get;
    std::vector<std::u16string> expected;
  } cases[] = {
      {&IMimeDecoder::put_From, &IMimeDecoder::get_From, {u"a@example.org, b@example.org|"}},
      {&IMimeDecoder::put_To, &IMimeDecoder::get_To, {u"b@example.org|", u"a@example.org|"}},
      {&IMimeDecoder::put_CC, &IMimeDecoder::get_CC, {u"b@example.org|", u"a@example.org|"}},
      {&IMimeDecoder::put_BCC, &IMimeDecoder::get_BCC, {u"b@example.org|", u"a@example.org|"}},
      {&IMimeDecoder::put_ResentFrom,
       &IMimeDecoder::get_ResentFrom,
       {u"b@example.org|", u"a@example.org|"}},
      {&IMimeDecoder::put_ResentReplyTo,
       &IMimeDecoder::get_ResentReplyTo,
       {u"b@example.org|", u"a@example.org|"}},
      {&IMimeDecoder::put_ReturnReceiptTo,
       &IMimeDecoder::get_ReturnReceiptTo,
       {u"b@example.org|", u"a@example.org|"}},
  };
  for (const Case& c : cases) {
    CComPtr<IMimeDecoder> d = NewDecoder();
    ASSERT_EQ((d->*c.put)(two), S_OK);
    CComVariant out;
    ASSERT_EQ((d->*c.get)(&out), S_OK);
    EXPECT_EQ(Addresses(out), c.expected);
  }
  // From takes a list only from an object with an enumerator; a MailAddress is one address.
  CComPtr<IMimeDecoder> d = NewDecoder();
  ASSERT_EQ(
      d->put_From(CComVariant(Collection(
          {CComVariant(u"x@example.org"), CComVariant(MailAddress(u"y@example.org", u"Y"))}))),
      S_OK);
  CComVariant from;
  ASSERT_EQ(d->get_From(&from), S_OK);
  EXPECT_EQ(Addresses(from),
            (std::vector<std::u16string>{u"<y@example.org>|Y", u"x@example.org|"}));
  ASSERT_EQ(d->put_From(CComVariant(MailAddress(u"z@example.org", u"Zed"))), S_OK);
  ASSERT_EQ(d->get_From(&from), S_OK);
  EXPECT_EQ(Addresses(from), (std::vector<std::u16string>{u"<z@example.org>|Zed"}));
}

TEST_F(AddressConversion, SingleAddressFieldsGiveOneMailAddress) {
  using Put = HRESULT (IMimeDecoder::*)(VARIANT);
  using Get = HRESULT (IMimeDecoder::*)(VARIANT*);
  const std::pair<Put, Get> fields[] = {
      {&IMimeDecoder::put_ReturnPath, &IMimeDecoder::get_ReturnPath},
      {&IMimeDecoder::put_ReplyTo, &IMimeDecoder::get_ReplyTo},
      {&IMimeDecoder::put_Sender, &IMimeDecoder::get_Sender},
      {&IMimeDecoder::put_ResentSender, &IMimeDecoder::get_ResentSender},
  };
  for (const auto& [put, get] : fields) {
    CComPtr<IMimeDecoder> d = NewDecoder();
    ASSERT_EQ((d->*put)(CComVariant(u"one@example.org, two@example.org")), S_OK);
    CComVariant out;
    ASSERT_EQ((d->*get)(&out), S_OK);
    ASSERT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(Text(LateBound(out), u"Address"), u"one@example.org, two@example.org");
    // An unsafe text is refused and the field keeps its address.
    EXPECT_EQ((d->*put)(CComVariant(u"x@example.org\r\nBcc: y@example.org")), E_INVALIDARG);
    ASSERT_EQ((d->*get)(&out), S_OK);
    EXPECT_EQ(Text(LateBound(out), u"Address"), u"one@example.org, two@example.org");
  }
}
