// The scanner's input layer: line-end normalisation wherever the reads split the text, NUL
// bytes, the raw copy, the end line in any room, and a failing read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/CDecoderException.h"
#include "grammar/ScannerInput.h"
#include "model/CISSHelper.h"

namespace {

// A memory stream whose reads deliver at most `step` bytes, then optionally fail.
class ChoppyStream : public CISSHelper {
 public:
  // The text is written into the base stream once, and the tests then read it from the start
  // without a seek.
  ChoppyStream(const std::string& text, ULONG step, bool failAtEnd = false)
      : step(step), failAtEnd(failAtEnd) {
    Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Noted before the cut to step, so the list shows what ScannerInput asked for and not what it
    // got.
    requests.push_back(cb);
    ULONG got = 0;
    HRESULT hr = CISSHelper::Read(pv, std::min(cb, step), &got);
    *pcbRead = got;
    // Fewer bytes than the cut request means the data has run out. The count is already stored by
    // then, so the failing read still delivers bytes: "abc" read with room for 64 returns E_FAIL
    // and a count of 3.
    if (failAtEnd && got < std::min(cb, step)) {
      return E_FAIL;
    }
    return hr;
  }
  ULONG step;
  bool failAtEnd;
  std::vector<ULONG> requests;
};

// Collects exactly limit bytes. The input goes on supplying end lines after its data, so the loop
// needs a limit, and what the last Fill brought beyond it is cut off.
std::string Drain(ScannerInput& input, size_t room, size_t limit) {
  std::string out;
  std::vector<char> buffer(room);
  while (out.size() < limit) {
    size_t got = input.Fill(buffer.data(), room);
    out.append(buffer.data(), got);
  }
  return out.substr(0, limit);
}

// Normalised text of the whole stream, without the supplied end line.
std::string Normalised(const std::string& text, ULONG step, size_t room = 16384) {
  ChoppyStream stream(text, step);
  ScannerInput input;
  input.Reset(&stream, nullptr);
  std::string out;
  std::vector<char> buffer(room);
  // AtEnd alone is not enough, because part of the end line may still be due when the room is
  // small. The text alone is not enough either, because it could contain an end line itself. The
  // size test comes before the comparison so that size() - 5 cannot wrap around.
  while (!input.AtEnd() || out.size() < 5 ||
         out.compare(out.size() - 5, 5, ScannerInput::kEndLine) != 0) {
    out.append(buffer.data(), input.Fill(buffer.data(), room));
  }
  return out.substr(0, out.size() - 5);
}

// Input and output are std::string so that they can hold NUL bytes; such cases must give the
// length, or the text would stop at the first NUL.
struct LineEndCase {
  const char* name;
  std::string in;
  std::string out;
};

class ScannerInputLineEnds : public testing::TestWithParam<LineEndCase> {};

// Step 8192 delivers each text in one read, while 1 to 3 split the line ends at different places.
// The result must not depend on where the split falls.
TEST_P(ScannerInputLineEnds, SameResultForAnyReadSize) {
  const LineEndCase& c = GetParam();
  for (ULONG step : {8192u, 1u, 2u, 3u}) {
    EXPECT_EQ(Normalised(c.in, step), c.out) << c.name << " step " << step;
  }
}

// A CR before other text becomes LF, but CR LF stays as it is. An LF CR pair shrinks to LF, except
// at the very end of the text, where it stays. NUL bytes go first: CR NUL LF counts as CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerInputLineEnds,
    testing::Values(LineEndCase{"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
                    LineEndCase{"lf", "a\nb\n", "a\nb\n"},
                    LineEndCase{"lone cr", "a\rb\r", "a\nb\n"},
                    LineEndCase{"cr cr between", "A\r\rB", "A\n\nB"},
                    LineEndCase{"cr cr lf", "a\r\r\nb", "a\r\r\nb"},
                    LineEndCase{"lf cr cr", "\n\r\rX", "\nX"},
                    LineEndCase{"lf cr mid", "a\n\rb\n\rc", "a\nb\nc"},
                    LineEndCase{"lf cr at end", "a\n\r", "a\n\r"},
                    LineEndCase{"cr nul lf", std::string("a\r\0\nb", 5), "a\r\nb"},
                    LineEndCase{"nuls", std::string("\0a\0\0b\0", 6), "ab"},
                    LineEndCase{"only nuls", std::string("\0\0", 2), ""},
                    LineEndCase{"empty", "", ""}),
    [](const testing::TestParamInfo<LineEndCase>& info) {
      // gtest accepts only letters, digits and underscores in a case name, so "lone cr" is
      // registered as lone_cr.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// A line end placed across the 8192-byte read boundary is judged with the next read.
TEST(ScannerInput, LineEndsAcrossTheReadBoundary) {
  // With 8191 the CR is the last byte of the first read and its LF the first byte of the second.
  // The neighbouring values put the whole line end just before or after the boundary.
  for (size_t at : {8190u, 8191u, 8192u, 8193u}) {
    std::string body(at, 'x');
    EXPECT_EQ(Normalised(body + "\r\ny", 8192), body + "\r\ny") << at;
    EXPECT_EQ(Normalised(body + "\ry", 8192), body + "\ny") << at;
    EXPECT_EQ(Normalised(body + "\n\ry", 8192), body + "\ny") << at;
  }
}

TEST(ScannerInput, ReadsAtMost8192AndNoMoreThanTheRoom) {
  // The step is far above the room, so the stream does not limit the reads itself.
  ChoppyStream stream(std::string(20000, 'a'), 100000);
  ScannerInput input;
  input.Reset(&stream, nullptr);
  std::vector<char> buffer(16384);
  EXPECT_EQ(input.Fill(buffer.data(), 16384), 8192u);
  EXPECT_EQ(input.Fill(buffer.data(), 100), 100u);
  ASSERT_EQ(stream.requests.size(), 2u);
  EXPECT_EQ(stream.requests[0], 8192u);
  EXPECT_EQ(stream.requests[1], 100u);
}

TEST(ScannerInput, RawCopyHoldsTheBytesAsRead) {
  std::string text("a\rb\0c\n", 6);
  ChoppyStream stream(text, 2);
  CISSHelper raw;
  ScannerInput input;
  input.Reset(&stream, &raw);
  // Five bytes of text remain after the NUL is dropped, and the end line adds five more. The raw
  // copy keeps all six, with CR and NUL.
  EXPECT_EQ(Drain(input, 64, 5 + 5), std::string("a\nbc\n") + ScannerInput::kEndLine);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetBuffer()), raw.GetSize()), text);
}

// The end line is supplied again on every refill, and never past the room given.
TEST(ScannerInput, EndLineFitsAnyRoom) {
  ChoppyStream stream("", 10);
  ScannerInput input;
  input.Reset(&stream, nullptr);
  // The second byte is a guard: it must still be '#' after each Fill with room for one byte.
  char byte[2] = {'\0', '#'};
  std::string out;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(input.Fill(byte, 1), 1u);
    EXPECT_EQ(byte[1], '#');
    out.push_back(byte[0]);
  }
  EXPECT_EQ(out, "\r\n.\r\n\r\n.\r\n");
  EXPECT_EQ(input.Fill(byte, 0), 0u);
}

TEST(ScannerInput, FailedReadIsFatalAfterItsBytesReachTheRawCopy) {
  ChoppyStream stream("abc", 8192, true);
  CISSHelper raw;
  ScannerInput input;
  input.Reset(&stream, &raw);
  std::vector<char> buffer(64);
  // FAIL leaves the test at once, so the check of the raw copy below runs only if the exception
  // came.
  try {
    input.Fill(buffer.data(), buffer.size());
    FAIL() << "no exception";
  } catch (const CDecoderException& e) {
    EXPECT_STREQ(e.Text(), "input stream read failed");
  }
  EXPECT_EQ(raw.GetSize(), 3u);
}

// S_FALSE with a short count is the end of the data, not a failure.
TEST(ScannerInput, ShortReadIsNotAFailure) {
  ChoppyStream stream("ab", 8192);
  ScannerInput input;
  input.Reset(&stream, nullptr);
  EXPECT_EQ(Drain(input, 64, 7), std::string("ab") + ScannerInput::kEndLine);
}

// Just one byte is taken from the first stream, so its CR is still outstanding at the second Reset
// and must not show up before the "b".
TEST(ScannerInput, ResetForgetsHeldText) {
  ChoppyStream first("a\r", 1);
  ScannerInput input;
  input.Reset(&first, nullptr);
  char byte;
  ASSERT_EQ(input.Fill(&byte, 1), 1u);
  ChoppyStream second("b", 1);
  input.Reset(&second, nullptr);
  EXPECT_EQ(Drain(input, 1, 6), std::string("b") + ScannerInput::kEndLine);
}

}  // namespace
