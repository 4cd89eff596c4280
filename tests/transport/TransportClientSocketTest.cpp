// The ClientSocket object sending to a real SMTP server (aiosmtpd on 127.0.0.1): built and
// loaded messages whose lines begin with dots arrive line for line, the envelope comes from
// Sender or From and To, refusals give the outcomes they should with error information, two
// messages share one connection; plus its faces, and envelopes that would inject commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/CISSHelper.h"
#include "model/CMailAddress.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"
#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"
#include "support/LateBound.h"
#include "support/ProgramRun.h"
#include "support/RegisteredComponent.h"
#include "transport/CClientSocket.h"
#include "transport/SmtpPeers.h"

// Sends messages through a ClientSocket to a child SMTP server and compares what the server stored
// with what the decoder loaded or saves. A Decoder holds the message, Built and Decoder::Loaded
// fill it, and the ClientSocketSend fixture owns the server and a connected client. Send runs the
// steps in the order they need: PrepareSMTP, Save into the socket, GetResultSMTP. An SMTP failure
// shows as a FALSE result plus error information while the HRESULT stays S_OK, so the tests look
// at all three. Tests that need a peer's raw input, or a port where nobody listens, use
// ScriptedPeer instead.
TV_DEFINE_COMPONENT_MODULE()

using testsupport::LateBound;
using transporttest::RecordingServer;
using transporttest::ScriptedPeer;

namespace {

// Address lists come as Collection objects, which the decoder creates by ProgID: the
// component is registered for the whole program.
class ComponentEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The environment object is made before main runs, so the component is registered here and not
    // in a constructor: by now main has set TV_REGISTRY_FILE.
    m_component = std::make_unique<testsupport::RegisteredComponent>();
    ASSERT_EQ(m_component->RegisterResult(), S_OK);
  }
  // Unregisters while RUN_ALL_TESTS is still running, rather than whenever GoogleTest deletes the
  // environment.
  void TearDown() override { m_component.reset(); }

 private:
  std::unique_ptr<testsupport::RegisteredComponent> m_component;
};
// The initializer is what matters: it hands the environment to GoogleTest before main starts.
// GoogleTest owns the object and deletes it, so nothing here may.
testing::Environment* const kComponent =
    testing::AddGlobalTestEnvironment(new ComponentEnvironment);

std::string Fixture(const std::string& name) {
  return testsupport::ReadFileBytes(std::string(TV_TEST_DATA_DIR) + "/transport/" + name);
}

// Write leaves the position at the end, so the stream is wound back; without the Seek a Load would
// find no bytes. The raw pointer is used only while the holder keeps the stream alive.
CComPtr<IStream> StreamOf(const std::string& bytes) {
  CISSHelper* stream = new CISSHelper(true);
  CComPtr<IStream> holder(stream);
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return holder;
}

// The variant owns the BSTR and frees it when it goes. As a temporary argument it lives until the
// put it is passed to has returned.
CComVariant Text(const char16_t* text) {
  CComVariant v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

// The face holds the counted reference, and the raw object pointer is valid only as long as it
// does. The raw pointer is kept for Load and Save, which the tests call on the class itself.
// Copying a Decoder shares one message; it does not duplicate it.
struct Decoder {
  CComObject<CMimeDecoder>* object = nullptr;
  CComPtr<IMimeDecoder> face;

  Decoder() {
    EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
    face = static_cast<IMimeDecoder*>(object);
  }
  static Decoder Loaded(const std::string& text, bool verbatim) {
    Decoder d;
    // Set before Load, because a raw copy can only be collected while the source is being read.
    d.face->put_CollectRawStream(verbatim ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(d.object->Load(StreamOf(text)), S_OK);
    return d;
  }
  IDispatch* Dispatch() const { return static_cast<IDispatch*>(face.p); }
  CComPtr<IMimeBody> Body() const {
    CComVariant body;
    EXPECT_EQ(face->get_Body(&body), S_OK);
    // A variant of another type gives a null view, so pdispVal is never read from a union that
    // holds something else.
    CComQIPtr<IMimeBody> view(body.vt == VT_DISPATCH ? body.pdispVal : nullptr);
    return CComPtr<IMimeBody>(view.p);
  }
  // What SaveToFile writes.
  std::string Saved() const {
    // GetBuffer and GetSize belong to CISSHelper and not to IStream, hence the raw pointer next to
    // the holder. The bytes are copied into the string before the holder lets the stream go.
    CISSHelper* out = new CISSHelper(true);
    CComPtr<IStream> holder(out);
    EXPECT_EQ(object->Save(holder, FALSE), S_OK);
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
  }
};

Decoder Built(const char16_t* body) {
  Decoder d;
  d.face->put_From(Text(u"ann@x.test"));
  d.face->put_To(Text(u"bob@x.test"));
  d.face->put_Subject(Text(u"built"));
  CComBSTR value(body);
  EXPECT_EQ(d.Body()->put_Value(value), S_OK);
  return d;
}

// What a server stores of SMTP data: the final "." line gone, one dot less on dotted lines.
std::string Unstuffed(const std::string& data) {
  std::string text = data;
  // The size is tested first because size() - 3 would wrap for a shorter text and compare would
  // throw.
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, ".\r\n") == 0)
    text.resize(text.size() - 3);
  std::string out;
  // Starts true so that a dot opening the very first line is treated like any other.
  bool lineStart = true;
  for (char c : text) {
    // Drops only the dot that opens a line: for "..\r\n" the first dot goes, lineStart turns false
    // and the second stays, which gives ".\r\n".
    if (!(lineStart && c == '.')) out += c;
    lineStart = c == '\n';
  }
  return out;
}

// Unlike Unstuffed, this leaves the dots of all other lines alone. The dot must stand on a line of
// its own: "last\r\n.\r\n" becomes "last\r\n", while "last.\r\n" is returned as it is. A text that
// is nothing but the dot line has no line end before it and is handled first.
std::string WithoutFinalDotLine(std::string text) {
  if (text == ".\r\n") return std::string();
  if (text.size() >= 5 && text.compare(text.size() - 5, 5, "\r\n.\r\n") == 0)
    text.resize(text.size() - 3);
  return text;
}

// GetErrorInfo takes the error object off the thread, so a second call gives an empty text until
// something fails again. A test that checks the text twice must keep the first result.
std::u16string ErrorText() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::u16string();
  CComBSTR text;
  info->GetDescription(&text);
  return text.m_str ? std::u16string(text.m_str) : std::u16string();
}

// Cuts each unit to one char, so it is right for ASCII only; that is enough for searching and
// printing error texts.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class ClientSocketSend : public testing::Test {
 protected:
  void SetUp() override { Start({}); }
  // Separate from SetUp so that a derived fixture can start the server with refusals. A failed
  // ASSERT leaves only this function, but GoogleTest then skips the test body because SetUp had a
  // fatal failure.
  void Start(const std::vector<std::string>& refusals) {
    m_server = std::make_unique<RecordingServer>(refusals);
    ASSERT_TRUE(m_server->Error().empty()) << m_server->Error();
    ASSERT_EQ(CComObject<CClientSocket>::CreateInstance(&m_client), S_OK);
    // The face keeps the client alive; m_client stays beside it for Smtp(), which is reached
    // through the class.
    m_face = static_cast<IClientSocket*>(m_client);
    m_client->Smtp().SetTimeLimits(SmtpTimeLimits::All(2000));
    CComBSTR host(u"127.0.0.1");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(m_face->ConnectSMTP(host, m_server->Port(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE) << Narrow(ErrorText());
  }
  // The steps a script host takes; the outcome of the last step that ran.
  bool Send(const Decoder& d) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(m_face->PrepareSMTP(d.Dispatch(), &ok), S_OK);
    // A refused envelope ends the attempt before any content is written. The error text is left on
    // the thread for the caller to read.
    if (!ok) return false;
    // The client itself is the target of Save, so the message goes straight into the connection
    // and not through a buffer of the test.
    EXPECT_EQ(d.face->Save(static_cast<IDispatch*>(m_face.p), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // Overwrites ok, so the value returned is the server's verdict on the message and not the
    // success of the Save before it.
    EXPECT_EQ(m_face->GetResultSMTP(&ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  std::string OnlyContent() {
    auto messages = m_server->Messages();
    EXPECT_EQ(messages.size(), 1u);
    // The EXPECT above does not stop the test, so an empty list must be caught before messages[0]
    // is read.
    return messages.empty() ? std::string() : messages[0].content;
  }

  // Members go in reverse order: the face releases the client first, and only then is the server
  // process ended.
  std::unique_ptr<RecordingServer> m_server;
  CComObject<CClientSocket>* m_client = nullptr;
  CComPtr<IClientSocket> m_face;
};

TEST_F(ClientSocketSend, BuiltMessageArrivesAsTheCallerPutIt) {
  Decoder d = Built(u"first\r\n.\r\n.x\r\n..\r\nlast\r\n");
  ASSERT_TRUE(Send(d)) << Narrow(ErrorText());
  std::string got = OnlyContent();
  EXPECT_NE(got.find("\r\n\r\nfirst\r\n.\r\n.x\r\n..\r\nlast\r\n"), std::string::npos) << got;
  // Saved gives the stuffed form, where the body's "." line reads ".."; taking one dot off each
  // dotted line must give exactly what the server stored.
  EXPECT_EQ(got, Unstuffed(d.Saved()));
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(m_face->DisconnectSMTP(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
}

// Content written as it was read is stuffed once on the way, so the server stores the lines
// the file holds; the writer's own header lines stay as SaveToFile writes them.
TEST_F(ClientSocketSend, LoadedMessageArrivesAsItsFileHoldsIt) {
  struct Case {
    const char* fixture;
    bool verbatim;
  } cases[] = {
      {"dot-lines.eml", false},
      {"dot-lines.eml", true},
      {"dot-lines-terminated.eml", false},
      {"dot-lines-terminated.eml", true},
      {"dot-lines-two-parts.eml", false},
      {"dot-lines-two-parts.eml", true},
  };
  // One server records the whole loop, so the count must grow by one a case and back() is the
  // message just sent.
  size_t sent = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.fixture) + (k.verbatim ? " verbatim" : " written"));
    const std::string file = Fixture(k.fixture);
    Decoder d = Decoder::Loaded(file, k.verbatim);
    ASSERT_TRUE(Send(d)) << Narrow(ErrorText());
    auto messages = m_server->Messages();
    ASSERT_EQ(messages.size(), ++sent);
    const std::string& got = messages.back().content;
    // A verbatim message must match the file itself, a written one what the decoder saves; either
    // way without the closing dot line.
    if (k.verbatim)
      EXPECT_EQ(got, WithoutFinalDotLine(file));
    else
      EXPECT_EQ(got, WithoutFinalDotLine(d.Saved()));
    // Checks the dotted lines directly, since the comparison above would also hold if both sides
    // had lost them.
    EXPECT_NE(got.find("\r\n.x\r\n..\r\n"), std::string::npos) << got;
  }
}

// A verbatim copy: bare line ends go out as CR LF, a "." line inside is content, a copy
// without a "." line still ends the data, and one ending with "." ends with it once.
TEST_F(ClientSocketSend, VerbatimCopyEndsWithOneTerminator) {
  // In the first case "last" has no line end and gains one. In the second, "\r\r\n" is a bare CR
  // followed by CR LF, so it makes two line ends and with them the blank line after the headers.
  // In the third, the closing "." without a line end is taken as the terminator and not stored.
  struct Case {
    std::string file;
    std::string stored;
  } cases[] = {
      {"From: a@x.test\nTo: b@x.test\nSubject: lf\n\none\n.x\nlast",
       "From: a@x.test\r\nTo: b@x.test\r\nSubject: lf\r\n\r\none\r\n.x\r\nlast\r\n"},
      {"From: a@x.test\rTo: b@x.test\r\r\none\r..\r",
       "From: a@x.test\r\nTo: b@x.test\r\n\r\none\r\n..\r\n"},
      {"From: a@x.test\r\nTo: b@x.test\r\n\r\nbody\r\n.",
       "From: a@x.test\r\nTo: b@x.test\r\n\r\nbody\r\n"},
      {"From: a@x.test\r\nTo: b@x.test\r\n\r\nbefore\r\n.\r\nafter\r\n.\r\n",
       "From: a@x.test\r\nTo: b@x.test\r\n\r\nbefore\r\n.\r\nafter\r\n"},
  };
  size_t sent = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Decoder d = Decoder::Loaded(k.file, true);
    ASSERT_TRUE(Send(d)) << Narrow(ErrorText());
    auto messages = m_server->Messages();
    ASSERT_EQ(messages.size(), ++sent);
    EXPECT_EQ(messages.back().content, k.stored);
  }
}

// One part changed: it is written by the encoders (stuffed by them), the other as read.
TEST_F(ClientSocketSend, LoadedMessageWithOnePartChanged) {
  Decoder d = Decoder::Loaded(Fixture("dot-lines-two-parts.eml"), false);
  CComVariant first;
  ASSERT_EQ(d.Body()->get_Item(0, &first), S_OK);
  CComQIPtr<IMimeBody> part(first.pdispVal);
  ASSERT_TRUE(part);
  CComBSTR value(u"c1\r\n.z\r\n.\r\n..\r\nc1 end\r\n");
  ASSERT_EQ(part->put_Value(value), S_OK);
  ASSERT_TRUE(Send(d)) << Narrow(ErrorText());
  std::string got = OnlyContent();
  // Saved after the send: reading the envelope has parsed From and To, which changes how the
  // writer puts them.
  const std::string saved = d.Saved();
  // Must be fatal: if the text were absent, find below would give npos and replace would throw.
  ASSERT_NE(saved.find("c1\r\n..z\r\n..\r\n...\r\nc1 end"), std::string::npos) << saved;
  // Cuts the closing ".\r\n", three characters, which the server does not store.
  std::string expected = saved.substr(0, saved.size() - 3);
  // The 18 characters are the changed part's first four lines in stuffed form: 4 + 5 + 4 + 5 with
  // their line ends. Only this part is unstuffed, because the untouched one is saved without extra
  // dots.
  expected.replace(expected.find("c1\r\n..z\r\n..\r\n...\r\n"), 18, "c1\r\n.z\r\n.\r\n..\r\n");
  EXPECT_EQ(got, expected);
  EXPECT_NE(got.find("p2\r\n.y\r\n..\r\np2 end"), std::string::npos) << got;
}

TEST_F(ClientSocketSend, EnvelopeFromSenderOrFromAndTo) {
  Decoder withSender = Built(u"x\r\n");
  withSender.face->put_Sender(Text(u"sue@x.test"));
  withSender.face->put_To(Text(u"bob@x.test, cy@x.test"));
  ASSERT_TRUE(Send(withSender)) << Narrow(ErrorText());
  Decoder fromOnly = Built(u"y\r\n");
  ASSERT_TRUE(Send(fromOnly)) << Narrow(ErrorText());  // a second message, same connection
  auto messages = m_server->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].mailFrom, "sue@x.test");
  std::vector<std::string> recipients = messages[0].rcptTos;
  // Sorted because the order of the recipients is not what this test checks.
  std::sort(recipients.begin(), recipients.end());
  EXPECT_EQ(recipients, (std::vector<std::string>{"bob@x.test", "cy@x.test"}));
  EXPECT_EQ(messages[1].mailFrom, "ann@x.test");
  EXPECT_EQ(messages[1].rcptTos, (std::vector<std::string>{"bob@x.test"}));
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(m_face->DisconnectSMTP(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
}

class ClientSocketRefusals : public ClientSocketSend {
 protected:
  void SetUp() override {
    // Replaces the base SetUp, so only this one server is started. Each option is followed by the
    // address it refuses.
    Start({"--refuse-rcpt", "gone@x.test", "--refuse-sender", "blocked@x.test"});
  }
};

TEST_F(ClientSocketRefusals, RefusedRecipientsAndSender) {
  Decoder oneRefused = Built(u"x\r\n");
  oneRefused.face->put_To(Text(u"gone@x.test, bob@x.test"));
  // One accepted recipient is enough for success; the refused one is simply missing from the
  // stored envelope.
  EXPECT_TRUE(Send(oneRefused)) << Narrow(ErrorText());
  auto messages = m_server->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rcptTos, (std::vector<std::string>{"bob@x.test"}));

  Decoder allRefused = Built(u"x\r\n");
  allRefused.face->put_To(Text(u"gone@x.test"));
  EXPECT_FALSE(Send(allRefused));
  // 503 is SMTP's answer to a command out of sequence: with no recipient accepted, the server
  // turns down what follows.
  EXPECT_NE(Narrow(ErrorText()).find("503"), std::string::npos);

  // The server's 503 leaves its transaction open; a new connection sends the next one.
  VARIANT_BOOL ok = VARIANT_FALSE;
  m_face->DisconnectSMTP(&ok);
  CComBSTR host(u"127.0.0.1");
  ASSERT_EQ(m_face->ConnectSMTP(host, m_server->Port(), &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  Decoder refusedSender = Built(u"x\r\n");
  refusedSender.face->put_From(Text(u"blocked@x.test"));
  EXPECT_FALSE(Send(refusedSender));
  // Kept in a string because reading the error text clears it and two checks follow.
  std::string error = Narrow(ErrorText());
  EXPECT_NE(error.find("refused the sender <blocked@x.test>"), std::string::npos) << error;
  EXPECT_NE(error.find("553"), std::string::npos) << error;
  EXPECT_EQ(m_server->Messages().size(), 1u);
}

// Envelope addresses with a line break, as a caller's folded put leaves them in the address
// (a put cannot start a new header line, but may fold one): PrepareSMTP gives FALSE and
// nothing of the envelope goes out.
TEST(ClientSocketEnvelope, InjectionIsRefusedWithNothingSent) {
  // The cases hold functions, so each message is built inside the loop and a failing put is
  // reported under its own note.
  struct Case {
    std::function<Decoder()> make;
    const char* note;
  } cases[] = {
      {[] {
         Decoder d = Built(u"x\r\n");
         // The put itself succeeds; the address is refused only later, by PrepareSMTP.
         EXPECT_EQ(d.face->put_Sender(Text(u"sue@x.test\r\n RCPT TO:<evil@x.test>")), S_OK);
         return d;
       },
       "folded Sender"},
      {[] {
         Decoder d = Built(u"x\r\n");
         EXPECT_EQ(d.face->put_From(Text(u"ann@x.test\r\n\tRSET")), S_OK);
         return d;
       },
       "folded From"},
      {[] {
         Decoder d = Built(u"x\r\n");
         // The first recipient is good, so the absence of MAIL and RCPT below shows that the whole
         // list is checked before anything is sent.
         EXPECT_EQ(d.face->put_To(Text(u"bob@x.test, cy@x.test\r\n DATA")), S_OK);
         return d;
       },
       "folded second recipient"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.note);
    // A greeting and one answer are enough for ConnectSMTP to succeed. The doubled backslashes
    // reach the script as a backslash and a letter.
    ScriptedPeer peer({"send:220 peer\\r\\n", "line", "send:250 ok\\r\\n"});
    ASSERT_TRUE(peer.Error().empty()) << peer.Error();
    CComObject<CClientSocket>* client = nullptr;
    ASSERT_EQ(CComObject<CClientSocket>::CreateInstance(&client), S_OK);
    CComPtr<IClientSocket> face(static_cast<IClientSocket*>(client));
    client->Smtp().SetTimeLimits(SmtpTimeLimits::All(200));
    CComBSTR host(u"127.0.0.1");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(face->ConnectSMTP(host, peer.Port(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    Decoder d = k.make();
    EXPECT_EQ(face->PrepareSMTP(d.Dispatch(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_NE(Narrow(ErrorText()).find("line break or NUL"), std::string::npos);
    face->DisconnectSMTP(&ok);
    face.Release();
    // Stop waits for the child to exit, so the record can no longer grow when it is read.
    peer.Stop();
    std::string got = peer.Received();
    EXPECT_EQ(got.find("MAIL"), std::string::npos) << got;
    EXPECT_EQ(got.find("RCPT"), std::string::npos) << got;
  }
}

TEST(ClientSocketObject, FacesAndCallsWhileNotConnected) {
  CComObject<CClientSocket>* client = nullptr;
  ASSERT_EQ(CComObject<CClientSocket>::CreateInstance(&client), S_OK);
  CComPtr<IClientSocket> face(static_cast<IClientSocket*>(client));
  CComQIPtr<ISupportErrorInfo> support(face);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IClientSocket), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IStream), S_FALSE);
  CComQIPtr<IStream> stream(face);
  ASSERT_TRUE(stream);
  void* sequential = nullptr;
  // IStream derives from ISequentialStream, yet asking for the base by its own identifier is
  // refused.
  EXPECT_EQ(face->QueryInterface(IID_ISequentialStream, &sequential), E_NOINTERFACE);
  // Starts at a value other than zero, so the check below shows that a failing Write sets the
  // count.
  ULONG count = 7;
  EXPECT_EQ(stream->Write("x", 1, &count), E_FAIL);
  EXPECT_EQ(count, 0u);
  char byte;
  EXPECT_EQ(stream->Read(&byte, 1, &count), E_FAIL);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(face->GetResultSMTP(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(face->DisconnectSMTP(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);

  // By name, as a script host calls it: ConnectSMTP without a port takes 25.
  LateBound late(static_cast<IDispatch*>(face.p));
  // The .invalid domain is reserved and never resolves, so the call fails on any machine, with or
  // without a network.
  auto result = late.Call(u"ConnectSMTP", {CComVariant(Text(u"no-such-host.invalid"))});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value.vt, VT_BOOL);
  EXPECT_EQ(result.value.boolVal, VARIANT_FALSE);
  EXPECT_EQ(client->Smtp().GetPort(), 25u);
  EXPECT_NE(Narrow(ErrorText()).find("no-such-host.invalid"), std::string::npos);
  // A null name keeps server and port.
  EXPECT_EQ(face->ConnectSMTP(nullptr, 99, &ok), S_OK);
  EXPECT_EQ(client->Smtp().GetPort(), 25u);

  // A decoder without Sender and From, or with From and no To: FALSE with nothing sent.
  Decoder empty;
  EXPECT_EQ(face->PrepareSMTP(empty.Dispatch(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  Decoder noTo;
  noTo.face->put_From(Text(u"ann@x.test"));
  EXPECT_EQ(face->PrepareSMTP(noTo.Dispatch(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST(ClientSocketObject, CreatedByProgId) {
  // The ProgID with a version and the one without must lead to the same class, and creating it
  // goes through the registration that ComponentEnvironment made.
  for (const char16_t* progId : {u"Tessaravine.ClientSocket", u"Tessaravine.ClientSocket.1"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ClientSocket);
    CComPtr<IClientSocket> face;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClientSocket,
                               reinterpret_cast<void**>(&face)),
              S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(face->DisconnectSMTP(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
  }
}

TEST(ClientSocketObject, RefusedConnectionSaysSo) {
  // The peer is started only to obtain a port number that was free a moment ago and has no
  // listener once the peer has ended.
  ScriptedPeer gone({"close"});
  ASSERT_TRUE(gone.Error().empty()) << gone.Error();
  int port = gone.Port();
  {
    // Takes the peer's single connection so that its script can run to the end; whether the probe
    // succeeds does not matter.
    CSMTP probe("127.0.0.1", static_cast<ULONG>(port));
    probe.SetTimeLimits(SmtpTimeLimits::All(500));
    probe.Connect();
  }
  gone.Stop();
  CComObject<CClientSocket>* client = nullptr;
  ASSERT_EQ(CComObject<CClientSocket>::CreateInstance(&client), S_OK);
  CComPtr<IClientSocket> face(static_cast<IClientSocket*>(client));
  CComBSTR host(u"127.0.0.1");
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(face->ConnectSMTP(host, port, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  // 10061 is the Winsock code WSAECONNREFUSED, which the text carries next to the words.
  EXPECT_NE(Narrow(ErrorText()).find("connection refused (10061)"), std::string::npos);
}

}  // namespace
