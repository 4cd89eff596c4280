// The uudecoder: line-shape examples, Python's binascii.b2a_uu (both padding forms) as the
// reference encoder, and chunked input.
//
// Where we differ from common uudecoders on purpose: a line is dropped whole unless its
// declared length is fully present and only CR, "`", "A", "B" or blanks (the padding of the
// last group) follow its data, which is what keeps "begin" and "end" lines and stray text out
// of the output.
#include <gtest/gtest.h>

#include <random>

#include "coders/CUUCoder.h"
#include "coders/CoderHarness.h"
#include "support/PythonRef.h"

namespace {

using codertest::Decode;

struct Case {
  std::string input;
  std::string expected;
  const char* note;
};

TEST(UUCoder, DecodeExamples) {
  std::string line45 = "M" + std::string(60, '!');  // 60 data characters of value 1
  std::string bytes45;
  for (int i = 0; i < 15; ++i) bytes45 += std::string("\x04\x10\x41", 3);
  const Case cases[] = {
      {"#86)C\r\n`\r\n", "abc", "a data line and the closing line"},
      {"#86)C", "abc", "no line end"},
      {"\r\n\r\n#86)C", "abc", "after empty lines"},
      {"\n\n#86)C\n", "abc", "bare LF line ends"},
      {line45 + "\r\n#86)C\r\n`\r\nend\r\n", bytes45 + "abc", "a full line, a short one, the end"},
      {"!80\r\n", "a", "one byte"},
      {"!80``\r\n", "a", "backticks after the data"},
      {"!80AB\r\n", "a", "A and B after the data"},
      {"!80  \r\n", "a", "blank padding after the data"},
      {"$86)C9   \n", "abcd", "blank padding of a last group, as binascii writes it"},
      {"!80 X\r\n", "", "text after blank padding"},
      {"#86)CX\r\n", "", "other text after the data"},
      {"#86)\r\n", "", "data cut short by the line end"},
      {"#86\n!80\n", "a", "a short line does not swallow the next"},
      {"begin 644 name\r\n", "", "the begin line"},
      {"`", "", "a lone backtick line"},
      {"M", "", "a declared length with no data"},
      {"\x7f" "abcd\r\n", "", "a declared length out of range"},
      {"\rM" + std::string(60, '!') + "\n!80\n", "a", "a first CR line runs to its LF"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CUUCoder coder;
    EXPECT_EQ(Decode(coder, c.input), c.expected);
  }
}

TEST(UUCoder, EncodeWritesNothing) {
  CUUCoder coder;
  codertest::ChunkedInput in("abc", 1);
  CISSHelper out;
  coder.Encode(&in, &out);
  EXPECT_EQ(out.GetSize(), 0u);
  EXPECT_EQ(in.reads, 0);
}

std::vector<std::string> Samples() {
  std::mt19937 rng(3);
  std::vector<std::string> inputs;
  for (size_t n : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 89u, 90u, 91u, 4095u, 4096u, 65536u, 65537u}) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    inputs.push_back(s);
  }
  return inputs;
}

// A whole section as uuencode writes it, with the line end and the padding given.
std::string PythonSection(const std::string& eol, const char* backtick) {
  return R"PY(
import binascii
def f(d):
    lines = [b"begin 644 sample.bin"]
    for i in range(0, len(d), 45):
        lines.append(binascii.b2a_uu(d[i:i + 45], backtick=)PY" +
         std::string(backtick) + R"PY().rstrip(b"\n"))
    lines += [b"`" if )PY" + std::string(backtick) + R"PY( else b" ", b"end", b""]
    return b")PY" + eol + R"PY(".join(lines)
)PY";
}

TEST(UUCoder, DecodesPythonSections) {
  auto inputs = Samples();
  for (std::string eol : {"\\n", "\\r\\n"}) for (const char* backtick : {"True", "False"}) {
    SCOPED_TRACE(eol + " backtick=" + backtick);
    auto sections = testsupport::RunPythonEach(PythonSection(eol, backtick), inputs);
    CUUCoder coder;
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(inputs[i].size());
      std::string decoded = Decode(coder, sections[i]);
      EXPECT_EQ(decoded, inputs[i]);
      for (size_t per : {1u, 4u, 61u, 4096u}) EXPECT_EQ(codertest::DecodeChunked(coder, sections[i], per), decoded);
    }
  }
}

}  // namespace
