// The charset service (name lookup, conversions with the fallback to the ANSI code page) and
// the code-page coder, compared with Python's codecs, which do not use iconv.
//
// Where we differ from the IANA registry on purpose: the built-in table answers first, its
// first matching row winning ("iso-2022-jp" gives 50220, "euc-jp" gives 20932); other names
// are the ones the system's iconv lists, not the registry's; an unknown name or a code page
// that cannot be converted falls back to the ANSI code page instead of failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "coders/CXCoder.h"
#include "coders/CharsetCodePageTable.h"
#include "coders/CharsetConversion.h"
#include "coders/CharsetLookup.h"
#include "coders/CoderHarness.h"
#include "platform/CodePage.h"
#include "support/ProgramRun.h"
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
      {"no-such-name", 0},   {"", 0},              {"iso-8859-1 ", 0},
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

// Names outside the table resolve through iconv's names: to the table's code page with the
// same converter where there is one, else to a private code page of that converter.
TEST(CharsetLookup, NamesIconvKnows) {
  const std::pair<const char*, UINT> sameAsTable[] = {
      {"latin1", 28591},  {"ISO_8859-1", 28591}, {"cp1252", 1252},  {"utf8", 65001},
      {"UTF8//", 65001},  {"windows-31j", 932},  {"GBK", 936},      {"csASCII", 20127},
      {"ISO_8859-6", 708}, {"UTF-16LE", 1200},   {"ibm-1047", 1047},
  };
  for (auto [name, cp] : sameAsTable) EXPECT_EQ(CharsetToCodePage(name), cp) << name;

  const char* privateNames[] = {"Shift_JIS", "iso-8859-10", "iso-8859-16", "tis-620",
                                "iso-8859-14", "cp1125", "armscii-8", "big5-hkscs"};
  for (const char* name : privateNames) {
    SCOPED_TRACE(name);
    UINT cp = CharsetToCodePage(name);
    EXPECT_GE(cp, kFirstPrivateCodePage);
    EXPECT_TRUE(IsValidCodePage(cp));
    EXPECT_EQ(PrivateCodePageFor(CharsetConverterName(name)), cp);
  }
  // Aliases of one converter share its number; different converters do not.
  EXPECT_EQ(CharsetToCodePage("Shift_JIS"), CharsetToCodePage("sjis"));
  EXPECT_EQ(CharsetToCodePage("tis-620"), CharsetToCodePage("TIS620"));
  EXPECT_NE(CharsetToCodePage("iso-8859-10"), CharsetToCodePage("iso-8859-16"));

  // Only whole listed names: iconv's own suffixes and stray blanks are not names.
  for (const char* name : {"latin1//TRANSLIT", "utf-8//IGNORE", " latin1", "latin1 ", "//"})
    EXPECT_EQ(CharsetToCodePage(name), 0u) << name;
  EXPECT_EQ(CharsetConverterName(nullptr), nullptr);
  EXPECT_EQ(PrivateCodePageFor("NO-SUCH-CONVERTER"), 0u);
  // A private number past the converters is no code page.
  EXPECT_FALSE(IsValidCodePage(kFirstPrivateCodePage + 100000));
}

// The names iconv lists, one a line with a trailing "//" when not written to a terminal.
std::vector<std::string> IconvNames() {
  auto run = testsupport::RunProgram("iconv", {"-l"});
  if (run.exitCode != 0) throw std::runtime_error("iconv -l failed: " + run.err);
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with("//")) line.resize(line.size() - 2);
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

std::u16string RoundTrip(UINT codePage, const std::u16string& text) {
  int n = ConvertFromUnicode(codePage, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return u"(no bytes)";
  std::string bytes(static_cast<size_t>(n) + 1, '\0');
  n = ConvertFromUnicode(codePage, text.data(), static_cast<int>(text.size()), bytes.data(), n + 1);
  int m = ConvertToUnicode(codePage, bytes.data(), n, nullptr, 0);
  if (m <= 0) return u"(no text)";
  std::u16string units(static_cast<size_t>(m) + 1, u'\0');
  m = ConvertToUnicode(codePage, bytes.data(), n, units.data(), m + 1);
  units.resize(static_cast<size_t>(std::max(m, 0)));
  return units;
}

// The 7-bit bytes a code page assigns, each alone read as one character other than U+FFFD.
std::string AssignedSevenBitBytes(UINT codePage) {
  std::string bytes;
  for (int b = 0x21; b < 0x7F; ++b) {
    const char byte = static_cast<char>(b);
    WCHAR units[4];
    int n = ConvertToUnicode(codePage, &byte, 1, units, 4);
    if (n == 1 && units[0] != u'\ufffd') bytes += byte;
  }
  return bytes;
}

// Every listed name resolves to a code page that carries ASCII letters and digits both ways.
// A few character sets hold less of ASCII (7-bit national sets whose letters gave way to
// Greek, Cyrillic, Arabic or katakana, the INIS sets, braille): for them every 7-bit byte they
// assign reads as a character that writes back as that byte.
TEST(CharsetLookup, EveryIconvNameConvertsAscii) {
  const std::u16string ascii = u"0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
  const std::set<std::string> lessAscii = {
      "ASMO_449",      "BRF",      "GREEK-CCITT", "GREEK7",      "GREEK7-OLD",   "IBM290",
      "IBM4899",       "IBM803",   "INIS-8",      "INIS-CYRILLIC", "ISO_11548-1", "ISO_2033",
      "ISO_5427",      "ISO_5427-EXT", "ISO_5428", "LATIN-GREEK",
  };
  std::vector<std::string> names = IconvNames();
  ASSERT_GT(names.size(), 500u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    UINT cp = CharsetToCodePage(name.c_str());
    ASSERT_NE(cp, 0u);
    const char* converter = CharsetConverterName(name.c_str());
    ASSERT_NE(converter, nullptr);
    if (!lessAscii.contains(converter)) {
      EXPECT_EQ(RoundTrip(cp, ascii), ascii) << converter;
      continue;
    }
    std::string bytes = AssignedSevenBitBytes(cp);
    EXPECT_GE(bytes.size(), 10u) << converter;
    WCHAR units[128];
    int n = ConvertToUnicode(cp, bytes.data(), static_cast<int>(bytes.size()), units, 128);
    std::u16string text(units, static_cast<size_t>(std::max(n, 0)));
    char back[512];
    int m = ConvertFromUnicode(cp, text.data(), static_cast<int>(text.size()), back, sizeof back);
    EXPECT_EQ(std::string(back, static_cast<size_t>(std::max(m, 0))), bytes) << converter;
  }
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
  const char* pythonName = nullptr;  // where Python names the charset otherwise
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
    // Names the table does not hold.
    {"Shift_JIS", u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 ABC"},
    {"windows-31j", u"\u65e5\u672c\u8a9e \u2460\u2161", "cp932"},
    {"GBK", u"\u4e2d\u6587\u6587\u672c \u9f98"},
    {"latin1", u"Caf\u00e9 d\u00e9j\u00e0"},
    {"cp1252", u"\u20ac \u201cquoted\u201d \u0153"},
    {"utf8", u"caf\u00e9 \u20ac"},
    {"iso-8859-10", u"\u0100\u0112\u0122\u012a \u0138"},
    {"iso-8859-16", u"\u0218\u021a \u0219\u021b \u20ac"},
    {"tis-620", u"\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"},
};

TEST(CodePageCoder, MatchesPythonCodecs) {
  std::vector<std::string> requests;
  for (const Sample& s : kSamples) requests.push_back(std::string(s.pythonName ? s.pythonName : s.charset) + '\0' + LE(s.text));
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
