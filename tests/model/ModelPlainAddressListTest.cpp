// The plain address list read against the grammar: To, From and CC take the plain reader,
// Return-Receipt-To is always parsed by the grammar, so reading the same raw text under both
// must give the same stored value (addresses, names, order, fallbacks) and the same result.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/CHeaderValue.h"
#include "model/PlainAddressList.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

// Address gets make their address objects by ProgID.
class ModelPlainAddressList : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_component = std::make_unique<testsupport::RegisteredComponent>();
  }
  static void TearDownTestSuite() { s_component.reset(); }
  void SetUp() override { ASSERT_EQ(s_component->RegisterResult(), S_OK); }
  static std::unique_ptr<testsupport::RegisteredComponent> s_component;
};

std::unique_ptr<testsupport::RegisteredComponent> ModelPlainAddressList::s_component;

// The stored value as text: its kind, then each address with its name, or each item.
std::string Shape(const CHeaderValue& value) {
  std::string out = std::to_string(static_cast<int>(value.kind));
  if (value.kind == HeaderValueKind::Map) {
    for (const auto& [address, name] : value.map()) out += "|" + address + "=" + TextOf(name);
  } else if (value.kind == HeaderValueKind::List) {
    for (const CHeaderValue& item : value.list())
      out += "|" + std::to_string(static_cast<int>(item.kind)) + ":" + item.named().first + "=" +
             TextOf(item.named().second) + ":" + (item.ToText() ? item.ToText() : "");
  } else {
    out += std::string("|") + (value.ToText() ? value.ToText() : "");
  }
  return out;
}

void SetRaw(CHeaderValue& member, const std::string& text) {
  member.SetKind(HeaderValueKind::Stream);
  member.AppendText(text.c_str());
}

struct Read {
  HRESULT result;
  std::string shape;
};

Read ReadAs(Decoder& d, CHeaderValue CMimeDecoder::*member,
            HRESULT (IMimeDecoder::*get)(VARIANT*), const std::string& text) {
  SetRaw(d.object->*member, text);
  CComVariant value;
  HRESULT hr = (d.face->*get)(&value);
  return {hr, Shape(d.object->*member)};
}

// Reads text as To, CC and (without a group) From, and as Return-Receipt-To for reference.
void ExpectSameAsGrammar(const std::string& text) {
  SCOPED_TRACE(testing::Message() << "list: \"" << text << "\"");
  Decoder d;
  ASSERT_EQ(d.Load("Subject: x\r\n\r\nbody\r\n"), S_OK);
  const Read grammar =
      ReadAs(d, &CMimeDecoder::m_ReturnReceiptTo, &IMimeDecoder::get_ReturnReceiptTo, text);
  const Read to = ReadAs(d, &CMimeDecoder::m_To, &IMimeDecoder::get_To, text);
  EXPECT_EQ(to.result, grammar.result);
  EXPECT_EQ(to.shape, grammar.shape);
  EXPECT_EQ(grammar.result, S_OK);
  const Read cc = ReadAs(d, &CMimeDecoder::m_Cc, &IMimeDecoder::get_CC, text);
  EXPECT_EQ(cc.shape, grammar.shape);
  // A list of mailboxes differs from an address list only by its groups.
  if (text.find(':') == std::string::npos) {
    const Read from = ReadAs(d, &CMimeDecoder::m_From, &IMimeDecoder::get_From, text);
    EXPECT_EQ(from.result, grammar.result);
    EXPECT_EQ(from.shape, grammar.shape);
  }
}

bool Plain(const std::string& text) {
  std::map<std::string, CComVariant> out;
  return ReadPlainAddressList(text, out);
}

// Lists the plain reader takes, and near misses it must leave to the grammar or read alike.
const char* const kLists[] = {
    "a@b",
    "User 0 <user0@example.org>, User 1 <user1@example.org>",
    "User 0 <user0@example.org>,\r\n User 1 <user1@example.org>,\r\n\tu2@example.org",
    "<a@b.c>",
    " a @ b . c , < d @ e > ",
    "a@b,,c@d , ,e@f",
    "Ann  Marie\t<ann.marie@mail.example.org>",
    "dup@x, Other <dup@x>, dup@x, <dup@x>, Second <dup@x>",
    "x!#$%&'*+-/?^_`{|}~@y",
    "a",
    "a b",
    "<>",
    "a.b <x@y>",
    "J.R. Smith <x@y>",
    "Q. <x@y>",
    "a. b@c",
    "a@b.",
    "a@b..c",
    ".a@b",
    "a@b <c@d>",
    "a@b,",
    ",a@b",
    "a@b\r\n",
    "a@b\r\n \r\n c@d",
    "a@b\r\nc@d",
    "a@b\r\n,c@d",
    "a@b\r\r\n c@d",
    "a@b\nc@d",
    "Ann \"x\" <a@b>",
    "\"Ann\" <a@b>",
    "a@b (comment)",
    "=?utf-8?q?x?= <a@b>",
    "Gr\xfc\xdf <a@b>",
    "grp: a@b, c@d;",
    "grp:;",
    "a=b@c",
    "x@[1.2.3.4]",
    "a\\b@c",
    "<@route:a@b>",
    "a@b; c@d",
    "\x7f@b",
};

TEST_F(ModelPlainAddressList, TakesPlainListsOnly) {
  EXPECT_TRUE(Plain("a@b"));
  EXPECT_TRUE(Plain("User 0 <user0@example.org>,\r\n User 1 <user1@example.org>"));
  EXPECT_TRUE(Plain("a@b,,c@d , ,e@f"));
  for (const char* text : {"", " ", "a", "a@b,", "\"q\" <a@b>", "a@b (c)", "g: a@b;",
                           "Q. <x@y>", "a@b\r\n", "a@b\r\n \r\n c@d", "Gr\xfc <a@b>"})
    EXPECT_FALSE(Plain(text)) << text;
}

TEST_F(ModelPlainAddressList, ReadsAsTheGrammarDoes) {
  for (const char* text : kLists) ExpectSameAsGrammar(text);
}

// Random lists from pieces that meet every token kind of an address list, so that plain and
// nearly plain texts alike are read both ways.
TEST_F(ModelPlainAddressList, RandomListsReadAsTheGrammarDoes) {
  const std::vector<std::string> pieces = {
      "ann", "b1", "x-y", "Zed", "q", ".", ".", "@", "@", "<", ">", ",", ",", " ", " ", "\t",
      "\r\n ", "\r\n\t", "\r\n", "\"q r\"", "(c)", ":", ";", "=?a?q?b?=", "\xe9", "[1.2]", "="};
  std::mt19937 random(20270105);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    ExpectSameAsGrammar(text);
  }
  // Mostly well-formed lists: mailboxes with random names, spacing and separators.
  const std::vector<std::string> names = {"", "Ann ", "Ann  Lee ", "A.B ", "A. ", "x"};
  const std::vector<std::string> gaps = {",", ", ", " ,", ",,", ",\r\n ", ",\r\n\t", ",\r\n"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
      if (i) text += gaps[random() % gaps.size()];
      const std::string& name = names[random() % names.size()];
      const std::string address = "u" + std::to_string(random() % 4) + "@ex" +
                                  (random() % 2 ? ".org" : "");
      text += random() % 3 == 0 ? address : name + "<" + address + ">";
    }
    ExpectSameAsGrammar(text);
  }
}

}  // namespace
