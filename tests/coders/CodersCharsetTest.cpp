// The charset service (name lookup, conversions with the fallback to the ANSI code page) and
// the code-page coder, compared with Python's codecs, which do not use iconv.
//
// Where we differ from the IANA registry on purpose: names resolve through the built-in table
// only, its first matching row winning ("iso-2022-jp" gives 50220, "euc-jp" gives 20932); an
// unknown name or a code page that cannot be converted falls back to the ANSI code page
// instead of failing.
#include <gtest/gtest.h>

#include <map>

#include "coders/CXCoder.h"
#include "coders/CharsetCodePageTable.h"
#include "coders/CharsetConversion.h"
#include "coders/CharsetLookup.h"
#include "coders/CoderHarness.h"
#include "platform/CodePage.h"
#include "support/PythonRef.h"

namespace {

using codertest::Decode;
using codertest::Encode;

std::string LE(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(CharsetLookup, NamesToCodePages) {
  EXPECT_EQ(GetMultiLanguage(), nullptr);
  const std::pair<const char*, UINT> rows[] = {
      {"ISO-8859-1", 28591}, {"Shift-JIS", 932},   {"iso-2022-jp", 50220}, {"EUC-JP", 20932},
      {"euc-jp", 20932},     {"utf-32BE", 65006},  {"UTF-32", 65005},      {"utf-8", 65001},
      {"KOI8-R", 20866},     {"gb2312", 936},      {"ks_c_5601-1987", 949}, {"us-ascii", 20127},
      {"no-such-name", 0},   {"", 0},              {"iso-8859-1 ", 0},     {"utf8", 0},
  };
  for (auto [name, cp] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CharsetToCodePage(name), cp);
  }
  EXPECT_EQ(CharsetToCodePage(nullptr), 0u);
  // Every row answers for its name unless an earlier row holds the same name.
  std::map<std::string, UINT> first;
  for (const auto& row : CharsetCodePageTable) {
    std::string lower = row.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    first.emplace(lower, row.codePage);
  }
  EXPECT_EQ(first.size(), 138u);
  for (const auto& [name, cp] : first) EXPECT_EQ(CharsetToCodePage(name.c_str()), cp) << name;
}

TEST(CharsetConversion, ToAndFromUnicode) {
  const char cafe[] = "Caf\xe9";
  EXPECT_EQ(ConvertToUnicode(28591, cafe, 4, nullptr, 0), 4);  // a size query writes nothing
  WCHAR units[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  ASSERT_EQ(ConvertToUnicode(28591, cafe, 4, units, 5), 4);
  EXPECT_EQ(std::u16string(units, 4), u"Caf\u00e9");
  EXPECT_EQ(units[4], u'#');

  // Code page 0 and a code page the platform cannot convert both read as the ANSI code page.
  ASSERT_EQ(ConvertToUnicode(0, "a\x80", 2, units, 8), 2);
  EXPECT_EQ(std::u16string(units, 2), u"a\u20ac");
  ASSERT_EQ(ConvertToUnicode(29001, "a\x80", 2, units, 8), 2);
  EXPECT_EQ(std::u16string(units, 2), u"a\u20ac");

  char bytes[8];
  EXPECT_EQ(ConvertFromUnicode(28592, u"\u0141\u00f3", 2, nullptr, 0), 2);
  ASSERT_EQ(ConvertFromUnicode(28592, u"\u0141\u00f3", 2, bytes, 3), 2);
  EXPECT_EQ(std::string(bytes, 2), "\xa3\xf3");
  ASSERT_EQ(ConvertFromUnicode(29001, u"\u20ac", 1, bytes, 3), 1);
  EXPECT_EQ(bytes[0], '\x80');

  // A buffer that is too small fails; it is not retried on another code page.
  EXPECT_EQ(ConvertToUnicode(28591, cafe, 4, units, 2), 0);
  EXPECT_EQ(ConvertToUnicode(28591, cafe, 0, units, 8), 0);
  EXPECT_EQ(ConvertToUnicode(28591, nullptr, 4, units, 8), 0);
}

struct Sample {
  const char* charset;
  std::u16string text;
};

const Sample kSamples[] = {
    {"iso-8859-1", u"Caf\u00e9 d\u00e9j\u00e0 \u00fcber"},
    {"iso-8859-2", u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144"},
    {"windows-1251", u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440!"},
    {"koi8-r", u"\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451"},
    {"shift-jis", u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 ABC"},
    {"euc-kr", u"\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8"},
    {"gb2312", u"\u4e2d\u6587\u6587\u672c\u6d4b\u8bd5"},
    {"big5", u"\u7e41\u9ad4\u4e2d\u6587\u6e2c\u8a66"},
    {"iso-2022-jp", u"\u65e5\u672c\u8a9e abc \u30c6\u30b9\u30c8"},
    {"utf-8", u"caf\u00e9 \u20ac \U0001F600"},
};

TEST(CodePageCoder, MatchesPythonCodecs) {
  std::vector<std::string> requests;
  for (const Sample& s : kSamples) requests.push_back(std::string(s.charset) + '\0' + LE(s.text));
  auto expected = testsupport::RunPythonEach(
      "def f(d):\n  name, _, text = d.partition(b'\\0')\n  return text.decode('utf-16-le').encode(name.decode())",
      requests);
  for (size_t i = 0; i < std::size(kSamples); ++i) {
    SCOPED_TRACE(kSamples[i].charset);
    CXCoder coder(kSamples[i].charset);
    EXPECT_NE(coder.codePage, 0u);
    EXPECT_EQ(Encode(coder, LE(kSamples[i].text)), expected[i]);
    EXPECT_EQ(Decode(coder, expected[i]), LE(kSamples[i].text));
    EXPECT_EQ(codertest::DecodeChunked(coder, expected[i], 1), LE(kSamples[i].text));
    EXPECT_EQ(codertest::EncodeChunked(coder, LE(kSamples[i].text), 1), expected[i]);
  }
}

TEST(CodePageCoder, EdgeCases) {
  CXCoder latin1("iso-8859-1");
  EXPECT_EQ(latin1.codePage, 28591u);
  EXPECT_TRUE(latin1.IsWideOutput());
  EXPECT_EQ(Decode(latin1, "Caf\xe9"), LE(u"Caf\u00e9"));
  EXPECT_EQ(Encode(latin1, LE(u"Caf\u00e9")), "Caf\xe9");
  EXPECT_EQ(Decode(latin1, ""), "");
  EXPECT_EQ(Encode(latin1, ""), "");
  EXPECT_EQ(Encode(latin1, LE(u"ab") + "c"), "ab");  // five bytes: the last odd one is ignored
  EXPECT_EQ(Encode(latin1, LE(u"\u20ac")), "?");       // not in the charset: the default character

  // An unknown name and a charset the platform cannot convert both use the ANSI code page.
  CXCoder unknown("x-unknown");
  EXPECT_EQ(unknown.codePage, 0u);
  EXPECT_EQ(Decode(unknown, "a\x80"), LE(u"a\u20ac"));
  CXCoder europa("x-Europa");
  EXPECT_EQ(europa.codePage, 29001u);
  EXPECT_EQ(Decode(europa, "a\x80"), LE(u"a\u20ac"));
  EXPECT_EQ(Encode(europa, LE(u"a\u20ac")), "a\x80");

  // Invalid UTF-8 reads as replacement characters, the rest of the text survives.
  CXCoder utf8("utf-8");
  EXPECT_EQ(Decode(utf8, "a\xff" "b"), LE(u"a\ufffdb"));
}

}  // namespace
