// 7bit/8bit/binary: dot stuffing on the way out, the reduced ".." line and the dropped final
// line end on the way in, chunked input.
//
// Where we differ from the SMTP transparency rule (RFC 5321 4.5.2) on purpose: a "." is also
// doubled after a bare LF or a bare CR, because the writer later turns a bare LF into CR LF and
// our reader ends a line at a lone CR. The decoder reduces only a line that is exactly
// "..\r\n" (a line, whatever its length or the lines around it), so text stored unstuffed by
// other programs is read as it is; the line end of the last line is dropped.
#include <gtest/gtest.h>

#include <random>

#include "coders/CDefaultCoder.h"
#include "coders/CoderHarness.h"

namespace {

using codertest::Decode;
using codertest::Encode;

struct Case {
  std::string input;
  std::string expected;
  const char* note;
};

TEST(DefaultCoder, EncodeExamples) {
  const Case cases[] = {
      {".x", "..x\r\n", "dot at the start of the input"},
      {"a\r\n.b", "a\r\n..b\r\n", "dot after CR LF"},
      {"a\n.b", "a\n..b\r\n", "dot after a bare LF"},
      {"a\r.b", "a\r..b\r\n", "dot after a bare CR"},
      {"\r.\r", "\r..\r\r\n", "a dot line between lone CRs"},
      {"a.b\r\n", "a.b\r\n", "text that ends with CR LF gets nothing more"},
      {"x\r", "x\r\r\n", "a final CR"},
      {"", "", "empty"},
      {std::string("\0.\0", 3), std::string("\0.\0\r\n", 5), "NUL bytes pass"},
      {std::string(100, '\r') + "x", std::string(100, '\r') + "x\r\n", "a long run of CRs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CDefaultCoder coder;
    EXPECT_EQ(Encode(coder, c.input), c.expected);
  }
}

TEST(DefaultCoder, DecodeExamples) {
  std::string noLineEnds(5000, 'n');
  const Case cases[] = {
      {"abc\r\n", "abc", "the last line end is dropped"},
      {"..\r\nx\r\n", ".\r\nx", "the line .. is reduced"},
      {"..\r\n", ".", "reduced, then the last line end dropped"},
      {"..x\r\n", "..x", "two dots and text stay"},
      {"..\nx", "..\nx", "two dots and a bare LF stay"},
      {"a\r\n..", "a\r\n..", "two dots at the end stay"},
      {"line\n\r", "line\n", "the last line is the lone CR"},
      {"a\r\r", "a\r", "only one CR of a final run is dropped"},
      {"a\n\n", "a\n", "only one LF is dropped"},
      {noLineEnds, noLineEnds, "a long text without line ends"},
      {std::string("a\0b\r\n\0", 6), std::string("a\0b\r\n\0", 6), "NUL bytes pass"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CDefaultCoder coder;
    EXPECT_EQ(Decode(coder, c.input), c.expected);
  }
  // Long lines are lines: two dots inside a line stay, whatever its length, and a ".." line
  // after a long one is reduced.
  CDefaultCoder coder;
  for (size_t n : {4094u, 4095u, 4096u, 4097u, 8192u}) {
    SCOPED_TRACE(n);
    const std::string longLine(n, 'y');
    EXPECT_EQ(Decode(coder, longLine + "..\r\nz"), longLine + "..\r\nz");
    EXPECT_EQ(Decode(coder, longLine + "\r\n..\r\nz"), longLine + "\r\n.\r\nz");
    EXPECT_EQ(Decode(coder, longLine + "\r\n"), longLine);
    EXPECT_EQ(Decode(coder, longLine + "\r\n.."), longLine + "\r\n..");
  }
}

// What the encoder stuffs, the decoder gives back once each stuffed line is a whole CR LF line.
TEST(DefaultCoder, RoundTripOfCrLfText) {
  CDefaultCoder coder;
  std::string text = "Hello\r\n.\r\nworld\r\n.dot";
  std::string wire = Encode(coder, text);
  EXPECT_EQ(wire, "Hello\r\n..\r\nworld\r\n..dot\r\n");
  EXPECT_EQ(Decode(coder, wire), "Hello\r\n.\r\nworld\r\n..dot");  // only the exact ".." line
}

TEST(DefaultCoder, ChunkedInputGivesTheSameBytes) {
  std::mt19937 rng(5);
  const char* pieces[] = {"a", ".", "..", "\r\n", "\n", "\r", "..\r\n", "xyz", "\r\n.."};
  std::vector<std::string> inputs;
  for (size_t n : {10u, 4095u, 4096u, 4097u, 9000u, 65536u, 70000u}) {
    std::string s;
    while (s.size() < n) s += pieces[rng() % 9];
    inputs.push_back(s.substr(0, n));
  }
  CDefaultCoder coder;
  for (const auto& s : inputs) {
    std::string encoded = Encode(coder, s);
    std::string decoded = Decode(coder, s);
    for (size_t per : codertest::ReadSizes()) {
      SCOPED_TRACE(std::to_string(s.size()) + " per read " + std::to_string(per));
      EXPECT_EQ(codertest::EncodeChunked(coder, s, per), encoded);
      EXPECT_EQ(codertest::DecodeChunked(coder, s, per, per % 2 == 1), decoded);
    }
  }
}

}  // namespace
