// The run-at-a-time decode cores against the byte-at-a-time ones they replaced, kept here as the
// reference: random and edge inputs, fed whole and cut into chunks of every small size, must
// give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "coders/CBase64.h"
#include "coders/CDefaultCoder.h"
#include "coders/CQuotedPrintable.h"

namespace {

using coders::CoderCore;

// ---- the reference cores ----

BYTE RefHex(BYTE c) {
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 55);
  if (c >= 'a' && c <= 'f') return static_cast<BYTE>(c - 87);
  // Nothing is rejected. Any other byte wraps modulo 256, so 'G' gives 23 and "=G1" decodes to 23
  // * 16 + 1 = 369, cut to 0x71.
  return static_cast<BYTE>(c - 48);
}

// Quoted-printable, each byte decided once the two after it are known.
class RefQuotedPrintable {
 public:
  std::string Decode(std::string_view in) {
    std::string out;
    std::string window;
    for (char c : in) {
      window += c;
      if (window.size() == 3) {
        // The third byte has just arrived, so two bytes are known to follow this one. A rest of 2
        // therefore means "two or more".
        Byte(static_cast<BYTE>(window[0]), 2, out);
        window.erase(0, 1);
      }
    }
    // At most two bytes are left, with rest 1 and 0. An escape still open after them writes
    // nothing, so "=4" decodes to an empty string.
    for (size_t i = 0; i < window.size(); ++i)
      Byte(static_cast<BYTE>(window[i]), static_cast<int>(window.size() - 1 - i), out);
    return out;
  }

 private:
  // Each state except kText stands for bytes already read but not yet written.
  enum State { kText, kEquals, kEqualsCr, kEqualsDigit, kDot, kDotDot, kDotDotCr };

  void Byte(BYTE b, int rest, std::string& out) {
    switch (state_) {
      case kText: return Text(b, rest, out);
      case kEquals:
        // A soft break writes nothing but still counts as a line end, so a dot right after it is
        // checked for stuffing.
        if (b == '\n') { state_ = kText; previous_ = '\n'; return; }
        if (b == '\r') { state_ = kEqualsCr; return; }
        digit_ = b;
        state_ = kEqualsDigit;
        return;
      case kEqualsCr:
        state_ = kText;
        if (b == '\n') { previous_ = '\n'; return; }
        // The CR did not belong to a soft break, so it becomes the first hex digit and b the
        // second.
        digit_ = '\r';
        [[fallthrough]];
      case kEqualsDigit:
        state_ = kText;
        out += static_cast<char>(RefHex(digit_) * 16 + RefHex(b));
        // This keeps the raw second digit, not the decoded byte, so a dot after "=0A" does not
        // start a line.
        previous_ = b;
        return;
      case kDot:
        // The state is reset before Text runs because Text may set it again, for example to
        // kEquals when b is '='.
        state_ = kText;
        if (b == '.') { state_ = kDotDot; return; }
        out += '.';
        previous_ = '.';
        return Text(b, rest, out);
      case kDotDot:
        state_ = kText;
        // A bare LF also completes the dot line here, and its line end is written even at the end
        // of the input.
        if (b == '\n') { out += ".\n"; previous_ = '\n'; return; }
        if (b == '\r') { state_ = kDotDotCr; return; }
        out += "..";
        previous_ = '.';
        return Text(b, rest, out);
      case kDotDotCr:
        state_ = kText;
        if (b == '\n') { out += ".\r\n"; previous_ = '\n'; return; }
        out += "..";
        previous_ = '.';
        // Replays the held CR, which had one more byte after it than b has. Text leaves the state
        // at kText for a CR, so the Byte call below goes only one level deep.
        Text('\r', rest + 1, out);
        return Byte(b, rest, out);
    }
  }

  void Text(BYTE b, int rest, std::string& out) {
    if (b == '=') { state_ = kEquals; return; }
    if (b == '.' && (previous_ == '\r' || previous_ == '\n')) { state_ = kDot; return; }
    previous_ = b;
    // The final line end is recognised by position: in "x\r\n" the CR has rest 1 and the LF rest
    // 0, so both go. In "line\r" the CR has rest 0 and stays.
    if (b == '\r' && rest == 1) return;
    if (b == '\n' && rest == 0) return;
    out += static_cast<char>(b);
  }

  State state_ = kText;
  // Zero at the start, so a dot that opens the input is plain text and ".." stays "..".
  BYTE previous_ = 0;
  BYTE digit_ = 0;
};

// Base64: bytes outside the alphabet skipped, bits taken eight at a time.
std::string RefBase64(std::string_view in) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : in) {
    size_t value = kAlphabet.find(c);
    // Padding is skipped like noise and does not end the data, so letters after '=' carry on the
    // same bit stream.
    if (value == std::string_view::npos) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      // For "QU" the values 16 and 20 make 1044 with 12 bits. Shifting by 4 gives 65, 'A', and the
      // low 4 bits wait for the next letter. Bits still waiting at the end are dropped.
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
    bits &= (1u << count) - 1;
  }
  return out;
}

// Dot unstuffing: a whole "..\r\n" line after a line end reads as ".\r\n", and the final line
// end is dropped.
class RefUnstuffer {
 public:
  std::string Decode(std::string_view in) {
    std::string out;
    for (char c : in) {
      if (!lineStart_) {
        Put(c, out);
        continue;
      }
      candidate_ += c;
      // The start of a line is held back while it could still become "..\r\n". The full match is
      // swapped for ".\r\n", and a mismatch goes out as it was read.
      if (candidate_ == "..\r\n") candidate_ = ".\r\n";
      else if (std::string_view("..\r\n").starts_with(candidate_)) continue;
      std::string line;
      line.swap(candidate_);
      lineStart_ = false;
      for (char held : line) Put(held, out);
    }
    // A candidate cut off by the end of the input was never a whole line, so ".." comes out
    // unchanged.
    std::string line;
    line.swap(candidate_);
    for (char held : line) Put(held, out);
    // LF is removed before CR so that a held "\r\n" goes completely, while a lone CR or LF loses
    // just itself.
    if (!lineEnd_.empty() && lineEnd_.back() == '\n') lineEnd_.pop_back();
    if (!lineEnd_.empty() && lineEnd_.back() == '\r') lineEnd_.pop_back();
    return out + lineEnd_;
  }

 private:
  void Put(char c, std::string& out) {
    if (c == '\n' && lineEnd_ == "\r") {
      lineEnd_ += c;
    } else if (c == '\r' || c == '\n') {
      // A new line end pushes out the held one, so at most one is ever pending: "line\n\r" writes
      // the LF and drops only the CR.
      out += lineEnd_;
      lineEnd_.assign(1, c);
    } else {
      out += lineEnd_;
      lineEnd_.clear();
      out += c;
    }
    // Only LF opens a new line. After a lone CR two dots are ordinary text, so "a\r..\r\n" gives
    // "a\r..".
    lineStart_ = c == '\n';
  }

  bool lineStart_ = true;
  std::string candidate_;
  std::string lineEnd_;
};

std::string RefUnstuff(std::string_view in) { return RefUnstuffer().Decode(in); }

// ---- running the cores ----

std::string RunInChunks(CoderCore& core, std::string_view in, size_t chunk) {
  // Callers reuse one core for several chunk sizes, so state left by the previous run must go
  // first. The chunk size must not be zero, or the loop would never advance.
  core.Reset();
  std::string out;
  for (size_t at = 0; at < in.size(); at += chunk) {
    size_t n = std::min(chunk, in.size() - at);
    core.Step(reinterpret_cast<const BYTE*>(in.data() + at), n, out);
  }
  core.Finish(out);
  return out;
}

std::string Printable(std::string_view s) {
  std::string shown;
  // The unsigned type keeps c >> 4 between 0 and 15 for bytes from 0x80 up. A negative value would
  // index outside the digit string.
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) shown += static_cast<char>(c);
    else shown += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
  }
  return shown;
}

struct Coder {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  std::unique_ptr<CoderCore> (*make)();
  std::string (*reference)(std::string_view);
};

const std::vector<Coder>& Coders() {
  static const std::vector<Coder> coders = {
      {"quoted-printable", [] { return std::unique_ptr<CoderCore>(new coders::QuotedPrintableDecodeCore); },
       [](std::string_view in) { return RefQuotedPrintable().Decode(in); }},
      {"base64", [] { return std::unique_ptr<CoderCore>(new coders::Base64DecodeCore); }, RefBase64},
      {"dot unstuffing", [] { return std::unique_ptr<CoderCore>(new coders::DotUnstuffCore); },
       RefUnstuff},
  };
  return coders;
}

void ExpectSame(std::string_view input) {
  for (const Coder& coder : Coders()) {
    std::string expected = coder.reference(input);
    auto core = coder.make();
    // The extra 1 gives an empty input a nonzero chunk size, and a nonempty one still goes in
    // whole.
    for (size_t chunk : {input.size() + 1, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5},
                         size_t{7}, size_t{64}}) {
      // A failed assertion leaves only this function, so the calling test goes on with its next
      // input.
      ASSERT_EQ(RunInChunks(*core, input, chunk), expected)
          << coder.name << " in chunks of " << chunk << " on \"" << Printable(input) << "\"";
    }
  }
}

// Edge inputs of all three codings; each coder reads every one of them.
const char* const kEdgeCases[] = {
    "",
    "=",
    "==",
    "a=",
    "a=\r",
    "a=\r\n",
    "a=\n",
    "soft=\r\nbreak=\nhere",
    "=4",
    "=41",
    "=4a=4A=4g=zz=\r=\rx",
    "=0d=0A=00 end",
    "invalid =G1 and =1G escapes",
    "trailing blanks   \r\nnext\t \r\n",
    "trailing blanks at the end   ",
    "line\r\n",
    "line\n",
    "line\r",
    "line\r\n\r\n",
    "\r\n",
    "\n",
    "..\r\n",
    "..\n",
    "..\r",
    "..",
    ".",
    "a\r\n..\r\nb",
    "a\n..\nb",
    "a\r\n..x\r\n.\r\n...\r\n",
    "a\r\n..\rx",
    "a\r..\r\n",
    ".=\r\n.\r\n..=2E\r\n",
    "=\r\n..\r\n",
    "QUJD",
    "QUJDRA==",
    "QUJDRA",
    "QU=JD=RA==RUY=",
    "QU JD\r\nRA\x80\xffRUY*#",
    "QUJD\r\nRA==\r\n",
    "Q",
    "QU",
    "QUJ",
    "-_.!~QUJD",
    "\x00\x01\x02 =00 QUJD",
};

TEST(CodersDecodeDifferential, EdgeInputsDecodeAsBefore) {
  for (const char* input : kEdgeCases) ExpectSame(input);
  // The explicit length carries the view past the first NUL, where a plain C string would end.
  ExpectSame(std::string_view("nul\0inside=00=\0\r\n..\0", 21));
}

// Random texts over alphabets that make every construct likely: escapes (valid, lowercase and
// invalid), soft breaks, dots and both line ends, the Base64 alphabet with padding and noise.
TEST(CodersDecodeDifferential, RandomInputsDecodeAsBefore) {
  // Repeating a character raises its odds: in "..\r\n\r\nab" a dot is picked two times in eight.
  const std::string alphabets[] = {
      "=.\r\n aF0z",
      "=\r\n.4aAgG \t",
      "ABCDQUJDRA+/=\r\n*",
      "..\r\n\r\nab",
      std::string("=.\r\n\x00\xff\x80 ", 9),
  };
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(20270105);
  for (const std::string& alphabet : alphabets) {
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> size(0, 48);
    for (int round = 0; round < 400; ++round) {
      std::string input;
      for (size_t n = size(random); n > 0; --n) input += alphabet[pick(random)];
      ExpectSame(input);
    }
  }
}

// Long runs cross the chunk boundaries of the stream loop.
TEST(CodersDecodeDifferential, LongMixedInputDecodesAsBefore) {
  std::string input;
  std::mt19937 random(7);
  // The second bound fits the longest piece, 11 characters and its NUL. The modulus 8 below must
  // match the number of pieces.
  const char pieces[][12] = {"plain text ", "=3D", "=\r\n", "\r\n..\r\n", "QUJD", "=4a", "\r\n.", "x=\n"};
  for (int i = 0; i < 20000; ++i) input += pieces[random() % 8];
  for (const Coder& coder : Coders()) {
    std::string expected = coder.reference(input);
    auto core = coder.make();
    // Pieces average 4.5 bytes, so the input is about 90,000 bytes long and even the 65536 size
    // cuts it.
    for (size_t chunk : {input.size(), size_t{65536}, size_t{4093}, size_t{1}})
      ASSERT_EQ(RunInChunks(*core, input, chunk), expected) << coder.name << " in chunks of " << chunk;
  }
}

}  // namespace
