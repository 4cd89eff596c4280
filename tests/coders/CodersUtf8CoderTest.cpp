// The UTF-8 coder in both modes, the charset-coder factory, and comparison with Python's
// UTF-8 codec.
//
// Where we differ from RFC 3629 on purpose: the decoder does not check continuation bytes,
// accepts overlong forms and the three-byte forms of surrogates (so text written by older
// encoders as two encoded surrogates still reads as one character), skips stray continuation
// bytes, FE and FF, and drops a sequence cut short by the end; in ANSI mode a character that
// the ANSI code page lacks becomes its default character.
#include <gtest/gtest.h>

#include <memory>

#include "coders/CUTF8Coder.h"
#include "coders/CXCoder.h"
#include "coders/CoderFactory.h"
#include "coders/CoderHarness.h"
#include "platform/CodePage.h"
#include "support/PythonRef.h"

namespace {

using codertest::Decode;
using codertest::Encode;

// Splits each unit into its low byte and then its high byte by arithmetic, so the result does not
// depend on the host's byte order: U+20AC becomes AC 20.
std::string LE(const std::u16string& text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

// Both strings are raw bytes. When encoding, the input is UTF-16LE and the expected value UTF-8;
// when decoding it is the other way round.
struct Case {
  std::string input;
  std::string expected;
  const char* note;
};

TEST(Utf8Coder, WideModeEncode) {
  // Some literals are split, as in "\xbd" "A", because a hex escape would otherwise take the
  // following letter A as one more digit.
  const Case cases[] = {
      {LE(u"\u00e9"), "\xc3\xa9", "two bytes"},
      {LE(u"\u20ac"), "\xe2\x82\xac", "three bytes"},
      {LE(u"A"), "A", "one byte"},
      {LE(u"\U0001F600"), "\xf0\x9f\x98\x80", "a surrogate pair is one four-byte sequence"},
      {LE(std::u16string(1, 0xD83D)), "\xed\xa0\xbd", "a lone high surrogate"},
      {LE(std::u16string(1, 0xDE00)) + LE(u"x"), "\xed\xb8\x80x", "a lone low surrogate"},
      {LE(std::u16string{0xD83D, u'A'}), "\xed\xa0\xbd" "A", "a high surrogate before a letter"},
      {LE(u"ab") + "c", "ab", "a trailing half unit is dropped"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CUTF8Coder coder(CUTF8Coder::kWideMode);
    EXPECT_EQ(Encode(coder, c.input), c.expected);
  }
}

TEST(Utf8Coder, WideModeDecode) {
  // Two results worked out: C3 followed by "A" (0x41) gives 3 << 6 plus the low six bits of 0x41,
  // which is 1, so U+00C1. The five-byte form carries 8 << 18 plus 1, which is 0x200001, and its
  // low 16 bits are 0001.
  const Case cases[] = {
      {"\xc3\xa9", LE(u"\u00e9"), "two bytes"},
      {"\xe2\x82\xac", LE(u"\u20ac"), "three bytes"},
      {"\xf0\x9f\x98\x80", LE(u"\U0001F600"), "four bytes give a surrogate pair"},
      {"\xed\xa0\xbd\xed\xb8\x80", LE(u"\U0001F600"), "two encoded surrogates give the same pair"},
      {"\x80" "A", LE(u"A"), "a stray continuation byte is skipped"},
      {"\xfe\xff" "A", LE(u"A"), "FE and FF are skipped"},
      {"\xc3" "A", LE(u"\u00c1"), "the further byte is not checked"},
      {"A\xc3", LE(u"A"), "a lead byte cut short by the end"},
      {"\xc0\x81", LE(u"\u0001"), "an overlong form"},
      {"\xf8\x88\x80\x80\x81", LE(std::u16string(1, 0x0001)), "a five-byte form keeps its low 16 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CUTF8Coder coder(CUTF8Coder::kWideMode);
    EXPECT_EQ(Decode(coder, c.input), c.expected);
  }
}

TEST(Utf8Coder, AnsiModeUsesTheSystemAnsiCodePage) {
  // The byte values below hold for code page 1252, where 0x80 is the euro sign, so the test stops
  // here under another one.
  ASSERT_EQ(GetACP(), 1252u);
  CUTF8Coder coder(CUTF8Coder::kAnsiMode);
  EXPECT_FALSE(coder.IsWideOutput());
  EXPECT_EQ(Decode(coder, "\xe2\x82\xac"), "\x80");
  EXPECT_EQ(Encode(coder, "\xe9"), "\xc3\xa9");
  EXPECT_EQ(Encode(coder, "\x80"), "\xe2\x82\xac");
  EXPECT_EQ(Decode(coder, "caf\xc3\xa9"), "caf\xe9");
  EXPECT_EQ(Decode(coder, "\xc4\x80"), "?");  // U+0100 is not in 1252
  // A character outside the BMP gives one "?", not one for each half of its surrogate pair.
  EXPECT_EQ(Decode(coder, "\xf0\x9f\x98\x80"), "?");
  EXPECT_EQ(WideCharToAnsiByte(u'\u00fc'), 0xFC);
}

TEST(Utf8Coder, MatchesPythonCodec) {
  // The samples include the last BMP unit, the first and last characters that need a surrogate
  // pair, and a text whose 10000 bytes before the final pair exceed the largest read size used
  // below.
  const std::u16string texts[] = {
      u"plain ascii", u"caf\u00e9 \u00fcber", u"\u20ac\u4e2d\u6587\uffff", u"\U0001F600\U00010000\U0010FFFF",
      std::u16string(5000, u'\u0436') + u"\U0001F4A9", u"",
  };
  std::vector<std::string> wide;
  for (const auto& t : texts) wide.push_back(LE(t));
  auto utf8 = testsupport::RunPythonEach("def f(d): return d.decode('utf-16-le').encode('utf-8')", wide);
  // Here each 16-bit unit becomes a character of its own, and surrogatepass lets a surrogate be
  // encoded alone. U+1F600 thus takes six bytes, ED A0 BD ED B8 80, instead of four.
  auto cesu = testsupport::RunPythonEach(
      "def f(d):\n  return ''.join(chr(u) for u in memoryview(d).cast('H')).encode('utf-8', 'surrogatepass')",
      wide);
  CUTF8Coder coder(CUTF8Coder::kWideMode);
  for (size_t i = 0; i < wide.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Encode(coder, wide[i]), utf8[i]);
    EXPECT_EQ(Decode(coder, utf8[i]), wide[i]);
    // This form is tested for decoding alone, since the encoder joins a pair into one four-byte
    // sequence.
    EXPECT_EQ(Decode(coder, cesu[i]), wide[i]);
    // Reads of 1 and 3 bytes cut UTF-16 units in half, and the small sizes also cut UTF-8
    // sequences, so the coder has to carry partial input from one read to the next.
    for (size_t per : {1u, 2u, 3u, 4096u}) {
      EXPECT_EQ(codertest::EncodeChunked(coder, wide[i], per), utf8[i]);
      EXPECT_EQ(codertest::DecodeChunked(coder, cesu[i], per), wide[i]);
    }
  }
}

TEST(CharsetCoderFactory, ChoosesByName) {
  // Without a name there is no coder whatever the flag says, so callers must be ready for null.
  EXPECT_EQ(CreateCharsetCoder(nullptr, false), nullptr);
  EXPECT_EQ(CreateCharsetCoder(nullptr, true), nullptr);
  EXPECT_EQ(CreateCharsetCoder("", false), nullptr);
  EXPECT_EQ(CreateCharsetCoder("", true), nullptr);

  // The two old names lead to the built-in UTF-8 coder, in either letter case, and there the flag
  // decides between narrow and wide output.
  auto fss = MakeCharsetCoder("UTF-FSS", false);
  ASSERT_NE(dynamic_cast<CUTF8Coder*>(fss.get()), nullptr);
  EXPECT_FALSE(fss->IsWideOutput());
  auto utf2 = MakeCharsetCoder("utf-2", true);
  ASSERT_NE(dynamic_cast<CUTF8Coder*>(utf2.get()), nullptr);
  EXPECT_TRUE(utf2->IsWideOutput());

  // The name "utf-8" takes the other route, to the code-page coder with 65001, whose output is
  // wide although the flag is false.
  auto utf8 = MakeCharsetCoder("utf-8", false);
  auto* x = dynamic_cast<CXCoder*>(utf8.get());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->codePage, 65001u);
  EXPECT_TRUE(utf8->IsWideOutput());
  auto unknown = MakeCharsetCoder("no-such-charset", false);
  ASSERT_NE(dynamic_cast<CXCoder*>(unknown.get()), nullptr);
  // An unknown charset still yields a coder, marked by code page 0, so a non-null result does not
  // mean that the name was recognised.
  EXPECT_EQ(dynamic_cast<CXCoder*>(unknown.get())->codePage, 0u);
}

}  // namespace
