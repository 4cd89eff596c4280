// What the grammar's actions store into a decoder: raw occurrences joined into one folded text
// (address lists with a comma between two lists), parsed lists merged, last dates winning,
// Received entries in order, the tree and nested results only where they belong, and the
// value of a uuencode marker parse.
#include <gtest/gtest.h>

#include <string>

#include "model/CDecoderSink.h"
#include "model/CHeaderValue.h"
#include "model/CMimeDecoder.h"

namespace {

// Kind Stream marks text that was not parsed. The store functions below join such values, while
// the parsed ones from Text and Address are merged or replaced.
CHeaderValue Raw(const char* text) {
  CHeaderValue value;
  value.SetKind(HeaderValueKind::Stream);
  value.AppendText(text);
  return value;
}

CHeaderValue Text(const char* text) { return CHeaderValue(text); }

// The address is the name of the pair and the display name its value, so named().first gives the
// address back.
CHeaderValue Address(const char* address, const char* name) {
  return CHeaderValue(NamedVariant(address, CComVariant(name)));
}

class ModelDecoderSink : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CMimeDecoder>::CreateInstance(&decoder), S_OK);
    // CreateInstance leaves the object without a counted reference, so the fixture takes one and
    // returns it in TearDown.
    decoder->AddRef();
    sink = std::make_unique<CDecoderSink>(*decoder);
  }
  void TearDown() override {
    // The sink was built on a reference to the decoder, so it goes before the decoder is released.
    sink.reset();
    decoder->Release();
  }

  CComObject<CMimeDecoder>* decoder = nullptr;
  std::unique_ptr<CDecoderSink> sink;
};

// Two raw texts are joined by CRLF and a tab. A comma goes in front only for a list whose two
// parts both hold more than white space: "a@x" and "b@y" give "a@x,\r\n\tb@y", while a blank part
// keeps its spaces and adds no comma.
TEST(DecoderSinkJoin, RawOccurrencesJoinAsTheFieldKindAsks) {
  struct Case {
    const char* name;
    bool list;
    const char* first;
    const char* second;
    const char* expected;
  } cases[] = {
      {"two To lists keep apart", true, "a@x", "b@y", "a@x,\r\n\tb@y"},
      {"an empty first occurrence adds no comma", true, "  ", "b@y", "  \r\n\tb@y"},
      {"an empty second occurrence adds no comma", true, "a@x", "\t", "a@x\r\n\t\t"},
      {"a single-address field only folds", false, "<a@x>", "<b@y>", "<a@x>\r\n\t<b@y>"},
  };
  for (const Case& c : cases) {
    CHeaderValue member;
    // Both functions are static and share one signature, so the table can choose between them
    // without a decoder.
    auto store = c.list ? &CDecoderSink::StoreAddressList : &CDecoderSink::StoreSingle;
    store(member, Raw(c.first));
    store(member, Raw(c.second));
    ASSERT_EQ(member.kind, HeaderValueKind::Stream) << c.name;
    EXPECT_EQ(member.StreamBytes(), c.expected) << c.name;
  }
}

TEST(DecoderSinkJoin, ParsedValuesMergeOrReplace) {
  CHeaderValue list;
  CDecoderSink::StoreAddressList(list, Address("a@x", "A"));
  CDecoderSink::StoreAddressList(list, Address("b@y", "B"));
  // The address is already in the map, so the count stays at two; which display name survives is
  // left open here.
  CDecoderSink::StoreAddressList(list, Address("a@x", "other"));
  ASSERT_EQ(list.kind, HeaderValueKind::Map);
  EXPECT_EQ(list.map().size(), 2u);

  CHeaderValue single;
  CDecoderSink::StoreSingle(single, Address("a@x", "A"));
  CDecoderSink::StoreSingle(single, Address("b@y", "B"));
  EXPECT_EQ(single.named().first, "b@y");

  // The last date wins, raw or parsed, and a raw one is a copy, not the scanner's stream.
  CHeaderValue date;
  CHeaderValue scanned = Raw("Mon, 1 Jan 2024 10:00 +0000");
  CDecoderSink::StoreReplacing(date, Text("parsed"));
  CDecoderSink::StoreReplacing(date, scanned);
  ASSERT_EQ(date.kind, HeaderValueKind::Stream);
  // Compares the stream pointers: equal bytes in a different object show that the text was copied.
  EXPECT_NE(date.stream, scanned.stream);
  EXPECT_EQ(date.StreamBytes(), "Mon, 1 Jan 2024 10:00 +0000");
}

TEST_F(ModelDecoderSink, FieldsReachTheirMembers) {
  sink->AddTo(Raw("a@x"));
  sink->AddTo(Raw("b@y"));
  // The comma shows that To is joined as an address list and not merely folded.
  EXPECT_EQ(decoder->m_To.StreamBytes(), "a@x,\r\n\tb@y");
  sink->SetSubject(Text("hello"));
  EXPECT_EQ(decoder->m_Subject.text, "hello");
  sink->SetMimeVersion(CHeaderValue(LONG{1}), CHeaderValue(LONG{2}));
  EXPECT_EQ(decoder->m_lMinorVersion, 2);
}

TEST_F(ModelDecoderSink, ReceivedEntriesKeepInputOrder) {
  CHeaderValue none;
  sink->AddReceived(none, Text("<no date>"));
  sink->AddReceivedRaw(Raw("from a by b; Mon, 1 Jan 2024 10:00 +0000"));
  ASSERT_EQ(decoder->m_Received.size(), 2u);
  // A parsed entry without parameters gets an empty map. A raw entry leaves its parameters unset
  // and carries its whole text in date, which is how the two can be told apart.
  EXPECT_EQ(decoder->m_Received.front().parameters.kind, HeaderValueKind::Map);
  EXPECT_EQ(decoder->m_Received.back().parameters.kind, HeaderValueKind::None);
  EXPECT_EQ(decoder->m_Received.back().date.kind, HeaderValueKind::Stream);
}

TEST_F(ModelDecoderSink, TreeAndNestedResultOnlyWhereTheyBelong) {
  CHeaderValue tree;
  tree.StartList(Text("headers"));
  // This flag decides whether the sink keeps the tree: false stands for a nested parse and drops
  // it, true stores it in m_Body.
  decoder->m_bDeferFields = false;
  sink->SetBody(tree);
  EXPECT_FALSE(decoder->m_Body.IsSet()) << "a nested parse drops its tree";
  decoder->m_bDeferFields = true;
  sink->SetBody(tree);
  EXPECT_EQ(decoder->m_Body.kind, HeaderValueKind::List);

  CHeaderValue target;
  // No internal parse is running, so the result is dropped and target stays unset.
  sink->SetInternalResult(Text("marker in a message"));
  EXPECT_FALSE(target.IsSet());
  decoder->m_bInternalParse = true;
  decoder->m_pInternalTarget = &target;
  sink->SetInternalResult(Text("result"));
  // The target is a local of this test, so the decoder must not keep pointing at it.
  decoder->m_bInternalParse = false;
  decoder->m_pInternalTarget = nullptr;
  EXPECT_EQ(target.text, "result");
}

TEST_F(ModelDecoderSink, UuencodeValueSeparatesSections) {
  CHeaderValue v;
  sink->UuValueInit(v);
  // Text outside a section collects in child 0, here T1 and later T2. A begin line opens a new
  // child [begin line, data], and text goes there until an end line closes it. The first end line
  // is consumed; the second finds no open section and joins the outer text.
  sink->UuValueAddText(v, Text("T1\r\n"));
  sink->UuValueBeginSection(v, Text("begin 644 a.bin\r\n"));
  sink->UuValueAddText(v, Text("D1\r\n"));
  sink->UuValueEndSection(v, Text("end\r\n"));
  sink->UuValueEndSection(v, Text("end\r\n"));
  sink->UuValueAddText(v, Text("T2\r\n"));
  sink->UuValueBeginSection(v, Text("begin 600 b.txt\r\n"));
  sink->UuValueAddText(v, Text("D2\r\n"));
  ASSERT_EQ(v.kind, HeaderValueKind::List);
  ASSERT_EQ(v.list().size(), 3u);
  // The number of the list value tells whether a section is open, and no end line followed the
  // second begin.
  EXPECT_EQ(v.number, 1) << "the second section is still open";
  EXPECT_EQ(v.list()[0].StreamBytes(), "T1\r\nend\r\nT2\r\n") << "a stray end line is text";
  EXPECT_EQ(v.list()[1].list()[0].text, "begin 644 a.bin\r\n");
  EXPECT_EQ(v.list()[1].list()[1].StreamBytes(), "D1\r\n");
  EXPECT_EQ(v.list()[2].list()[1].StreamBytes(), "D2\r\n");
}

}  // namespace
