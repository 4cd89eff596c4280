// The copying coder and the transfer-coder factory.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "coders/CBase64.h"
#include "coders/CDefaultCoder.h"
#include "coders/CMIMECodeRaw.h"
#include "coders/CQuotedPrintable.h"
#include "coders/CUTF8Coder.h"
#include "coders/CUUCoder.h"
#include "coders/CXCoder.h"
#include "coders/CoderFactory.h"
#include "coders/CoderHarness.h"

namespace {

// The fill covers 200000 bytes, which is three full chunks of 65536 (196608) and a rest of 3392,
// so both the limit and the short last chunk show up in the recorded writes.
TEST(RawCoder, CopiesInChunksOfAtMost64K) {
  std::mt19937 rng(1);
  std::string data(200000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  CMIMECodeRaw coder;
  CISSHelper in;
  in.Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  codertest::RecordingOutput out;
  coder.Decode(&in, &out);
  EXPECT_EQ(out.Bytes(), data);
  EXPECT_EQ(out.writes, (std::vector<ULONG>{65536, 65536, 65536, 3392}));

  EXPECT_EQ(codertest::Encode(coder, data), data);
  // One byte per read from an input that cannot seek: short reads must not end the copy early.
  EXPECT_EQ(codertest::DecodeChunked(coder, data, 1, /*seekable=*/false), data);

  CISSHelper empty;
  codertest::RecordingOutput none;
  coder.Encode(&empty, &none);
  // Empty input must cause no Write call, not even one of zero length.
  EXPECT_TRUE(none.writes.empty());
}

// The copy does not stuff dots or touch line ends: it carries verbatim text.
TEST(RawCoder, CopiesTextVerbatim) {
  CMIMECodeRaw coder;
  // Lone dots at the start of a line and a final CR without LF are the spots a mail-aware copy
  // would alter.
  std::string text = ".\r\n..\r\nx\n.\r";
  EXPECT_EQ(codertest::Decode(coder, text), text);
  EXPECT_EQ(codertest::Encode(coder, text), text);
}

TEST(TransferCoderFactory, ChoosesByEncoderType) {
  struct Row {
    LONG type;
    const char* name;
  };
  // Types 0, 3 and 4 share the default coder, and a number outside 0 to 4, negative or large,
  // falls back to the raw copy instead of a null pointer.
  for (Row r : {Row{0, "default"}, Row{1, "qp"}, Row{2, "base64"}, Row{3, "default"}, Row{4, "default"},
                Row{-1, "raw"}, Row{5, "raw"}, Row{1000, "raw"}}) {
    SCOPED_TRACE(r.type);
    std::unique_ptr<CMIMECode> coder(CreateTransferCoder(r.type));
    ASSERT_NE(coder, nullptr);
    EXPECT_FALSE(coder->IsWideOutput());
    // The first cast that succeeds names the coder; "?" stands for a class outside these four and
    // fails the comparison.
    std::string kind = dynamic_cast<CDefaultCoder*>(coder.get())   ? "default"
                       : dynamic_cast<CBase64*>(coder.get())       ? "base64"
                       : dynamic_cast<CMIMECodeRaw*>(coder.get())  ? "raw"
                       : dynamic_cast<CQuotedPrintable*>(coder.get()) ? "qp"
                                                                    : "?";
    EXPECT_EQ(kind, r.name);
  }
  auto qp = MakeTransferCoder(1);
  // The cast is unchecked and relies on type 1 giving this class, which the table above tests.
  EXPECT_EQ(static_cast<CQuotedPrintable*>(qp.get())->mode, CQuotedPrintable::kBodyMode);
  auto b64 = MakeTransferCoder(2);
  // 57 bytes fill one line of 76 characters (19 groups of 4), so the 58th byte forces a second
  // line and the first CRLF stands at offset 76.
  EXPECT_EQ(codertest::Encode(*b64, std::string(58, 'a')).find("\r\n"), 76u);  // with line breaks
  // Each call makes a new coder.
  std::unique_ptr<CMIMECode> a(CreateTransferCoder(-1)), b(CreateTransferCoder(-1));
  // Both coders are alive here, so equal addresses could not come from reused memory.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(codertest::Decode(*a, "x\r\n"), codertest::Encode(*a, "x\r\n"));
}

// A read that fails ends the input where it stands, although the stream's end promised more:
// every coder gives what it gives for the bytes it got, and no loop waits for the rest.
TEST(AllCoders, StopAtAFailingRead) {
  // The text holds something for each format: a uuencoded line, dot lines, a quoted-printable
  // escape, UTF-8 and base64. The cuts hit awkward spots: 1 is just after the uu length character,
  // 7 just after that line's CRLF, and 19 between the two bytes of the UTF-8 character.
  std::string text = "#86)C\r\n..\r\n=E9 caf\xc3\xa9 YWJj\r\n.x\r\n" + std::string(5000, 'q');
  std::vector<std::unique_ptr<CMIMECode>> coders;
  for (LONG type : {-1, 0, 1, 2}) coders.emplace_back(CreateTransferCoder(type));
  coders.emplace_back(new CUUCoder());
  coders.emplace_back(new CUTF8Coder(CUTF8Coder::kWideMode));
  coders.emplace_back(new CXCoder("iso-8859-2"));
  for (size_t cut : {0u, 1u, 7u, 19u, 4096u}) {
    // The same coder objects serve all cuts and both directions, so state left over from a failed
    // run would spoil a later result.
    for (size_t i = 0; i < coders.size(); ++i) {
      SCOPED_TRACE("coder " + std::to_string(i) + " cut at " + std::to_string(cut));
      for (bool decode : {true, false}) {
        codertest::ChunkedInput in(text, 3);
        in.FailAt(cut);
        CISSHelper out;
        decode ? coders[i]->Decode(&in, &out) : coders[i]->Encode(&in, &out);
        std::string expected = decode ? codertest::Decode(*coders[i], text.substr(0, cut))
                                      : codertest::Encode(*coders[i], text.substr(0, cut));
        EXPECT_EQ(codertest::Bytes(out), expected);
        // For a cut at 19, seven reads of up to 3 bytes fetch the data and an eighth meets the
        // failure, which is exactly 19 / 3 + 2. A coder that kept retrying would exceed this.
        EXPECT_LE(in.reads, static_cast<int>(cut / 3 + 2));
      }
    }
  }
}

}  // namespace
