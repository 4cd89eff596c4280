// Body text reaches a part's content in runs that share the input's blocks: the content must be
// the same bytes wherever the lines fall in the reads (a delimiter, a "." line or a CR LF pair
// across a block's end, lines that look like uuencode or boundary lines, lone CRs, NULs, lines
// longer than a read), the verbatim copy must hold every byte as read, and a later change of
// the content must not reach any other part or the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/model/ModelLoadSupport.h"
#include "tests/support/ChunkedStream.h"

using namespace loadtest;
using testsupport::ChunkedStream;

namespace {

// A body line as the message carries it and as the content holds it.
struct Line {
  std::string raw;
  std::string content;
};

std::vector<Line> SpecialLines() {
  return {
      {"BEGIN\t644 a\r\n", "BEGIN\t644 a\r\n"},
      {"End\r\n", "End\r\n"},
      {"end of it\r\n", "end of it\r\n"},
      {"begin\r\n", "begin\r\n"},
      {"be\r\n", "be\r\n"},
      {"e\r\n", "e\r\n"},
      {"-\r\n", "-\r\n"},
      {"--B-not-quite\r\n", "--B-not-quite\r\n"},
      {"--\r\n", "--\r\n"},
      {"..\r\n", "..\r\n"},
      {".x\r\n", ".x\r\n"},
      {"bare LF\n", "bare LF\n"},
      {"a\rlone CR\r\n", "a\nlone CR\r\n"},
      {std::string("nul \0 byte\r\n", 12), std::string("nul \0 byte\r\n", 12)},
      {"\r\n", "\r\n"},
      {std::string(10000, 'L') + "\r\n", std::string(10000, 'L') + "\r\n"},
  };
}

// Ordinary lines of changing lengths with the special ones among them, so that every kind of
// line meets a block's end somewhere.
void AddLines(std::string& raw, std::string& content, size_t count, size_t seed) {
  const std::vector<Line> special = SpecialLines();
  for (size_t i = 0; i < count; ++i) {
    if ((i + seed) % 7 == 3) {
      const Line& line = special[(i / 7 + seed) % special.size()];
      raw += line.raw;
      content += line.content;
      continue;
    }
    std::string line(20 + (i * 13 + seed) % 61, static_cast<char>('A' + i % 26));
    line += "\r\n";
    raw += line;
    content += line;
  }
}

struct Message {
  std::string text;
  std::vector<std::string> parts;
  // The part holds a uuencode begin line, which marks its content.
  std::vector<bool> uuBegin;
};

// Three parts after a header padded by `shift` bytes; each part's content is its lines
// without the line end the delimiter after it takes.
Message MultipartMessage(size_t shift) {
  Message m;
  m.text = "Subject: " + std::string(shift, 's') +
           "\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\npreamble\r\n";
  for (size_t p = 0; p < 3; ++p) {
    std::string raw, content;
    AddLines(raw, content, 150 + 40 * p, p + shift);
    m.text += "--B\r\nContent-Type: application/octet-stream\r\n\r\n" + raw;
    content.pop_back();
    if (content.back() == '\r') content.pop_back();
    m.parts.push_back(content);
    m.uuBegin.push_back(raw.find("\nBEGIN\t644 a\r\n") != std::string::npos);
  }
  m.text += "--B--\r\n";
  return m;
}

std::vector<std::string> PartContents(const Decoder& d, std::vector<bool>* marks = nullptr) {
  std::vector<std::string> out;
  const CHeaderValue& root = d->m_Body;
  if (root.kind != HeaderValueKind::List || root.list().size() < 2) return out;
  for (const CHeaderValue& part : root.list()[1].list()) {
    CHeaderValue* content = body_node::GetContent(const_cast<CHeaderValue&>(part), nullptr, false);
    out.push_back(content ? content->StreamBytes() : "<none>");
    if (marks) marks->push_back(content && content->number == 1);
  }
  return out;
}

}  // namespace

TEST(ModelLoadBodyRuns, PartsHoldTheirBytesWhereverTheLinesMeetTheReads) {
  // The shifts move every line across the 8192-byte ends of the reads, one byte at a time
  // over more than the longest ordinary line.
  for (size_t shift = 0; shift < 90; ++shift) {
    const Message m = MultipartMessage(shift);
    for (size_t perRead : {size_t{1} << 20, size_t{8192}, size_t{1000}, size_t{77}}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", reads of " + std::to_string(perRead));
      Decoder d;
      ChunkedStream input(m.text, perRead);
      ASSERT_EQ(d.persist->Load(&input), S_OK);
      std::vector<bool> marks;
      const std::vector<std::string> parts = PartContents(d, &marks);
      ASSERT_EQ(parts.size(), m.parts.size());
      for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(parts[i] == m.parts[i]) << "part " << i;
      EXPECT_EQ(marks, m.uuBegin);
      if (perRead == 77 && shift % 10 != 0) break;  // the short reads at a few shifts suffice
    }
  }
}

TEST(ModelLoadBodyRuns, AnEndLineEndsTheTextWhereverItMeetsTheReads) {
  for (size_t shift = 0; shift < 90; ++shift) {
    std::string text = "Subject: " + std::string(shift, 's') +
                       "\r\nContent-Type: application/octet-stream\r\n\r\n";
    std::string content;
    AddLines(text, content, 300, shift);
    text += ".\r\nnot read\r\n";
    for (size_t perRead : {size_t{1} << 20, size_t{1000}}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", reads of " + std::to_string(perRead));
      Decoder d;
      ChunkedStream input(text, perRead);
      ASSERT_EQ(d.persist->Load(&input), S_OK);
      EXPECT_TRUE(BodyText(d) == content);
    }
  }
}

TEST(ModelLoadBodyRuns, AChangedPartLeavesTheBytesOfTheOthers) {
  const Message m = MultipartMessage(5);
  Decoder d;
  ASSERT_EQ(d.Load(m.text), S_OK);
  CHeaderValue& parts = d->m_Body.list()[1];
  ASSERT_EQ(parts.list().size(), 3u);
  // The first part's blocks hold the start of the second one: a write changes only its own.
  IStream* first = body_node::GetContent(parts.list()[0], nullptr, false)->stream;
  first->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  const std::string overwrite(m.parts[0].size() + 100, '#');
  ASSERT_EQ(first->Write(overwrite.data(), static_cast<ULONG>(overwrite.size()), nullptr), S_OK);
  const std::vector<std::string> after = PartContents(d);
  EXPECT_EQ(after[0], overwrite);
  EXPECT_TRUE(after[1] == m.parts[1]);
  EXPECT_TRUE(after[2] == m.parts[2]);
}

TEST(ModelLoadBodyRuns, TheVerbatimCopyHoldsEveryByteAsRead) {
  for (size_t shift : {0, 1, 2, 39, 40, 77}) {
    const Message m = MultipartMessage(shift);
    for (size_t perRead : {size_t{1} << 20, size_t{1000}}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", reads of " + std::to_string(perRead));
      Decoder d;
      ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_TRUE), S_OK);
      ChunkedStream input(m.text, perRead);
      ASSERT_EQ(d.persist->Load(&input), S_OK);
      ASSERT_NE(d->m_pRawInput, nullptr);
      EXPECT_TRUE(Bytes(d->m_pRawInput) == m.text);
      // The parts share the copy's blocks: a write into one leaves the copy as read.
      IStream* part = body_node::GetContent(d->m_Body.list()[1].list()[1], nullptr, false)->stream;
      ASSERT_EQ(part->SetSize(MakeULargeInteger(3)), S_OK);
      ASSERT_EQ(part->Write("!!!", 3, nullptr), S_OK);
      EXPECT_TRUE(Bytes(d->m_pRawInput) == m.text);
      EXPECT_TRUE(d.Save() == m.text) << "an unchanged message is saved as it came";
    }
  }
}

TEST(ModelLoadBodyRuns, AParseErrorAfterABodyOfManyBlocksNamesItsLine) {
  // A part that is a multipart and never opens a part of its own: its preamble runs over many
  // blocks to the end of the text, where the parse fails.
  std::string text =
      "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
      "Content-Type: multipart/mixed; boundary=C\r\n\r\n";
  for (int i = 1; i <= 3000; ++i) text += "inner preamble line " + std::to_string(i) + "\r\n";
  Decoder d;
  ClearError();
  EXPECT_EQ(d.Load(text), E_ABORT);
  EXPECT_EQ(ErrorText(),
            "parse error, expecting `tok_Delimiter' \"inner preamble line 3000\r\n\" in Line 3006");
}
