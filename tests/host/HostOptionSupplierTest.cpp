// The decoder's options through the option framework stand-in: the one definition "Subject",
// its current value as a value stream, empty choices, a value coming back through a value
// collection's event, the creation errors without the framework, and the sinks a decoder
// leaves with its collections.
#include <gtest/gtest.h>

#include "host/CEventSinkImpl.h"
#include "host/HostTestSupport.h"
#include "host/VariantStream.h"
#include "model/CISSHelper.h"
#include "platform/ComCore.h"
#include "support/LateBound.h"
#include "support/OptionFramework.h"
#include "support/RegisteredComponent.h"

using namespace hosttest;
using testsupport::LateBound;

namespace {

class HostOptions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registered.RegisterResult(), S_OK);
    ASSERT_EQ(testsupport::RegisterOptionFramework(), S_OK);
  }
  testsupport::RegisteredComponent registered;
};

LONG CountOf(IDispatch* collection) {
  testsupport::LateResult count = LateBound(collection).Get(u"Count");
  EXPECT_EQ(count.hr, S_OK);
  return count.value.vt == VT_I4 ? count.value.lVal : -1;
}

CComPtr<IDispatch> ItemOf(IDispatch* collection, LONG index) {
  testsupport::LateResult item = LateBound(collection).Get(u"Item", {CComVariant(index)});
  EXPECT_EQ(item.hr, S_OK);
  EXPECT_EQ(item.value.vt, VT_DISPATCH);
  return item.value.vt == VT_DISPATCH ? CComPtr<IDispatch>(item.value.pdispVal) : nullptr;
}

CComVariant PropertyOf(IDispatch* object, const char16_t* name) {
  testsupport::LateResult got = LateBound(object).Get(name);
  EXPECT_EQ(got.hr, S_OK) << std::string(name, name + std::char_traits<char16_t>::length(name));
  return got.value;
}

std::vector<BYTE> StreamBytesOf(const VARIANT& value) {
  if (value.vt != VT_UNKNOWN || !value.punkVal) return {};
  CComQIPtr<IStream> stream(value.punkVal);
  return stream ? BytesOf(stream) : std::vector<BYTE>{};
}

// A stream holding one VARIANT in the value layout.
CComVariant ValueStream(const VARIANT& value) {
  CComPtr<IStream> stream(new CISSHelper(true));
  EXPECT_EQ(WriteVariantToStream(stream, value), S_OK);
  return CComVariant(static_cast<IUnknown*>(stream.p));
}

CComPtr<IDispatch> CurrentValuesOf(IMimeDecoder* d, const VARIANT& id) {
  CComPtr<IDispatch> values;
  EXPECT_EQ(d->get_CurrentValues(id, VARIANT_FALSE, &values), S_OK);
  return values;
}

}  // namespace

TEST_F(HostOptions, OptionsHoldTheOneSubjectDefinitionBuiltOnce) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(d->get_Options(&first), S_OK);
  ASSERT_EQ(d->get_Options(&second), S_OK);
  EXPECT_EQ(Identity(first), Identity(second));
  ASSERT_EQ(CountOf(first), 1);
  CComPtr<IDispatch> def = ItemOf(first, 0);
  ASSERT_TRUE(def);
  EXPECT_EQ(TextOf(PropertyOf(def, u"ID")), u"Subject");
  EXPECT_EQ(TextOf(PropertyOf(def, u"ShortName")), u"Subject");
  EXPECT_EQ(TextOf(PropertyOf(def, u"Name")), u"Subject");
  EXPECT_EQ(TextOf(PropertyOf(def, u"Description")), u"Subject of this mail");
  CComVariant enabled = PropertyOf(def, u"Enabled");
  EXPECT_EQ(enabled.vt, VT_BOOL);
  EXPECT_EQ(enabled.boolVal, VARIANT_TRUE);
  EXPECT_EQ(PropertyOf(def, u"Type").lVal, 0);
  EXPECT_EQ(TextOf(PropertyOf(def, u"DataFormat")), u"") << "no data format given";
}

TEST_F(HostOptions, CurrentValueOfSubjectIsOneValueStream) {
  struct Case {
    const char16_t* subject;
    std::vector<BYTE> stream;
  } cases[] = {
      {u"Hi", {8, 0, 6, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}},
      {u"", {8, 0, 2, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CComPtr<IMimeDecoder> d = NewDecoder();
    if (*c.subject) {
      ASSERT_EQ(d->put_SubjectRaw(CComVariant(c.subject)), S_OK);
    }
    CComPtr<IDispatch> values = CurrentValuesOf(d, CComVariant(u"Subject"));
    ASSERT_EQ(CountOf(values), 1);
    CComPtr<IDispatch> value = ItemOf(values, 0);
    EXPECT_EQ(TextOf(PropertyOf(value, u"ID")), u"Subject");
    EXPECT_EQ(TextOf(PropertyOf(value, u"IsValueOfOption")), u"Subject");
    EXPECT_EQ(StreamBytesOf(PropertyOf(value, u"XValue")), c.stream);
  }
}

TEST_F(HostOptions, OtherIdentifiersGiveEmptyCollections) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  for (const CComVariant& id : {CComVariant(u"subject"), CComVariant(5), CComVariant()}) {
    EXPECT_EQ(CountOf(CurrentValuesOf(d, id)), 0);
    CComPtr<IDispatch> choices;
    ASSERT_EQ(d->get_ChoiceValues(id, VARIANT_FALSE, &choices), S_OK);
    EXPECT_EQ(CountOf(choices), 0);
  }
  CComPtr<IDispatch> choices;
  ASSERT_EQ(d->get_ChoiceValues(CComVariant(u"Subject"), VARIANT_TRUE, &choices), S_OK);
  EXPECT_EQ(CountOf(choices), 0);
}

// A host changes the value in the collection it was given and the collection reports it.
TEST_F(HostOptions, ValueComingBackThroughEventOneSetsTheSubject) {
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"Old")), S_OK);
  auto sink = NewSink();
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(sink.p));
  CComPtr<IDispatch> values = CurrentValuesOf(d, CComVariant(u"Subject"));
  CComPtr<IDispatch> value = ItemOf(values, 0);
  EXPECT_FALSE(object->IsModified());

  // A value that is no stream changes nothing.
  ASSERT_EQ(LateBound(value).Put(u"XValue", CComVariant(u"not a stream")).hr, S_OK);
  ASSERT_EQ(LateBound(values).Call(u"FireEvent", {CComVariant(1), CComVariant()}).hr, S_OK);
  CComVariant subject;
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"Old");
  EXPECT_TRUE(sink->calls.empty());
  EXPECT_FALSE(object->IsModified());

  ASSERT_EQ(LateBound(value).PutRef(u"XValue", ValueStream(CComVariant(u"New subject"))).hr, S_OK);
  ASSERT_EQ(LateBound(values).Call(u"FireEvent", {CComVariant(1), CComVariant()}).hr, S_OK);
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"New subject");
  ASSERT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->calls[0].dispid, 4);
  EXPECT_TRUE(object->IsModified());

  // Every event applies every value again; the same stream is read from its start.
  ASSERT_EQ(LateBound(values).Call(u"FireEvent", {CComVariant(4), CComVariant()}).hr, S_OK);
  EXPECT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"New subject");
}

// An object payload names its class: the decoder's options create none, whatever it names.
TEST_F(HostOptions, AnObjectValueCreatesNoClass) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"Old")), S_OK);
  CComPtr<IDispatch> values = CurrentValuesOf(d, CComVariant(u"Subject"));
  CComPtr<IDispatch> value = ItemOf(values, 0);
  CComPtr<IMimeDecoder> payload = NewDecoder();
  ASSERT_EQ(payload->put_SubjectRaw(CComVariant(u"From the payload")), S_OK);
  ASSERT_EQ(LateBound(value)
                .PutRef(u"XValue", ValueStream(CComVariant(static_cast<IDispatch*>(payload.p))))
                .hr,
            S_OK);
  LONG locks = ComponentModule().GetLockCount();
  ASSERT_EQ(LateBound(values).Call(u"FireEvent", {CComVariant(2), CComVariant()}).hr, S_OK);
  EXPECT_EQ(ComponentModule().GetLockCount(), locks);
  CComVariant subject;
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"Old");
}

TEST_F(HostOptions, EventAfterTheDecoderIsGoneFindsNoCallback) {
  LONG sinks = CEventSinkImpl::LiveSinks();
  CComPtr<IDispatch> values;
  {
    CComPtr<IMimeDecoder> d = NewDecoder();
    values = CurrentValuesOf(d, CComVariant(u"Subject"));
  }
  EXPECT_EQ(CEventSinkImpl::LiveSinks(), sinks + 1) << "the collection holds its sink";
  // The collection's event reaches the sink, which no longer has a supplier to call.
  EXPECT_EQ(LateBound(values).Call(u"FireEvent", {CComVariant(1), CComVariant()}).hr, S_OK);
  {
    CComPtr<IConnectionPoint> point = PointOf(values, DIID__IAccessorEvents);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data{};
    ULONG fetched = 0;
    ASSERT_EQ(connections->Next(1, &data, &fetched), S_OK);
    CComQIPtr<IDispatch> sink(data.pUnk);
    data.pUnk->Release();
    CComVariant args[2] = {CComVariant(), CComVariant(values.p)};
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
  }
  values.Release();
  EXPECT_EQ(CEventSinkImpl::LiveSinks(), sinks) << "the sink goes with its collection";
}

namespace {

// A value collection without connection points, served in process in place of the
// framework's: a sink cannot be advised on it.
class CPlainCollection : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (result) *result = CComVariant(0);
    return S_OK;
  }
};

class CPlainCollectionFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    ++created;
    return CreateComObjectAs<CComObject<CPlainCollection>>(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  int created = 0;
};

}  // namespace

TEST_F(HostOptions, ASinkThatCannotBeAdvisedIsReleased) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Halvernstrood.OptionValueCollection", &clsid), S_OK);
  CPlainCollectionFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  LONG sinks = CEventSinkImpl::LiveSinks();
  {
    CComPtr<IMimeDecoder> d = NewDecoder();
    CComPtr<IDispatch> values;
    EXPECT_EQ(d->get_CurrentValues(CComVariant(u"Subject"), VARIANT_FALSE, &values), S_OK);
    EXPECT_TRUE(values);
    EXPECT_EQ(CEventSinkImpl::LiveSinks(), sinks);
  }
  EXPECT_EQ(factory.created, 1);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(HostOptionsUnregistered, WithoutTheFrameworkTheCreationErrorComesBack) {
  testsupport::RegisteredComponent registered;  // the component only
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IDispatch> out;
  HRESULT options = d->get_Options(&out);
  EXPECT_TRUE(FAILED(options));
  EXPECT_FALSE(out);
  EXPECT_EQ(d->get_CurrentValues(CComVariant(u"Subject"), VARIANT_FALSE, &out), options);
  EXPECT_FALSE(out);
  EXPECT_EQ(d->get_ChoiceValues(CComVariant(u"Subject"), VARIANT_FALSE, &out), options);
  EXPECT_FALSE(out);
  // A later call tries again: with the framework there, the options come.
  ASSERT_EQ(testsupport::RegisterOptionFramework(), S_OK);
  EXPECT_EQ(d->get_Options(&out), S_OK);
  EXPECT_TRUE(out);
}

namespace {

// An object that takes the option collection of a chain row.
class CChainTarget : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    if (std::u16string_view(names[0]) != u"Options") return DISP_E_UNKNOWNNAME;
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (!(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) || params->cArgs != 1)
      return DISP_E_MEMBERNOTFOUND;
    received = params->rgvarg[0];
    return S_OK;
  }
  CComVariant received;
};

// A supplier with option and choice tables of its own, shown by a decoder's node.
class TableSupplier : public COptionSupplier {
 public:
  explicit TableSupplier(IDispatch* chained) : m_chained(chained) {}
  LONG GetChildCount() override { return 0; }
  void GetName(std::string& name) override { name = "tables"; }
  COptionSupplier* GetChild(LONG, IDispatch**) override { return nullptr; }
  HICON GetIcon(int) override { return nullptr; }
  const char* GetID() override { return "tables"; }
  const OptionTableEntry* GetOptionTable() override {
    static const OptionTableEntry table[] = {
        {kChainToDispatchOption, -1, -1, 0, false, nullptr, 3, false},
        {u"Hidden", 502, 503, 1, true, nullptr, 0, false},
        {u"Colour", 502, -1, 4, false, u"rgb", 0, true},
        {nullptr, -1, -1, 0, false, nullptr, 0, false},
    };
    return table;
  }
  const ChoiceTableEntry* GetChoiceTable() override {
    static const ChoiceTableEntry table[] = {
        {u"Colour", 500, VT_BSTR, 503},
        {u"Other", 501, VT_I4, 1},
        {u"Colour", 501, VT_I2, 7},
        {nullptr, -1, -1, -1},
    };
    return table;
  }
  IDispatch* GetChainedDispatch(int index) override {
    chainedIndex = index;
    return m_chained;
  }
  int chainedIndex = -1;

 private:
  IDispatch* m_chained;
};

std::vector<BYTE> TextStream(const char16_t* text) {
  std::vector<BYTE> bytes = {8, 0, 0, 0, 0, 0};
  size_t length = std::char_traits<char16_t>::length(text);
  bytes[2] = static_cast<BYTE>(2 * length + 2);
  for (size_t i = 0; i < length; ++i) {
    bytes.push_back(static_cast<BYTE>(text[i]));
    bytes.push_back(static_cast<BYTE>(text[i] >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

}  // namespace

TEST_F(HostOptions, TablesOfADerivedSupplier) {
  CComObject<CChainTarget>* target = nullptr;
  ASSERT_EQ(CComObject<CChainTarget>::CreateInstance(&target), S_OK);
  CComPtr<IDispatch> targetRef(target);
  TableSupplier supplier(target);
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  object->SetOptionSupplier(&supplier, nullptr);

  CComPtr<IDispatch> options;
  ASSERT_EQ(d->get_Options(&options), S_OK);
  EXPECT_EQ(supplier.chainedIndex, 3);
  ASSERT_EQ(target->received.vt, VT_DISPATCH) << "the chain row's object gets the collection";
  EXPECT_EQ(Identity(target->received.pdispVal), Identity(options));
  ASSERT_EQ(CountOf(options), 1) << "a row that is not defined gets no definition";
  CComPtr<IDispatch> def = ItemOf(options, 0);
  EXPECT_EQ(TextOf(PropertyOf(def, u"ID")), u"Colour");
  EXPECT_EQ(TextOf(PropertyOf(def, u"Name")), u"Subject");
  EXPECT_EQ(TextOf(PropertyOf(def, u"Description")), u"") << "no description string";
  EXPECT_EQ(TextOf(PropertyOf(def, u"DataFormat")), u"rgb");
  EXPECT_EQ(PropertyOf(def, u"Enabled").boolVal, VARIANT_FALSE);
  EXPECT_EQ(PropertyOf(def, u"Type").lVal, 4);

  CComPtr<IDispatch> choices;
  ASSERT_EQ(d->get_ChoiceValues(CComVariant(u"Colour"), VARIANT_FALSE, &choices), S_OK);
  ASSERT_EQ(CountOf(choices), 2);
  CComPtr<IDispatch> first = ItemOf(choices, 0), second = ItemOf(choices, 1);
  EXPECT_EQ(TextOf(PropertyOf(first, u"ID")), u"Subject of this mail");
  EXPECT_EQ(TextOf(PropertyOf(first, u"IsValueOfOption")), u"Colour");
  EXPECT_EQ(StreamBytesOf(PropertyOf(first, u"XValue")), TextStream(u"Rename"));
  CComVariant id = PropertyOf(second, u"ID");
  EXPECT_EQ(id.vt, VT_I2);
  EXPECT_EQ(id.iVal, 7);
  EXPECT_EQ(StreamBytesOf(PropertyOf(second, u"XValue")), TextStream(u"Rename this mail"));
  CComPtr<IDispatch> none;
  ASSERT_EQ(d->get_ChoiceValues(CComVariant(u"colour"), VARIANT_FALSE, &none), S_OK);
  EXPECT_EQ(CountOf(none), 0) << "names compare exactly";
  object->DetachOptionSupplier();
}
