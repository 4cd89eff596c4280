// The field collection view over hand-built entities: names (extension fields by their own
// name), removal by position and by name, notices, and views whose entity is gone.
#include <gtest/gtest.h>

#include <memory>

#include "model/CFieldCollection.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "tests/support/FakeViewOwner.h"

namespace {

CHeaderValue Field(const char* name, const char* value) {
  CHeaderValue entry;
  entry.StartList(CHeaderValue(name));
  entry.list().push_back(CHeaderValue(value));
  return entry;
}

CHeaderValue ExtField(const char* name, const char* value) {
  CHeaderValue entry;
  entry.StartList(CHeaderValue("ExtField"));
  entry.list().push_back(Field(name, value));
  return entry;
}

// A body node [header list, content, flag] with the given fields.
std::unique_ptr<CHeaderValue> Entity(std::initializer_list<CHeaderValue> fields) {
  auto node = std::make_unique<CHeaderValue>();
  node->SetKind(HeaderValueKind::List);
  CHeaderValue headers;
  headers.SetKind(HeaderValueKind::List);
  for (const CHeaderValue& f : fields) headers.list().push_back(f);
  node->list().push_back(headers);
  node->list().push_back(CHeaderValue());
  node->list().push_back(CHeaderValue(LONG(0)));
  return node;
}

std::unique_ptr<CHeaderValue> SamplePart() {
  return Entity({Field("Content-Type", "text/plain"), ExtField("X-Mailer", "tv"),
                 Field("Content-Transfer-Encoding", "7bit")});
}

// SysStringLen gives 0 for a null BSTR, so null becomes an empty string. Using the stored length
// also keeps any NUL inside the text.
std::u16string Str(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

class FieldCollectionTest : public ::testing::Test {
 protected:
  // The view works on the caller's node, so the node must outlive the calls that are meant to
  // succeed. A failed ASSERT leaves only this function, not the test that called it.
  void Open(CHeaderValue* node) {
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(CFieldCollection::Create(node, &owner, &dispatch), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IFieldCollection, reinterpret_cast<void**>(&fields)),
              S_OK);
  }
  LONG Count() {
    LONG n = -1;
    EXPECT_EQ(fields->get_Count(&n), S_OK);
    return n;
  }
  std::u16string Name(LONG i) {
    BSTR name = nullptr;
    EXPECT_EQ(fields->get_Item(i, &name), S_OK);
    std::u16string out = Str(name);
    // The caller owns the returned BSTR, hence the copy before it is freed.
    SysFreeString(name);
    return out;
  }

  // Declared before the view pointer so that it is destroyed after it; the view gives back its
  // reference on the owner when it goes.
  FakeViewOwner owner;
  CComPtr<IFieldCollection> fields;
};

}  // namespace

TEST_F(FieldCollectionTest, ListsNamesInHeaderOrder) {
  auto node = SamplePart();
  Open(node.get());
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Name(0), u"Content-Type");
  EXPECT_EQ(Name(1), u"X-Mailer");
  EXPECT_EQ(Name(2), u"Content-Transfer-Encoding");
  BSTR name = nullptr;
  EXPECT_EQ(fields->get_Item(-1, &name), E_INVALIDARG);
  EXPECT_EQ(fields->get_Item(3, &name), E_INVALIDARG);
  EXPECT_EQ(fields->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(fields->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(owner.modified, 0);
}

// The variant's type decides the meaning: a number is a position and removes one field, a string
// is a name and removes each match. Position 1 takes only "X-Mailer", while the name "X-MAILER"
// takes both spellings.
TEST_F(FieldCollectionTest, RemoveByIndexOrByName) {
  struct Case {
    const char* what;
    CComVariant index;
    HRESULT hr;
    std::vector<std::u16string> left;
  };
  std::vector<Case> cases = {
      {"number", CComVariant(LONG(1)), S_OK, {u"1", u"x-mailer", u"Subject"}},
      {"double", CComVariant(1.0), S_OK, {u"1", u"x-mailer", u"Subject"}},
      {"empty is 0", CComVariant(), S_OK, {u"X-Mailer", u"x-mailer", u"Subject"}},
      {"numeric text is a name", CComVariant(u"1"), S_OK, {u"X-Mailer", u"x-mailer", u"Subject"}},
      {"any case", CComVariant(u"X-MAILER"), S_OK, {u"1", u"Subject"}},
      {"every extension", CComVariant(u"ExtField"), S_OK, {u"1", u"Subject"}},
      {"plain field any case", CComVariant(u"subject"), S_OK, {u"1", u"X-Mailer", u"x-mailer"}},
      {"absent name", CComVariant(u"Received"), E_FAIL,
       {u"1", u"X-Mailer", u"x-mailer", u"Subject"}},
      {"past the end", CComVariant(LONG(4)), E_INVALIDARG,
       {u"1", u"X-Mailer", u"x-mailer", u"Subject"}},
      {"negative", CComVariant(LONG(-1)), E_INVALIDARG,
       {u"1", u"X-Mailer", u"x-mailer", u"Subject"}},
      {"empty name", CComVariant(u""), E_INVALIDARG, {u"1", u"X-Mailer", u"x-mailer", u"Subject"}},
      {"name with line end", CComVariant(u"Subject\r\n"), E_INVALIDARG,
       {u"1", u"X-Mailer", u"x-mailer", u"Subject"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field named "1" sits at position 0 on purpose. Text "1" read as a name removes it, but
    // read as a number would remove "X-Mailer" at position 1.
    auto node = Entity({Field("1", "one"), ExtField("X-Mailer", "a"), ExtField("x-mailer", "b"),
                        Field("Subject", "hi")});
    // The fixture's owner is shared by the cases, so its counter starts afresh for each.
    owner.modified = 0;
    Open(node.get());
    EXPECT_EQ(fields->Remove(c.index), c.hr);
    std::vector<std::u16string> left;
    for (LONG i = 0; i < Count(); ++i) left.push_back(Name(i));
    EXPECT_EQ(left, c.left);
    // For "any case" two names are left of four, so two notices are expected.
    int removed = 4 - static_cast<int>(left.size());
    EXPECT_EQ(owner.modified, removed);  // one notice per removed field, none for a failure
    // Drops the view while its node still exists and leaves the pointer empty for the next Open.
    fields.Release();
  }
}

// VT_NULL has no numeric form and is refused, unlike VT_EMPTY, which counts as position 0.
TEST_F(FieldCollectionTest, RemoveRefusesArgumentsWithNoNumber) {
  auto node = SamplePart();
  Open(node.get());
  CComVariant null;
  null.vt = VT_NULL;
  EXPECT_EQ(fields->Remove(null), E_FAIL);
  EXPECT_EQ(Count(), 3);
}

TEST_F(FieldCollectionTest, ClearAlwaysNotifies) {
  auto node = SamplePart();
  Open(node.get());
  EXPECT_EQ(fields->Clear(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(fields->Clear(), S_OK);
  EXPECT_EQ(owner.modified, 2);

  // A built entity whose header list is not made yet reads as empty.
  CHeaderValue bare;
  bare.SetKind(HeaderValueKind::List);
  bare.list().push_back(CHeaderValue());
  Open(&bare);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(fields->Remove(CComVariant(LONG(0))), E_INVALIDARG);
  EXPECT_EQ(fields->Clear(), S_OK);
}

TEST_F(FieldCollectionTest, AnswersFailOnceTheEntityIsGone) {
  auto parent = std::make_unique<CHeaderValue>();
  parent->SetKind(HeaderValueKind::List);
  parent->list().push_back(*SamplePart());
  Open(&parent->list()[0]);
  EXPECT_EQ(owner.refs, 1);
  parent->list().erase(0);
  BSTR name = nullptr;
  LONG n = 0;
  EXPECT_EQ(fields->get_Item(0, &name), E_FAIL);
  EXPECT_EQ(fields->get_Count(&n), E_FAIL);
  EXPECT_EQ(fields->Remove(CComVariant(u"Content-Type")), E_FAIL);
  EXPECT_EQ(fields->Remove(CComVariant(LONG(0))), E_FAIL);
  EXPECT_EQ(fields->Clear(), E_FAIL);
  EXPECT_EQ(owner.modified, 0);
  fields.Release();
  EXPECT_EQ(owner.refs, 0);
}

// CreateInstance alone gives a view with neither node nor owner. It answers E_FAIL, just like a
// view whose entity is gone, so callers need not tell the two apart.
TEST(FieldCollectionFactory, UnattachedViewFailsEveryMember) {
  CComPtr<IFieldCollection> fields;
  ASSERT_EQ(CFieldCollection::CreateInstance(&fields), S_OK);
  BSTR name = nullptr;
  LONG n = 0;
  EXPECT_EQ(fields->get_Item(0, &name), E_FAIL);
  EXPECT_EQ(fields->get_Count(&n), E_FAIL);
  EXPECT_EQ(fields->Remove(CComVariant(u"a")), E_FAIL);
  EXPECT_EQ(fields->Remove(CComVariant(LONG(0))), E_FAIL);
  EXPECT_EQ(fields->Clear(), E_FAIL);
}
