// Code-page conversions: Windows-1252 round trips, UTF-8 edge forms, the code pages served
// through iconv (expected bytes taken from Python's codecs), buffer sizes, errors, the ANSI
// code page settings and ANSI case mapping.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Handle.h"

namespace {

// Conversion through a size query and then into a buffer of exactly that size.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, 0);
  // Zero is the error result, turned into a marker that tests can compare with. Empty input ends
  // here as well, because the API rejects a length of 0.
  if (n == 0) return u"<fail>";
  std::u16string out(static_cast<size_t>(n), u'\0');
  int m = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                              out.data(), n);
  // The size query and the real conversion must agree, or callers that allocate by the first would
  // get a wrong length.
  EXPECT_EQ(m, n);
  return out;
}

// The counterpart of ToWide, with the same two passes. usedDefault goes to both calls, so the
// caller sees what the second one stored.
std::string ToBytes(UINT codePage, const std::u16string& text, DWORD flags = 0,
                    LPCSTR defaultChar = nullptr, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                              nullptr, 0, defaultChar, usedDefault);
  if (n == 0) return "<fail>";
  std::string out(static_cast<size_t>(n), '\0');
  int m = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                              out.data(), n, defaultChar, usedDefault);
  EXPECT_EQ(m, n);
  return out;
}

// Takes the size explicitly, so that NUL bytes inside a literal are kept.
std::string Bytes(const char* literal, size_t size) { return std::string(literal, size); }
// Subtracting 1 drops the literal's terminator. It works only on literals and arrays; for a
// pointer, sizeof would give the pointer's size.
#define BYTES(s) Bytes(s, sizeof(s) - 1)

// Restores the process and thread ANSI code pages after a test changes them.
class AnsiCodePageGuard {
 public:
  // Only the process page is recorded. The thread goes back to CP_ACP, which is taken to be its
  // state before the test.
  AnsiCodePageGuard() : m_system(GetACP()) {}
  ~AnsiCodePageGuard() {
    SetSystemAnsiCodePage(m_system);
    SetThreadAnsiCodePage(CP_ACP);
  }

 private:
  UINT m_system;
};

TEST(CodePage1252, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // The strict flag makes a byte without a mapping fail the whole conversion, so all 256 have to
  // be accepted.
  std::u16string wide = ToWide(1252, all, MB_ERR_INVALID_CHARS);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0x80], 0x20AC);
  EXPECT_EQ(wide[0x9F], 0x0178);
  EXPECT_EQ(wide[0xE9], 0x00E9);
  // These five bytes map to the code point of the same number, which is what lets them survive the
  // way back.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[b], b) << b;
  // Starts out TRUE, so the check below passes only if the call itself stores FALSE.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, WC_NO_BEST_FIT_CHARS, nullptr, &usedDefault), all);
  EXPECT_FALSE(usedDefault);
}

TEST(CodePage1252, UnmappableCharactersBecomeTheDefaultCharacter) {
  BOOL usedDefault = FALSE;
  // U+1F600 takes two UTF-16 units but yields a single question mark, so six units become five
  // bytes.
  EXPECT_EQ(ToBytes(1252, u"a\u4E00b\U0001F600c", 0, nullptr, &usedDefault), "a?b?c");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToBytes(1252, u"x\u0100", WC_NO_BEST_FIT_CHARS, "#", &usedDefault), "x#");
  // The lone high surrogate is replaced by itself; the "z" after it isn't swallowed as its second
  // half.
  EXPECT_EQ(ToBytes(1252, std::u16string(1, char16_t(0xD800)) + u"z"), "?z");
  EXPECT_EQ(ToBytes(1252, u"\u20AC\u2122"), "\x80\x99");
}

// One decoding case. The note names it in failures, and expected holds the lenient result, which
// for valid input is the strict result too.
struct Utf8Case {
  const char* note;
  std::string bytes;
  std::u16string expected;  // with flags 0
  bool valid;               // also converts with MB_ERR_INVALID_CHARS
};

TEST(CodePageUtf8, DecodesWellFormedAndIllFormedInput) {
  const std::u16string fffd(1, char16_t(0xFFFD));
  const Utf8Case cases[] = {
      {"ascii and two to four bytes", BYTES("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
       u"A\u00E9\u20AC\U0001F600", true},
      {"surrogate pair in three-byte forms", BYTES("\xED\xA0\xBD\xED\xB8\x80"),
       u"\U0001F600", true},
      {"lone low surrogate form", BYTES("a\xED\xB8\x80"),
       u"a" + std::u16string(1, char16_t(0xDE00)), true},
      {"stray continuation byte", BYTES("\x80" "A"), fffd + u"A", false},
      {"lead byte without its trail", BYTES("\xC3" "A"), fffd + u"A", false},
      {"truncated at the end", BYTES("A\xF0\x9F\x98"), u"A" + fffd, false},
      {"overlong form", BYTES("\xC0\xAF"), fffd + fffd, false},
      {"overlong three-byte form", BYTES("\xE0\x80\x80"), fffd + fffd + fffd, false},
      {"beyond U+10FFFF", BYTES("\xF4\x90\x80\x80"), fffd + fffd + fffd + fffd, false},
      {"FE and FF", BYTES("\xFE\xFF" "b"), fffd + fffd + u"b", false},
  };
  // The table fixes how many replacements broken input gives. A cut-off but so far correct
  // sequence, F0 9F 98, gives one U+FFFD, while the overlong E0 80 80 gives one for each of its
  // three bytes. Surrogates in three-byte form are accepted even under the strict flag: ED A0 BD
  // ED B8 80 becomes the pair for U+1F600.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.expected);
    // Clears the value left by earlier calls, so the error read below must come from this
    // conversion.
    SetLastError(0);
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                static_cast<int>(c.bytes.size()), nullptr, 0);
    if (c.valid) {
      // A size query is enough here, since the line above has already compared the text.
      EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
  }
}

TEST(CodePageUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(ToBytes(CP_UTF8, u"\u00E9\u20AC\U0001F600"),
            BYTES("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  std::u16string lone = u"a" + std::u16string(1, char16_t(0xDC00)) + u"b";
  // EF BF BD is U+FFFD in UTF-8. The lone surrogate is replaced, and its neighbours are kept.
  EXPECT_EQ(ToBytes(CP_UTF8, lone), BYTES("a\xEF\xBF\xBD" "b"));
  SetLastError(0);
  // The strict flag turns the same input into a failure, already at the size query.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, nullptr, 0,
                                nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

struct PageCase {
  UINT codePage;
  std::string bytes;
  std::u16string text;
  bool encodes;  // the bytes are also what encoding the text gives
};

TEST(CodePageIconv, MatchesReferenceBytes) {
  const PageCase cases[] = {
      {932, BYTES("\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"),
       u"日本語テキスト", true},
      {936, BYTES("\xD6\xD0\xCE\xC4\xD7\xD6\xB7\xFB"), u"中文字符", true},
      {949, BYTES("\xC7\xD1\xB1\xB9\xBE\xEE"), u"한국어", true},
      {950, BYTES("\xA4\xA4\xA4\xE5"), u"中文", true},
      {54936, BYTES("\xA2\xE3\x94\x39\xFC\x36\xD6\xD0"), u"€😀中", true},
      {50220, BYTES("\x1B\x24\x42\x46\x7C\x4B\x5C\x38\x6C\x1B\x28\x42\x61\x62\x63"),
       u"日本語abc", true},
      {51932, BYTES("\xC6\xFC\xCB\xDC\xB8\xEC"), u"日本語", true},
      {20866, BYTES("\xF0\xD2\xC9\xD7\xC5\xD4"), u"Привет", true},
      {21866, BYTES("\xBD"), u"Ґ", true},
      {1251, BYTES("\xCF\xF0\xE8\xE2\xE5\xF2"), u"Привет", true},
      {28595, BYTES("\xBF\xE0\xD8\xD2\xD5\xE2"), u"Привет", true},
      {28592, BYTES("\xA3\xF3\x64\xBC"), u"Łódź", true},
      {1250, BYTES("\xA3\xF3\x64\x9F"), u"Łódź", true},
      {28591, BYTES("\x43\x61\x66\xE9"), u"Café", true},
      {10000, BYTES("\x43\x61\x66\x8E"), u"Café", true},
      {437, BYTES("\x82\xAB"), u"é½", true},
      {37, BYTES("\xC1\xE9"), u"AZ", true},
      {52936, BYTES("\x61\x7E\x7B\x44\x63\x3A\x43\x7E\x7D\x62"), u"a你好b", true},
      {52936, BYTES("~~x~\ny"), u"~xy", false},
      {1200, BYTES("\x41\x00\xAC\x20"), u"A€", true},
      {1201, BYTES("\x00\x41\x20\xAC"), u"A€", true},
      {65000, BYTES("\x41\x2B\x49\x6D\x49\x44\x6B\x51\x2E"), u"A≢Α.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_TRUE(IsValidCodePage(c.codePage));
    // Decoding is strict, so a page that only got through by replacing characters would fail.
    EXPECT_EQ(ToWide(c.codePage, c.bytes, MB_ERR_INVALID_CHARS), c.text);
    if (c.encodes) {
      EXPECT_EQ(ToBytes(c.codePage, c.text), c.bytes);
    } else {
      // For these rows several byte forms stand for one text. In the 52936 row, "~~" is an escaped
      // tilde and "~" with a line feed disappears, so encoding can't restore the bytes. What it
      // does produce must decode to the same text.
      EXPECT_EQ(ToWide(c.codePage, ToBytes(c.codePage, c.text)), c.text);
    }
  }
}

// ASCII text in the single-byte pages, and any byte in Latin-1, widens to its own code point;
// one byte above 0x7F sends the whole text through the page's table.
TEST(CodePageIconv, AsciiAndLatin1WidenByteForByte) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  // Copying char by char is a correct widening here because all values are below 0x80.
  const std::u16string wide(ascii.begin(), ascii.end());
  for (UINT page : {20127u, 1250u, 1252u, 1258u, 28591u, 28592u, 28605u}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(ToWide(page, ascii), wide);
  }
  std::string all;
  std::u16string allWide;
  for (int c = 0; c < 256; ++c) {
    all += static_cast<char>(c);
    // Converted from the int, not from the char. A signed char of 0x80 or more would be
    // sign-extended into the wrong code point.
    allWide += static_cast<char16_t>(c);
  }
  EXPECT_EQ(ToWide(28591, all), allWide);
  // The ASCII text before the 0xA3 must come out unchanged although the whole string now takes the
  // table path.
  EXPECT_EQ(ToWide(28592, ascii + "\xA3"), wide + u"Ł");
  EXPECT_EQ(ToWide(20127, "a\x80", MB_ERR_INVALID_CHARS), u"<fail>");
}

TEST(CodePageIconv, LongTextsCrossTheConverterBuffers) {
  std::u16string text;
  // Eight characters times 5000 make 40,000 units, or 75,000 bytes in page 932. The changing
  // letter helps to reveal a lost or repeated stretch, and in 50220 it forces a switch to ASCII
  // and back on each round.
  for (int i = 0; i < 5000; ++i) text += u"日本語テキスト" + std::u16string(1, char16_t(u'a' + i % 26));
  for (UINT cp : {932u, 50220u, 54936u, 65000u, 1200u}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(ToWide(cp, ToBytes(cp, text)), text);
  }
}

TEST(CodePageIconv, StatefulOutputEndsInTheInitialState) {
  std::string jis = ToBytes(50220, u"日本");
  // Must hold before the subtraction below, which would wrap around for a shorter string.
  ASSERT_GE(jis.size(), 3u);
  // ESC ( B switches back to ASCII. Without it, text appended to the result would be read as
  // Japanese.
  EXPECT_EQ(jis.substr(jis.size() - 3), "\x1B(B");
  // A replacement inside a shift state is written in ASCII, not as a stray byte.
  BOOL usedDefault = FALSE;
  std::string mixed = ToBytes(50220, u"日\u00E9本", 0, nullptr, &usedDefault);
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToWide(50220, mixed), u"日?本");
  // The shift is closed with "~}" before the question mark is written. Inside the shift, that byte
  // would be taken as half of a character.
  EXPECT_EQ(ToBytes(52936, u"你\u0E01"), "~{Dc~}?");
}

TEST(CodePageIconv, InvalidAndUnmappableSequences) {
  const std::u16string fffd(1, char16_t(0xFFFD));
  EXPECT_EQ(ToWide(932, BYTES("a\x81")), u"a" + fffd);         // lead byte at the end
  // Only the lead byte is replaced. The space is no valid trail byte, so it is decoded again as a
  // character of its own.
  EXPECT_EQ(ToWide(932, BYTES("\x81\x20" "b")), fffd + u" b");  // bad trail byte
  EXPECT_EQ(ToWide(20127, BYTES("a\xE9" "b")), u"a" + fffd + u"b");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x81", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

  BOOL usedDefault = FALSE;
  EXPECT_EQ(ToBytes(932, u"x\u00E9\U0001F600y", 0, nullptr, &usedDefault), "x??y");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToBytes(20127, u"\u00E9", 0, "*", nullptr), "*");
  EXPECT_EQ(ToBytes(37, u"\u4E00"), "\x6F");  // the EBCDIC question mark
}

TEST(CodePageApi, SizesBuffersAndTerminators) {
  // -1 converts the terminating NUL too.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);

  // The filler shows whether a failing call has touched the buffer.
  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0);
  // Three characters don't fit into two. The call returns 0 and not the size needed, so callers
  // have to make a separate size query.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wide[0], u'#');
  // With -1 the terminator counts as well, so four units fit exactly.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");

  char narrow[3] = {'#', '#', '#'};
  SetLastError(0);
  // The euro sign takes three bytes. A buffer of two fails outright and receives no partial
  // character.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, narrow, 3, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(narrow, 3), "\xE2\x82\xAC");
}

// The result and the last error of one call.
struct Outcome {
  int result;
  DWORD error;
};

Outcome Mb(UINT cp, DWORD flags, LPCSTR in, int n, LPWSTR out, int cap) {
  SetLastError(0);
  // The result is stored first, then the error is read with no other call in between.
  int r = MultiByteToWideChar(cp, flags, in, n, out, cap);
  return {r, GetLastError()};
}

// The same for the other direction, with no default character and no usedDefault pointer, so
// neither can be the cause of an error.
Outcome Wc(UINT cp, DWORD flags, LPCWSTR in, int n, LPSTR out, int cap) {
  SetLastError(0);
  int r = WideCharToMultiByte(cp, flags, in, n, out, cap, nullptr, nullptr);
  return {r, GetLastError()};
}

TEST(CodePageApi, RejectsBadArguments) {
  // Eight units are more than these inputs need, so no case fails for lack of room.
  char16_t wide[8];
  char narrow[8];
  struct Call {
    const char* note;
    Outcome outcome;
    DWORD error;
  };
  // All calls run while this table is being built. Each row keeps its own error code, and the loop
  // only compares.
  const Call calls[] = {
      {"unknown code page", Mb(12345, 0, "a", 1, wide, 8), ERROR_INVALID_PARAMETER},
      {"unknown code page, wide", Wc(12345, 0, u"a", 1, narrow, 8), ERROR_INVALID_PARAMETER},
      {"null input", Mb(1252, 0, nullptr, 1, wide, 8), ERROR_INVALID_PARAMETER},
      {"empty input", Mb(1252, 0, "a", 0, wide, 8), ERROR_INVALID_PARAMETER},
      {"length below -1", Mb(1252, 0, "a", -2, wide, 8), ERROR_INVALID_PARAMETER},
      {"null output with room", Mb(1252, 0, "a", 1, nullptr, 8), ERROR_INVALID_PARAMETER},
      {"negative output size", Wc(1252, 0, u"a", 1, narrow, -1), ERROR_INVALID_PARAMETER},
      {"unknown flag", Mb(1252, 0x100, "a", 1, wide, 8), ERROR_INVALID_FLAGS},
      {"unknown wide flag", Wc(1252, 0x1, u"a", 1, narrow, 8), ERROR_INVALID_FLAGS},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.outcome.result, 0);
    EXPECT_EQ(c.outcome.error, c.error);
  }
  // CP_ACP can be passed to the conversions, but it names a setting and isn't a code page in its
  // own right.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_TRUE(IsValidCodePage(1252));
}

TEST(CodePageAnsi, SystemAndThreadSettings) {
  // This test changes process-wide state, and the guard puts it back even when an ASSERT leaves
  // early.
  AnsiCodePageGuard guard;
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetThreadAnsiCodePage(), 1252u);
  EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"€");

  // From here CP_ACP means UTF-8, and the same euro sign takes three bytes instead of 0x80.
  ASSERT_TRUE(SetSystemAnsiCodePage(CP_UTF8));
  EXPECT_EQ(ToWide(CP_ACP, "\xE2\x82\xAC"), u"€");
  EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"€"), "\xE2\x82\xAC");  // the thread follows the system

  // A page of its own detaches this thread from the system setting; 0xCF is now read as Cyrillic.
  ASSERT_TRUE(SetThreadAnsiCodePage(1251));
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\xCF"), u"П");
  std::u16string seenByOther;
  // A new thread doesn't inherit the 1251 set above and still follows the system page, UTF-8. The
  // join comes before the result is read, so the two threads don't race on the string.
  std::thread([&] { seenByOther = ToWide(CP_THREAD_ACP, "\xE2\x82\xAC"); }).join();
  EXPECT_EQ(seenByOther, u"€");

  SetLastError(0);
  // Pages 1200 and 50220 both convert text in the tests above, yet neither is accepted as an ANSI
  // code page.
  EXPECT_FALSE(SetSystemAnsiCodePage(1200));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetSystemAnsiCodePage(50220));
  EXPECT_FALSE(SetThreadAnsiCodePage(12345));
  // The refused calls must leave the earlier setting in place.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(CodePageAnsi, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  // One slot per thread, sized before any thread starts. No two threads write to the same int, so
  // no lock is needed.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      // Odd threads use the page with shift states and even ones a page without, so converter
      // state leaking between threads would garble the text.
      UINT cp = t % 2 ? 50220 : 932;
      for (int i = 0; i < 200; ++i) {
        std::u16string text = u"日本語" + std::u16string(1, char16_t(u'a' + i % 26));
        if (ToWide(cp, ToBytes(cp, text)) != text) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(CharCase, Windows1252Letters) {
  AnsiCodePageGuard guard;
  std::string all;
  // Starts at 1 because CharLowerA stops at a NUL. Byte b therefore sits at index b - 1 in the
  // checks below.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string lower = all, upper = all;
  CharLowerA(lower.data());
  EXPECT_EQ(CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size())), upper.size());
  for (int b = 1; b < 256; ++b) {
    // A byte that no rule below covers must map to itself.
    int expectLower = b, expectUpper = b;
    // In both ranges the cases lie 32 apart. 0xD7 and 0xF7 are the multiplication and division
    // signs, which sit among the letters but have no case.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) expectLower = b + 32;
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) expectUpper = b - 32;
    // Three pairs lie only 0x10 apart, such as 0x8A and 0x9A. The pair 0x9F and 0xFF follows
    // neither distance and is listed by itself.
    if (b == 0x8A || b == 0x8C || b == 0x8E) expectLower = b + 0x10;
    if (b == 0x9A || b == 0x9C || b == 0x9E) expectUpper = b - 0x10;
    if (b == 0x9F) expectLower = 0xFF;
    if (b == 0xFF) expectUpper = 0x9F;
    SCOPED_TRACE(b);
    // Without the cast, bytes from 0x80 up could compare as negative numbers.
    EXPECT_EQ(static_cast<unsigned char>(lower[b - 1]), expectLower);
    EXPECT_EQ(static_cast<unsigned char>(upper[b - 1]), expectUpper);
  }
  // A pointer whose upper bits are zero is taken as a single character, and the converted
  // character comes back in the same form. Nothing is dereferenced.
  EXPECT_EQ(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{'Q'})), reinterpret_cast<LPSTR>('q'));
  EXPECT_EQ(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{0xC9})),
            reinterpret_cast<LPSTR>(uintptr_t{0xE9}));
}

TEST(CharCase, OtherAnsiCodePages) {
  AnsiCodePageGuard guard;
  // CharLowerA takes no code page argument and goes by the ANSI setting, so each part of this test
  // switches that first.
  ASSERT_TRUE(SetSystemAnsiCodePage(CP_UTF8));
  std::string utf8 = "\xC3\x80" "AbC";  // only ASCII changes
  EXPECT_EQ(std::string(CharLowerA(utf8.data())), "\xC3\x80" "abc");

  // In this page the bytes 0xC2 to 0xD2 are Cyrillic capitals, so they change along with the ASCII
  // letters.
  ASSERT_TRUE(SetSystemAnsiCodePage(1251));
  std::string cyrillic = "\xCF\xD0\xC8\xC2\xC5\xD2 OK";
  EXPECT_EQ(ToWide(1251, CharLowerA(cyrillic.data())), u"привет ok");

  // In this double-byte page, lowering byte by byte would turn 83 41 into 83 61, a different
  // character. Lead bytes have to be recognized and their trail bytes skipped.
  ASSERT_TRUE(SetSystemAnsiCodePage(932));
  std::string japanese = "\x83\x41" "A";  // katakana A: its trail byte is the letter A
  EXPECT_EQ(std::string(CharLowerA(japanese.data())), "\x83\x41" "a");
}

}  // namespace
