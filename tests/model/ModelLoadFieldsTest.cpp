// Stored fields of a loaded message parsed on their first read: addresses, dates, Message-ID,
// Subject, Return-Path, and the Content-Type and Content-Disposition of parts; the fallbacks of
// an address list that does not parse (the comma list, and the split by hand for very long
// lists); a value that parses nowhere keeps its text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/FieldValueParse.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;
using testsupport::LateBound;

namespace {

using Addresses = std::vector<std::pair<std::string, std::string>>;

// Fixture that shares one registered component among all tests of the suite. Its helpers turn
// address objects into (Address, Name) pairs, so a test can compare a whole list with a literal.
class ModelLoadFields : public testing::Test {
 protected:
  // Address gets make their address objects by ProgID.
  static void SetUpTestSuite() { s_component = std::make_unique<testsupport::RegisteredComponent>(); }
  // Releases the component right after the suite's last test; left to the static pointer, that
  // would happen only at program exit.
  static void TearDownTestSuite() { s_component.reset(); }
  // A fatal failure here keeps the test body from running, so a failed registration is reported as
  // such and not as missing addresses.
  void SetUp() override { ASSERT_EQ(s_component->RegisterResult(), S_OK); }

  // Reads both properties by name. A property that is no string comes back as "<vt N>", so a wrong
  // type shows up in the comparison.
  static std::pair<std::string, std::string> AddressOf(const VARIANT& object) {
    LateBound address(object);
    return {TextOf(address.Get(u"Address").value), TextOf(address.Get(u"Name").value)};
  }

  // Calls the getter given as a member pointer and walks the returned collection in order. A value
  // that is no object gives an empty list, so a field left as plain text looks like one without
  // addresses.
  static Addresses List(Decoder& d, HRESULT (IMimeDecoder::*get)(VARIANT*)) {
    CComVariant value;
    EXPECT_EQ((d.face->*get)(&value), S_OK);
    Addresses out;
    if (value.vt != VT_DISPATCH) return out;
    for (const CComVariant& item : LateBound(value).Items()) out.push_back(AddressOf(item));
    return out;
  }

  // For getters that return one address object. Any other value gives its variant type as the
  // first member, for example "<vt 8>" for a string, which no expected address matches.
  static std::pair<std::string, std::string> Single(Decoder& d,
                                                    HRESULT (IMimeDecoder::*get)(VARIANT*)) {
    CComVariant value;
    EXPECT_EQ((d.face->*get)(&value), S_OK);
    if (value.vt != VT_DISPATCH) return {"<vt " + std::to_string(value.vt) + ">", ""};
    return AddressOf(value);
  }

  static std::unique_ptr<testsupport::RegisteredComponent> s_component;
};

std::unique_ptr<testsupport::RegisteredComponent> ModelLoadFields::s_component;

// Mixes the spellings the getters must cope with: bracketed and bare addresses, a quoted name, a
// To list folded after its comma, and encoded words in a name and in the subject.
const std::string kHeader =
    "Return-path: <bounce@example.org>\r\n"
    "Date: Mon, 1 Jan 2024 10:20:30 +0000\r\n"
    "Resent-Date: Tue, 2 Jan 2024 10:20:30 +0100\r\n"
    "From: Ann Example <ann@example.org>, bob@example.org\r\n"
    "Sender: sender@example.org\r\n"
    "Reply-To: \"Reply Desk\" <reply@example.org>\r\n"
    "Resent-From: rf@example.org\r\n"
    "Resent-Sender: rs@example.org\r\n"
    "Resent-Reply-To: rr@example.org\r\n"
    "To: to1@example.org,\r\n\tto2@example.org\r\n"
    "cc: =?iso-8859-1?Q?J=FCrgen?= <juergen@example.org>\r\n"
    "bcc: hidden@example.org\r\n"
    "Return-Receipt-To: receipt@example.org\r\n"
    "Message-ID: <id-1@example.org>\r\n"
    "Subject: =?iso-8859-1?Q?Gr=FC=DFe?= aus Bern\r\n"
    "\r\n"
    "text\r\n"
    ".\r\n";

TEST_F(ModelLoadFields, EveryStoredFieldKindParsesOnFirstRead) {
  Decoder d;
  ASSERT_EQ(d.Load(kHeader), S_OK);
  EXPECT_EQ(d->m_From.kind, HeaderValueKind::Stream) << "stored raw by the load";

  EXPECT_EQ(List(d, &IMimeDecoder::get_From),
            (Addresses{{"<ann@example.org>", "Ann Example"}, {"bob@example.org", ""}}));
  // A list that parses cleanly is stored as a Map; one that needs the comma fallback ends up as a
  // List, as the fallback test below checks.
  EXPECT_EQ(d->m_From.kind, HeaderValueKind::Map) << "the parsed value replaced the text";
  EXPECT_EQ(List(d, &IMimeDecoder::get_To),
            (Addresses{{"to1@example.org", ""}, {"to2@example.org", ""}}));
  // The encoded =FC is the byte 0xFC. TextOf cuts each UTF-16 unit to its low byte, so the decoded
  // letter compares as that same byte.
  EXPECT_EQ(List(d, &IMimeDecoder::get_CC), (Addresses{{"<juergen@example.org>", "J\xFCrgen"}}));
  EXPECT_EQ(List(d, &IMimeDecoder::get_BCC), (Addresses{{"hidden@example.org", ""}}));
  EXPECT_EQ(List(d, &IMimeDecoder::get_ResentFrom), (Addresses{{"rf@example.org", ""}}));
  EXPECT_EQ(List(d, &IMimeDecoder::get_ResentReplyTo), (Addresses{{"rr@example.org", ""}}));
  EXPECT_EQ(List(d, &IMimeDecoder::get_ReturnReceiptTo), (Addresses{{"receipt@example.org", ""}}));
  EXPECT_EQ(Single(d, &IMimeDecoder::get_ReturnPath).first, "<bounce@example.org>");
  EXPECT_EQ(Single(d, &IMimeDecoder::get_Sender).first, "sender@example.org");
  EXPECT_EQ(Single(d, &IMimeDecoder::get_ResentSender).first, "rs@example.org");
  EXPECT_EQ(Single(d, &IMimeDecoder::get_ReplyTo),
            std::make_pair(std::string("<reply@example.org>"), std::string("Reply Desk")));

  CComVariant date;
  ASSERT_EQ(d.face->get_Date(&date), S_OK);
  ASSERT_EQ(date.vt, VT_DATE);
  // A VT_DATE counts days from 30 December 1899, so 1 January 2024 is 45292. The time 10:20:30 is
  // 37230 seconds, about 0.4309 of a day; the tolerance of 1e-6 day is under a tenth of a second.
  EXPECT_NEAR(date.date, 45292.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0, 1e-6);
  CComVariant resent;
  ASSERT_EQ(d.face->get_ResentDate(&resent), S_OK);
  EXPECT_EQ(resent.vt, VT_DATE);

  EXPECT_EQ(d.Get(&IMimeDecoder::get_MessageID), "<id-1@example.org>");
  // The literal is split after \xDF because a hex escape would otherwise take in the following "e"
  // as another digit.
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "Gr\xFC\xDF" "e aus Bern");
  // Read after get_Subject on purpose of order: decoding the subject must not overwrite the
  // encoded text.
  EXPECT_EQ(d.Get(&IMimeDecoder::get_SubjectRaw), "=?iso-8859-1?Q?Gr=FC=DFe?= aus Bern");
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE) << "reading parses, it does not change";
}

TEST_F(ModelLoadFields, ValuesThatDoNotParseKeepTheirText) {
  Decoder d;
  ASSERT_EQ(d.Load("Date: sometime next week\r\nSender: <<nobody\r\n\r\nx\r\n.\r\n"), S_OK);
  CComVariant date;
  ASSERT_EQ(d.face->get_Date(&date), S_OK);
  EXPECT_EQ(TextOf(date), "sometime next week");
  EXPECT_EQ(d->m_Date.kind, HeaderValueKind::Stream) << "tried again on the next read";
  // The same parse called directly: it reports failure by its result and leaves the stored bytes
  // as they were.
  EXPECT_FALSE(d->ParseFieldValue("Date", d->m_Date, TRUE, ": "));
  EXPECT_EQ(d->m_Date.StreamBytes(), "sometime next week");
  EXPECT_FALSE(d->m_bParseFailed) << "a failed nested parse leaves the load's outcome";
}

// An item that is no address fails the list's parse; the comma fallback keeps the others as
// addresses and the bad one as its decoded text. A bracketed address keeps its brackets.
TEST_F(ModelLoadFields, CommaFallbackKeepsEveryItem) {
  Decoder d;
  ASSERT_EQ(d.Load("To: a@example.org, =?iso-8859-1?Q?B=E4d?= <<x@example.org>, c@example.org\r\n"
                   "\r\nx\r\n.\r\n"),
            S_OK);
  Addresses to = List(d, &IMimeDecoder::get_To);
  ASSERT_EQ(to.size(), 3u);
  EXPECT_EQ(to[0].first, "a@example.org");
  EXPECT_EQ(to[1].first, "<<x@example.org>") << "an address object shows the bracketed part";
  EXPECT_EQ(to[2].first, "c@example.org");
  // The List keeps the written order and has a place for an item that is only text, so the bad
  // item stays second of three.
  ASSERT_EQ(d->m_To.kind, HeaderValueKind::List);
  ASSERT_EQ(d->m_To.list().size(), 3u);
  EXPECT_EQ(d->m_To.list()[1].named().first, "B\xE4" "d <<x@example.org>") << "the item's decoded text";
}

// Up to 511 commas the comma grammar reads the list, from 512 on it is split by hand; either
// way every item comes out as its address, in order.
TEST_F(ModelLoadFields, LongListsAroundTheHandSplitLimit) {
  for (int commas : {511, 512}) {
    SCOPED_TRACE(commas);
    std::string list;
    for (int i = 0; i <= commas; ++i) {
      // Items 7, 14, 21 and so on start on a folded line, so both ways of splitting must also drop
      // the line end and the tab after a comma.
      if (i) list += i % 7 ? ", " : ",\r\n\t";
      // Item 1 is broken so that the normal address parse fails. Without it the list could parse
      // at once and neither fallback would be reached.
      list += i == 1 ? std::string("<<bad>") : "u" + std::to_string(i) + "@example.org";
    }
    Decoder d;
    ASSERT_EQ(d.Load("cc: " + list + "\r\n\r\nx\r\n.\r\n"), S_OK);
    Addresses cc = List(d, &IMimeDecoder::get_CC);
    // n commas separate n + 1 items: 512 and 513 here. The broken item counts too, though the loop
    // below does not compare its text.
    ASSERT_EQ(cc.size(), static_cast<size_t>(commas) + 1);
    for (int i = 0; i <= commas; ++i) {
      if (i == 1) continue;
      ASSERT_EQ(cc[i].first, "u" + std::to_string(i) + "@example.org") << i;
    }
  }
}

// Two To fields of one message read as both lists.
TEST_F(ModelLoadFields, RepeatedAddressFieldsReadAsOneList) {
  // The load joins the two raw texts with a comma and a fold, so the first read parses a single
  // list.
  Decoder d;
  ASSERT_EQ(d.Load("To: a@example.org\r\nTo: b@example.org\r\n\r\nx\r\n.\r\n"), S_OK);
  EXPECT_EQ(List(d, &IMimeDecoder::get_To), (Addresses{{"a@example.org", ""}, {"b@example.org", ""}}));
}

// The raw Content-Type and Content-Disposition of a part are parsed when a view reads them.
TEST_F(ModelLoadFields, ContentFieldsOfPartsParseWhenRead) {
  Decoder d;
  ASSERT_EQ(d.Load("Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n"
                   "--sep\r\n"
                   "Content-Type: text/html; charset=\"utf-8\"\r\n\r\n<p>x</p>\r\n"
                   "--sep\r\n"
                   "Content-Type: application/octet-stream; name=\"d.bin\"\r\n"
                   "Content-Disposition: attachment; filename=\"data file.bin\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n"
                   "--sep--\r\n.\r\n"),
            S_OK);
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_EQ(CountOf(root), 2);
  CComPtr<IMimeBody> html = Part(root, 0);
  EXPECT_EQ(Major(html), 1);
  EXPECT_EQ(Minor(html), 1);
  CComVariant charset;
  ASSERT_EQ(html->get_Charset(&charset), S_OK);
  EXPECT_EQ(TextOf(charset), "utf-8");

  CComPtr<IMimeBody> file = Part(root, 1);
  EXPECT_EQ(Major(file), 3);
  EXPECT_EQ(Minor(file), 0);
  // The part carries two names, "d.bin" in its Content-Type and "data file.bin" in its
  // Content-Disposition; the disposition's name wins.
  EXPECT_EQ(FileNameOf(file), "data file.bin");
  CComPtr<IDispatch> disposition;
  ASSERT_EQ(file->get_ContentDisposition(&disposition), S_OK);
  CComPtr<IContentDisposition> view;
  disposition->QueryInterface(IID_IContentDisposition, reinterpret_cast<void**>(&view));
  ASSERT_TRUE(view);
  CComVariant value;
  ASSERT_EQ(view->get_Value(&value), S_OK);
  EXPECT_EQ(TextOf(value), "attachment");
  // Export undoes the transfer encoding: the base64 text YWJj gives the three bytes "abc".
  EXPECT_EQ(Exported(file), "abc");
}

// A marker parse that fails leaves the caller's value as it was, without resetting it, so the
// views that watch it stay valid; one that succeeds replaces it.
TEST_F(ModelLoadFields, FailedMarkerParseLeavesTheValueInPlace) {
  Decoder d;
  CHeaderValue value;
  value.SetKind(HeaderValueKind::Stream);
  // The parameter has no name before its "=", which makes the parse fail after the type itself was
  // readable.
  value.AppendText("text/plain; =broken");
  std::weak_ptr<void> watch = value.Watch();
  EXPECT_FALSE(d->ParseFieldValue(kMarkerContentType, value));
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(value.StreamBytes(), "text/plain; =broken");

  value.Reset();
  value.SetKind(HeaderValueKind::Stream);
  value.AppendText("text/html; charset=utf-8");
  // The watch is taken again after the Reset, so its expiry below can come only from the
  // successful parse.
  watch = value.Watch();
  EXPECT_TRUE(d->ParseFieldValue(kMarkerContentType, value));
  EXPECT_NE(value.kind, HeaderValueKind::Stream);
  EXPECT_TRUE(watch.expired()) << "the parsed value is another value";
}

// An expiration date parameter (message/external-body) is read as a date, quoted or not, with
// or without its zone, and the parameters after it are kept; a saved and reloaded type keeps
// the same instant.
TEST_F(ModelLoadFields, ExpirationDateParameters) {
  struct Case {
    const char* note;
    const char* type;
  };
  // The cases vary what may end or confuse the date: quotes, a missing zone, a zone name, missing
  // seconds, and an unquoted value with a comma and blanks that must run up to the next ";".
  const Case cases[] = {
      {"quoted, with a zone",
       "message/external-body; access-type=anon-ftp;\r\n"
       "\texpiration=\"Fri, 14 Jun 2030 12:00:00 +0000\"; site=x.test"},
      {"quoted, no zone",
       "message/external-body; access-type=anon-ftp; expiration=\"14 Jun 2030 12:00:00\"; "
       "site=x.test"},
      {"quoted, a zone name",
       "message/external-body; expiration=\"Fri, 14 Jun 2030 12:00 GMT\";site=x.test"},
      {"not quoted",
       "message/external-body; expiration=Fri, 14 Jun 2030 12:00:00 +0000; site=x.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Decoder d;
    CHeaderValue value;
    value.SetKind(HeaderValueKind::Stream);
    value.AppendText(c.type);
    ASSERT_TRUE(d->ParseFieldValue(kMarkerContentType, value));
    ASSERT_EQ(value.kind, HeaderValueKind::List);
    // A parsed Content-Type is a List of three: the major type's number, the minor type's number
    // and the map of parameters.
    ASSERT_EQ(value.list().size(), 3u);
    EXPECT_EQ(value.list()[0].number, 6);
    EXPECT_EQ(value.list()[1].number, 2);
    const auto& parameters = value.list()[2].map();
    ASSERT_EQ(parameters.count("expiration"), 1u);
    const VARIANT& expiration = parameters.at("expiration");
    ASSERT_EQ(expiration.vt, VT_DATE);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(expiration.date, &st));
    // Only year and month are compared. The date lies in mid-month, so the case without a zone
    // passes whichever zone it is read in.
    EXPECT_EQ(st.wYear, 2030);
    EXPECT_EQ(st.wMonth, 6);
    // Finding the parameter after the date shows that parsing went on correctly where the date
    // ended.
    ASSERT_EQ(parameters.count("site"), 1u);
    EXPECT_EQ(TextOf(CComVariant(parameters.at("site"))), "x.test");
  }

  Decoder d;
  ASSERT_EQ(d.Load("Content-Type: message/external-body; charset=us-ascii;\r\n"
                   "  expiration=\"Fri, 14 Jun 2030 12:00:00 +0000\"\r\n\r\n"
                   "Content-Type: text/plain\r\n\r\n.\r\n"),
            S_OK);
  // Reads the charset through a view first, so that the raw Content-Type is parsed before the tree
  // is searched for it. A missing field, an unparsed one or a parameter that is no date gives -1.
  auto expirationOf = [](const Decoder& loaded) {
    CComPtr<IMimeBody> root = loaded.Body();
    CComVariant charset;
    EXPECT_EQ(root->get_Charset(&charset), S_OK);
    EXPECT_EQ(TextOf(charset), "us-ascii");
    CHeaderValue* type = body_node::FindField(loaded->m_Body, "Content-Type", false);
    if (!type || type->kind != HeaderValueKind::List || type->list().size() < 3) return -1.0;
    auto it = type->list()[2].map().find("expiration");
    return it == type->list()[2].map().end() || it->second.vt != VT_DATE ? -1.0 : it->second.date;
  };
  const double before = expirationOf(d);
  // Rules out the -1 result, so the comparison after reloading cannot succeed just because both
  // dates are missing.
  EXPECT_GT(before, 0.0);
  Decoder again;
  ASSERT_EQ(again.Load(d.Save()), S_OK);
  EXPECT_DOUBLE_EQ(expirationOf(again), before);
}

}  // namespace
