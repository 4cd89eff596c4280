// Quoted-printable: body-mode examples, the header-word "Q" buffer operations, round trips with
// Python's quopri codec (its decoder on our text, our decoder on its text) and chunked input.
//
// Where we differ from RFC 2045 on purpose: a "." at the start of a line is always escaped
// (also after a bare CR or LF), since the text may go out as SMTP data; only the last blank
// before a line end is escaped, and a blank held at the very end is written as it is; the
// decoder reduces a line ".." after a line end to "." (undoing dot stuffing), drops the line
// end of the last line and a construct cut short at the end, and an escape with value 0 writes
// nothing. Header words are labelled iso-8859-1 whatever their bytes are.
#include <gtest/gtest.h>

#include <random>

#include "coders/CQuotedPrintable.h"
#include "coders/CoderHarness.h"
#include "support/PythonRef.h"

namespace {

using codertest::Decode;
using codertest::Encode;

struct Case {
  std::string input;
  std::string expected;
  const char* note;
};

std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(QuotedPrintable, EncodeExamples) {
  const std::string l75 = Letters(75);
  const Case cases[] = {
      {"abc", "abc\r\n", "a line end closes the text"},
      {"abc\r\n", "abc\r\n", "already closed"},
      {"", "", "empty"},
      {"abc \r\n.x", "abc=20\r\n=2Ex\r\n", "blank before a line end, dot at line start"},
      {"a\tb\t\r\nc", "a\tb=09\r\nc\r\n", "only the last blank is escaped"},
      {"a  \r\nb", "a =20\r\nb\r\n", "earlier blanks of a run stay"},
      {".x", "=2Ex\r\n", "the start of the input is a line start"},
      {"x\r\n.y", "x\r\n=2Ey\r\n", "dot after CR LF"},
      {"a\n.b", "a\n=2Eb\r\n", "dot after a bare LF"},
      {"a\r.b", "a\r=2Eb\r\n", "dot after a bare CR"},
      {"a \r.b", "a \r=2Eb\r\n", "dot after blank and bare CR"},
      {"a\t\r.b", "a\t\r=2Eb\r\n", "dot after TAB and bare CR"},
      {"a.\r\nb.", "a.\r\nb.\r\n", "dots inside lines stay"},
      {"\xe9", "=E9\r\n", "high byte"},
      {"=", "=3D\r\n", "the escape character"},
      {std::string("a\0b\x7f", 4), "a=00b=7F\r\n", "controls"},
      {"abc ", "abc \r\n", "a blank held at the end is written as it is"},
      {"x\r", "x\r\r\n", "a CR held at the end stays"},
      {Letters(200), l75 + "=\r\n" + Letters(150).substr(75) + "=\r\n" + Letters(200).substr(150) + "\r\n",
       "soft breaks after 75 characters"},
      {l75 + ".x", l75 + "=\r\n=2Ex\r\n", "a dot moved to a line start by a soft break"},
      {Letters(74) + "\xe9", Letters(74) + "=\r\n=E9\r\n", "an escape is never split"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CQuotedPrintable coder;
    EXPECT_EQ(Encode(coder, c.input), c.expected);
  }
}

TEST(QuotedPrintable, LongLinesAndBlankRuns) {
  CQuotedPrintable coder;
  std::string line = Letters(90);
  std::string text = Encode(coder, line + "\r\n" + line + "\r\n" + line + "\r\n");
  std::string part = line.substr(0, 75) + "=\r\n" + line.substr(75) + "\r\n";
  EXPECT_EQ(text, part + part + part);

  // A long run of blanks is spilled 20 at a time and still softly broken; every soft-broken
  // line stays within 76 characters.
  std::string blanks = "x" + std::string(100, ' ') + "\r\nend";
  std::string encoded = Encode(coder, blanks);
  size_t pos = 0;
  while (pos < encoded.size()) {
    size_t eol = encoded.find("\r\n", pos);
    std::string one = encoded.substr(pos, eol - pos);
    if (!one.empty() && one.back() == '=') {
      EXPECT_LE(one.size(), 76u);
    }
    pos = eol + 2;
  }
  EXPECT_NE(encoded.find("=20\r\nend\r\n"), std::string::npos);
}

// No line of the encoded text passes 76 characters: not the hard lines either, where the text
// before a line end (blanks, an escaped last blank) meets a line that is nearly full.
TEST(QuotedPrintable, NoLinePassesSeventySixCharacters) {
  std::vector<std::string> inputs;
  for (size_t column : {60, 70, 73, 74, 75, 76}) {
    for (size_t blanks : {1, 3, 20, 39, 41, 60}) {
      inputs.push_back(Letters(column) + std::string(blanks, ' ') + "\r\nnext\r\n");
      inputs.push_back(Letters(column) + std::string(blanks, '\t') + "\r\n");
      inputs.push_back(Letters(column) + std::string(blanks, ' ') + "\xe9\r\n.dot\r\n");
      inputs.push_back(Letters(column) + std::string(blanks, ' ') + "x\ry\r\n");
    }
  }
  CQuotedPrintable coder;
  std::vector<std::string> ours;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    std::string encoded = Encode(coder, input);
    for (size_t pos = 0; pos < encoded.size();) {
      size_t eol = encoded.find("\r\n", pos);
      if (eol == std::string::npos) eol = encoded.size();
      EXPECT_LE(eol - pos, 76u) << encoded.substr(pos, eol - pos);
      pos = eol + 2;
    }
    EXPECT_EQ(Decode(coder, encoded) + "\r\n", input);
    ours.push_back(encoded);
  }
  auto decoded =
      testsupport::RunPythonEach("import quopri\ndef f(d): return quopri.decodestring(d)", ours);
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(decoded[i], inputs[i]) << i;
}

TEST(QuotedPrintable, DecodeExamples) {
  const Case cases[] = {
      {"abc=\r\ndef\r\n", "abcdef", "soft break, final line end dropped"},
      {"abc=\ndef", "abcdef", "soft break with a bare LF"},
      {"caf=E9\r\n", "caf\xe9", "escape"},
      {"caf=e9", "caf\xe9", "lower-case digits"},
      {"a=00b", std::string("a\0b", 3), "a zero escape is a NUL"},
      {"=G1", "q", "digits are not checked"},
      {"\r\n..\r\nx", "\r\n.\r\nx", "the line .. is reduced"},
      {"\r\n..\nx", "\r\n.\nx", "also before a bare LF"},
      {"\r\n..x", "\r\n..x", "two dots before text stay"},
      {"\r\n..\rxy", "\r\n..\rxy", "two dots before a bare CR stay"},
      {"\r\n.=E9t", "\r\n.\xe9t", "an escape right after a leading dot"},
      {"..\r\n", "..", "the start of the input is no line start"},
      {"ab\rc", "abc", "a CR second to last is dropped"},
      {"abc\n", "abc", "a final LF is dropped"},
      {"abc\n\n", "abc\n", "only the last one"},
      {"x\r\n..", "x\r\n", "dots cut short by the end"},
      {"x\r\n..\r", "x\r\n", "dots and CR cut short by the end"},
      {"ab=", "ab", "a lone = at the end"},
      {"ab=4", "ab", "a broken escape at the end"},
      {"=\r", "", "= and CR at the end"},
      {"a=\rb", "a\xdb", "= CR and a byte is an escape of those two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CQuotedPrintable coder;
    EXPECT_EQ(Decode(coder, c.input), c.expected);
  }
}

TEST(QuotedPrintable, HeaderWordEncoding) {
  CQuotedPrintable coder(CQuotedPrintable::kHeaderWordMode);
  std::string out = "junk";
  coder.EncodeBuffer("Hello World", 11, out);
  EXPECT_EQ(out, "=?iso-8859-1?Q?Hello_World?=");
  coder.EncodeBuffer("a=b?c_d", 7, out);
  EXPECT_EQ(out, "=?iso-8859-1?Q?a=3Db=3Fc=5Fd?=");
  coder.EncodeBuffer("\r\n\xe9", 3, out);
  EXPECT_EQ(out, "=?iso-8859-1?Q?=0D=0A=E9?=");
  for (auto [src, len] : {std::pair<const char*, LONG>{nullptr, 3}, {"", 0}, {"abc", 0}, {"\0ab", 3}}) {
    out = "junk";
    coder.EncodeBuffer(src, len, out);
    EXPECT_EQ(out, "");
  }

  std::string letters = Letters(70);
  coder.EncodeBuffer(letters.data(), 70, out);
  EXPECT_EQ(out, "=?iso-8859-1?Q?" + letters.substr(0, 59) + "?=\r\n\t=?iso-8859-1?Q?" + letters.substr(59) + "?=");

  // Folding goes on after a three-character escape has passed the limit.
  std::string mixed = Letters(58) + "\xe9" + Letters(300);
  coder.EncodeBuffer(mixed.data(), static_cast<LONG>(mixed.size()), out);
  std::vector<size_t> lengths;
  size_t pos = 0;
  for (;;) {
    size_t eol = out.find("\r\n", pos);
    lengths.push_back((eol == std::string::npos ? out.size() : eol) - pos);
    if (eol == std::string::npos) break;
    pos = eol + 2;
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{78, 71, 73, 73, 73, 73, 45}));
}

TEST(QuotedPrintable, HeaderWordDecoding) {
  CQuotedPrintable coder(CQuotedPrintable::kHeaderWordMode);
  const Case cases[] = {
      {"Caf=E9_au_lait", "Caf\xe9 au lait", "escape and underscores"},
      {"a=00b", std::string("a\0b", 3), "a zero escape is kept here"},
      {"ab=4", "ab4", "a short escape: the = alone is skipped"},
      {"ab=", "ab", "a final ="},
      {"ab=\r\ncd", "abcd", "soft break"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    char out[32];
    std::memset(out, '#', sizeof out);
    LONG n = coder.DecodeBuffer(c.input.c_str(), out, -1);
    EXPECT_EQ(std::string(out, n), c.expected);
    EXPECT_EQ(out[n], '#');  // nothing written past the result
    EXPECT_EQ(coder.DecodeBuffer(c.input.c_str(), nullptr, static_cast<LONG>(c.input.size())), n);
  }
  EXPECT_EQ(coder.DecodeBuffer(nullptr, nullptr, -1), 0);
  // In body mode the buffer operations are the stream coders.
  CQuotedPrintable body;
  char out[8];
  EXPECT_EQ(body.DecodeBuffer("a_b=3D", out, -1), 4);
  EXPECT_EQ(std::string(out, 4), "a_b=");
  std::string text;
  body.EncodeBuffer("a b", 3, text);
  EXPECT_EQ(text, "a b\r\n");
}

// Text-like bytes with every construct the coder treats specially.
std::vector<std::string> Samples(bool crlfOnly) {
  std::mt19937 rng(99);
  const std::vector<std::string> pieces =
      crlfOnly ? std::vector<std::string>{"a", "b", " ", "\t", ".", "=", "_", "?", "\xe9", "\r\n", "xy", "\xff",
                                          "  ", "=41"}
               : std::vector<std::string>{"a", "b", " ", "\t", ".", "=", "\r\n", "\n", "\r", "\xe9",
                                          std::string(1, '\0'), "..", "  \t", "\r\n.", "\x7f"};
  std::vector<std::string> out;
  for (size_t n : {1u, 5u, 20u, 60u, 200u, 1000u, 5000u}) {
    for (int k = 0; k < 6; ++k) {
      std::string s;
      while (s.size() < n) s += pieces[rng() % pieces.size()];
      if (crlfOnly) {
        // Our decoder drops the escape of a NUL byte, the line end of the last line, and
        // reduces a line that is exactly "..": none of these occur in this sample.
        s += "z";
        for (size_t p; (p = s.find("\r\n..\r\n")) != std::string::npos;) s[p + 2] = 'd';
      }
      out.push_back(s);
    }
  }
  out.push_back(Letters(4096));
  out.push_back(Letters(65536) + "\r\n" + std::string(76, ' ') + "x");
  return out;
}

TEST(QuotedPrintable, PythonDecodesOurText) {
  auto inputs = Samples(false);
  std::vector<std::string> ours;
  CQuotedPrintable coder;
  for (const auto& s : inputs) ours.push_back(Encode(coder, s));
  auto decoded = testsupport::RunPythonEach("import quopri\ndef f(d): return quopri.decodestring(d)", ours);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    std::string expected = inputs[i];
    if (expected.back() != '\n') expected += "\r\n";  // we close the text with a line end
    EXPECT_EQ(decoded[i], expected);
  }
  // The standard library's email decoder agrees on text made of CR LF lines.
  std::string mail = "caf\xe9 = ok \r\n.dot\r\n" + Letters(100) + "\r\n";
  auto viaEmail = testsupport::RunPythonEach(
      "import email.quoprimime as q\ndef f(d): return q.body_decode(d.decode('ascii'), '\\r\\n').encode('latin-1')",
      {Encode(coder, mail)});
  EXPECT_EQ(viaEmail[0], mail);
}

TEST(QuotedPrintable, WeDecodePythonText) {
  auto inputs = Samples(true);
  auto theirs = testsupport::RunPythonEach("import quopri\ndef f(d): return quopri.encodestring(d)", inputs);
  CQuotedPrintable coder;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Decode(coder, theirs[i]), inputs[i]);
  }
}

TEST(QuotedPrintable, ChunkedInputGivesTheSameBytes) {
  auto inputs = Samples(false);
  CQuotedPrintable coder;
  for (size_t i = 0; i < inputs.size(); i += 5) {
    std::string encoded = Encode(coder, inputs[i]);
    std::string decoded = Decode(coder, inputs[i]);
    for (size_t per : codertest::ReadSizes()) {
      SCOPED_TRACE(std::to_string(i) + " per read " + std::to_string(per));
      EXPECT_EQ(codertest::EncodeChunked(coder, inputs[i], per), encoded);
      EXPECT_EQ(codertest::DecodeChunked(coder, inputs[i], per, per % 2 == 0), decoded);
    }
  }
}

}  // namespace
