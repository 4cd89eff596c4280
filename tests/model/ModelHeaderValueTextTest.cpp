// Text and VARIANT forms of header values, the ring of result strings and date zones.
#include <gtest/gtest.h>

#include "model/CHeaderValue.h"
#include "model/DateZone.h"
#include "model/HeaderSafety.h"
#include "platform/TimeZone.h"

namespace {

CHeaderValue Date(LONG d, LONG mo, LONG y, LONG h, LONG mi, LONG s, const char* zone) {
  CHeaderValue v;
  v.SetDateTime(d, mo, y, h, mi, s, zone);
  return v;
}

// The destructor resets the zone even when a failed ASSERT leaves the test early, so no later test
// runs in this zone. It passes null rather than the zone set before, so guards do not nest.
struct ZoneGuard {
  explicit ZoneGuard(const char* name) { SetProcessTimeZone(name); }
  ~ZoneGuard() { SetProcessTimeZone(nullptr); }
};

}  // namespace

TEST(HeaderValueText, TextForms) {
  EXPECT_STREQ(Date(2, 1, 2001, 8, 5, 0, "+0100").ToText(), "Tue, 2 Jan 2001 08:05:00 +0100");
  EXPECT_STREQ(Date(2, 1, 2001, 8, 5, 0, nullptr).ToText(), "Tue, 2 Jan 2001 08:05:00");
  EXPECT_STREQ(Date(31, 2, 2001, 8, 5, 0, nullptr).ToText(), "");
  CHeaderValue t;
  t.SetTime(9, 5, 0, "EST");
  EXPECT_STREQ(t.ToText(), "09:05:00 EST");
  EXPECT_STREQ(CHeaderValue(static_cast<LONG>(-12)).ToText(), "-12");
  // None, Map and List have no text form and read as an empty string, not as a null pointer.
  CHeaderValue none, m, l;
  m.SetKind(HeaderValueKind::Map);
  l.SetKind(HeaderValueKind::List);
  EXPECT_STREQ(none.ToText(), "");
  EXPECT_STREQ(m.ToText(), "");
  EXPECT_STREQ(l.ToText(), "");
  CHeaderValue c;
  c.SetKind(HeaderValueKind::Char);
  // A Char reads as its signed number, not as the letter: 0xE4 is 228, and 228 - 256 = -28.
  c.ch = static_cast<char>(0xE4);
  EXPECT_STREQ(c.ToText(), "-28");
  CHeaderValue s;
  s.SetKind(HeaderValueKind::Stream);
  // The stream takes all five bytes, but the result is a C string, so the text ends at the NUL.
  s.stream->Write("ab\0cd", 5, nullptr);
  EXPECT_STREQ(s.ToText(), "ab");
}

TEST(HeaderValueText, RingSlotLivesFor1023FurtherRequests) {
  CHeaderValue n(static_cast<LONG>(77));
  const char* p = n.ToText();
  CHeaderValue other(static_cast<LONG>(5));
  // The text of n takes one slot and these calls take 1023 more, so p still reads "77". The next
  // request comes round to p's slot and overwrites it in place, which is why p then reads "5".
  for (int i = 0; i < 1023; ++i) other.ToText();
  EXPECT_STREQ(p, "77");
  other.ToText();
  EXPECT_STREQ(p, "5");
}

TEST(HeaderValueText, NumericZonesUseTheOffsetInForceWithMinutes) {
  ZoneGuard zone("Europe/Berlin");
  // Summer: Berlin is +0200, so 10:00 +0200 is 10:00 local; winter +0100 gives 09:00.
  CComVariant summer = Date(1, 7, 2020, 10, 0, 0, "+0200").ToVariant();
  CComVariant winter = Date(1, 1, 2020, 10, 0, 0, "+0200").ToVariant();
  ASSERT_EQ(summer.vt, VT_DATE);
  SYSTEMTIME st;
  VariantTimeToSystemTime(summer.date, &st);
  EXPECT_EQ(st.wHour, 10);
  VariantTimeToSystemTime(winter.date, &st);
  EXPECT_EQ(st.wHour, 9);
  // Zone names leave the time as it stands.
  VariantTimeToSystemTime(Date(1, 1, 2020, 10, 0, 0, "GMT").ToVariant().date, &st);
  EXPECT_EQ(st.wHour, 10);
  // Minutes count: 10:00 +0530 is 04:30 UTC, 05:30 in Berlin's winter.
  VariantTimeToSystemTime(Date(1, 1, 2020, 10, 0, 0, "+0530").ToVariant().date, &st);
  EXPECT_EQ(st.wHour, 5);
  EXPECT_EQ(st.wMinute, 30);
}

TEST(HeaderValueText, DatePutTakesTheMachineZoneOrKeepsTheInstant) {
  ZoneGuard zone("Asia/Kolkata");
  CHeaderValue v;
  // The third value is the weekday, left at 0; the 1 after it is the day, so this is 1 January
  // 2020, 10:00.
  SYSTEMTIME st{2020, 1, 0, 1, 10, 0, 0, 0};
  DATE d;
  SystemTimeToVariantTime(&st, &d);
  CComVariant date(d, VT_DATE);
  // The value has no zone yet, so it takes the machine's offset and the hour stays as given.
  v.SetDateFromVariant(date);
  EXPECT_EQ(v.zone(), "+0530");
  EXPECT_EQ(v.hour(), 10);

  CHeaderValue parsed = Date(1, 1, 2020, 12, 0, 0, "+0300");  // 09:00 UTC = 14:30 Kolkata
  CComVariant read = parsed.ToVariant();
  // The variant carries local time without a zone, here 14:30. As the value already has a zone,
  // the put converts back to it: 14:30 - 5:30 = 09:00 UTC, and + 3:00 = 12:00.
  parsed.SetDateFromVariant(read);
  EXPECT_EQ(parsed.zone(), "+0300");
  EXPECT_EQ(parsed.hour(), 12);
  EXPECT_EQ(parsed.minute(), 0);

  v.SetDateFromVariant(CComVariant());
  EXPECT_EQ(v.kind, HeaderValueKind::None);
  EXPECT_EQ(FormatZone(0), "+0000");
}

TEST(HeaderValueText, TextPutsRefuseHeaderInjection) {
  // In these cases a line end passes only as a fold, with a space or tab after it and more than
  // blanks on the continued line. A bare LF may fold too, but a lone CR is refused.
  struct Case {
    const char* text;
    bool safe;
  } cases[] = {
      {"plain", true},
      {"folded\r\n continued", true},
      {"folded\n\tcontinued", true},
      {"bare\rCR", false},
      {"new\r\nBcc: x@y", false},
      {"blank\r\n   \r\nbody", false},
      {"ends with\r\n", false},
      {"ends with fold\r\n ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeHeaderText(std::string_view(c.text)), c.safe) << c.text;
    CHeaderValue v("old");
    CComVariant in(c.text);
    // A refused put must leave the value untouched, hence the "old" it starts with.
    EXPECT_EQ(v.SetTextFromVariant(in), c.safe ? S_OK : E_INVALIDARG) << c.text;
    EXPECT_EQ(v.text, c.safe ? c.text : "old");
  }
  CHeaderValue v("old");
  EXPECT_EQ(v.SetTextFromVariant(CComVariant(static_cast<LONG>(42))), S_OK);
  EXPECT_EQ(v.text, "42");
  EXPECT_EQ(v.SetTextFromVariant(CComVariant()), S_OK);
  EXPECT_EQ(v.kind, HeaderValueKind::None);
}

TEST(HeaderValueText, EncodedTextRoundTripsAndHidesLineEnds) {
  CHeaderValue v;
  ASSERT_EQ(v.SetEncodedTextFromVariant(CComVariant(u"Caf\u00e9\r\nBcc: x@y"), nullptr), S_OK);
  EXPECT_EQ(v.text.find("Bcc:"), std::string::npos);
  // Writing the bound as i + 1 avoids the wrap of size() - 1 on an empty text and keeps text[i +
  // 1] in range.
  for (size_t i = 0; i + 1 < v.text.size(); ++i) {
    if (v.text[i] == '\r') {
      EXPECT_TRUE(v.text[i + 1] == '\n' && i + 2 < v.text.size() && v.text[i + 2] == '\t');
    }
  }
  CComVariant decoded;
  ASSERT_TRUE(v.ToDecodedBstr(&decoded));
  // Encoding hides the line end without losing it: decoding gives back the CR LF and the text
  // after it.
  EXPECT_EQ(std::u16string(decoded.bstrVal), u"Caf\u00e9\r\nBcc: x@y");
  ASSERT_EQ(v.SetEncodedTextFromVariant(CComVariant(u"\u4e2d\u6587"), "utf-8"), S_OK);
  CComVariant wide;
  ASSERT_TRUE(v.ToDecodedBstr(&wide));
  EXPECT_EQ(std::u16string(wide.bstrVal), u"\u4e2d\u6587");
}
