// Base64: fixed examples, comparison with Python's base64 module, chunked input, and the
// buffer operations.
//
// Where we differ from RFC 2045 on purpose: an empty input encodes to a lone CR LF; the decoder
// skips every byte outside the alphabet and ignores padding altogether (it neither ends nor
// realigns decoding, and none is required), so damaged text still yields what it holds.
#include <gtest/gtest.h>

#include <random>

#include "coders/CBase64.h"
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

TEST(Base64, EncodeExamples) {
  const Case cases[] = {
      {"abc", "YWJj\r\n", "one group"},
      {"a", "YQ==\r\n", "two pads"},
      {"", "\r\n", "empty input gives a line end alone"},
      {std::string(57, '\xff'), std::string(76, '/') + "\r\n", "one full line, one line end"},
      {std::string(58, '\xff'), std::string(76, '/') + "\r\n/w==\r\n", "a second short line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CBase64 coder;
    EXPECT_EQ(Encode(coder, c.input), c.expected);
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find("\r\n", pos);
    if (eol == std::string::npos) {
      lines.push_back(text.substr(pos) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(pos, eol - pos));
    pos = eol + 2;
  }
  return lines;
}

TEST(Base64, LineShape) {
  CBase64 coder;
  auto lines58 = Lines(Encode(coder, std::string(58, 'q')));
  ASSERT_EQ(lines58.size(), 2u);
  EXPECT_EQ(lines58[0].size(), 76u);
  EXPECT_EQ(lines58[1].size(), 4u);
  EXPECT_EQ(lines58[1].substr(2), "==");
  auto lines114 = Lines(Encode(coder, std::string(114, 'q')));
  ASSERT_EQ(lines114.size(), 2u);  // two full lines, nothing after them
  // 57k+55 and 57k+56 bytes: the last line ends with pads and still gets its own CR LF.
  for (size_t length : {55u, 56u, 112u, 113u, 57u * 3 + 55}) {
    SCOPED_TRACE(length);
    std::string text = Encode(coder, std::string(length, 'p'));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    auto lines = Lines(text);
    EXPECT_EQ(lines.back().size(), 76u);
    EXPECT_NE(lines.back().back(), '\n');
  }
}

TEST(Base64, SingleLineMode) {
  CBase64 coder(/*singleLine=*/true);
  std::string text = Encode(coder, std::string(100, 'z'));
  EXPECT_EQ(text.size(), 136u);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(Encode(coder, ""), "");
  EXPECT_EQ(Encode(coder, "a"), "YQ==");
}

TEST(Base64, DecodeExamples) {
  const Case cases[] = {
      {"YWJj", "abc", "plain"},
      {"YWJ j", "abc", "blank inside"},
      {"YW\r\nJj", "abc", "line break inside"},
      {"YWJj==", "abc", "surplus padding"},
      {"YQ", "a", "no padding needed"},
      {"YQ==YQ==", std::string("a\x06\x10", 3), "padding neither ends nor realigns"},
      {"!!** \x80\xff\r\n", "", "nothing from the alphabet"},
      {"Y", "", "six bits are no byte"},
      {"Y\x01W\xc3J\x7fj", "abc", "bad characters are skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CBase64 coder;
    EXPECT_EQ(Decode(coder, c.input), c.expected);
  }
}

std::vector<std::string> SampleInputs() {
  std::mt19937 rng(20240601);
  std::vector<std::string> inputs;
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 120; ++n) lengths.push_back(n);
  for (size_t k = 0; k < 4; ++k)
    for (size_t d : {55u, 56u, 57u, 58u}) lengths.push_back(57 * k + d);
  for (size_t n : {75u, 76u, 77u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u, 200000u})
    lengths.push_back(n);
  for (size_t n : lengths) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    inputs.push_back(s);
  }
  return inputs;
}

// Python's standard form: 76-character lines; ours ends each with CR LF.
const char kPythonEncode[] = R"PY(
import base64
def f(data):
    s = base64.b64encode(data)
    return b"".join(s[i:i + 76] + b"\r\n" for i in range(0, len(s), 76))
)PY";

TEST(Base64, EncodingMatchesPython) {
  auto inputs = SampleInputs();
  auto expected = testsupport::RunPythonEach(kPythonEncode, inputs);
  CBase64 coder;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("length " + std::to_string(inputs[i].size()));
    if (inputs[i].empty()) {
      EXPECT_EQ(Encode(coder, inputs[i]), "\r\n");  // differs on purpose, see above
      continue;
    }
    EXPECT_EQ(Encode(coder, inputs[i]), expected[i]);
  }
}

TEST(Base64, DecodesPythonOutput) {
  auto inputs = SampleInputs();
  // encodebytes ends lines with a bare LF; b64encode gives one long line.
  auto lf = testsupport::RunPythonEach("import base64\ndef f(d): return base64.encodebytes(d)", inputs);
  auto flat = testsupport::RunPythonEach("import base64\ndef f(d): return base64.b64encode(d)", inputs);
  CBase64 coder;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("length " + std::to_string(inputs[i].size()));
    EXPECT_EQ(Decode(coder, lf[i]), inputs[i]);
    EXPECT_EQ(Decode(coder, flat[i]), inputs[i]);
  }
  // Python agrees with what we make of text it accepts after dropping junk.
  std::string junky = "QU*JD\r\nRE\x80VG==";
  auto py = testsupport::RunPythonEach("import base64\ndef f(d): return base64.b64decode(d, validate=False)",
                                       {junky});
  EXPECT_EQ(Decode(coder, junky), py[0]);
}

TEST(Base64, ChunkedInputGivesTheSameBytes) {
  std::mt19937 rng(7);
  std::string data(70000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  CBase64 coder;
  std::string encoded = Encode(coder, data);
  std::string mangled = encoded;
  mangled.insert(100, "==\x01 ");
  for (size_t per : codertest::ReadSizes()) {
    SCOPED_TRACE(per);
    EXPECT_EQ(codertest::EncodeChunked(coder, data, per), encoded);
    EXPECT_EQ(codertest::DecodeChunked(coder, encoded, per), data);
    EXPECT_EQ(codertest::DecodeChunked(coder, mangled, per, /*seekable=*/false),
              Decode(coder, mangled));
  }
}

TEST(Base64, BufferOperations) {
  CBase64 coder;
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(coder.DecodeBuffer("QUJD", out, -1), 3);
  EXPECT_EQ(std::string(out, 4), "ABC#");  // no terminator written, nothing past the result
  EXPECT_EQ(coder.DecodeBuffer("QUJD", nullptr, -1), 3);
  EXPECT_EQ(coder.DecodeBuffer("QUJDRA==", nullptr, 4), 3);  // the length limits the source
  EXPECT_EQ(coder.DecodeBuffer(nullptr, nullptr, -1), 0);
  std::string text = "x";
  coder.EncodeBuffer("abc", 3, text);
  EXPECT_EQ(text, "YWJj\r\n");
  // The base EncodeBuffer keeps only what comes before a NUL in the result.
  struct NulCoder : CBase64 {
    void Encode(IStream* in, IStream* out) override { CBase64::Decode(in, out); }
  } nul;
  nul.EncodeBuffer("YQBi", 4, text);  // decodes to a NUL b
  EXPECT_EQ(text, "a");
  nul.EncodeBuffer("", 0, text);
  EXPECT_EQ(text, "");
}

}  // namespace
