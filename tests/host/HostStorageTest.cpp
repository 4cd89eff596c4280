// A node's option values in a structured storage: a mail node saved and loaded into another,
// the storage wrapped as a value collection and reached by name, the names new elements get
// and the checks names from outside pass.
#include <gtest/gtest.h>

#include "host/HostTestSupport.h"
#include "host/IPersistStorageOnNodeImpl.h"
#include "host/IStorageCollectionImpl.h"
#include "host/OptionFramework.h"
#include "host/StorageElementNames.h"
#include "host/VariantStream.h"
#include "model/CISSHelper.h"
#include "platform/ComCore.h"
#include "support/LateBound.h"
#include "support/OptionFramework.h"
#include "support/RegisteredComponent.h"

using namespace hosttest;
using testsupport::LateBound;

namespace {

class HostStorage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registered.RegisterResult(), S_OK);
    ASSERT_EQ(testsupport::RegisterOptionFramework(), S_OK);
    ASSERT_EQ(CLSIDFromProgIDA(kOptionValueProgId, &valueClass), S_OK);
    ASSERT_EQ(StgCreateMemoryStorage(&root), S_OK);
  }

  // A framework value with the ID and a value stream holding text.
  CComPtr<IDispatch> NewValue(LONG id, const char16_t* text) {
    CComPtr<IDispatch> value;
    EXPECT_EQ(optionframework::Create(kOptionValueProgId, value), S_OK);
    CComPtr<IStream> stream(new CISSHelper(true));
    EXPECT_EQ(WriteVariantToStream(stream, CComVariant(text)), S_OK);
    EXPECT_EQ(optionframework::Put(value, u"ID", CComVariant(id)), S_OK);
    EXPECT_EQ(optionframework::Put(value, u"XValue", CComVariant(static_cast<IUnknown*>(stream.p))),
              S_OK);
    return value;
  }

  testsupport::RegisteredComponent registered;
  CLSID valueClass{};
  CComPtr<IStorage> root;
};

std::vector<std::u16string> NamesOf(IStorage* storage, std::vector<DWORD>* types = nullptr) {
  std::vector<std::u16string> names;
  CComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements))) return names;
  STATSTG stat{};
  while (elements->Next(1, &stat, nullptr) == S_OK) {
    names.emplace_back(stat.pwcsName);
    if (types) types->push_back(stat.type);
    CoTaskMemFree(stat.pwcsName);
  }
  return names;
}

CComPtr<IStorage> Open(IStorage* parent, const char16_t* name) {
  CComPtr<IStorage> child;
  EXPECT_EQ(
      parent->OpenStorage(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, &child),
      S_OK);
  return child;
}

void AddStream(IStorage* storage, const char16_t* name, BYTE byte) {
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream),
            S_OK);
  ASSERT_EQ(stream->Write(&byte, 1, nullptr), S_OK);
}

BYTE FirstByte(IStorage* storage, const char16_t* name) {
  CComPtr<IStream> stream;
  EXPECT_EQ(storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream), S_OK);
  BYTE byte = 0;
  if (stream) stream->Read(&byte, 1, nullptr);
  return byte;
}

std::u16string SubjectOf(IMimeDecoder* d) {
  CComVariant subject;
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  return TextOf(subject);
}

std::u16string TextOfValue(const VARIANT& item) {
  if (item.vt != VT_DISPATCH) return u"<no item>";
  CComVariant xvalue;
  EXPECT_EQ(optionframework::Get(item.pdispVal, u"XValue", &xvalue), S_OK);
  CComQIPtr<IStream> stream(xvalue.vt == VT_UNKNOWN ? xvalue.punkVal : nullptr);
  if (!stream) return u"<no stream>";
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  CComVariant read;
  EXPECT_EQ(ReadVariantFromStream(stream, &read), S_OK);
  return TextOf(read);
}

}  // namespace

TEST_F(HostStorage, MailNodeSavedIntoStorageLoadsIntoAnother) {
  CComPtr<IMimeDecoder> saved = NewDecoder();
  ASSERT_EQ(saved->put_Subject(CComVariant(u"Quarterly report")), S_OK);
  CComQIPtr<IPersistStorage> persist(saved);
  ASSERT_TRUE(persist);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_MimeDecoder);
  ASSERT_EQ(persist->Save(root, FALSE), S_OK);

  std::vector<DWORD> types;
  EXPECT_EQ(NamesOf(root), (std::vector<std::u16string>{u"OptionGroups", u"OptionValues"}));
  CComPtr<IStorage> values = Open(root, u"OptionValues");
  EXPECT_EQ(NamesOf(values), std::vector<std::u16string>{u"Subject"});
  CComPtr<IStorage> subject = Open(values, u"Subject");
  EXPECT_EQ(NamesOf(subject, &types), std::vector<std::u16string>{u"0000000000"});
  EXPECT_EQ(types, std::vector<DWORD>{STGTY_STREAM});
  EXPECT_TRUE(NamesOf(Open(root, u"OptionGroups")).empty());
  subject.Release();
  values.Release();

  CComPtr<IMimeDecoder> loaded = NewDecoder();
  CComQIPtr<IPersistStorage> into(loaded);
  ASSERT_TRUE(into);
  EXPECT_EQ(into->IsDirty(), S_FALSE);
  ASSERT_EQ(into->Load(root), S_OK);
  EXPECT_EQ(SubjectOf(loaded), u"Quarterly report");
  EXPECT_EQ(into->IsDirty(), S_OK);
}

TEST_F(HostStorage, LoadWantsOptionGroupsButNotOptionValues) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  ASSERT_EQ(d->put_Subject(CComVariant(u"kept")), S_OK);
  CComQIPtr<IPersistStorage> persist(d);
  EXPECT_EQ(persist->Load(root), STG_E_FILENOTFOUND);
  CComPtr<IStorage> groups;
  ASSERT_EQ(root->CreateStorage(u"OptionGroups", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                &groups),
            S_OK);
  groups.Release();
  EXPECT_EQ(persist->Load(root), S_OK);
  EXPECT_EQ(SubjectOf(d), u"kept");
  EXPECT_EQ(persist->Load(nullptr), E_POINTER);
  EXPECT_EQ(persist->SaveCompleted(nullptr), E_NOTIMPL);
  EXPECT_EQ(persist->HandsOffStorage(), E_NOTIMPL);
  EXPECT_EQ(persist->InitNew(root), S_OK);
}

TEST_F(HostStorage, CollectionMembersWorkByName) {
  IStorageCollectionImpl collection(root, valueClass);
  LateBound late(&collection);
  EXPECT_EQ(late.Get(u"Count").value.lVal, 0);
  EXPECT_EQ(late.Get(u"Item", {CComVariant(0L)}).hr, E_FAIL);

  ASSERT_EQ(late.Call(u"Add", {CComVariant(NewValue(7, u"first").p)}).hr, S_OK);
  ASSERT_EQ(late.Call(u"Add", {CComVariant(NewValue(8, u"second").p)}).hr, S_OK);
  EXPECT_EQ(NamesOf(root), (std::vector<std::u16string>{u"0000000000", u"0000000001"}));
  EXPECT_EQ(late.Get(u"Count").value.lVal, 2);

  testsupport::LateResult item = late.Get(u"Item", {CComVariant(1L)});
  ASSERT_EQ(item.hr, S_OK);
  EXPECT_EQ(TextOfValue(item.value), u"second");
  EXPECT_EQ(TextOfValue(late.Get(u"Item", {CComVariant(-3L)}).value), u"first");
  EXPECT_EQ(late.Get(u"Item", {CComVariant(2L)}).hr, E_FAIL);
  EXPECT_EQ(TextOfValue(late.Get(u"ItemByID", {CComVariant(1L)}).value), u"second");
  EXPECT_EQ(late.Get(u"ItemByID", {CComVariant(5L)}).hr, E_FAIL);

  CComVariant id, byIndex;
  EXPECT_EQ(collection.get_ItemID(1, &id, &byIndex), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_EQ(id.lVal, 1);

  ASSERT_EQ(late.Call(u"ModifyByID", {CComVariant(0L), CComVariant(NewValue(7, u"changed").p)}).hr,
            S_OK);
  EXPECT_EQ(TextOfValue(late.Get(u"Item", {CComVariant(0L)}).value), u"changed");
  EXPECT_EQ(late.Call(u"ModifyByID", {CComVariant(9L), CComVariant(NewValue(7, u"x").p)}).hr,
            E_FAIL);
  EXPECT_EQ(late.Call(u"Modify", {CComVariant(4L), CComVariant(NewValue(7, u"x").p)}).hr, E_FAIL);
  EXPECT_EQ(late.Call(u"Add", {CComVariant(u"not an object")}).hr, E_FAIL);

  std::vector<std::u16string> texts;
  ASSERT_EQ(late.ForEach([&](const VARIANT& v) { texts.push_back(TextOfValue(v)); }), S_OK);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"changed", u"second"}));

  EXPECT_EQ(late.Call(u"Modify", {CComVariant(-1L), CComVariant(NewValue(7, u"x").p)}).hr,
            E_FAIL);
  EXPECT_EQ(late.Call(u"Remove", {CComVariant(-1L)}).hr, S_OK);
  EXPECT_EQ(late.Get(u"Count").value.lVal, 2);
  EXPECT_EQ(late.Call(u"RemoveByID", {CComVariant(0L)}).hr, S_OK);
  EXPECT_EQ(NamesOf(root), std::vector<std::u16string>{u"0000000001"});
  ASSERT_EQ(late.Call(u"Add", {CComVariant(NewValue(9, u"third").p)}).hr, S_OK);
  EXPECT_EQ(late.Call(u"Remove", {CComVariant(0L)}).hr, S_OK);
  EXPECT_EQ(NamesOf(root), std::vector<std::u16string>{u"0000000002"});
  EXPECT_EQ(late.Call(u"Clear").hr, S_OK);
  EXPECT_EQ(late.Get(u"Count").value.lVal, 0);
}

TEST_F(HostStorage, EnumeratorArgumentsEndAndClone) {
  IStorageCollectionImpl collection(root, valueClass);
  ASSERT_EQ(collection.Add(CComVariant(NewValue(1, u"a").p)), S_OK);
  ASSERT_EQ(collection.Add(CComVariant(NewValue(2, u"b").p)), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(collection.get__NewEnum(&unknown), S_OK);
  CComQIPtr<IEnumVARIANT> items(unknown);
  ASSERT_TRUE(items);
  CComVariant got[3];
  EXPECT_EQ(items->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER);
  ASSERT_EQ(items->Skip(1), S_OK);
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(items->Clone(&clone), S_OK);
  ULONG fetched = 9;
  EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(TextOfValue(got[0]), u"b");
  EXPECT_EQ(clone->Next(1, &got[1], nullptr), S_OK);
  EXPECT_EQ(TextOfValue(got[1]), u"b");
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  EXPECT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Next(1, &got[2], nullptr), S_OK);
  EXPECT_EQ(TextOfValue(got[2]), u"a");
}

// A last name that is not a number, or the largest ID, used to name an element that was
// already there; the save then replaced it.
TEST_F(HostStorage, NewElementNamesNeverMeetAnExistingElement) {
  struct Case {
    std::vector<const char16_t*> existing;
    const char16_t* next;
  } cases[] = {
      {{}, u"0000000000"},
      {{u"0000000000"}, u"0000000001"},
      {{u"0000000000", u"0000000001", u"zzz"}, u"0000000002"},
      {{u"0000000000", u"4294967295"}, u"0000000001"},
      {{u"0000000000", u"9999999999"}, u"0000000001"},
      {{u"0000000003", u"0000000007"}, u"0000000008"},
  };
  for (const Case& c : cases) {
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    BYTE mark = 1;
    for (const char16_t* name : c.existing) AddStream(storage, name, mark++);
    std::u16string next;
    ASSERT_TRUE(NextElementName(storage, next));
    EXPECT_EQ(next, c.next);

    IStorageCollectionImpl collection(storage, valueClass);
    ASSERT_EQ(collection.Add(CComVariant(NewValue(1, u"new").p)), S_OK);
    EXPECT_EQ(NamesOf(storage).size(), c.existing.size() + 1);
    mark = 1;
    for (const char16_t* name : c.existing) EXPECT_EQ(FirstByte(storage, name), mark++);
  }
}

TEST(HostStorageNames, IdsAndTheTenDigitForm) {
  EXPECT_EQ(FormatElementName(0), u"0000000000");
  EXPECT_EQ(FormatElementName(4294967295u), u"4294967295");
  EXPECT_EQ(ElementNameId(u"0000000012"), 12u);
  EXPECT_EQ(ElementNameId(u"12abc"), 12u);
  EXPECT_EQ(ElementNameId(u"abc"), 0u);
  EXPECT_EQ(ElementNameId(u"9999999999"), 4294967295u);
}

// Child IDs come from the child objects; each is checked before it names a sub-storage.
TEST(HostStorageNames, ChildIdsThatCannotNameAnElement) {
  std::u16string longest(31, u'x'), tooLong(32, u'x');
  struct Case {
    std::u16string name;
    bool valid;
  } cases[] = {
      {u"Inbox", true}, {longest, true},    {u"", false},         {tooLong, false},
      {u"a/b", false},  {u"a\\b", false},   {u"a:b", false},      {u"a!b", false},
      {u"\x05Summary", false}, {std::u16string(u"a\0b", 3), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsStorageElementName(c.name.data(), c.name.size()), c.valid)
        << std::string(c.name.begin(), c.name.end());
}

namespace {

// A child node: its ID by name, and a save that leaves one stream with its mark.
class CFakeChild : public CComObjectRootEx<CComSingleThreadModel>,
                   public IDispatch,
                   public IPersistStorage {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch, IPersistStorage>;
  std::u16string id;
  BYTE mark = 0;
  int loads = 0;

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (std::u16string_view(names[0]) != u"ID") return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(id.data(), static_cast<UINT>(id.size()));
    return S_OK;
  }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT InitNew(IStorage*) override { return S_OK; }
  HRESULT Load(IStorage*) override {
    ++loads;
    return S_OK;
  }
  HRESULT Save(IStorage* storage, BOOL) override {
    AddStream(storage, u"mark", mark);
    return S_OK;
  }
  HRESULT SaveCompleted(IStorage*) override { return E_NOTIMPL; }
  HRESULT HandsOffStorage() override { return E_NOTIMPL; }
};

// A node with no options of its own and the children above.
class CFakeNode : public IPersistStorageOnNodeImpl<CFakeNode> {
 public:
  static const CLSID& GetObjectCLSID() { return CLSID_MimeDecoder; }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  bool IsModified() { return false; }
  bool LoadOptionValues(IStorage*) { return true; }
  bool SaveOptionValues(IStorage*, BOOL) { return true; }
  HRESULT get_Count(LONG* count) {
    *count = static_cast<LONG>(children.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT index, VARIANT* out) {
    IDispatch* child = children.at(static_cast<size_t>(index.lVal));
    child->AddRef();
    out->vt = VT_DISPATCH;
    out->pdispVal = child;
    return S_OK;
  }
  std::vector<CComPtr<IDispatch>> children;
  std::vector<CComObject<CFakeChild>*> objects;

  void AddChild(const std::u16string& id, BYTE mark) {
    CComObject<CFakeChild>* child = nullptr;
    ASSERT_EQ(CComObject<CFakeChild>::CreateInstance(&child), S_OK);
    child->id = id;
    child->mark = mark;
    children.emplace_back(static_cast<IDispatch*>(child));
    objects.push_back(child);
  }
};

}  // namespace

// An ID that cannot name an element, or one an earlier child has (its save would replace that
// child's data), leaves the child out instead of reaching the storage.
TEST_F(HostStorage, ChildNodesGetCheckedDistinctSubStorages) {
  CFakeNode node;
  node.AddChild(u"Inbox", 1);
  node.AddChild(u"a/b", 2);
  node.AddChild(u"", 3);
  node.AddChild(u"Inbox", 4);
  node.AddChild(u"\x01Ole", 5);
  node.AddChild(u"Sent", 6);
  ASSERT_EQ(node.Save(root, FALSE), S_OK);
  CComPtr<IStorage> groups = Open(root, u"OptionGroups");
  EXPECT_EQ(NamesOf(groups), (std::vector<std::u16string>{u"Inbox", u"Sent"}));
  EXPECT_EQ(FirstByte(Open(groups, u"Inbox"), u"mark"), 1);
  groups.Release();

  ASSERT_EQ(node.Load(root), S_OK);
  std::vector<int> loads;
  for (auto* child : node.objects) loads.push_back(child->loads);
  EXPECT_EQ(loads, (std::vector<int>{1, 0, 0, 0, 0, 1}));
}
