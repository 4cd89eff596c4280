// Received lines of a loaded message: the collection (Count, Item, Remove, Clear), the line
// view's raw text, its parse on the first read of Date or Parameters, Value put with the
// header-injection rule, and views whose line has left the decoder answering E_FAIL.
#include <gtest/gtest.h>

#include <string>

#include "interface/Tessaravine.h"
#include "model/CDispatchHelper.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

// The second Received field is folded over two physical lines, so the three lines at the top make
// only two entries in the collection.
const std::string kTwoLines =
    "Received: from a.example by b.example; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "Received: from c.example\r\n"
    "\tby d.example with ESMTP; Tue, 2 Jan 2024 11:00:00 +0000\r\n"
    "Subject: two hops\r\n"
    "\r\n"
    "x\r\n"
    ".\r\n";

// Returns a null pointer when the decoder gives no collection, so tests check the result before
// they use it.
CComPtr<IReceivedCollection> Lines(Decoder& d) {
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(d.face->get_Received(&dispatch), S_OK);
  CComPtr<IReceivedCollection> lines;
  if (dispatch)
    dispatch->QueryInterface(IID_IReceivedCollection, reinterpret_cast<void**>(&lines));
  return lines;
}

// Every call asks the collection anew and gets a view object of its own. A refused index ends in a
// null pointer.
CComPtr<IReceived> Line(IReceivedCollection* lines, LONG index) {
  CComPtr<IDispatch> dispatch;
  CComPtr<IReceived> line;
  if (SUCCEEDED(lines->get_Item(index, &dispatch)) && dispatch)
    dispatch->QueryInterface(IID_IReceived, reinterpret_cast<void**>(&line));
  return line;
}

LONG Count(IReceivedCollection* lines) {
  LONG count = -1;
  EXPECT_EQ(lines->get_Count(&count), S_OK);
  return count;
}

// The marker text keeps a failed read apart from a line whose text is really empty.
std::string ValueOf(IReceived* line) {
  CComBSTR value;
  HRESULT hr = line->get_Value(&value);
  return FAILED(hr) ? "<failed>" : Narrow(value);
}

std::string Parameter(IReceived* line, const char16_t* name) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(line->get_Parameters(&dispatch)) || !dispatch) return "<failed>";
  CComPtr<IParameterMap> map;
  dispatch->QueryInterface(IID_IParameterMap, reinterpret_cast<void**>(&map));
  CComVariant value;
  if (!map || FAILED(map->get_Item(CComVariant(name), &value))) return "<none>";
  return TextOf(value);
}

TEST(ModelReceived, CollectionInMessageOrder) {
  Decoder d;
  ASSERT_EQ(d.Load(kTwoLines), S_OK);
  CComPtr<IReceivedCollection> lines = Lines(d);
  ASSERT_TRUE(lines);
  EXPECT_EQ(Count(lines), 2);
  // The raw value starts after the field name and the blank behind the colon.
  EXPECT_EQ(ValueOf(Line(lines, 0)), "from a.example by b.example; Mon, 1 Jan 2024 10:00:00 +0000");
  EXPECT_EQ(ValueOf(Line(lines, 1)),
            "from c.example\r\n\tby d.example with ESMTP; Tue, 2 Jan 2024 11:00:00 +0000")
      << "a raw line keeps its folding";
  CComPtr<IDispatch> out;
  // With two lines the valid positions are 0 and 1. Unlike the parameter map's get_Item, the
  // collection does not raise a negative index to 0.
  EXPECT_EQ(lines->get_Item(2, &out), E_INVALIDARG);
  EXPECT_EQ(lines->get_Item(-1, &out), E_INVALIDARG);
  EXPECT_EQ(lines->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(lines->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(lines->Remove(2), E_INVALIDARG);
  EXPECT_EQ(lines->Remove(-1), E_INVALIDARG);
  // Neither the reads nor the refused removals may mark the decoder as changed.
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
}

TEST(ModelReceived, FirstReadParsesTheLine) {
  Decoder d;
  ASSERT_EQ(d.Load(kTwoLines), S_OK);
  // The collection is only a temporary here and is gone after this statement; the line view works
  // without it.
  CComPtr<IReceived> line = Line(Lines(d), 1);
  ASSERT_TRUE(line);
  CComVariant date;
  // This read triggers the parse. From here on Value is put together from the parsed clauses and
  // the original folding is lost.
  ASSERT_EQ(line->get_Date(&date), S_OK);
  EXPECT_EQ(date.vt, VT_DATE);
  EXPECT_EQ(Parameter(line, u"with"), "ESMTP");
  // Parsed, the text is the clauses in name order, then the date.
  const std::string value = ValueOf(line);
  // Only the start is compared, which leaves the exact form of the date open. "by", "from" and
  // "with" come in name order, not in the order of the message.
  EXPECT_EQ(value.rfind("by d.example\r\n\tfrom c.example\r\n\twith ESMTP; ", 0), 0u) << value;
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE) << "a parse on read is no change";

  // A line without a date still parses: the read succeeds and the result says that there is none.
  // This differs from the bad date in the next test, which makes the read fail.
  Decoder undated;
  ASSERT_EQ(undated.Load("Received: from x.example by y.example\r\n\r\nx\r\n.\r\n"), S_OK);
  CComPtr<IReceived> bare = Line(Lines(undated), 0);
  ASSERT_EQ(bare->get_Date(&date), S_OK);
  EXPECT_EQ(TextOf(date), "<no date>");
}

TEST(ModelReceived, ValuePutMakesTheLineRawAgain) {
  Decoder d;
  ASSERT_EQ(d.Load(kTwoLines), S_OK);
  CComPtr<IReceived> line = Line(Lines(d), 0);
  CComVariant date;
  ASSERT_EQ(line->get_Date(&date), S_OK);  // parsed first

  ASSERT_EQ(line->put_Value(CComBSTR(u"from e.example by f.example; Wed, 3 Jan 2024 12:00:00 +0000")),
            S_OK);
  // The text comes back exactly as put, with "from" before "by". Had the old parse stayed in
  // force, the clauses would come in name order.
  EXPECT_EQ(ValueOf(line), "from e.example by f.example; Wed, 3 Jan 2024 12:00:00 +0000");
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  // Reading a parameter parses the new text, so it gives e.example and not the a.example of the
  // earlier parse.
  EXPECT_EQ(Parameter(line, u"from"), "e.example");

  // Text that is no Received field: the reads fail, the text stays.
  ASSERT_EQ(line->put_Value(CComBSTR(u"from a.example by b.example; not a date")), S_OK);
  // A value is put in first, so VT_EMPTY below shows that the failed read cleared the result.
  date = CComVariant(5);
  // E_ABORT means that the text could not be parsed. A line that has left its decoder answers
  // E_FAIL instead, so callers can tell the two apart.
  EXPECT_EQ(line->get_Date(&date), E_ABORT);
  EXPECT_EQ(date.vt, VT_EMPTY);
  EXPECT_EQ(ValueOf(line), "from a.example by b.example; not a date");

  // A text that would start a header line of its own is refused and changes nothing.
  d.persist->Save(StreamOf(""), TRUE);
  EXPECT_EQ(line->put_Value(CComBSTR(u"from g.example\r\nBcc: someone@example.org")),
            E_INVALIDARG);
  EXPECT_EQ(ValueOf(line), "from a.example by b.example; not a date");
  // The save above cleared the dirty mark, so a refused put that still marked the decoder would
  // show here.
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
  // The tab after the line break makes the second part a continuation of the same field, so no new
  // header line can start there.
  EXPECT_EQ(line->put_Value(CComBSTR(u"from g.example\r\n\tby h.example")), S_OK)
      << "a folded continuation is fine";
}

TEST(ModelReceived, RemoveAndClear) {
  Decoder d;
  ASSERT_EQ(d.Load(kTwoLines), S_OK);
  CComPtr<IReceivedCollection> lines = Lines(d);
  // Taken before the removal. The line then moves from position 1 to 0, and the view has to follow
  // the line and not its old position.
  CComPtr<IReceived> second = Line(lines, 1);
  ASSERT_EQ(lines->Remove(0), S_OK);
  EXPECT_EQ(Count(lines), 1);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  EXPECT_EQ(ValueOf(second).rfind("from c.example", 0), 0u) << "the other line's view still works";

  // Saving with TRUE clears the dirty mark left by Remove, so the mark checked at the end must
  // come from Clear.
  d.persist->Save(StreamOf(""), TRUE);
  ASSERT_EQ(lines->Clear(), S_OK);
  EXPECT_EQ(Count(lines), 0);
  ASSERT_EQ(lines->Clear(), S_OK);
  EXPECT_EQ(d.persist->IsDirty(), S_OK) << "Clear marks the decoder even on an empty list";
}

TEST(ModelReceived, TwoViewsOfOneLineShareIt) {
  Decoder d;
  ASSERT_EQ(d.Load(kTwoLines), S_OK);
  CComPtr<IReceivedCollection> lines = Lines(d);
  CComPtr<IReceived> a = Line(lines, 0), b = Line(lines, 0);
  ASSERT_TRUE(a && b);
  // Two reads of one position give two separate objects. What they share is the line in the
  // decoder.
  EXPECT_NE(a.p, b.p);
  ASSERT_EQ(a->put_Value(CComBSTR(u"from z.example by z.example; Mon, 1 Jan 2024 10:00:00 +0000")),
            S_OK);
  // The text put through one view is parsed on a read through the other. A view that kept its own
  // copy would still answer b.example.
  EXPECT_EQ(Parameter(b, u"by"), "z.example");
}

// A view whose line was removed, cleared or dropped by a reset answers E_FAIL, also when a
// later line happens to take the same place in memory.
TEST(ModelReceived, ViewsOfLinesThatLeftTheDecoderFail) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // way of dropping the line.
    void (*drop)(Decoder&, IReceivedCollection*);
  };
  const Case cases[] = {
      {"Remove", [](Decoder&, IReceivedCollection* lines) { lines->Remove(0); }},
      {"Clear", [](Decoder&, IReceivedCollection* lines) { lines->Clear(); }},
      {"InitNew", [](Decoder& d, IReceivedCollection*) { d->InitNew(); }},
      {"Load(StreamObject)", [](Decoder& d, IReceivedCollection*) { d.LoadObject(kTwoLines); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder d;
    ASSERT_EQ(d.Load(kTwoLines), S_OK);
    CComPtr<IReceivedCollection> lines = Lines(d);
    // The view must exist before the drop. Position 0 is used because that is the line the Remove
    // case takes out.
    CComPtr<IReceived> line = Line(lines, 0);
    ASSERT_TRUE(line);
    c.drop(d, lines);
    CComBSTR value;
    EXPECT_EQ(line->get_Value(&value), E_FAIL);
    // Writing must fail as well as reading, since the line that would take the text no longer
    // belongs to the decoder.
    EXPECT_EQ(line->put_Value(CComBSTR(u"from x by y")), E_FAIL);
    CComVariant date;
    EXPECT_EQ(line->get_Date(&date), E_FAIL);
    EXPECT_EQ(line->put_Date(CComVariant(44000.0, VT_DATE)), E_FAIL);
    CComPtr<IDispatch> parameters;
    EXPECT_EQ(line->get_Parameters(&parameters), E_FAIL);
  }
}

// The collection and its lines keep the decoder alive.
TEST(ModelReceived, ViewsOutliveTheCallersDecoderReference) {
  // Declared outside the block so that both views outlive the Decoder helper, whose own reference
  // ends with the inner scope.
  CComPtr<IReceivedCollection> lines;
  CComPtr<IReceived> line;
  {
    Decoder d;
    ASSERT_EQ(d.Load(kTwoLines), S_OK);
    lines = Lines(d);
    line = Line(lines, 1);
  }
  EXPECT_EQ(Count(lines), 2);
  CComVariant date;
  // This is the first read of the date, so the parse runs only after the caller has let go of the
  // decoder.
  EXPECT_EQ(line->get_Date(&date), S_OK);
  EXPECT_EQ(date.vt, VT_DATE);
}

// Made through their class, the views belong to no decoder: every member fails.
TEST(ModelReceived, ViewsMadeByProgIdAreNotAttached) {
  // Has to live until the end of the test: it registers the classes that both ProgIDs below are
  // looked up through.
  testsupport::RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  CComPtr<IDispatch> object;
  ASSERT_EQ(CreateDispatchFromProgID(object, "Tessaravine.ReceivedCollection"), S_OK);
  CComPtr<IReceivedCollection> lines;
  ASSERT_EQ(object->QueryInterface(IID_IReceivedCollection, reinterpret_cast<void**>(&lines)), S_OK);
  LONG count = 0;
  EXPECT_EQ(lines->get_Count(&count), E_FAIL);
  CComPtr<IDispatch> item;
  EXPECT_EQ(lines->get_Item(0, &item), E_FAIL);
  EXPECT_EQ(lines->Remove(0), E_FAIL);
  EXPECT_EQ(lines->Clear(), E_FAIL);

  // Empties the pointer before it receives the second object. The collection itself lives on
  // through lines.
  object.Release();
  ASSERT_EQ(CreateDispatchFromProgID(object, "Tessaravine.Received"), S_OK);
  CComPtr<IReceived> line;
  ASSERT_EQ(object->QueryInterface(IID_IReceived, reinterpret_cast<void**>(&line)), S_OK);
  CComBSTR value;
  EXPECT_EQ(line->get_Value(&value), E_FAIL);
  EXPECT_EQ(line->put_Value(CComBSTR(u"from x by y")), E_FAIL);
  CComVariant date;
  EXPECT_EQ(line->get_Date(&date), E_FAIL);
  EXPECT_EQ(line->put_Date(CComVariant(44000.0, VT_DATE)), E_FAIL);
  CComPtr<IDispatch> parameters;
  EXPECT_EQ(line->get_Parameters(&parameters), E_FAIL);
}

}  // namespace
