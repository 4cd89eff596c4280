// Messages loaded end to end: from a file, from a caller's stream object and through
// IPersistStream::Load; what a repeated load keeps and replaces; the error report of a syntax
// error and of a fatal scanner error; the verbatim copy with and without CollectRawStream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "grammar/ParseDispatch.h"
#include "grammar/ParserInstance.h"
#include "grammar/ParserPool.h"
#include "model/FieldValueParse.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

const std::string kFirst =
    "Received: from a.example by b.example; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "From: ann@example.org\r\n"
    "To: bob@example.org\r\n"
    "Subject: first\r\n"
    "Message-ID: <one@example.org>\r\n"
    "MIME-Version: 1.0\r\n"
    "\r\n"
    "first body\r\n";

const std::string kSecond =
    "Received: from c.example by d.example; Tue, 2 Jan 2024 11:00:00 +0000\r\n"
    "To: carl@example.org\r\n"
    "Subject: second\r\n"
    "Message-ID: <two@example.org>\r\n"
    "\r\n"
    "second body\r\n";

// Line 3 holds a field where the Content-Type of line 2 still wants its ';'.
const std::string kSyntaxErrorInLine3 =
    "Subject: broken\r\nContent-Type: multipart/mixed\r\nX-Next: y\r\n\r\nrest of the text\r\n";
const std::string kSyntaxErrorText = "parse error, expecting `';'' \"X-Next\" in Line 3";

// Multipart nesting past the scanner's cap is a fatal scanner error.
std::string TooDeep() {
  std::string message;
  for (int i = 0; i < 101; ++i)
    message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
               std::to_string(i) + "\r\n";
  return message;
}

class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("tv-load-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++) + ".eml"))
                .string();
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

HRESULT LoadFile(Decoder& d, const std::string& path, VARIANT_BOOL* outcome) {
  return d.face->LoadFromFile(Bstr(path), outcome);
}

std::string RawTo(Decoder& d) { return d->m_To.kind == HeaderValueKind::Stream ? d->m_To.StreamBytes() : "<parsed>"; }

TEST(ModelLoad, FromAFileAndFromAStreamObject) {
  TempFile file(kFirst);
  Decoder d;
  VARIANT_BOOL outcome = VARIANT_FALSE;
  ASSERT_EQ(LoadFile(d, file.Path(), &outcome), S_OK);
  EXPECT_EQ(outcome, VARIANT_TRUE);
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "first");
  EXPECT_EQ(ValueOf(d.Body()), "first body\r\n");
  EXPECT_EQ(d->m_pInput, nullptr) << "the file is closed after the load";

  EXPECT_TRUE(d.LoadObject(kSecond + ".\r\n"));
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "second");
  EXPECT_EQ(ValueOf(d.Body()), "second body\r\n");
}

TEST(ModelLoad, FailuresOfEachEntryPoint) {
  Decoder d;
  ASSERT_EQ(d.Load(kFirst), S_OK);
  d->m_bParseFailed = true;
  EXPECT_EQ(d.persist->Load(nullptr), E_INVALIDARG);
  EXPECT_TRUE(d->m_bParseFailed) << "a null stream changes nothing";

  TempFile bad(kSyntaxErrorInLine3);
  VARIANT_BOOL outcome = VARIANT_TRUE;
  EXPECT_EQ(LoadFile(d, bad.Path(), &outcome), E_ABORT);
  EXPECT_EQ(outcome, VARIANT_FALSE);
  EXPECT_TRUE(d->m_bParseFailed);
  EXPECT_EQ(BodyText(d), "first body\r\n") << "the tree of the last message stays";
  CComVariant body;
  EXPECT_EQ(d.face->get_Body(&body), S_OK);
  EXPECT_EQ(body.vt, VT_EMPTY) << "but shows no view";

  EXPECT_FALSE(d.LoadObject(kSyntaxErrorInLine3));
  outcome = VARIANT_TRUE;
  EXPECT_EQ(d.face->Load(nullptr, &outcome), S_OK);
  EXPECT_EQ(outcome, VARIANT_FALSE);
}

// The two reset rules: the named loads start from an empty header, IPersistStream::Load merges.
TEST(ModelLoad, RepeatedLoadsKeepOrReplaceAsTheEntryPointSays) {
  TempFile first(kFirst), second(kSecond);
  struct Case {
    const char* name;
    bool resets;
    HRESULT (*load)(Decoder&, const TempFile&);
  };
  const Case cases[] = {
      {"LoadFromFile", true,
       [](Decoder& d, const TempFile& f) {
         VARIANT_BOOL ok = VARIANT_FALSE;
         return LoadFile(d, f.Path(), &ok);
       }},
      {"Load(StreamObject)", true,
       [](Decoder& d, const TempFile& f) { return d.LoadObject(FileText(f.Path())) ? S_OK : E_FAIL; }},
      {"IPersistStream::Load", false,
       [](Decoder& d, const TempFile& f) { return d.Load(FileText(f.Path())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoder d;
    d->m_bDirty = true;
    d->m_strCharset = "utf-8";
    ASSERT_EQ(c.load(d, first), S_OK);
    ASSERT_EQ(c.load(d, second), S_OK);
    EXPECT_EQ(d->m_Received.size(), c.resets ? 1u : 2u);
    EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "second");
    EXPECT_EQ(d.Get(&IMimeDecoder::get_MessageID), "<two@example.org>");
    EXPECT_EQ(d->m_From.IsSet(), !c.resets) << "From came with the first message only";
    // Both raw To texts, joined so that they still read as one list of addresses.
    EXPECT_EQ(RawTo(d), c.resets ? "carl@example.org" : "bob@example.org,\r\n\tcarl@example.org");
    EXPECT_EQ(ValueOf(d.Body()), "second body\r\n");
    EXPECT_TRUE(d->m_bDirty) << "loads leave the dirty flag alone";
    EXPECT_EQ(d->m_strCharset, "utf-8");
  }
}

TEST(ModelLoad, MimeVersionIsReplacedOnlyByAMessageThatHasIt) {
  Decoder d;
  ASSERT_EQ(d.Load("MIME-Version: 1.2\r\n\r\nx\r\n"), S_OK);
  EXPECT_EQ(d->m_lMinorVersion, 2);
  ASSERT_EQ(d.Load("Subject: no version\r\n\r\nx\r\n"), S_OK);
  EXPECT_EQ(d->m_lMinorVersion, 2);
  ASSERT_TRUE(d.LoadObject("Subject: no version\r\n\r\nx\r\n"));
  EXPECT_EQ(d->m_lMinorVersion, 0) << "InitNew set 1.0";
}

// Two raw To occurrences are one list of both addresses, joined by a comma.
TEST(ModelLoad, JoinedAddressListsReadAsOneList) {
  Decoder d;
  ASSERT_EQ(d.Load("To: a@example.org\r\nTo: b@example.org, c@example.org\r\n"
                   "Reply-To: r@example.org\r\nReply-To: s@example.org\r\n"
                   "cc: \r\ncc: d@example.org\r\n\r\nx\r\n"),
            S_OK);
  EXPECT_EQ(d->m_To.StreamBytes(), "a@example.org,\r\n\tb@example.org, c@example.org");
  EXPECT_EQ(d->m_ReplyTo.StreamBytes(), "r@example.org\r\n\ts@example.org")
      << "a single address field keeps the bare fold";
  EXPECT_EQ(d->m_Cc.StreamBytes(), "\r\n\td@example.org") << "an empty occurrence adds no comma";
  ASSERT_TRUE(d->ParseFieldValue("To", d->m_To, FALSE, ": "));
  ASSERT_EQ(d->m_To.kind, HeaderValueKind::Map);
  EXPECT_EQ(d->m_To.map().size(), 3u);
  EXPECT_EQ(d->m_To.map().count("b@example.org"), 1u);
}

TEST(ModelLoad, SyntaxErrorReportsItsTextAndLine) {
  Decoder d;
  ClearError();
  EXPECT_EQ(d.Load(kSyntaxErrorInLine3), E_ABORT);
  EXPECT_TRUE(d->m_bParseFailed);
  EXPECT_EQ(ErrorText(), kSyntaxErrorText);
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "broken") << "fields before the error stay";
  EXPECT_EQ(d->m_pInput, nullptr);

  // The same text as a nested field parse fails quietly and restores the decoder's flag.
  d->m_bParseFailed = false;
  ClearError();
  CHeaderValue target;
  EXPECT_EQ(ParseInternal(*d.object, StreamOf(kSyntaxErrorInLine3), target), E_ABORT);
  EXPECT_FALSE(d->m_bParseFailed);
  EXPECT_EQ(ErrorText(), "");
}

// A multipart body that never opens a part fails at the end of the text; its preamble goes to
// the grammar in runs of lines spread over many buffers.
TEST(ModelLoad, AParseErrorAfterALongRunOfBodyLinesNamesItsLineAndLastLine) {
  std::string message = "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
  for (int i = 1; i <= 5000; ++i) message += "preamble line " + std::to_string(i) + "\r\n";
  Decoder d;
  ClearError();
  EXPECT_EQ(d.Load(message), E_ABORT);
  EXPECT_EQ(ErrorText(),
            "parse error, expecting `tok_Delimiter' \"preamble line 5000\r\n\" in Line 5004");
}

TEST(ModelLoad, FatalScannerErrorReportsLineMinusOne) {
  Decoder d;
  ClearError();
  EXPECT_EQ(d.Load(TooDeep()), E_ABORT);
  EXPECT_TRUE(d->m_bParseFailed);
  EXPECT_EQ(ErrorText(), "multipart nesting too deep in Line -1");
  // The instance is free again: the next load works.
  EXPECT_EQ(d.Load(kFirst), S_OK);
  EXPECT_FALSE(d->m_bParseFailed);
}

// The verbatim copy: kept only with CollectRawStream, renewed by each top-level load, complete
// after a failed one, untouched by nested parses, and what a save writes.
TEST(ModelLoad, RawCopyFollowsCollectRawStream) {
  Decoder d;
  ASSERT_EQ(d.Load(kFirst), S_OK);
  EXPECT_EQ(d->m_pRawInput, nullptr);

  ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_TRUE), S_OK);
  ASSERT_EQ(d.Load(kFirst), S_OK);
  IStream* firstCopy = d->m_pRawInput;
  ASSERT_NE(firstCopy, nullptr);
  EXPECT_EQ(Bytes(firstCopy), kFirst);
  EXPECT_EQ(d.Save(), kFirst) << "an unchanged message is saved as it came";

  CHeaderValue target;
  ASSERT_EQ(ParseInternal(*d.object, StreamOf("Subject: nested\r\n\r\n"), target), S_OK);
  EXPECT_EQ(d->m_pRawInput, firstCopy) << "a nested parse leaves the copy alone";
  d->m_Date.SetKind(HeaderValueKind::Stream);
  d->m_Date.AppendText("Mon, 1 Jan 2024 10:00:00 +0000");
  CComVariant date;
  EXPECT_EQ(d.face->get_Date(&date), S_OK);
  EXPECT_EQ(date.vt, VT_DATE);
  EXPECT_EQ(Bytes(d->m_pRawInput), kFirst);

  ASSERT_EQ(d.Load(kSyntaxErrorInLine3), E_ABORT);
  ASSERT_NE(d->m_pRawInput, nullptr);
  EXPECT_EQ(Bytes(d->m_pRawInput), kSyntaxErrorInLine3) << "the bytes after the error included";

  ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_FALSE), S_OK);
  ASSERT_EQ(d.Load(kSecond), S_OK);
  EXPECT_EQ(d->m_pRawInput, nullptr) << "a load without the option drops the old copy";
}

// A fatal error leaves unread input too: the copy still holds all of it.
TEST(ModelLoad, RawCopyIsCompleteAfterAFatalError) {
  Decoder d;
  ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_TRUE), S_OK);
  const std::string message = TooDeep() + std::string(20000, 'z') + "\r\n";
  ASSERT_EQ(d.Load(message), E_ABORT);
  EXPECT_EQ(Bytes(d->m_pRawInput), message);
}

// Bare LF line ends are scanned as they are and written as CR LF.
TEST(ModelLoad, BareLineFeedsLoadAndSaveWithCrLf) {
  Decoder d;
  ASSERT_EQ(d.Load("Subject: lf only\nTo: x@example.org\n\nline one\nline two\n.\n"), S_OK);
  EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "lf only");
  EXPECT_EQ(ValueOf(d.Body()), "line one\nline two\n");
  const std::string saved = d.Save();
  EXPECT_NE(saved.find("\r\n\r\nline one\r\nline two\r\n"), std::string::npos) << saved;
}

// A text that ends without the end line "." loads as it is: its body gains no empty line, so
// saving and loading again gives the same message; a header still ends where the text does.
TEST(ModelLoad, TextWithoutEndLineLoadsAsWritten) {
  Decoder d;
  ASSERT_EQ(d.Load("Subject: s\r\n\r\nline\r\n"), S_OK);
  EXPECT_EQ(ValueOf(d.Body()), "line\r\n");
  const std::string saved = d.Save();
  Decoder again;
  ASSERT_EQ(again.Load(saved), S_OK);
  EXPECT_EQ(ValueOf(again.Body()), "line\r\n");
  EXPECT_EQ(again.Save(), saved);

  const char* truncated[] = {
      "Subject: header only\r\n",
      "Subject: no line end",
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\npart\r\n",
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX-A: a part header\r\n",
  };
  for (const char* text : truncated) {
    SCOPED_TRACE(text);
    Decoder t;
    EXPECT_EQ(t.Load(text), S_OK);
  }
  Decoder multipart;
  ASSERT_EQ(multipart.Load(truncated[2]), S_OK);
  // The last line end of an unclosed multipart's last part counts as the delimiter's, as a
  // close delimiter's would (Python's email package reads it so too).
  EXPECT_EQ(ValueOf(Part(multipart.Body(), 0)), "part");

  // A header and its empty line, then the end of the text: the body is empty, and stays so.
  Decoder empty;
  ASSERT_EQ(empty.Load("Subject: x\r\n\r\n"), S_OK);
  EXPECT_EQ(Exported(empty.Body()), "");
  std::string text = empty.Save();
  ASSERT_GE(text.size(), 3u);
  Decoder round;
  ASSERT_EQ(round.Load(text.substr(0, text.size() - 3)), S_OK) << "without its \".\" line";
  EXPECT_EQ(round.Save(), text);
}

// A token that would run past the end of the text (an unclosed "<" of a Received id or a
// Message-ID) ends with the input instead of asking for more for ever.
TEST(ModelLoad, UnclosedBracketsEndWithTheInput) {
  Decoder d;
  ASSERT_EQ(d.Load("From: a@b\r\nReceived: by x id <abc\r\nTo: c@d\r\n\r\nbody\r\n"), S_OK);
  ASSERT_EQ(d->m_Received.size(), 1u);
  CComPtr<IDispatch> lines;
  ASSERT_EQ(d.face->get_Received(&lines), S_OK);
  CComPtr<IReceivedCollection> collection;
  lines->QueryInterface(IID_IReceivedCollection, reinterpret_cast<void**>(&collection));
  CComPtr<IDispatch> item;
  ASSERT_EQ(collection->get_Item(0, &item), S_OK);
  CComPtr<IReceived> line;
  item->QueryInterface(IID_IReceived, reinterpret_cast<void**>(&line));
  CComVariant date;
  line->get_Date(&date);  // returns, whatever it makes of the line

  CHeaderValue target;
  ParseInternal(*d.object, StreamOf("Received:id <"), target);
  Decoder id;
  id.Load("Message-ID: <abc\r\n\r\nbody\r\n");
  SUCCEED();
}

// Nothing of a parse stays in its instance: the last token's value goes with the parse.
TEST(ModelLoad, NoTokenValueOutlivesItsParse) {
  Decoder d;
  ASSERT_EQ(d.Load("Content-Type: text/plain; charset=\"secret-token\"\r\n"
                   "Subject: s\r\n\r\nx\r\n.\r\n"),
            S_OK);
  EXPECT_EQ(d.Load(kSyntaxErrorInLine3), E_ABORT);
  for (int i = 0; i < ParserPool::kInstanceCount; ++i)
    EXPECT_FALSE(PooledParserInstance(i).yylval.IsSet()) << i;
}

// An address list read between two loads is parsed; the second load's occurrences of it are
// parsed on their own and merged instead of being lost.
TEST(ModelLoad, AddressesOfALaterLoadJoinAListAlreadyRead) {
  Decoder d;
  ASSERT_EQ(d.Load("To: a@example.org\r\nResent-To: ra@example.org\r\n\r\nx\r\n.\r\n"), S_OK);
  ASSERT_TRUE(d->ParseFieldValue("To", d->m_To, FALSE, ": "));
  ASSERT_TRUE(d->ParseFieldValue("Resent-To", d->m_ResentTo, FALSE, ": "));
  ASSERT_EQ(d->m_To.kind, HeaderValueKind::Map);
  ASSERT_EQ(d.Load("To: b@example.org, c@example.org\r\nTo: <<d@example.org>, e@example.org\r\n"
                   "Resent-To: rb@example.org\r\n\r\nx\r\n.\r\n"),
            S_OK);
  ASSERT_EQ(d->m_To.kind, HeaderValueKind::Map);
  for (const char* address : {"a@example.org", "b@example.org", "c@example.org", "e@example.org"})
    EXPECT_EQ(d->m_To.map().count(address), 1u) << address;
  EXPECT_EQ(d->m_To.map().size(), 5u) << "the item that is no address is kept as its text";
  EXPECT_EQ(d->m_ResentTo.map().size(), 2u);
  EXPECT_FALSE(d->m_bParseFailed);
}

}  // namespace
