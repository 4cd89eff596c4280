// The decoder object: a fresh decoder's properties and interfaces, the text and version
// properties, options, Charset and DebugPrint, the injection rule at the puts, the dirty flag
// with InitNew, event 4 of the accessor events, and SetModified through an embedded chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/CDispatchHelper.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "model/DecoderPlugin.h"
#include "platform/ComBstr.h"
#include "platform/DebugOutput.h"
#include "platform/ErrorInfo.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "support/LateBound.h"
#include "support/RegisteredComponent.h"

using testsupport::LateBound;

namespace {

// A decoder as the class object makes it, with the test's reference.
CComPtr<IMimeDecoder> NewDecoder(CMimeDecoder** object = nullptr) {
  CComObject<CMimeDecoder>* decoder = nullptr;
  EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&decoder), S_OK);
  // The smart pointer takes the first reference. The plain pointer handed out through object
  // carries none, so it is valid only as long as the caller keeps the returned interface.
  CComPtr<IMimeDecoder> face(decoder);
  if (object) *object = decoder;
  return face;
}

// A null BSTR counts as empty text, and a VARIANT of another type gives a marker that matches no
// expected value.
std::u16string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR) return u"<not a text>";
  return std::u16string(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
}

// GetErrorInfo takes the error object off the thread, so a second call without a new error returns
// an empty text.
std::u16string ThreadErrorText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  CComBSTR text;
  info->GetDescription(&text);
  return std::u16string(text ? static_cast<const OLECHAR*>(text) : u"", text.Length());
}

// A host sink of the accessor events: records each call's DISPID and arguments.
class CAccessorSink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  using InterfaceMap = ComInterfaceMap<IDispatch>;

  struct Call {
    DISPID dispid;
    std::vector<CComVariant> args;  // in calling order
  };

  // The name and type queries are not needed: the events arrive through Invoke with their DISPID.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Call call{dispid, {}};
    EXPECT_EQ(flags, DISPATCH_METHOD);
    // COM passes arguments in reverse, so the loop runs from the last index down to 0. With two
    // arguments it stores rgvarg[1] first and rgvarg[0] second. The copies hold references on any
    // objects passed.
    for (UINT i = params->cArgs; i-- > 0;) call.args.emplace_back(params->rgvarg[i]);
    calls.push_back(call);
    // The call is recorded before the failure is returned, so a failing sink can still be checked
    // for what it received.
    return failing ? E_FAIL : S_OK;
  }

  std::vector<Call> calls;
  bool failing = false;
};

// Returns the sink with one reference that the caller has to release.
CComObject<CAccessorSink>* NewSink() {
  CComObject<CAccessorSink>* sink = nullptr;
  EXPECT_EQ(CComObject<CAccessorSink>::CreateInstance(&sink), S_OK);
  sink->AddRef();
  return sink;
}

// Finds the connection point for the event interface and connects the sink to it. From then on the
// connection holds the sink, independently of the test's own reference.
DWORD Advise(IMimeDecoder* decoder, REFIID events, IUnknown* sink) {
  CComQIPtr<IConnectionPointContainer> container(decoder);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(events, &point), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  return cookie;
}

}  // namespace

TEST(Decoder, FreshDecoderProperties) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  using Get = HRESULT (IMimeDecoder::*)(VARIANT*);
  // Member pointers let one loop check all these getters; the name goes into the failure message.
  // On a fresh decoder they succeed and answer VT_EMPTY, so an unset field is not an error.
  const std::pair<const char*, Get> emptyFields[] = {
      {"ReturnPath", &IMimeDecoder::get_ReturnPath},
      {"ReplyTo", &IMimeDecoder::get_ReplyTo},
      {"From", &IMimeDecoder::get_From},
      {"Sender", &IMimeDecoder::get_Sender},
      {"ResentReplyTo", &IMimeDecoder::get_ResentReplyTo},
      {"ResentFrom", &IMimeDecoder::get_ResentFrom},
      {"ResentSender", &IMimeDecoder::get_ResentSender},
      {"Date", &IMimeDecoder::get_Date},
      {"ResentDate", &IMimeDecoder::get_ResentDate},
      {"To", &IMimeDecoder::get_To},
      {"CC", &IMimeDecoder::get_CC},
      {"BCC", &IMimeDecoder::get_BCC},
      {"ReturnReceiptTo", &IMimeDecoder::get_ReturnReceiptTo},
      {"MessageID", &IMimeDecoder::get_MessageID},
  };
  for (const auto& [name, get] : emptyFields) {
    CComVariant v;
    EXPECT_EQ((d->*get)(&v), S_OK) << name;
    EXPECT_EQ(v.vt, VT_EMPTY) << name;
  }
  // The two subject properties differ from the fields above: unset, they answer an empty text and
  // not VT_EMPTY.
  for (Get get : {&IMimeDecoder::get_Subject, &IMimeDecoder::get_SubjectRaw}) {
    CComVariant v;
    EXPECT_EQ((d->*get)(&v), S_OK);
    EXPECT_EQ(TextOf(v), u"");
  }
  // The start values differ from the expected 1 and 0, so a getter that wrote nothing would be
  // noticed. The two flags below start out reversed for the same reason.
  LONG major = 0, minor = -1;
  EXPECT_EQ(d->get_MajorMimeVersion(&major), S_OK);
  EXPECT_EQ(d->get_MinorMimeVersion(&minor), S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  VARIANT_BOOL interpret = VARIANT_FALSE, collect = VARIANT_TRUE;
  EXPECT_EQ(d->get_InterpretEmbeddedMails(&interpret), S_OK);
  EXPECT_EQ(d->get_CollectRawStream(&collect), S_OK);
  EXPECT_EQ(interpret, VARIANT_TRUE);
  EXPECT_EQ(collect, VARIANT_FALSE);
  CComQIPtr<IPersistStreamInit> persist(d);
  ASSERT_TRUE(persist);
  // S_FALSE is the answer for an object without changes; S_OK would mean modified.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER size{};
  EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_MimeDecoder);
}

TEST(Decoder, AnswersItsInterfacesOnly) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  struct Case {
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {&IID_IMimeDecoder, S_OK},
      {&IID_IDispatch, S_OK},
      {&IID_IConnectionPointContainer, S_OK},
      {&IID_IPersistStream, S_OK},
      {&IID_IPersistStreamInit, S_OK},
      {&IID_IContextMenu, S_OK},
      {&IID_ISupportErrorInfo, S_OK},
      {&IID_IPersist, E_NOINTERFACE},
      {&IID_IMailAddress, E_NOINTERFACE},
      {&IID_IStream, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(d->QueryInterface(*c.iid, reinterpret_cast<void**>(&face)), c.expected);
  }
  CComQIPtr<ISupportErrorInfo> support(d);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMimeDecoder), S_OK);
  // Rich error texts are announced for the two automation interfaces and not for the persistence
  // one.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPersistStream), S_FALSE);
  // Both connection points are there.
  CComQIPtr<IConnectionPointContainer> container(d);
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID__IMimeDecoderEvents, &point), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(DIID__IAccessorEvents, &point), S_OK);
  // An interface that is no event source of the decoder gets the standard refusal.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
}

TEST(Decoder, TextPropertiesAndVersions) {
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  // The raw put stores the encoded word as it is and decoding happens on reading: =FC and =DF are
  // ü and ß in ISO-8859-1.
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"=?iso-8859-1?Q?Gr=FC=DFe?=")), S_OK);
  CComVariant raw, decoded;
  ASSERT_EQ(d->get_SubjectRaw(&raw), S_OK);
  ASSERT_EQ(d->get_Subject(&decoded), S_OK);
  EXPECT_EQ(TextOf(raw), u"=?iso-8859-1?Q?Gr=FC=DFe?=");
  EXPECT_EQ(TextOf(decoded), u"Gr\u00fc\u00dfe");

  // Subject puts encode with the decoder's charset and read back as given.
  ASSERT_EQ(d->put_Charset(CComVariant(u"utf-8")), S_OK);
  ASSERT_EQ(d->put_Subject(CComVariant(u"Caf\u00e9 \u20ac")), S_OK);
  ASSERT_EQ(d->get_SubjectRaw(&raw), S_OK);
  // The search is tied to position 0, so this is a prefix check. The charset set as utf-8 appears
  // in upper case, and B marks Base64.
  EXPECT_EQ(TextOf(raw).rfind(u"=?UTF-8?B?", 0), 0u);
  ASSERT_EQ(d->get_Subject(&decoded), S_OK);
  EXPECT_EQ(TextOf(decoded), u"Caf\u00e9 \u20ac");

  // Message-ID: any value becomes its text; VT_NULL unsets it again.
  CComVariant id;
  // The number 42 is stored as the text 42, unlike in put_Charset, which accepts no number.
  ASSERT_EQ(d->put_MessageID(CComVariant(42)), S_OK);
  ASSERT_EQ(d->get_MessageID(&id), S_OK);
  EXPECT_EQ(TextOf(id), u"42");
  CComVariant null;
  null.vt = VT_NULL;
  ASSERT_EQ(d->put_MessageID(null), S_OK);
  ASSERT_EQ(d->get_MessageID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_EMPTY);

  // Versions take any value; each put marks the decoder modified.
  ASSERT_EQ(d->put_MajorMimeVersion(-7), S_OK);
  LONG major = 0;
  ASSERT_EQ(d->get_MajorMimeVersion(&major), S_OK);
  EXPECT_EQ(major, -7);
  EXPECT_TRUE(object->m_bDirty);
  // A null out pointer is answered with an error code and is not written through.
  EXPECT_EQ(d->get_MajorMimeVersion(nullptr), E_POINTER);
  EXPECT_EQ(d->get_Subject(nullptr), E_POINTER);
}

TEST(Decoder, OptionsCharsetAndDebugPrint) {
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  ASSERT_EQ(d->put_InterpretEmbeddedMails(2), S_OK);  // any non-zero value sets it
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(d->get_InterpretEmbeddedMails(&flag), S_OK);
  // The 2 put above reads back as VARIANT_TRUE, which is -1: the option keeps a yes or no and not
  // the number given.
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(d->put_CollectRawStream(VARIANT_TRUE), S_OK);
  ASSERT_EQ(d->get_CollectRawStream(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(d->put_InterpretEmbeddedMails(VARIANT_FALSE), S_OK);
  ASSERT_EQ(d->get_InterpretEmbeddedMails(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_FALSE(object->m_bDirty) << "options are no change of the message";

  ASSERT_EQ(d->put_Charset(CComVariant(u"iso-8859-2")), S_OK);
  // A refused charset leaves the earlier one in place, as the next line checks.
  EXPECT_EQ(d->put_Charset(CComVariant(5)), E_INVALIDARG);
  EXPECT_EQ(object->m_strCharset, "iso-8859-2");

  DebugOutputCapture capture;
  ASSERT_EQ(d->DebugPrint(CComBSTR(u"hello")), S_OK);
  // A null text prints as an empty line. Each call ends its output with a newline, hence "hello\n"
  // followed by "\n".
  ASSERT_EQ(d->DebugPrint(nullptr), S_OK);
  EXPECT_EQ(capture.Text(), "hello\n\n");
}

// A text stored verbatim in a header line must not start a new line or end the header; the
// refused put leaves value and dirty state alone and says why.
TEST(Decoder, PutsRefuseTextsThatWouldStartAHeaderLine) {
  // A line break passes only if a space or tab follows and the continued line has some content.
  // "folded\r\n continued" meets both conditions. "blank line\r\n \r\nbody" has a continuation of
  // one space, and "ends folded\r\n " stops after the space, so both are refused.
  struct Case {
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {u"plain", true},
      {u"folded\r\n continued", true},
      {u"folded\n\tcontinued", true},
      {u"two\r\nBcc: victim@example.org", false},
      {u"bare\rCR", false},
      {u"blank line\r\n \r\nbody", false},
      {u"ends with a line end\r\n", false},
      {u"ends folded\r\n ", false},
  };
  using Put = HRESULT (IMimeDecoder::*)(VARIANT);
  using Get = HRESULT (IMimeDecoder::*)(VARIANT*);
  // These two properties store their text without encoding it, so the same table applies to both.
  const std::pair<Put, Get> fields[] = {
      {&IMimeDecoder::put_SubjectRaw, &IMimeDecoder::get_SubjectRaw},
      {&IMimeDecoder::put_MessageID, &IMimeDecoder::get_MessageID},
  };
  for (const auto& [put, get] : fields) {
    for (const Case& c : cases) {
      CMimeDecoder* object = nullptr;
      CComPtr<IMimeDecoder> d = NewDecoder(&object);
      ASSERT_EQ((d->*put)(CComVariant(u"before")), S_OK);
      // The put of "before" marked the decoder modified. Clearing the flag ties the checks below
      // to the put under test.
      object->m_bDirty = false;
      // Removes any error object left on the thread, so that a text found afterwards must come
      // from this put.
      SetErrorInfo(0, nullptr);
      HRESULT hr = (d->*put)(CComVariant(c.text));
      CComVariant now;
      ASSERT_EQ((d->*get)(&now), S_OK);
      if (c.accepted) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(TextOf(now), c.text);
        EXPECT_TRUE(object->m_bDirty);
      } else {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_EQ(TextOf(now), u"before");
        EXPECT_FALSE(object->m_bDirty);
        EXPECT_NE(ThreadErrorText(), u"");
      }
    }
  }
  // The Subject put encodes line ends away, so it takes any text.
  CComPtr<IMimeDecoder> d = NewDecoder();
  ASSERT_EQ(d->put_Subject(CComVariant(u"two\r\nBcc: victim@example.org")), S_OK);
  CComVariant raw;
  ASSERT_EQ(d->get_SubjectRaw(&raw), S_OK);
  // Looks for a line break directly before the B. A folded break, which has white space after it,
  // would not match.
  EXPECT_EQ(TextOf(raw).find(u"\r\nB"), std::u16string::npos);
  // The charset goes into a Content-Type parameter verbatim.
  EXPECT_EQ(d->put_Charset(CComVariant(u"utf-8\r\nX-Evil: 1")), E_INVALIDARG);
}

TEST(Decoder, InitNewResetsHeaderValuesOnly) {
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"s")), S_OK);
  ASSERT_EQ(d->put_MessageID(CComVariant(u"<id@x>")), S_OK);
  ASSERT_EQ(d->put_Date(CComVariant(40000.5, VT_DATE)), S_OK);
  ASSERT_EQ(d->put_MinorMimeVersion(3), S_OK);
  ASSERT_EQ(d->put_Charset(CComVariant(u"utf-8")), S_OK);
  // A fresh decoder has no Received entries, so one is added directly to show that InitNew empties
  // the list too.
  object->m_Received.push_back(ReceivedEntry{});
  CComQIPtr<IPersistStreamInit> persist(d);
  // S_OK here means modified, as a result of the puts above.
  ASSERT_EQ(persist->IsDirty(), S_OK);
  ASSERT_EQ(persist->InitNew(), S_OK);
  EXPECT_FALSE(object->m_Subject.IsSet());
  EXPECT_FALSE(object->m_MessageID.IsSet());
  EXPECT_FALSE(object->m_Date.IsSet());
  EXPECT_EQ(object->m_lMinorVersion, 0);
  EXPECT_TRUE(object->m_Received.empty());
  // Dirty flag and charset stay as they were.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  EXPECT_EQ(object->m_strCharset, "utf-8");
}

TEST(Decoder, SubjectPutFiresAccessorEventFourOnce) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComObject<CAccessorSink>* first = NewSink();
  CComObject<CAccessorSink>* second = NewSink();
  // The failing sink is connected ahead of the other one, so the second still has to be reached
  // after the first has answered E_FAIL.
  first->failing = true;  // a failing sink keeps nobody else from the event
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(first));
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(second));

  // Of the four puts that follow, the two to Subject fire the event. SubjectRaw changes the same
  // field but stays silent, so a sink counts 2 calls.
  ASSERT_EQ(d->put_Subject(CComVariant(u"one")), S_OK);
  ASSERT_EQ(d->put_Subject(CComVariant(u"two")), S_OK);
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"raw")), S_OK);
  ASSERT_EQ(d->put_MessageID(CComVariant(u"<id@x>")), S_OK);
  for (CAccessorSink* sink :
       {static_cast<CAccessorSink*>(first), static_cast<CAccessorSink*>(second)}) {
    ASSERT_EQ(sink->calls.size(), 2u) << "one event per Subject put, none for other puts";
    for (const auto& call : sink->calls) {
      EXPECT_EQ(call.dispid, 4);
      ASSERT_EQ(call.args.size(), 2u);
      ASSERT_EQ(call.args[0].vt, VT_DISPATCH);
      // Compares object identity and not pointer values, since the event may pass another
      // interface of the same decoder.
      EXPECT_TRUE(CComPtr<IUnknown>(call.args[0].pdispVal).IsEqualObject(d));
      EXPECT_EQ(call.args[1].vt, VT_EMPTY);
    }
  }
  // The recorded arguments hold the decoder, which holds the sinks.
  first->calls.clear();
  second->calls.clear();
  // Gives back the references from NewSink. The connections keep the sinks until the decoder goes,
  // so the recorded arguments had to be cleared first to let the decoder go at all.
  first->Release();
  second->Release();
}

TEST(Decoder, AccessorSinksAreAskedForIDispatch) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComQIPtr<IConnectionPointContainer> container(d);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IAccessorEvents, &point), S_OK);
  // An object without IDispatch cannot connect.
  CComPtr<IStream> notASink(new CISSHelper(true));
  // The 7 makes visible that a refused Advise sets the cookie to 0 and does not leave it as it
  // was.
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(notASink, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
}

namespace {

// Decoders whose own save is scripted, so the write-back into the parent's part can be seen
// without the message writer.
class CScriptedSaveDecoder : public CMimeDecoder {
 public:
  // Writes the scripted text in place of a real message. The check on clearDirty states the rule
  // for write-backs: saving into the parent's part must not reset the decoder's own modified flag.
  HRESULT Save(IStream* stream, BOOL clearDirty) override {
    ++saves;
    EXPECT_FALSE(clearDirty);
    // The attempt is counted first and fails before any byte is written.
    if (failSave) return E_FAIL;
    return stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  }
  using CMimeDecoder::Save;

  std::string text = "saved";
  bool failSave = false;
  int saves = 0;
};

// Copies the bytes from the buffer without calling Read, so a later check of the read position
// sees what the decoder left behind.
std::string Content(CISSHelper& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// Returns the decoder with one reference that the caller has to release.
CComObject<CScriptedSaveDecoder>* NewScripted() {
  CComObject<CScriptedSaveDecoder>* d = nullptr;
  EXPECT_EQ(CComObject<CScriptedSaveDecoder>::CreateInstance(&d), S_OK);
  d->AddRef();
  return d;
}

}  // namespace

TEST(Decoder, SetModifiedRunsUpAnEmbeddedChain) {
  CComObject<CScriptedSaveDecoder>* top = NewScripted();
  CComObject<CScriptedSaveDecoder>* middle = NewScripted();
  CComObject<CScriptedSaveDecoder>* inner = NewScripted();
  CISSHelper middlePart, innerPart;
  // The lengths 15 and 14 count the characters without the terminating null.
  middlePart.Write("old middle part", 15, nullptr);
  innerPart.Write("old inner part", 14, nullptr);
  // Links the three levels: middle is stored in a part of top, and inner in a part of middle. The
  // streams are locals of the test, so the chain has to be gone before the test ends.
  middle->AttachToParentPart(top, &middlePart);
  inner->AttachToParentPart(middle, &innerPart);
  // Gives the outermost and the innermost decoder a verbatim copy, so the loop below can see it
  // dropped at both ends of the chain.
  top->m_pRawInput = CComPtr<IStream>(new CISSHelper(true));
  inner->m_pRawInput = CComPtr<IStream>(new CISSHelper(true));
  middle->text = "middle message";
  inner->text = "inner message";

  // The chain holds its parents: the caller's references can go first.
  top->Release();
  middle->Release();
  // One change at the innermost level is the sole trigger for everything checked below.
  ASSERT_EQ(inner->put_MessageID(CComVariant(u"<changed@x>")), S_OK);

  // Parent() returns plain pointers. They stay valid because inner holds the levels above it,
  // until its release at the end.
  CMimeDecoder* m = inner->Parent();
  ASSERT_NE(m, nullptr);
  CMimeDecoder* t = m->Parent();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Parent(), nullptr);
  for (CMimeDecoder* d : {static_cast<CMimeDecoder*>(inner), m, t}) {
    EXPECT_TRUE(d->m_bDirty);
    EXPECT_FALSE(d->m_pRawInput) << "the verbatim copy no longer stands for the message";
  }
  // Each embedded message wrote itself into its parent's part, innermost first.
  EXPECT_EQ(Content(innerPart), "inner message");
  EXPECT_EQ(Content(middlePart), "middle message");
  // The rewritten part is left at its start, so the next reader gets the whole message.
  EXPECT_EQ(innerPart.GetReadPos(), 0u);
  EXPECT_EQ(inner->saves, 1);
  // The casts are valid because NewScripted made all the decoders of this chain.
  EXPECT_EQ(static_cast<CScriptedSaveDecoder*>(m)->saves, 1);
  EXPECT_EQ(static_cast<CScriptedSaveDecoder*>(t)->saves, 0) << "a top-level decoder has no part";
  // Drops the last reference of the test. With inner the levels above it go too, while the part
  // streams still exist.
  inner->Release();
}

TEST(Decoder, SetModifiedStopsAtAFailedParseAndKeepsPartsAFailedSaveCannotRewrite) {
  CComObject<CScriptedSaveDecoder>* parent = NewScripted();
  CComObject<CScriptedSaveDecoder>* child = NewScripted();
  CISSHelper part;
  part.Write("old part", 8, nullptr);
  child->AttachToParentPart(parent, &part);

  // A failing write-back leaves the part's previous content rather than an empty part.
  child->failSave = true;
  child->SetModified();
  // A failed save does not stop the walk: the child and its parent are both marked modified.
  EXPECT_TRUE(child->m_bDirty);
  EXPECT_TRUE(parent->m_bDirty);
  EXPECT_EQ(Content(part), "old part");

  // The walk ends at a decoder whose last load failed.
  parent->m_bDirty = false;
  child->m_bDirty = false;
  // From here the parent counts as a decoder whose load failed, while the child can save again.
  parent->m_bParseFailed = true;
  child->failSave = false;
  child->SetModified();
  EXPECT_TRUE(child->m_bDirty);
  EXPECT_FALSE(parent->m_bDirty);
  // The child still writes itself into the part although the parent is not marked: the failed
  // parse stops the walk at the parent and not before it.
  EXPECT_EQ(Content(part), "saved");

  // And a decoder whose own last load failed marks nothing at all.
  child->m_bDirty = false;
  child->m_bParseFailed = true;
  // With a verbatim copy in place, the test can show that it survives a change when the decoder's
  // own load failed.
  child->m_pRawInput = CComPtr<IStream>(new CISSHelper(true));
  // The put reports success and changes the value; what is left out is the marking, here and
  // further up the chain.
  ASSERT_EQ(child->put_SubjectRaw(CComVariant(u"changed")), S_OK);
  EXPECT_FALSE(child->m_bDirty);
  EXPECT_TRUE(child->m_pRawInput);
  CComVariant subject;
  ASSERT_EQ(child->get_SubjectRaw(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"changed") << "the change itself is made";
  child->Release();
  parent->Release();
}

TEST(Decoder, BodyViewAndHostSeams) {
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  CComVariant body;
  EXPECT_EQ(d->get_Body(&body), S_OK);  // the body view is built
  EXPECT_EQ(body.vt, VT_DISPATCH);
  EXPECT_EQ(d->put_Body(CComVariant(5)), E_FAIL) << "only a text can be a body";
  // After a failed load the body getter still succeeds but answers VT_EMPTY. The variable held an
  // object until now, so the getter must have replaced it.
  object->m_bParseFailed = true;
  EXPECT_EQ(d->get_Body(&body), S_OK);
  EXPECT_EQ(body.vt, VT_EMPTY);
  // The 7 shows that the 0 was really written. The count also succeeds with nothing to count after
  // a failed parse.
  LONG count = 7;
  EXPECT_EQ(d->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  CComQIPtr<IContextMenu> menu(d);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->QueryContextMenu(nullptr, 0, 0, 0, 0), S_OK) << "no menu takes no item";
}

// Address objects are made by ProgID: without the classes registered an address get fails
// and leaves the caller's VARIANT alone.
TEST(Decoder, AddressGetsFailWhenTheAddressClassesAreNotRegistered) {
  // Empties the registry first, so registrations made by an earlier test cannot let the gets
  // succeed.
  RegistryReset();
  CComPtr<IMimeDecoder> d = NewDecoder();
  // The puts work without the address classes, as they store the value and create no address
  // object; the gets need one.
  ASSERT_EQ(d->put_To(CComVariant(u"a@example.org")), S_OK);
  ASSERT_EQ(d->put_Sender(CComVariant(u"a@example.org")), S_OK);
  // The value 17 is a marker: after two failed gets its type and number must both be unchanged.
  CComVariant out(17);
  EXPECT_EQ(d->get_To(&out), E_FAIL);
  EXPECT_EQ(d->get_Sender(&out), E_FAIL);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 17);
}

// A script's view of the decoder: created by ProgID and driven by member names only.
TEST(Decoder, ScriptSetsAndReadsEveryHeaderPropertyByName) {
  // Registration has to succeed before the ProgID can be turned into an object.
  testsupport::RegisteredComponent component;
  ASSERT_EQ(component.RegisterResult(), S_OK);
  CComPtr<IDispatch> object;
  ASSERT_EQ(CreateDispatchFromProgID(object, "Tessaravine.Decoder"), S_OK);
  LateBound decoder(object);

  // These properties hold one address, so the get returns an address object whose Address property
  // can be read directly.
  const char16_t* singles[] = {u"ReturnPath", u"ReplyTo", u"Sender", u"ResentSender"};
  for (const char16_t* name : singles) {
    // Narrows the name character by character for the failure message, which works because the
    // names are plain ASCII.
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)).c_str());
    ASSERT_TRUE(decoder.Put(name, CComVariant(u"one@example.org")).ok());
    testsupport::LateResult got = decoder.Get(name);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(TextOf(LateBound(got.value).Get(u"Address").value), u"one@example.org");
  }

  // These properties hold address lists. A single text put in comes back as a collection with one
  // item, and the address is read from that item.
  const char16_t* lists[] = {
      u"From", u"To", u"CC", u"BCC", u"ResentFrom", u"ResentReplyTo", u"ReturnReceiptTo"};
  for (const char16_t* name : lists) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)).c_str());
    ASSERT_TRUE(decoder.Put(name, CComVariant(u"x@example.org")).ok());
    testsupport::LateResult got = decoder.Get(name);
    ASSERT_TRUE(got.ok());
    std::vector<CComVariant> items = LateBound(got.value).Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(TextOf(LateBound(items[0]).Get(u"Address").value), u"x@example.org");
  }

  // In an automation date the fraction is the time of day: .25 of 24 hours is 6 hours. The value
  // must survive the way in and out without a shift.
  const DATE when = 44000.25;  // 19 June 2020, 06:00
  for (const char16_t* name : {u"Date", u"ResentDate"}) {
    ASSERT_TRUE(decoder.Put(name, CComVariant(when, VT_DATE)).ok());
    testsupport::LateResult got = decoder.Get(name);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got.value.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(got.value.date, when);
  }

  ASSERT_TRUE(decoder.Put(u"Subject", CComVariant(u"Gr\u00fc\u00dfe")).ok());
  EXPECT_EQ(TextOf(decoder.Get(u"Subject").value), u"Gr\u00fc\u00dfe");
  // No charset has been set at this point, so the encoded word shows the default, ISO-8859-1 with
  // Q encoding.
  EXPECT_EQ(TextOf(decoder.Get(u"SubjectRaw").value).rfind(u"=?iso-8859-1?Q?", 0), 0u);
  ASSERT_TRUE(decoder.Put(u"SubjectRaw", CComVariant(u"raw text")).ok());
  // Subject and SubjectRaw are two views of one value: a raw text without encoded words reads the
  // same through both.
  EXPECT_EQ(TextOf(decoder.Get(u"Subject").value), u"raw text");
  ASSERT_TRUE(decoder.Put(u"MessageID", CComVariant(u"<id@example.org>")).ok());
  EXPECT_EQ(TextOf(decoder.Get(u"MessageID").value), u"<id@example.org>");

  ASSERT_TRUE(decoder.Put(u"MajorMimeVersion", CComVariant(2)).ok());
  ASSERT_TRUE(decoder.Put(u"MinorMimeVersion", CComVariant(u"5")).ok());  // coerced to long
  EXPECT_EQ(decoder.Get(u"MajorMimeVersion").value.lVal, 2);
  EXPECT_EQ(decoder.Get(u"MinorMimeVersion").value.lVal, 5);
  ASSERT_TRUE(decoder.Put(u"CollectRawStream", CComVariant(true)).ok());
  EXPECT_EQ(decoder.Get(u"CollectRawStream").value.boolVal, VARIANT_TRUE);
  EXPECT_TRUE(decoder.Put(u"Charset", CComVariant(u"utf-8")).ok());
  EXPECT_TRUE(decoder.Call(u"DebugPrint", {CComVariant(u"from a script")}).ok());

  // A refused text reaches the script as an exception with the reason.
  testsupport::LateResult refused =
      decoder.Put(u"To", CComVariant(u"a@example.org\r\nBcc: b@example.org"));
  // In a late-bound call the HRESULT says only that an exception occurred; the actual reason is in
  // scode and the description.
  EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.scode, E_INVALIDARG);
  EXPECT_FALSE(refused.description.empty());
  // The list still holds the address put in the loop above: a refused put does not clear or partly
  // replace the old value.
  std::vector<CComVariant> to = LateBound(decoder.Get(u"To").value).Items();
  ASSERT_EQ(to.size(), 1u);
  EXPECT_EQ(TextOf(LateBound(to[0]).Get(u"Address").value), u"x@example.org");
}

// The plug-in is looked for beside the component and on the system's library path only: a
// library planted in the working folder under the plug-in's name is never loaded. Every decoder
// shares the one search the process makes.
TEST(Decoder, PluginIsNeverTakenFromTheCurrentDirectory) {
  namespace fs = std::filesystem;
  // A small C library of the system stands in for the planted file (a copy of one of our
  // instrumented libraries would upset the sanitizers).
  HMODULE system = LoadLibraryFromFolders("libanl.so.1", {});
  // With no folders given, the library is looked up by name alone. Where the system lacks it there
  // is nothing to copy, so the test is skipped.
  if (!system) GTEST_SKIP() << "no libanl.so.1 on this system";
  char path[4096] = {};
  GetModuleFileNameA(system, path, sizeof path);
  FreeLibrary(system);
  // Makes sure the path really names that library before it is copied; an empty or unexpected path
  // skips the test too.
  if (std::string(path).find("libanl") == std::string::npos) GTEST_SKIP() << "libanl is " << path;
  // The random number keeps runs at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("tv-plugin-" + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  // Plants the file under the plug-in's name with and without the lib prefix, and with both
  // endings, so that a match on any of these forms would be caught.
  for (const char* name : {"libTessaPlg.so", "TessaPlg.so", "TessaPlg.dll"})
    fs::copy_file(path, folder / name, fs::copy_options::overwrite_existing);
  const fs::path previous = fs::current_path();
  // Changes the working folder before the search and before the decoder is made, so both run with
  // the planted files in reach.
  fs::current_path(folder);
  // Runs a search of its own and returns the result by value. The result shared by the process may
  // date from an earlier test, when the working folder was another one.
  DecoderPlugin found = FindDecoderPlugin();
  // The control: the same file loads when its folder is named explicitly, so finding nothing above
  // cannot be due to an unusable file.
  HMODULE planted = LoadLibraryFromFolders("TessaPlg.dll", {folder.string()});
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  // Folder and working directory are put back before the first ASSERT, so a failure leaves neither
  // behind for later tests.
  fs::current_path(previous);
  fs::remove_all(folder);
  ASSERT_NE(planted, nullptr) << "the planted file loads from a folder that is searched";
  FreeLibrary(planted);
  EXPECT_EQ(found.module, nullptr);
  EXPECT_EQ(found.onLoaded, nullptr);
  // The decoder carries the module of the shared search, which is null when that search found no
  // plug-in.
  EXPECT_EQ(object->m_hPlugin, LoadDecoderPlugin().module);
  EXPECT_EQ(&LoadDecoderPlugin(), &LoadDecoderPlugin()) << "one search per process";
}
