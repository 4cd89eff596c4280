// Late binding through CDispatchHelper and its free functions: typed reads by name and by
// index, text of streams and of other values, Add and _NewEnum by name, ANSI conversion of
// BSTRs with code pages of any width, and creation by ProgID from the registered component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/Tessaravine.h"
#include "model/CCollection.h"
#include "model/CDispatchHelper.h"
#include "model/CISSHelper.h"
#include "platform/CodePage.h"
#include "platform/ComCore.h"
#include "platform/ComVariant.h"
#include "support/RegisteredComponent.h"

namespace {

// An automation object with named properties of any value, read by name; it has no default
// member and no _NewEnum.
class CPropertyBag : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;

  // The position of a pair in the vector fixes its DISPID, so the list is complete before a caller
  // can ask for names. The CComPtr built on return holds the reference that keeps the bag alive
  // for the helper under test.
  static CComPtr<IDispatch> Make(std::vector<std::pair<std::u16string, CComVariant>> properties) {
    CComObject<CPropertyBag>* object = nullptr;
    CComObject<CPropertyBag>::CreateInstance(&object);
    object->m_properties = std::move(properties);
    return CComPtr<IDispatch>(object);
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up one name per call, without regard to case, and answers with the position plus one.
  // Starting at 1 keeps clear of 0, which is DISPID_VALUE, and of the negative ids such as
  // DISPID_NEWENUM. If two properties share a name, the first one wins.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    for (size_t i = 0; i < m_properties.size(); ++i) {
      if (TvNamesEqual(names[0], m_properties[i].first.c_str())) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // With three properties the valid ids are 1 to 3. Requests for the default member (0) and for
    // _NewEnum (-4) end here, which is how the bag plays an object that has neither. Testing for
    // less than 1 first keeps a negative id out of the unsigned comparison.
    if (id < 1 || static_cast<size_t>(id) > m_properties.size()) return DISP_E_MEMBERNOTFOUND;
    // Tests the one bit, so a caller that combines the method and property get flags still gets
    // its value.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // The caller receives its own copy of a string, but for an object only another reference. Two
    // reads of a stream property therefore share one stream and one position.
    return VariantCopy(result, &m_properties[static_cast<size_t>(id - 1)].second);
  }

 private:
  std::vector<std::pair<std::u16string, CComVariant>> m_properties;
};

// A stream holding the UTF-16 text, left positioned at its end.
CComVariant StreamOf(const std::u16string& text) {
  CComPtr<IStream> stream(new CISSHelper(true));
  ULONG written = 0;
  // The length is in bytes and no terminator is written: "ab" gives 4 bytes.
  stream->Write(text.data(), static_cast<ULONG>(text.size() * sizeof(char16_t)), &written);
  LARGE_INTEGER zero{};
  // A reader that does not rewind would find nothing left here, so the tests notice a missing seek
  // to the start.
  stream->Seek(zero, STREAM_SEEK_END, nullptr);
  return CComVariant(static_cast<IUnknown*>(stream.p));
}

// EXPECT is used because the fatal ASSERT macros can only stand in functions returning void.
CComPtr<ICollection> NewCollection() {
  CComPtr<ICollection> collection;
  EXPECT_EQ(CCollection::CreateInstance(&collection), S_OK);
  return collection;
}

class ModelDispatchHelper : public testing::Test {
 protected:
  // Runs after the test body has returned and its local pointers have released their objects. A
  // count above zero means something still holds a lock on the module, such as an object whose
  // reference leaked.
  void TearDown() override { EXPECT_EQ(ComponentModule().GetLockCount(), 0); }
};

// GetCount returns a bare number with no HRESULT, so 0 covers a real zero, a missing member, text
// that is no number and a helper with no object. Text that reads as a number is converted, as "2"
// gives 2.
TEST_F(ModelDispatchHelper, CountAsANumber) {
  struct Row {
    const char* note;
    std::vector<std::pair<std::u16string, CComVariant>> properties;
    LONG count;
  } rows[] = {
      {"long", {{u"Count", CComVariant(LONG(3))}}, 3},
      {"text of a number", {{u"Count", CComVariant(u"2")}}, 2},
      {"text of no number", {{u"Count", CComVariant(u"two")}}, 0},
      {"no Count member", {{u"Other", CComVariant(LONG(4))}}, 0},
      {"name in another case", {{u"count", CComVariant(short(9))}}, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    CDispatchHelper helper(CPropertyBag::Make(row.properties));
    EXPECT_EQ(helper.GetCount(), row.count);
  }
  EXPECT_EQ(CDispatchHelper().GetCount(), 0);
}

// The text starts as "untouched" in each row to tell two outcomes apart: an empty value succeeds
// and overwrites it with "", while a failed read leaves it as it was.
TEST_F(ModelDispatchHelper, TextOfAProperty) {
  CDispatchHelper helper(CPropertyBag::Make({
      {u"Text", CComVariant(u"plain")},
      {u"Stream", StreamOf(u"ab")},
      {u"Long", CComVariant(LONG(7))},
      {u"Empty", CComVariant()},
      {u"Collection", CComVariant(static_cast<IDispatch*>(NewCollection()))},
  }));
  struct Row {
    const char16_t* name;
    HRESULT hr;
    std::u16string text;
  } rows[] = {
      {u"Text", S_OK, u"plain"},
      // Read from its start although its position was at the end.
      {u"Stream", S_OK, u"ab"},
      {u"Long", S_OK, u"7"},
      {u"Empty", S_OK, u""},
      {u"Missing", DISP_E_UNKNOWNNAME, u"untouched"},
      // An object that is no stream.
      {u"Collection", E_NOINTERFACE, u"untouched"},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE needs narrow text. Copying unit by unit is enough because the names in the
    // table are ASCII.
    SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
    std::u16string text = u"untouched";
    EXPECT_EQ(helper.GetStringProperty(row.name, text), row.hr);
    EXPECT_EQ(text, row.text);
  }
  // The stream was read again from its start: a second read gives the same.
  std::u16string again;
  EXPECT_EQ(helper.GetStringProperty(u"Stream", again), S_OK);
  EXPECT_EQ(again, u"ab");
}

// VT_NULL does not convert to a string, yet the helper reports S_OK and leaves the output alone. A
// caller can't learn from the result that no text was stored, so it should set the variable
// beforehand. VT_EMPTY differs: it yields "".
TEST_F(ModelDispatchHelper, ValueWithoutTextFormIsNoFailure) {
  CComVariant null;
  null.vt = VT_NULL;
  CDispatchHelper helper(CPropertyBag::Make({{u"Null", null}}));
  std::u16string text = u"untouched";
  EXPECT_EQ(helper.GetStringProperty(u"Null", text), S_OK);
  EXPECT_EQ(text, u"untouched");
}

TEST_F(ModelDispatchHelper, StreamOfOddLengthEndsInsideTheBuffer) {
  CComPtr<IStream> stream(new CISSHelper(true));
  // Three bytes are one whole UTF-16 unit and half of another. The expected length rounds up to
  // two: 'a' with its zero high byte, then 'b' with the absent high byte taken as zero.
  const char bytes[] = {'a', 0, 'b'};
  stream->Write(bytes, 3, nullptr);
  CDispatchHelper helper(
      CPropertyBag::Make({{u"Stream", CComVariant(static_cast<IUnknown*>(stream.p))}}));
  std::u16string text;
  EXPECT_EQ(helper.GetStringProperty(u"Stream", text), S_OK);
  EXPECT_EQ(text, std::u16string(u"a") + char16_t('b'));
}

// The two getters treat a wrong type differently. For a number, GetDispatchProperty answers S_OK
// and keeps the old pointer, while GetStreamProperty answers E_INVALIDARG. S_OK from the former is
// thus no proof that the pointer was set.
TEST_F(ModelDispatchHelper, DispatchAndStreamProperties) {
  CComPtr<ICollection> collection = NewCollection();
  CComVariant stream = StreamOf(u"x");
  CDispatchHelper helper(CPropertyBag::Make({
      {u"Object", CComVariant(static_cast<IDispatch*>(collection))},
      {u"Long", CComVariant(LONG(1))},
      {u"Stream", stream},
  }));
  // An empty bag serves as a non-null marker, so an output left alone can be told from one that
  // was cleared.
  CComPtr<IDispatch> sentinel = CPropertyBag::Make({});
  CComPtr<IDispatch> out = sentinel;
  EXPECT_EQ(helper.GetDispatchProperty(u"Long", out), S_OK);
  EXPECT_EQ(out.p, sentinel.p);
  EXPECT_EQ(helper.GetDispatchProperty(u"Missing", out), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(out.p, sentinel.p);
  EXPECT_EQ(helper.GetDispatchProperty(u"Object", out), S_OK);
  // Compares COM identity instead of addresses, since two interfaces of one object may have
  // different pointers.
  EXPECT_TRUE(collection.IsEqualObject(out));

  CComPtr<IStream> streamOut;
  EXPECT_EQ(helper.GetStreamProperty(u"Long", streamOut), E_INVALIDARG);
  EXPECT_FALSE(streamOut);
  EXPECT_EQ(helper.GetStreamProperty(u"Stream", streamOut), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(streamOut.p), stream.punkVal);
  // The pointer still holds the stream from the read before. This failure clears it, whereas
  // GetDispatchProperty kept its output on failure.
  EXPECT_EQ(helper.GetStreamProperty(u"Object", streamOut), E_NOINTERFACE);
  EXPECT_FALSE(streamOut);
}

// Positions count from 0: the text is at 0, the inner collection at 1, and 5 lies past the end.
TEST_F(ModelDispatchHelper, ItemsByIndexThroughTheDefaultMember) {
  CComPtr<ICollection> collection = NewCollection();
  CComPtr<ICollection> inner = NewCollection();
  collection->Add(CComVariant(u"text"));
  collection->Add(CComVariant(static_cast<IDispatch*>(inner)));
  CDispatchHelper helper(collection);

  CComVariant index(LONG(0)), out;
  EXPECT_EQ(helper.GetValueAt(&index, &out), S_OK);
  EXPECT_EQ(out, CComVariant(u"text"));
  CComVariant past(LONG(5));
  EXPECT_EQ(helper.GetValueAt(&past, &out), E_FAIL);
  // The failed read left the earlier text in place.
  EXPECT_EQ(out, CComVariant(u"text"));

  CComPtr<IDispatch> object;
  EXPECT_EQ(helper.GetItemDispatch(&index, object), S_OK);  // a text: out unchanged
  EXPECT_FALSE(object);
  CComVariant second(LONG(1));
  EXPECT_EQ(helper.GetItemDispatch(&second, object), S_OK);
  EXPECT_TRUE(inner.IsEqualObject(object));
}

// Neither helper function is told the type of its target; both find the member by name. The same
// calls therefore compile against the property bag and fail only at run time.
TEST_F(ModelDispatchHelper, AddAndEnumerateByName) {
  CComPtr<ICollection> collection = NewCollection();
  CComPtr<ICollection> item = NewCollection();
  CDispatchHelper collectionHelper(collection);
  CDispatchHelper itemHelper(item);
  ASSERT_EQ(AddToCollection(collectionHelper, itemHelper), S_OK);
  EXPECT_EQ(collectionHelper.GetCount(), 1);

  CComPtr<IEnumVARIANT> enumerator;
  ASSERT_EQ(GetEnumVariant(collectionHelper, &enumerator), S_OK);
  ASSERT_TRUE(enumerator);
  CComVariant first;
  // IEnumVARIANT allows a null fetched count only when a single element is requested.
  ASSERT_EQ(enumerator->Next(1, &first, nullptr), S_OK);
  ASSERT_EQ(first.vt, VT_DISPATCH);
  EXPECT_TRUE(item.IsEqualObject(first.pdispVal));

  // An object without _NewEnum: the read fails and the enumerator stays null.
  CDispatchHelper single(CPropertyBag::Make({{u"Address", CComVariant(u"a@b")}}));
  // A raw pointer will do, because the failed call hands over no reference to release.
  IEnumVARIANT* none = nullptr;
  EXPECT_TRUE(FAILED(GetEnumVariant(single, &none)));
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(FAILED(AddToCollection(single, itemHelper)));
}

// The ANSI code page is a process setting: each case restores it.
class AnsiCodePage {
 public:
  // The member initializer reads the current page before the body replaces it; the other order
  // would save the new page and restore nothing.
  explicit AnsiCodePage(UINT codePage) : m_previous(GetACP()) {
    EXPECT_TRUE(SetSystemAnsiCodePage(codePage));
  }
  // Runs as well when a failed ASSERT leaves the test early, so later tests don't inherit the
  // page.
  ~AnsiCodePage() { SetSystemAnsiCodePage(m_previous); }

 private:
  UINT m_previous;
};

// The three euro signs are 3 UTF-16 units but 9 bytes in UTF-8, while twice the length plus one
// would allow only 7. The output starts with other text to show that it is replaced.
TEST_F(ModelDispatchHelper, BstrToStringSizesItsBufferByTheCodePage) {
  struct Row {
    UINT codePage;
    std::u16string text;
    std::string expected;
  } rows[] = {
      {1252, u"plain", "plain"},
      {1252, u"caf\u00E9", "caf\xE9"},
      // Three bytes per character: more than twice the length plus one.
      {65001, u"\u20AC\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {65001, u"\u4E2D", "\xE4\xB8\xAD"},
      {936, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
      // Cut at the first NUL.
      {1252, std::u16string(u"ab\0cd", 5), "ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePage);
    // Lives for one pass of the loop, so the old page is back before the next row sets its own.
    AnsiCodePage page(row.codePage);
    // Passing the length keeps the NUL inside "ab\0cd" and the two letters after it. Built from
    // the pointer alone, the BSTR would already end at "ab" and the cut would go untested.
    CComBSTR text(static_cast<int>(row.text.size()), row.text.data());
    std::string out = "untouched";
    EXPECT_EQ(BstrToString(text, out), S_OK);
    EXPECT_EQ(out, row.expected);
  }
  std::string out = "untouched";
  // A null BSTR counts as an empty string, so the old content is cleared.
  EXPECT_EQ(BstrToString(nullptr, out), S_OK);
  EXPECT_EQ(out, "");
}

// The value is read as UTF-16 and then converted: the first character takes two bytes in UTF-8 and
// the second three, five in total.
TEST_F(ModelDispatchHelper, StdStringPropertyInTheAnsiCodePage) {
  AnsiCodePage page(65001);
  CDispatchHelper helper(CPropertyBag::Make({{u"Name", CComVariant(u"\u00FC\u20AC")}}));
  std::string out;
  EXPECT_EQ(helper.GetStdStringProperty(u"Name", out), S_OK);
  EXPECT_EQ(out, "\xC3\xBC\xE2\x82\xAC");
  out = "untouched";
  EXPECT_EQ(helper.GetStdStringProperty(u"Missing", out), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(out, "untouched");
}

// With no object to ask, the result is E_POINTER, distinct from the DISP_E_UNKNOWNNAME of an
// object that lacks the name.
TEST_F(ModelDispatchHelper, EmptyHolderReadsNothing) {
  CDispatchHelper empty;
  std::u16string text = u"untouched";
  EXPECT_EQ(empty.GetStringProperty(u"Name", text), E_POINTER);
  EXPECT_EQ(text, u"untouched");
  CComVariant index(LONG(0)), out;
  EXPECT_EQ(empty.GetValueAt(&index, &out), E_POINTER);
}

TEST(ModelDispatchHelperCreation, CreatesRegisteredClassesByProgIdOrClsid) {
  // Declared before the pointers, so it is destroyed after they have released their objects.
  testsupport::RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);

  CComPtr<IDispatch> target;
  ASSERT_EQ(CreateDispatchFromProgID(target, "Tessaravine.Collection"), S_OK);
  CComPtr<ICollection> collection;
  EXPECT_EQ(target.QueryInterface(&collection), S_OK);

  CComPtr<IDispatch> byClsid;
  // The same parameter takes a CLSID in braces as well as a ProgID.
  ASSERT_EQ(CreateDispatchFromProgID(byClsid, GuidToString(CLSID_Collection).c_str()), S_OK);
  EXPECT_TRUE(byClsid);
  // Each call creates a new instance, whichever form names the class.
  EXPECT_FALSE(byClsid.IsEqualObject(target));
  CComPtr<IDispatch> versioned;
  EXPECT_EQ(CreateDispatchFromProgID(versioned, "Tessaravine.Collection.1"), S_OK);

  CComPtr<IDispatch> kept = target;
  EXPECT_EQ(CreateDispatchFromProgID(kept, "Tessaravine.NoSuchClass"), CO_E_CLASSSTRING);
  EXPECT_EQ(kept.p, target.p);
  EXPECT_EQ(CreateDispatchFromProgID(kept, "{not a clsid}"), CO_E_CLASSSTRING);
  // A well-formed CLSID that is not registered gets its own error, while malformed text in braces
  // fails like an unknown ProgID. Each failure here leaves the pointer passed in unchanged.
  EXPECT_EQ(CreateDispatchFromProgID(kept, "{00000000-1111-2222-3333-444444444444}"),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CreateDispatchFromProgID(kept, nullptr), E_INVALIDARG);
  EXPECT_EQ(kept.p, target.p);
}

}  // namespace
