// RFC 2047 encoded words: encoding of set texts, the one decoding walk of structured text
// (quoted strings unquoted) and of unstructured text (quotes kept), one-word decoding,
// malformed and truncated words, and the thread's ANSI code page.
//
// Where we differ from RFC 2047 on purpose: every encoded text becomes an encoded word, plain
// ASCII included; Q words are labelled iso-8859-1 whatever the ANSI code page holds; the
// decoder decodes words anywhere (also inside quotes and words), keeps the blanks between
// adjacent words (the callers' unfolding joins them), and keeps a word whose "?=" is missing
// as it was written.
#include <gtest/gtest.h>

#include "coders/EncodedWords.h"
#include "platform/CodePage.h"
#include "support/PythonRef.h"

namespace {

std::string Encoded(const char16_t* text, const char* charset) {
  std::string out = "junk";
  EXPECT_TRUE(EncodeHeaderText(text, charset, out));
  return out;
}

TEST(EncodedWords, EncodeHeaderText) {
  EXPECT_EQ(Encoded(u"\u00c4", "UTF-8"), "=?UTF-8?B?w4Q=?=");
  EXPECT_EQ(Encoded(u"\u00c4", "utf-8"), "=?UTF-8?B?w4Q=?=");
  EXPECT_EQ(Encoded(u"\u00c4", "Utf8"), "=?UTF-8?B?w4Q=?=");
  EXPECT_EQ(Encoded(u"", "utf-8"), "=?UTF-8?B?" "?=");
  EXPECT_EQ(Encoded(nullptr, "utf-8"), "=?UTF-8?B?" "?=");
  EXPECT_EQ(Encoded(u"", "iso-8859-2"), "");
  EXPECT_EQ(Encoded(nullptr, nullptr), "");
  EXPECT_EQ(Encoded(u"Hello World", "iso-8859-2"), "=?iso-8859-1?Q?Hello_World?=");
  EXPECT_EQ(Encoded(u"Gr\u00fc\u00dfe", nullptr), "=?iso-8859-1?Q?Gr=FC=DFe?=");
  EXPECT_EQ(Encoded(u"a\r\nb", nullptr), "=?iso-8859-1?Q?a=0D=0Ab?=");
  // A character outside the BMP is one four-byte sequence.
  EXPECT_EQ(Encoded(u"\U0001F600", "utf-8"), "=?UTF-8?B?8J+YgA==?=");
  // Text beyond Latin-1 goes as UTF-8 whatever the charset, never as "?".
  EXPECT_EQ(Encoded(u"\u2014", nullptr), "=?UTF-8?B?4oCU?=");
  EXPECT_EQ(Encoded(u"\u041f\u0440", "iso-8859-1"), "=?UTF-8?B?0J/RgA==?=");
  // Latin-1 bytes under the Latin-1 label, also where the ANSI code page differs (0x80).
  EXPECT_EQ(Encoded(u"\u0080\u00ff", "windows-1252"), "=?iso-8859-1?Q?=80=FF?=");
}

std::u16string EmojiRun(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += u"a\U0001F600";
  return text;
}

// A long text becomes words folded with CR LF TAB (UTF-8 words of at most 75 characters, Q
// words as the quoted-printable coder folds them, up to 78), each ending on a whole character,
// which read back as the text.
TEST(EncodedWords, LongTextsFoldIntoWholeWords) {
  struct Case {
    std::u16string text;
    const char* charset;
  };
  const Case cases[] = {
      {std::u16string(200, u'\u00e9'), "utf-8"},
      {std::u16string(200, u'\u00e9'), nullptr},
      {std::u16string(101, u'\u65e5'), nullptr},
      {EmojiRun(40), "utf-8"},
  };
  for (const Case& c : cases) {
    std::string words = Encoded(c.text.c_str(), c.charset);
    SCOPED_TRACE(words);
    size_t count = 0;
    for (size_t pos = 0; pos <= words.size(); ++count) {
      size_t end = words.find("\r\n\t", pos);
      std::string word =
          words.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      EXPECT_LE(word.size(), word.compare(0, 3, "=?U") == 0 ? 75u : 78u);
      std::u16string alone;
      std::string copy = word;
      DecodeHeaderText(copy, &alone);
      EXPECT_EQ(alone.find(u'\ufffd'), std::u16string::npos) << word;
      if (end == std::string::npos) break;
      pos = end + 3;
    }
    EXPECT_GT(count, 1u);
    std::string joined;
    for (char ch : words)
      if (ch != '\r' && ch != '\n' && ch != '\t') joined += ch;
    std::u16string back;
    DecodeHeaderText(joined, &back);
    EXPECT_EQ(back, c.text);
  }
}

std::string Decoded(const std::string& stored, std::u16string* wide = nullptr) {
  std::string text = stored;
  DecodeHeaderText(text, wide);
  return text;
}

struct Case {
  std::string stored;
  std::string expected;
  const char* note;
};

TEST(EncodedWords, DecodeHeaderText) {
  const Case cases[] = {
      {"=?iso-8859-1?Q?Caf=E9?=", "Caf\xe9", "Q word"},
      {"=?UTF-8?B?w4Q=?=", "\xc4", "B word"},
      {"=?utf-8?q?a?=\r\n\t=?utf-8?q?b?=", "a\r\n\tb", "a fold between words stays"},
      {"=?utf-8?q?a?= =?utf-8?q?b?=", "a b", "a blank between words stays"},
      {"\"John Smith\" <js@example.com>", "John Smith <js@example.com>", "quotes go"},
      {"\"a\\\"b\"", "a\"b", "an escaped quote is a quote"},
      {"\"a\\\\b\"", "a\\b", "an escaped backslash stays"},
      {"\"A \\\"B\\\" C\" <c@d.test>", "A \"B\" C <c@d.test>", "only the enclosing quotes go"},
      {"\"a\\", "a", "an unclosed string and a backslash at the end"},
      {"\"=?utf-8?q?J=C3=B6rg?=\" <j@x>", "J\xf6rg <j@x>", "a word inside quotes is decoded"},
      {"=?utf-8?q?=22q=22_a=5Cb?=", "\"q\" a\\b", "quotes out of a word stay"},
      {"Subject =?x", "Subject =?x", "no marker: unchanged"},
      {"Subject =?x?q?abc", "Subject =?x?q?abc", "marker but no end: the word stays"},
      {"=?utf-8?b?QUJD", "=?utf-8?b?QUJD", "a truncated B word stays"},
      {"=??q?" "?=", "", "a word of seven characters is nothing"},
      {"=??q?abc?=", "abc", "an empty charset reads in the ANSI code page"},
      {"=?no-such?Q?=80?=", "\x80", "an unknown charset reads in the ANSI code page"},
      {"=?utf-8*en?Q?x?=", "x", "a language suffix makes the charset unknown"},
      {"=?iso-8859-1?Q?a=00b?=", "a", "bytes after a NUL are dropped"},
      {"=?us-ascii?Q?=3D=3Futf-8=3Fq=3Fok=3F=3D?=", "=?utf-8?q?ok?=",
       "a word that decodes to a word is decoded once"},
      {"a=?utf-8?Q?x?=b?=c", "axb?=c", "the first ?= after the marker ends the word"},
      {"=?utf-8?Q?", "=?utf-8?Q?", "a marker at the very end"},
      {"=?utf-8?Q?x?", "=?utf-8?Q?x?", "no ?= before the end"},
      {"plain text", "plain text", "nothing to do"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Decoded(c.stored), c.expected);
  }
}

// Unstructured text keeps its quotes and backslashes; its words are decoded once.
TEST(EncodedWords, DecodeUnstructuredText) {
  const Case cases[] = {
      {"He said \"hi\" to a\\b", "He said \"hi\" to a\\b", "quotes and backslashes are text"},
      {"=?utf-8?q?say_=22hi=22_to_a=5Cb?=", "say \"hi\" to a\\b", "and so are those of a word"},
      {"=?us-ascii?Q?=3D=3Futf-8=3Fq=3Fok=3F=3D?=", "=?utf-8?q?ok?=", "decoded once"},
      {"a \"=?utf-8?q?x?=\" b", "a \"x\" b", "a word between quotes"},
      {"=?utf-8?q?a?= \"unclosed", "a \"unclosed", "an unclosed quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::string text = c.stored;
    DecodeUnstructuredText(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(EncodedWords, WideResultAndBothUtf8Forms) {
  std::u16string wide;
  EXPECT_EQ(Decoded("=?UTF-8?B?w4Q=?=", &wide), "\xc4");
  EXPECT_EQ(wide, u"\u00c4");
  // Four-byte sequences and encoded surrogate pairs both give the character.
  Decoded("=?UTF-8?B?8J+YgA==?=", &wide);
  EXPECT_EQ(wide, u"\U0001F600");
  EXPECT_EQ(Decoded("=?UTF-8?B?7aC97biA?=", &wide), "?");  // not in the ANSI code page
  EXPECT_EQ(wide, u"\U0001F600");
  Decoded("=?utf-fss?Q?=E2=82=AC?=", &wide);
  EXPECT_EQ(wide, u"\u20ac");
}

TEST(EncodedWords, DecodeEncodedWord) {
  std::u16string out = u"kept";
  EXPECT_FALSE(DecodeEncodedWord("=?a?q?=", out));
  EXPECT_FALSE(DecodeEncodedWord("no word at all", out));
  EXPECT_FALSE(DecodeEncodedWord("=?utf-8?x?abc?=", out));
  EXPECT_EQ(out, u"kept");
  // Pieces whose bounds cross are empty, never negative.
  EXPECT_TRUE(DecodeEncodedWord("=?Q?Q?x?=", out));
  EXPECT_EQ(out, u"x");
  EXPECT_TRUE(DecodeEncodedWord("=?xy?q?=", out));
  EXPECT_EQ(out, u"");
  EXPECT_TRUE(DecodeEncodedWord("?==?abc?Q?def", out));
  EXPECT_EQ(out, u"");
  EXPECT_TRUE(DecodeEncodedWord("=?iso-8859-2?B?o/M=?=", out));
  EXPECT_EQ(out, u"\u0141\u00f3");
}

TEST(EncodedWords, ThreadAnsiCodePageShapesTheEightBitText) {
  ASSERT_TRUE(SetThreadAnsiCodePage(1251));
  std::u16string wide;
  std::string text = "=?koi8-r?B?8NLJ18XU?=";  // "Привет" in koi8-r
  DecodeHeaderText(text, &wide);
  SetThreadAnsiCodePage(CP_ACP);
  EXPECT_EQ(wide, u"\u041f\u0440\u0438\u0432\u0435\u0442");
  EXPECT_EQ(text, "\xcf\xf0\xe8\xe2\xe5\xf2");
}

std::string LE(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

struct PythonCase {
  std::u16string text;
  bool latin1;  // fits the Q form, which carries ANSI bytes labelled iso-8859-1
};

const PythonCase kPythonCases[] = {
    {u"Gr\u00fc\u00dfe aus K\u00f6ln", true},
    {u"a=b?c_d \"q\" (x)", true},
    {std::u16string(150, u'x') + u"\u00e9 end", true},
    {u"\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u4e2d\u6587", false},
    {std::u16string(40, u'\u0436') + u"\U0001F4A9", false},
};

// Our words read back with Python's email.header decoder.
TEST(EncodedWords, PythonDecodesOurWords) {
  std::vector<std::string> ours;
  std::vector<std::u16string> expected;
  for (const auto& c : kPythonCases) {
    ours.push_back(Encoded(c.text.c_str(), "utf-8"));
    expected.push_back(c.text);
    if (!c.latin1) continue;
    ours.push_back(Encoded(c.text.c_str(), nullptr));
    expected.push_back(c.text);
  }
  auto decoded = testsupport::RunPythonEach(R"PY(
from email.header import decode_header
def f(d):
    return ''.join(p.decode(c) for p, c in decode_header(d.decode('ascii'))).encode('utf-16-le')
)PY",
                                            ours);
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i]);
    EXPECT_EQ(decoded[i], LE(expected[i]));
    std::u16string back;
    Decoded(ours[i], &back);
    if (ours[i].find("\r\n") == std::string::npos) {
      EXPECT_EQ(back, expected[i]);
    }
  }
}

// Words that Python writes read back with ours. Python folds long texts into several words
// with a line end and a blank between them; we keep what stands between words.
TEST(EncodedWords, WeDecodePythonWords) {
  std::vector<std::string> inputs;
  for (const auto& c : kPythonCases) inputs.push_back(LE(c.text) + (c.latin1 ? "L" : "U"));
  auto theirs = testsupport::RunPythonEach(R"PY(
from email.header import Header
def f(d):
    text = d[:-1].decode('utf-16-le')
    words = [Header(text, 'utf-8').encode()]
    if d[-1:] == b'L':
        words.append(Header(text, 'iso-8859-1').encode())
    return '|'.join(words).encode('ascii')
)PY",
                                           inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string all = theirs[i];
    size_t from = 0;
    for (;;) {
      size_t bar = all.find('|', from);
      std::string one = all.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      SCOPED_TRACE(one);
      std::u16string back;
      Decoded(one, &back);
      for (size_t fold; (fold = back.find(u"\n ")) != std::u16string::npos;) back.erase(fold, 2);
      EXPECT_EQ(back, kPythonCases[i].text);
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
}

}  // namespace
