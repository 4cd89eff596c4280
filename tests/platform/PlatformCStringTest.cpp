// The formatted-text string class and FormatText.
#include <gtest/gtest.h>

#include "platform/CString.h"

namespace {

TEST(CString, FormatAndAppend) {
  CString s;
  s.Format("%s, %d %s %d %02d:%02d", "Tue", 2, "Jan", 2001, 8, 5);
  EXPECT_STREQ(s, "Tue, 2 Jan 2001 08:05");
  // The width of 5 includes the sign, so 100 becomes "+0100". With the space, the 21 characters so
  // far grow to 27.
  s.AppendFormat(" %+05d", 100);
  EXPECT_EQ(s, "Tue, 2 Jan 2001 08:05 +0100");
  EXPECT_EQ(s.GetLength(), 27);
  const std::string longText(1000, 'z');
  s.Format("<%s>", longText.c_str());  // beyond the first formatting buffer
  EXPECT_EQ(s.GetLength(), 1002);
  EXPECT_EQ(s.Right(2), "z>");
  // A null format empties the string; the text from before isn't kept.
  s.Format(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(FormatText("%u-%s", 7u, "x"), "7-x");
}

TEST(CString, PartsAndSearch) {
  const CString s("----_=_NeXtPaRt");
  EXPECT_EQ(s.Left(4), "----");
  EXPECT_EQ(s.Mid(7), "NeXtPaRt");
  EXPECT_EQ(s.Mid(7, 4), "NeXt");
  // A negative start is raised to 0 and the count stays 2. Shortening the count by 3 would give an
  // empty result.
  EXPECT_EQ(s.Mid(-3, 2), "--");
  EXPECT_EQ(s.Mid(100), "");
  EXPECT_EQ(s.Right(100), s);
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Find('_'), 4);
  // Starting at 5 passes over the underscore at 4. The result is still counted from the start of
  // the string, not from the search position.
  EXPECT_EQ(s.Find('_', 5), 6);
  EXPECT_EQ(s.Find("PaRt"), 11);
  EXPECT_EQ(s.Find("none"), -1);
  EXPECT_EQ(s.Find('-', 99), -1);
  EXPECT_EQ(s.ReverseFind('-'), 3);
}

TEST(CString, TrimCaseAndCompare) {
  CString s(" \t value \r\n");
  s.TrimLeft();
  EXPECT_EQ(s, "value \r\n");
  s.TrimRight();
  EXPECT_EQ(s, "value");
  CString quoted("\"\"x\"");
  // The trims return the string itself, so they chain, and each removes a whole run of quotes.
  quoted.TrimLeft('"').TrimRight("\"");
  EXPECT_EQ(quoted, "x");
  CString all("   ");
  EXPECT_TRUE(all.Trim().IsEmpty());

  CString mixed("MiXeD \xC9");
  mixed.MakeLower();
  EXPECT_EQ(mixed, "mixed \xE9");  // Windows-1252 letters too
  mixed.MakeUpper();
  EXPECT_EQ(mixed, "MIXED \xC9");

  const CString a("abc"), b("abd");
  EXPECT_LT(a, b);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE("abc" == a);
  EXPECT_EQ(a.CompareNoCase("ABC"), 0);
  EXPECT_LT(a.CompareNoCase("ABD"), 0);
  CString joined = a + "-" + b + '!';
  // A null pointer makes an empty string, so this adds nothing.
  joined += CString(nullptr);
  EXPECT_EQ(joined, "abc-abd!");
  EXPECT_EQ(CString('=', 3), "===");
  EXPECT_EQ(CString("abcdef", 3), "abc");
}

}  // namespace
