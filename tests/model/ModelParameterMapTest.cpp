// The parameter map view over hand-built values: lookups by name and position, changes and the
// notices they give, the name and injection rules, raw values, and views whose value is gone.
#include <gtest/gtest.h>

#include <memory>

#include "model/CParameterMap.h"
#include "model/TextConvert.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "tests/support/FakeViewOwner.h"
#include "tests/support/LateBound.h"

namespace {

// A text variant makes the view look up by name, while numeric and empty variants are taken as
// positions.
CComVariant Bstr(const char16_t* text) { return CComVariant(text); }

// The length comes from SysStringLen, so a null character inside the text would not cut it short.
// A variant of another type gives a marker that no test expects, instead of reading bstrVal from a
// union that holds something else.
std::u16string Text(const VARIANT& v) {
  return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"<not text>";
}

// Reads the map directly, past the view, so a test sees the stored form that get_Item would
// decode. Because at() throws on an absent name, the lookup cannot add an entry the way a read
// through the view does.
std::string Stored(const CHeaderValue& map, const char* name) {
  const CComVariant& v = map.map().at(name);
  return v.vt == VT_BSTR ? BstrToAnsi(v.bstrVal, CP_THREAD_ACP) : "<not text>";
}

// A Content-Type value text/plain with the given parameters as the parser stores them.
CHeaderValue ContentType(std::initializer_list<std::pair<const char*, const char*>> params) {
  // The result is a list of three: "text" at 0, "plain" at 1 and the parameter map at 2, which is
  // why Open defaults to index 2 and the tests look in value.list()[2].
  CHeaderValue value;
  value.SetKind(HeaderValueKind::List);
  value.list().push_back(CHeaderValue("text"));
  value.list().push_back(CHeaderValue("plain"));
  CHeaderValue map;
  map.SetKind(HeaderValueKind::Map);
  for (auto& [name, text] : params) map.map()[name] = CComVariant(text);
  value.list().push_back(map);
  return value;
}

// The owner is declared before the map, so the view is released while its owner still exists. The
// header values are locals of the test bodies and go before the fixture does, so the view outlives
// its value at the end of a test.
class ParameterMapTest : public ::testing::Test {
 protected:
  // A failed ASSERT here only leaves this helper; the test body carries on with a null map.
  void Open(CHeaderValue& value, size_t index = 2) {
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(CParameterMap::CreateForChild(&value, index, &owner, &dispatch), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IParameterMap, reinterpret_cast<void**>(&map)), S_OK);
  }
  LONG Count() {
    // Starts at -1 so that a call which writes nothing cannot pass for an empty map.
    LONG n = -1;
    EXPECT_EQ(map->get_Count(&n), S_OK);
    return n;
  }

  FakeViewOwner owner;
  CComPtr<IParameterMap> map;
};

}  // namespace

TEST_F(ParameterMapTest, ReadsAParsedCharset) {
  // The quotes are part of the stored text, and get_Item gives it back without them.
  CHeaderValue value = ContentType({{"charset", "\"us-ascii\""}});
  Open(value);
  EXPECT_EQ(Count(), 1);
  CComVariant name, item;
  EXPECT_EQ(map->get_ParameterName(0, &name), S_OK);
  EXPECT_EQ(Text(name), u"charset");
  EXPECT_EQ(map->get_Item(Bstr(u"charset"), &item), S_OK);
  EXPECT_EQ(Text(item), u"us-ascii");
  // Starts as TRUE, so FALSE shows that the call wrote its answer. Names are matched by case here:
  // "CHARSET" does not find "charset".
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(map->get_Exists(Bstr(u"CHARSET"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // Exists does not take a number as a position: entry 0 is there, yet the answer is FALSE.
  EXPECT_EQ(map->get_Exists(CComVariant(LONG(0)), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(owner.modified, 0);
}

TEST_F(ParameterMapTest, ReadingAnAbsentNameAddsAnEmptyEntry) {
  CHeaderValue value = ContentType({{"charset", "us-ascii"}});
  Open(value);
  // The old value 7 must be replaced by VT_EMPTY, which proves that the call wrote to the variant.
  CComVariant item(LONG(7));
  EXPECT_EQ(map->get_Item(Bstr(u"format"), &item), S_OK);
  EXPECT_EQ(item.vt, VT_EMPTY);
  // The read itself raised the count from 1 to 2, so it can also shift positions, yet the owner
  // gets no notice of a change.
  EXPECT_EQ(Count(), 2);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(map->get_Exists(Bstr(u"format"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(owner.modified, 0);
}

TEST_F(ParameterMapTest, PositionsFollowByteOrderOfNames) {
  // "Z" sorts before "a": positions are by name, not by the order of the message.
  CHeaderValue value = ContentType({{"a", "second"}, {"Z", "first"}});
  Open(value);
  // With two entries, -5 is raised to 0, an empty variant becomes 0 and 1.0 becomes 1. Position 2
  // equals the count and fails; a null text marks such a case.
  struct Case {
    CComVariant index;
    HRESULT hr;
    const char16_t* text;
  } cases[] = {
      {CComVariant(LONG(-5)), S_OK, u"first"}, {CComVariant(LONG(0)), S_OK, u"first"},
      {CComVariant(), S_OK, u"first"},         {CComVariant(1.0), S_OK, u"second"},
      {CComVariant(LONG(2)), E_FAIL, nullptr},
  };
  for (auto& c : cases) {
    CComVariant item;
    EXPECT_EQ(map->get_Item(c.index, &item), c.hr);
    if (c.text) {
      EXPECT_EQ(Text(item), c.text);
    }
  }
  CComVariant name;
  // Unlike get_Item, get_ParameterName and Remove do not raise a negative position to 0 but refuse
  // it.
  EXPECT_EQ(map->get_ParameterName(-1, &name), E_INVALIDARG);
  EXPECT_EQ(map->get_ParameterName(2, &name), E_INVALIDARG);
  EXPECT_EQ(map->Remove(CComVariant(LONG(-1))), E_INVALIDARG);
  EXPECT_EQ(owner.modified, 0);

  EXPECT_EQ(map->Remove(CComVariant()), S_OK);  // empty changes to 0: the first entry
  EXPECT_EQ(value.list()[2].map().count("Z"), 0u);
  EXPECT_EQ(owner.modified, 1);
}

TEST_F(ParameterMapTest, ModifyEncodesUnlessToldNotTo) {
  CHeaderValue value = ContentType({});
  Open(value);
  // With the last argument TRUE the text is stored as an encoded word, its space written as an
  // underscore, and get_Item decodes it again.
  EXPECT_EQ(map->Modify(Bstr(u"name"), Bstr(u"Hello World"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Stored(value.list()[2], "name"), "=?iso-8859-1?Q?Hello_World?=");
  CComVariant item;
  EXPECT_EQ(map->get_Item(Bstr(u"name"), &item), S_OK);
  EXPECT_EQ(Text(item), u"Hello World");

  EXPECT_EQ(map->Modify(Bstr(u"name"), Bstr(u"Hello World"), VARIANT_FALSE), S_OK);
  EXPECT_EQ(Stored(value.list()[2], "name"), "Hello World");
  EXPECT_EQ(map->Modify(Bstr(u"size"), CComVariant(LONG(12)), VARIANT_FALSE), S_OK);
  // An unencoded number keeps its type and is not turned into text.
  EXPECT_EQ(value.list()[2].map().at("size").vt, VT_I4);
  // One notice for each successful Modify, including the second one on the same name.
  EXPECT_EQ(owner.modified, 3);

  // Modify takes names only: position 0 exists but is refused, with no entry added and no notice
  // given.
  EXPECT_EQ(map->Modify(CComVariant(LONG(0)), Bstr(u"x"), VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(owner.modified, 3);
}

TEST_F(ParameterMapTest, RemoveAndClearAlwaysNotify) {
  CHeaderValue value = ContentType({{"charset", "us-ascii"}, {"format", "flowed"}});
  Open(value);
  // Nothing is removed, but the call succeeds and still counts as a change, so the total below is
  // three: absent, format and Clear.
  EXPECT_EQ(map->Remove(Bstr(u"absent")), S_OK);
  EXPECT_EQ(owner.modified, 1);
  EXPECT_EQ(map->Remove(Bstr(u"format")), S_OK);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(map->Clear(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(owner.modified, 3);
}

TEST_F(ParameterMapTest, RefusesNamesAndTextsThatBreakTheHeader) {
  CHeaderValue value = ContentType({{"charset", "us-ascii"}});
  Open(value);
  const char16_t* badNames[] = {u"", u"a\r\nX-Evil", u"a\nb"};
  for (const char16_t* name : badNames) {
    EXPECT_EQ(map->Modify(Bstr(name), Bstr(u"v"), VARIANT_TRUE), E_INVALIDARG);
    CComVariant item;
    // The read has to refuse these names too, since reading an absent name adds it to the map.
    EXPECT_EQ(map->get_Item(Bstr(name), &item), E_INVALIDARG);
  }
  // A null BSTR counts as an empty string, so it is refused like the empty name above.
  CComVariant nullName;
  nullName.vt = VT_BSTR;
  nullName.bstrVal = nullptr;
  EXPECT_EQ(map->Modify(nullName, Bstr(u"v"), VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(map->Modify(Bstr(u"charset"), Bstr(u"x\r\nBcc: victim"), VARIANT_FALSE), E_INVALIDARG);
  // A line end with nothing after it is refused as well; only one followed by white space, as in
  // the folded text below, continues the same header.
  EXPECT_EQ(map->Modify(Bstr(u"charset"), Bstr(u"x\r\n"), VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(Stored(value.list()[2], "charset"), "us-ascii");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(owner.modified, 0);
  // Folded text stays allowed, and quoted text is encoded, so line ends cannot get through.
  EXPECT_EQ(map->Modify(Bstr(u"charset"), Bstr(u"x\r\n y"), VARIANT_FALSE), S_OK);
  EXPECT_EQ(map->Modify(Bstr(u"title"), Bstr(u"x\r\nBcc: victim"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Stored(value.list()[2], "title").find_first_of("\r\n"), std::string::npos);
}

TEST_F(ParameterMapTest, RawValueKeepsItsTextUntilAWrite) {
  CHeaderValue value;
  value.SetKind(HeaderValueKind::Stream);
  value.AppendText("text/plain; =broken");
  const std::string raw = value.StreamBytes();
  // Makes sure the later comparison with raw does not merely compare two empty strings.
  ASSERT_FALSE(raw.empty());
  Open(value);
  EXPECT_EQ(Count(), 0);
  CComVariant item, name;
  // On a raw value, reading an absent name gives empty without building a map, so the kind is
  // still Stream further down.
  EXPECT_EQ(map->get_Item(Bstr(u"charset"), &item), S_OK);
  EXPECT_EQ(item.vt, VT_EMPTY);
  EXPECT_EQ(map->get_Item(CComVariant(LONG(0)), &item), E_FAIL);
  EXPECT_EQ(map->get_ParameterName(0, &name), E_INVALIDARG);
  CComVariant noText;
  noText.vt = VT_NULL;  // has no text form: nothing to write
  EXPECT_EQ(map->Modify(Bstr(u"x"), noText, VARIANT_TRUE), S_OK);
  ASSERT_EQ(value.kind, HeaderValueKind::Stream);
  EXPECT_EQ(value.StreamBytes(), raw);
  EXPECT_EQ(owner.modified, 0);

  std::weak_ptr<void> watch = value.Watch();
  EXPECT_EQ(map->Modify(Bstr(u"charset"), Bstr(u"utf-8"), VARIANT_FALSE), S_OK);
  ASSERT_EQ(value.kind, HeaderValueKind::List);
  // The first real write replaces the raw text with a list long enough to hold the parameter map
  // at index 2.
  ASSERT_EQ(value.list().size(), 3u);
  EXPECT_EQ(Stored(value.list()[2], "charset"), "utf-8");
  EXPECT_FALSE(watch.expired());  // views over the whole value stay bound
  EXPECT_EQ(owner.modified, 1);
  EXPECT_EQ(Count(), 1);
}

// A list that is too short is extended while the view is being created, without a notice, whereas
// a raw value waits for its first write.
TEST_F(ParameterMapTest, ShortListGetsItsMapAtOnce) {
  CHeaderValue value;
  value.SetKind(HeaderValueKind::List);
  value.list().push_back(CHeaderValue("text"));
  value.list().push_back(CHeaderValue("plain"));
  Open(value);
  ASSERT_EQ(value.list().size(), 3u);
  EXPECT_EQ(value.list()[2].kind, HeaderValueKind::Map);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(owner.modified, 0);
}

// The value sits inside another list so that erasing it ends its life while the view is still
// open. From then on each member must answer E_FAIL and not touch the old memory.
TEST_F(ParameterMapTest, AnswersFailOnceItsValueIsGone) {
  auto field = std::make_unique<CHeaderValue>();
  field->SetKind(HeaderValueKind::List);
  field->list().push_back(ContentType({{"charset", "us-ascii"}}));
  Open(field->list()[0]);
  EXPECT_EQ(owner.refs, 1);
  field->list().erase(0);
  CComVariant item;
  LONG n = 0;
  VARIANT_BOOL exists;
  EXPECT_EQ(map->get_Count(&n), E_FAIL);
  EXPECT_EQ(map->get_Item(Bstr(u"charset"), &item), E_FAIL);
  EXPECT_EQ(map->get_Item(CComVariant(LONG(0)), &item), E_FAIL);
  EXPECT_EQ(map->get_ParameterName(0, &item), E_FAIL);
  EXPECT_EQ(map->get_Exists(Bstr(u"charset"), &exists), E_FAIL);
  EXPECT_EQ(map->Modify(Bstr(u"a"), Bstr(u"b"), VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(map->Remove(Bstr(u"charset")), E_FAIL);
  EXPECT_EQ(map->Remove(CComVariant(LONG(0))), E_FAIL);
  EXPECT_EQ(map->Clear(), E_FAIL);
  EXPECT_EQ(owner.modified, 0);
  // The view keeps its reference on the owner even after the value is gone, and gives it back only
  // when it is released itself.
  map.Release();
  EXPECT_EQ(owner.refs, 0);

  // A raw value that is reset before the first write.
  CHeaderValue raw;
  raw.SetKind(HeaderValueKind::Stream);
  raw.AppendText("garbage");
  // No map exists yet, so the view depends on the raw value as a whole; after the reset, Clear
  // must fail and not build a new list.
  Open(raw, 1);
  raw.Reset();
  EXPECT_EQ(map->Clear(), E_FAIL);
}

// CreateInstance makes a view with no value behind it, which answers just like one whose value has
// gone.
TEST(ParameterMapFactory, UnattachedViewFailsEveryMember) {
  CComPtr<IParameterMap> map;
  ASSERT_EQ(CParameterMap::CreateInstance(&map), S_OK);
  CComVariant item;
  LONG n = 0;
  VARIANT_BOOL exists;
  EXPECT_EQ(map->get_Count(&n), E_FAIL);
  EXPECT_EQ(map->get_Item(CComVariant(u"a"), &item), E_FAIL);
  EXPECT_EQ(map->get_Item(CComVariant(LONG(0)), &item), E_FAIL);
  EXPECT_EQ(map->get_ParameterName(0, &item), E_FAIL);
  EXPECT_EQ(map->get_Exists(CComVariant(u"a"), &exists), E_FAIL);
  EXPECT_EQ(map->Modify(CComVariant(u"a"), CComVariant(u"b"), VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(map->Remove(CComVariant(u"a")), E_FAIL);
  EXPECT_EQ(map->Clear(), E_FAIL);
}

// Goes through IDispatch with member names, so it also covers the default argument and the
// property reads that the direct interface calls bypass.
TEST(ParameterMapLateBound, ScriptsReachTheMembersByName) {
  FakeViewOwner owner;
  CHeaderValue value = ContentType({{"charset", "us-ascii"}});
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(CParameterMap::CreateForChild(&value, 2, &owner, &dispatch), S_OK);
  testsupport::LateBound map(dispatch);
  // bQuote left out means TRUE: the value is encoded.
  EXPECT_TRUE(map.Call(u"Modify", {CComVariant(u"name"), CComVariant(u"Hello World")}).ok());
  EXPECT_EQ(Stored(value.list()[2], "name"), "=?iso-8859-1?Q?Hello_World?=");
  EXPECT_EQ(Text(map.Get(u"Item", {CComVariant(u"name")}).value), u"Hello World");
  EXPECT_EQ(map.Get(u"Count").value.lVal, 2);
  EXPECT_EQ(map.Get(u"Exists", {CComVariant(u"charset")}).value.boolVal, VARIANT_TRUE);
}

TEST(ParameterMapOverAMap, TakesMapsAndUnsetValuesOnly) {
  FakeViewOwner owner;
  CComPtr<IDispatch> dispatch;
  CHeaderValue unset;
  // Create binds to the value itself, not to an element of its list, and turns an unset value into
  // a map at once.
  ASSERT_EQ(CParameterMap::Create(&unset, &owner, &dispatch), S_OK);
  EXPECT_EQ(unset.kind, HeaderValueKind::Map);
  // Releasing the first view empties the pointer, so the null check below shows that the refused
  // call returned nothing, and the final count of 0 shows that it kept no reference on the owner.
  dispatch.Release();
  CHeaderValue text("keep me");
  EXPECT_EQ(CParameterMap::Create(&text, &owner, &dispatch), E_INVALIDARG);
  EXPECT_EQ(dispatch.p, nullptr);
  EXPECT_EQ(text.text, "keep me");
  EXPECT_EQ(owner.refs, 0);
}
