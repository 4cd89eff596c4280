// The value type: kinds, copying, the Append merge rule, setters and stable, watchable nodes.
#include <gtest/gtest.h>

#include <utility>

#include "model/CHeaderValue.h"

namespace {

CHeaderValue Text(const char* t) { return CHeaderValue(t); }
CHeaderValue Number(LONG n) { return CHeaderValue(n); }
CHeaderValue Char(char c) {
  CHeaderValue v;
  v.SetKind(HeaderValueKind::Char);
  v.ch = c;
  return v;
}
CHeaderValue Named(const char* name, LONG value) {
  NamedVariant nv;
  nv.first = name;
  nv.second = CComVariant(value);
  return CHeaderValue(nv);
}
CHeaderValue Map(std::initializer_list<std::pair<const char*, LONG>> items) {
  CHeaderValue v;
  v.SetKind(HeaderValueKind::Map);
  for (auto& [k, n] : items) v.map()[k] = CComVariant(n);
  return v;
}
LONG MapNumber(const CHeaderValue& v, const char* key) { return v.map().at(key).lVal; }

}  // namespace

TEST(HeaderValue, FreshValueIsUnset) {
  CHeaderValue v;
  EXPECT_FALSE(v.IsSet());
  EXPECT_EQ(v.GetNumber(), 0);
  EXPECT_EQ(v.kind, HeaderValueKind::None);
}

TEST(HeaderValue, AppendOnScalarKinds) {
  // The left side decides the resulting kind. Text takes on text and single characters but ignores
  // a number, and a number adds a number but ignores text, even the digits "7".
  struct Case {
    CHeaderValue left, right;
    HeaderValueKind kind;
    std::string text;
    LONG number;
  } cases[] = {
      {Text("ab"), Text("cd"), HeaderValueKind::Text, "abcd", 0},
      {Text("ab"), Char('c'), HeaderValueKind::Text, "abc", 0},
      {Text("ab"), Number(5), HeaderValueKind::Text, "ab", 0},
      {Number(2), Number(3), HeaderValueKind::Number, "", 5},
      {Number(2), Text("7"), HeaderValueKind::Number, "", 2},
  };
  for (auto& c : cases) {
    c.left.Append(c.right);
    EXPECT_EQ(c.left.kind, c.kind);
    EXPECT_EQ(c.left.text, c.text);
    EXPECT_EQ(c.left.number, c.number);
  }
  // The sum wraps within one byte: 0xFF + 0x02 is 0x101, of which 0x01 remains.
  CHeaderValue ch = Char(static_cast<char>(0xFF));
  ch += Char(0x02);
  EXPECT_EQ(ch.ch, 0x01);
}

TEST(HeaderValue, AppendOnMapKeepsFirstValue) {
  CHeaderValue m = Map({{"a", 1}});
  m += Named("a", 2);
  EXPECT_EQ(m.map().size(), 1u);
  EXPECT_EQ(MapNumber(m, "a"), 1);
  m += Map({{"a", 3}, {"b", 4}});
  EXPECT_EQ(MapNumber(m, "a"), 1);
  EXPECT_EQ(MapNumber(m, "b"), 4);
}

TEST(HeaderValue, AppendListAddsOneChild) {
  CHeaderValue l;
  l.StartList(Text("x"));
  CHeaderValue inner;
  inner.StartList(Text("y"));
  l += inner;
  ASSERT_EQ(l.list().size(), 2u);
  EXPECT_EQ(l.list()[0].text, "x");
  ASSERT_EQ(l.list()[1].kind, HeaderValueKind::List);
  EXPECT_EQ(l.list()[1].list()[0].text, "y");
}

TEST(HeaderValue, StreamAppendAndSharing) {
  CHeaderValue s;
  s.SetKind(HeaderValueKind::Stream);
  s.AppendText("ab");
  s += Text("cd");
  EXPECT_EQ(s.StreamBytes(), "abcd");

  CHeaderValue other;
  other.SetKind(HeaderValueKind::Stream);
  other.AppendText("xyz");
  other.StreamBytes();  // leaves positions where they were
  // other has just been written to, yet its whole content must arrive, not just what follows its
  // current position.
  s += other;
  EXPECT_EQ(s.StreamBytes(), "abcdxyz");

  // Copying a stream value shares the stream object, so text appended through the copy shows up in
  // the original as well.
  CHeaderValue copy(s);
  copy.AppendText("!");
  EXPECT_EQ(s.StreamBytes(), "abcdxyz!");
  EXPECT_EQ(copy.stream, s.stream);
}

TEST(HeaderValue, StreamAppendAfterReadGoesToTheEnd) {
  CHeaderValue s;
  s.SetKind(HeaderValueKind::Stream);
  s.AppendText("hello world");
  char buf[5];
  ULONG got = 0;
  // After this seek and the read of five bytes the position is 5. An append that wrote there would
  // give "hello!world".
  s.stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  s.stream->Read(buf, 5, &got);
  s.AppendText("!");
  EXPECT_EQ(s.StreamBytes(), "hello world!");
}

TEST(HeaderValue, AssignCopiesNumberWhateverTheKind) {
  CHeaderValue s;
  s.SetKind(HeaderValueKind::Stream);
  // number is set while the kind is Stream, to show that assignment copies the field even when the
  // kind does not use it.
  s.number = 1;
  CHeaderValue copy = s;
  EXPECT_EQ(copy.number, 1);
  copy.Reset();
  EXPECT_EQ(copy.number, 0);
  EXPECT_EQ(copy.stream, nullptr);
}

TEST(HeaderValue, DateTimeYearRule) {
  const std::pair<LONG, LONG> years[] = {{99, 1999}, {5, 1905}, {0, 1900}, {100, 100}, {2001, 2001}};
  for (auto [in, out] : years) {
    CHeaderValue v;
    v.SetDateTime(1, 1, in, 0, 0, 0, nullptr);
    EXPECT_EQ(v.year(), out) << in;
    EXPECT_EQ(v.zone(), "");
  }
  CHeaderValue t;
  t.SetTime(9, 5, 0, nullptr);
  EXPECT_EQ(t.kind, HeaderValueKind::Time);
  EXPECT_EQ(t.zone(), "");
}

TEST(HeaderValue, FromVariantByType) {
  CHeaderValue v = Text("keep");
  // An empty variant, and the boolean below, leave both kind and text alone. A LONG or a string
  // replaces the value and its kind.
  v.SetFromVariantValue(CComVariant());
  EXPECT_EQ(v.text, "keep");
  CComVariant b(true);
  v.SetFromVariantValue(b);
  EXPECT_EQ(v.text, "keep");
  v.SetFromVariantValue(CComVariant(static_cast<LONG>(-7)));
  EXPECT_EQ(v.kind, HeaderValueKind::Number);
  EXPECT_EQ(v.number, -7);
  v.SetFromVariantValue(CComVariant(u"text"));
  EXPECT_EQ(v.kind, HeaderValueKind::Text);
  EXPECT_EQ(v.text, "text");
}

TEST(HeaderValue, AppendTextOnNamedAndNumber) {
  NamedVariant nv;
  nv.first = "a@b";
  CHeaderValue n(nv);
  n.AppendText("Joe");
  ASSERT_EQ(n.named().second.vt, VT_BSTR);
  n.AppendText(" Doe");
  EXPECT_EQ(std::u16string(n.named().second.bstrVal), u"Joe Doe");
  CHeaderValue num = Number(3);
  num.AppendText("x");
  EXPECT_EQ(num.number, 3);
  EXPECT_EQ(num.text, "");
}

TEST(HeaderValue, ChildrenKeepTheirAddressesAndCanBeWatched) {
  CHeaderValue l;
  l.StartList(Text("first"));
  CHeaderValue* first = &l.list()[0];
  auto token = first->Watch();
  for (int i = 0; i < 1000; ++i) l += Number(i);
  EXPECT_EQ(&l.list()[0], first);
  EXPECT_FALSE(token.expired());
  l.list().erase(1);
  EXPECT_EQ(&l.list()[0], first);
  l.list().erase(0);
  EXPECT_TRUE(token.expired());

  CHeaderValue v = Text("x");
  auto t2 = v.Watch();
  v.SetText("y");
  EXPECT_TRUE(t2.expired());
}

TEST(HeaderValue, MoveLeavesSourceEmpty) {
  CHeaderValue a;
  a.StartList(Text("x"));
  CHeaderValue b(std::move(a));
  EXPECT_EQ(b.list().size(), 1u);
  EXPECT_EQ(a.kind, HeaderValueKind::None);
  EXPECT_TRUE(a.list().empty());
}

// The moving forms build the same trees as the copying ones, a child of the target included.
TEST(HeaderValue, MovingStartListAndAppendTakeTheirValues) {
  CHeaderValue inner;
  inner.StartList(Text("y"));
  CHeaderValue l;
  l.StartList(std::move(inner));
  l.Append(Text("z"));
  l.Append(CHeaderValue(l.list()[0]));
  ASSERT_EQ(l.list().size(), 3u);
  EXPECT_EQ(l.list()[0].list()[0].text, "y");
  EXPECT_EQ(l.list()[1].text, "z");
  EXPECT_EQ(l.list()[2].list()[0].text, "y");
  EXPECT_EQ(inner.kind, HeaderValueKind::None);

  l.StartList(std::move(l.list()[0]));
  ASSERT_EQ(l.list().size(), 1u);
  ASSERT_EQ(l.list()[0].kind, HeaderValueKind::List);
  EXPECT_EQ(l.list()[0].list()[0].text, "y");

  CHeaderValue text = Text("a");
  text.Append(Text("b"));
  EXPECT_EQ(text.text, "ab");
}

// Every way a value leaves its place expires its watchers, and the new place starts unwatched,
// whichever members the value holds.
TEST(HeaderValue, WatchersLearnOfEveryMoveResetAndAssign) {
  struct Case {
    const char* name;
    void (*leave)(CHeaderValue& watched);
  } cases[] = {
      {"move out", [](CHeaderValue& v) { CHeaderValue taken(std::move(v)); }},
      {"move assign over", [](CHeaderValue& v) { v = Text("new"); }},
      {"copy assign over", [](CHeaderValue& v) { v = CHeaderValue(Map({{"a", 1}})); }},
      {"reset", [](CHeaderValue& v) { v.Reset(); }},
      {"set kind", [](CHeaderValue& v) { v.SetKind(HeaderValueKind::List); }},
  };
  const CHeaderValue kinds[] = {Text("t"), Named("n", 1), Map({{"k", 2}}), CHeaderValue()};
  for (const Case& c : cases)
    for (const CHeaderValue& kind : kinds) {
      CHeaderValue v = kind;
      auto token = v.Watch();
      ASSERT_TRUE(v.IsWatched());
      c.leave(v);
      EXPECT_TRUE(token.expired()) << c.name;
      EXPECT_FALSE(v.IsWatched()) << c.name;
    }
  CHeaderValue source = Text("s");
  auto kept = source.Watch();
  CHeaderValue copy(source);
  EXPECT_FALSE(copy.IsWatched());
  EXPECT_FALSE(kept.expired()) << "a copy leaves the source in place";
}

// A value may take the contents of one of its own descendants, by copy or by move.
TEST(HeaderValue, AssignFromOwnDescendant) {
  for (bool move : {false, true}) {
    CHeaderValue inner;
    inner.StartList(Named("a@x", 1));
    CHeaderValue v;
    v.StartList(std::move(inner));
    v.Append(Text("z"));
    if (move)
      v = std::move(v.list()[0]);
    else
      v = v.list()[0];
    ASSERT_EQ(v.kind, HeaderValueKind::List) << move;
    ASSERT_EQ(v.list().size(), 1u) << move;
    EXPECT_EQ(v.list()[0].named().first, "a@x") << move;
  }
}

// The members a kind does not use read as empty, also on a value that never had them.
TEST(HeaderValue, UnusedMembersReadEmpty) {
  const CHeaderValue text = Text("t");
  EXPECT_TRUE(text.named().first.empty());
  EXPECT_EQ(text.named().second.vt, VT_EMPTY);
  EXPECT_TRUE(text.map().empty());
  EXPECT_TRUE(text.list().empty());
  EXPECT_EQ(text.list().begin(), text.list().end());
  EXPECT_TRUE(text.zone().empty());
  EXPECT_EQ(text.day() + text.month() + text.year() + text.hour() + text.minute() + text.second(), 0);

  CHeaderValue date;
  date.SetDateTime(4, 3, 25, 10, 15, 0, "+0100");
  CHeaderValue copied = date;
  EXPECT_EQ(copied.year(), 1925);
  EXPECT_EQ(copied.zone(), "+0100");
  copied.SetText("x");
  EXPECT_TRUE(std::as_const(copied).zone().empty()) << "a reset drops the date fields";
  EXPECT_EQ(std::as_const(copied).hour(), 0);
}
