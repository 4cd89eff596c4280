// Header views over loaded messages: listing and removing fields (extension fields
// included), reading and changing type, disposition and parameters with the saved text that
// results, raw fields that do not parse kept until a write, changes made inside an embedded
// message reaching the parent's text, and views that outlive what made them or lose their node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

// Loads a fixed multipart message into a decoder, walks from its body to the parts, and takes
// field, type, disposition and parameter views from them. The checks change something through a
// view and then compare the text the decoder saves, so a view that kept its change to itself would
// be noticed. The small helpers turn the dispatch pointers and variants that the interfaces return
// into typed pointers and plain strings. The later cases hold on to views while the decoder is let
// go, a part is removed or another message is loaded, and compare the status of a read and a write
// through each view.
TV_DEFINE_COMPONENT_MODULE()

namespace {

// The tests reach the parts by index, so their order matters: 0 is the text with two spellings of
// one extension field, 1 the attachment, 2 the part whose fields do not parse, 3 the embedded
// message.
const std::string kMessage =
    "From: ann@example.org\r\n"
    "Subject: views\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "X-Top: top value\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=us-ascii; format=flowed\r\n"
    "X-Custom: one\r\n"
    "Content-ID: <c1@example.org>\r\n"
    "x-custom: two\r\n"
    "\r\n"
    "text\r\n"
    "--b\r\n"
    "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"data.bin\"; size=4\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECAw==\r\n"
    "--b\r\n"
    "Content-Type: text/plain; =broken\r\n"
    "Content-Disposition: attachment; ; =broken\r\n"
    "\r\n"
    "raw fields\r\n"
    "--b\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "Subject: inner\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "X-Inner: deep\r\n"
    "\r\n"
    "inner text\r\n"
    "--b--\r\n";

// Must match the lines of part 2 in kMessage byte for byte, because the test searches the saved
// text for this line followed directly by the next one.
const std::string kRawType = "Content-Type: text/plain; =broken\r\n";
const std::string kRawDisposition = "Content-Disposition: attachment; ; =broken\r\n";

// The holder takes its reference before the stream is used, and the seek back to the start lets
// the reader begin at the first byte instead of behind the last one written.
CComPtr<IStream> StreamOf(const std::string& bytes) {
  CISSHelper* stream = new CISSHelper(true);
  CComPtr<IStream> holder(stream);
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  return holder;
}

// Each character is cut to one byte, so this suits only the plain ASCII the tests use. A null text
// gives an empty string.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

// A variant that holds no text gives a marker instead of "", so a check for empty text cannot pass
// on a missing value.
std::string Narrow(const VARIANT& value) { return value.vt == VT_BSTR ? Narrow(value.bstrVal) : "<not text>"; }

// The query's own reference ends with this function, so the result is a second pointer that counts
// one for the caller.
template <class T>
CComPtr<T> As(IUnknown* object) {
  CComQIPtr<T> typed(object);
  return CComPtr<T>(typed.p);
}

// Both members point at one object: object for Load and Save, face for the interface. Only face
// counts a reference, so object is valid just as long as face holds on.
struct Loaded {
  CComObject<CMimeDecoder>* object = nullptr;
  CComPtr<IMimeDecoder> face;
  explicit Loaded(const std::string& text = kMessage) {
    EXPECT_EQ(CComObject<CMimeDecoder>::CreateInstance(&object), S_OK);
    // CreateInstance hands out an object without a counted reference; face has to take the first
    // one before Load runs.
    face = static_cast<IMimeDecoder*>(object);
    EXPECT_EQ(object->Load(StreamOf(text)), S_OK);
  }
  // The variant gives up its reference on return, while the typed pointer keeps the body view
  // alive.
  CComPtr<IMimeBody> Body() const {
    CComVariant body;
    EXPECT_EQ(face->get_Body(&body), S_OK);
    return As<IMimeBody>(body.vt == VT_DISPATCH ? body.pdispVal : nullptr);
  }
  // Takes the length from the stream rather than from a terminator, and copies the bytes while the
  // holder still keeps the buffer.
  std::string Saved() const {
    CISSHelper* out = new CISSHelper(true);
    CComPtr<IStream> holder(out);
    EXPECT_EQ(object->Save(holder, FALSE), S_OK);
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
  }
};

// Indexes start at 0, and the result is itself a body, so calls can be nested to go down the tree.
CComPtr<IMimeBody> Item(IMimeBody* body, LONG index) {
  CComVariant item;
  EXPECT_EQ(body->get_Item(index, &item), S_OK);
  return As<IMimeBody>(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
}

CComPtr<IFieldCollection> Fields(IMimeBody* body) {
  CComPtr<IDispatch> view;
  EXPECT_EQ(body->get_Fields(&view), S_OK);
  return As<IFieldCollection>(view);
}

CComPtr<IContentType> TypeOf(IMimeBody* body) {
  CComPtr<IDispatch> view;
  EXPECT_EQ(body->get_ContentType(&view), S_OK);
  return As<IContentType>(view);
}

CComPtr<IContentDisposition> DispositionOf(IMimeBody* body) {
  CComPtr<IDispatch> view;
  EXPECT_EQ(body->get_ContentDisposition(&view), S_OK);
  return As<IContentDisposition>(view);
}

// Serves both the type and the disposition view. Callers pass the raw pointer, since View cannot
// be deduced from a smart pointer.
template <class View>
CComPtr<IParameterMap> ParametersOf(View* view) {
  CComPtr<IDispatch> map;
  EXPECT_EQ(view->get_Parameters(&map), S_OK);
  return As<IParameterMap>(map);
}

// Keeps list order, duplicates and the spelling of each name, which the comparisons rely on.
std::vector<std::string> Names(IFieldCollection* fields) {
  std::vector<std::string> names;
  LONG count = 0;
  EXPECT_EQ(fields->get_Count(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    CComBSTR name;
    EXPECT_EQ(fields->get_Item(i, &name), S_OK);
    names.push_back(Narrow(name.m_str));
  }
  return names;
}

// Takes out the first match only, with case respected. When the line is absent the check fails and
// the text comes back whole, because erase would throw on that position.
std::string Without(std::string text, const std::string& line) {
  size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

using Names_ = std::vector<std::string>;

TEST(ModelTreeViews, FieldsOfLoadedEntitiesListAndRemove) {
  Loaded message;
  CComPtr<IMimeBody> root = message.Body();
  // From, Subject and MIME-Version are in the root's header too, yet its field list does not show
  // them.
  EXPECT_EQ(Names(Fields(root)), (Names_{"Content-Type", "X-Top"}));
  CComPtr<IMimeBody> text = Item(root, 0);
  CComPtr<IFieldCollection> fields = Fields(text);
  EXPECT_EQ(Names(fields), (Names_{"Content-Type", "X-Custom", "Content-ID", "x-custom"}));
  CComBSTR name;
  // The list has four entries, so 4 is the first index past the end.
  EXPECT_EQ(fields->get_Item(4, &name), E_INVALIDARG);
  EXPECT_EQ(fields->get_Item(-1, &name), E_INVALIDARG);

  // This text is the baseline: later expectations are cut from it, so a change to any other byte
  // would show.
  std::string before = message.Saved();
  EXPECT_NE(before.find("X-Custom: one\r\nContent-ID: <c1@example.org>\r\nx-custom: two\r\n"),
            std::string::npos);
  // Both spellings of the extension field go; the saved text loses exactly those lines.
  ASSERT_EQ(fields->Remove(CComVariant(u"X-CUSTOM")), S_OK);
  EXPECT_EQ(Names(fields), (Names_{"Content-Type", "Content-ID"}));
  std::string removed = Without(Without(before, "X-Custom: one\r\n"), "x-custom: two\r\n");
  EXPECT_EQ(message.Saved(), removed);
  // Nothing is left to match after the first removal, and that is a failure rather than a silent
  // success.
  EXPECT_EQ(fields->Remove(CComVariant(u"X-Custom")), E_FAIL);
  // With both extension fields gone the list is Content-Type, Content-ID, so index 1 now means
  // Content-ID.
  ASSERT_EQ(fields->Remove(CComVariant(static_cast<int32_t>(1))), S_OK);
  EXPECT_EQ(message.Saved(), Without(removed, "Content-ID: <c1@example.org>\r\n"));
  // The root's own extension field, removed through a second view of the same list.
  ASSERT_EQ(Fields(message.Body())->Remove(CComVariant(u"ExtField")), S_OK);
  // No field is spelled ExtField; that name took away X-Top, the root's extension field.
  EXPECT_EQ(message.Saved().find("X-Top"), std::string::npos);
}

TEST(ModelTreeViews, TypeDispositionAndParametersOfALoadedPart) {
  Loaded message;
  CComPtr<IMimeBody> attachment = Item(message.Body(), 1);
  CComPtr<IContentType> type = TypeOf(attachment);
  CComVariant major, minor;
  ASSERT_EQ(type->get_Major(&major), S_OK);
  ASSERT_EQ(type->get_Minor(&minor), S_OK);
  EXPECT_EQ(major.vt, VT_I4);
  // Types are read as numbers: application is 3 and octet-stream is 0 within it.
  EXPECT_EQ(major.lVal, 3);
  EXPECT_EQ(minor.lVal, 0);
  CComPtr<IParameterMap> typeParameters = ParametersOf(type.p);
  CComVariant value;
  ASSERT_EQ(typeParameters->get_Item(CComVariant(u"name"), &value), S_OK);
  // The quotes around the name in the message are not part of the value read.
  EXPECT_EQ(Narrow(value), "data.bin");

  CComPtr<IContentDisposition> disposition = DispositionOf(attachment);
  value.Clear();
  ASSERT_EQ(disposition->get_Value(&value), S_OK);
  EXPECT_EQ(Narrow(value), "attachment");
  CComPtr<IParameterMap> parameters = ParametersOf(disposition.p);
  LONG count = 0;
  ASSERT_EQ(parameters->get_Count(&count), S_OK);
  // These are filename and size; the word attachment is the value of the field and is not counted.
  EXPECT_EQ(count, 2);
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(parameters->get_Exists(CComVariant(u"size"), &exists), S_OK);
  EXPECT_TRUE(exists);

  // Changes through the views are written in the parsed form, parameters in name order.
  ASSERT_EQ(type->put_Minor(CComVariant(u"postscript")), S_OK);
  // This text brings its own quotes while the filename below is given bare. Both are saved with
  // exactly one pair.
  ASSERT_EQ(typeParameters->Modify(CComVariant(u"name"), CComVariant(u"\"new.ps\""), VARIANT_FALSE), S_OK);
  ASSERT_EQ(parameters->Remove(CComVariant(u"size")), S_OK);
  ASSERT_EQ(parameters->Modify(CComVariant(u"filename"), CComVariant(u"new.ps"), VARIANT_FALSE), S_OK);
  ASSERT_EQ(disposition->put_Value(CComVariant(u"inline")), S_OK);
  // Each parameter stands on a folded line of its own, size is gone, and the encoding line and the
  // base64 text follow unchanged.
  EXPECT_NE(message.Saved().find("--b\r\n"
                                 "Content-Type: application/postscript;\r\n\tname=\"new.ps\"\r\n"
                                 "Content-Disposition: inline;\r\n\tfilename=\"new.ps\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b\r\n"),
            std::string::npos)
      << message.Saved();
  // Both name parameters are new.ps by now, so this shows that the file name follows the changes,
  // not which of the two supplied it. The caller frees the text.
  BSTR fileName = nullptr;
  ASSERT_EQ(attachment->get_FileName(&fileName), S_OK);
  EXPECT_EQ(Narrow(fileName), "new.ps");
  SysFreeString(fileName);
}

TEST(ModelTreeViews, RawFieldsThatDoNotParseStayUntilAWrite) {
  Loaded message;
  CComPtr<IMimeBody> raw = Item(message.Body(), 2);
  std::string before = message.Saved();
  ASSERT_NE(before.find(kRawType + kRawDisposition), std::string::npos) << before;
  // Reads of every kind leave both fields as they were loaded.
  CComVariant major, charset;
  // Only the status is checked; the test leaves open which major type such a field reads as.
  EXPECT_EQ(raw->get_MajorContentType(&major), S_OK);
  EXPECT_EQ(raw->get_Charset(&charset), S_OK);
  // The charset has to be a text that is empty, since a variant without text would read as the
  // marker from Narrow.
  EXPECT_EQ(Narrow(charset), "");
  BSTR fileName = nullptr;
  EXPECT_EQ(raw->get_FileName(&fileName), S_OK);
  EXPECT_EQ(Narrow(fileName), "");
  SysFreeString(fileName);
  CComPtr<IParameterMap> typeParameters = ParametersOf(TypeOf(raw).p);
  CComPtr<IParameterMap> dispositionParameters = ParametersOf(DispositionOf(raw).p);
  // Starts at -1, as exists below starts at true, so that a call which leaves its output untouched
  // is noticed.
  LONG count = -1;
  EXPECT_EQ(typeParameters->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(dispositionParameters->get_Exists(CComVariant(u"filename"), &exists), S_OK);
  EXPECT_FALSE(exists);
  // A read that stored its parsed result would rewrite the odd separators here.
  EXPECT_EQ(message.Saved(), before);

  // The first change reshapes the value the map writes into.
  ASSERT_EQ(dispositionParameters->Modify(CComVariant(u"filename"), CComVariant(u"r.txt"), VARIANT_FALSE), S_OK);
  std::string changed = message.Saved();
  // Only the field that was written is rebuilt: the disposition loses its "; =broken" tail, while
  // the content type beside it keeps the raw line.
  EXPECT_NE(changed.find(kRawType + "Content-Disposition: attachment;\r\n\tfilename=\"r.txt\"\r\n"),
            std::string::npos)
      << changed;
}

TEST(ModelTreeViews, ChangesInsideAnEmbeddedMessageReachTheParentsText) {
  Loaded message;
  // Part 3 is only the wrapper; its item 0 is the root of the embedded message, and the changes
  // below are made there.
  CComPtr<IMimeBody> messagePart = Item(message.Body(), 3);
  CComPtr<IMimeBody> innerRoot = Item(messagePart, 0);
  CComPtr<IFieldCollection> innerFields = Fields(innerRoot);
  EXPECT_EQ(Names(innerFields), (Names_{"Content-Type", "X-Inner"}));
  ASSERT_EQ(innerFields->Remove(CComVariant(u"X-Inner")), S_OK);
  std::string saved = message.Saved();
  EXPECT_EQ(saved.find("X-Inner"), std::string::npos) << saved;
  // Subject does not appear in the inner field list, but it must survive when the inner header is
  // written again.
  EXPECT_NE(saved.find("Subject: inner\r\n"), std::string::npos);

  CComPtr<IParameterMap> parameters = ParametersOf(TypeOf(innerRoot).p);
  ASSERT_EQ(parameters->Modify(CComVariant(u"charset"), CComVariant(u"\"utf-8\""), VARIANT_FALSE), S_OK);
  saved = message.Saved();
  // The wrapper's header still ends right after its type line, so the new charset went to the
  // inner header and not to this one.
  EXPECT_NE(saved.find("Content-Type: message/rfc822\r\n\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Subject: inner\r\nContent-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n\r\ninner text\r\n"),
            std::string::npos)
      << saved;
}

// Every kind of view, taken from one part.
struct PartViews {
  CComPtr<IFieldCollection> fields;
  CComPtr<IContentType> type;
  CComPtr<IContentDisposition> disposition;
  // Taken from the disposition, not from the type, hence the key filename in the calls below.
  CComPtr<IParameterMap> parameters;
  CComPtr<IMimeBody> part;

  explicit PartViews(IMimeBody* body) : part(body) {
    fields = Fields(body);
    type = TypeOf(body);
    disposition = DispositionOf(body);
    parameters = ParametersOf(disposition.p);
  }
  // The answers of a read through each view.
  std::vector<HRESULT> Reads() const {
    LONG count = 0;
    CComVariant major, value, item;
    // One status per view, in the same order as in Writes. A braced list is evaluated from left to
    // right, so the calls run in the order written.
    return {fields->get_Count(&count), type->get_Major(&major), disposition->get_Value(&value),
            parameters->get_Item(CComVariant(u"filename"), &item), part->get_Count(&count)};
  }
  // Remove answers E_FAIL for a field that is absent, so five successes need a live part that has
  // a Content-Transfer-Encoding, as part 1 does.
  std::vector<HRESULT> Writes() const {
    return {fields->Remove(CComVariant(u"Content-Transfer-Encoding")),
            type->put_Minor(CComVariant(u"postscript")), disposition->put_Value(CComVariant(u"inline")),
            parameters->Modify(CComVariant(u"filename"), CComVariant(u"x"), VARIANT_FALSE),
            part->put_Encoding(CComVariant(u"7bit"))};
  }
};

// One entry for each call in Reads and Writes. Vectors of unequal length never compare equal, so a
// call added there needs a longer list here.
const std::vector<HRESULT> kAllOk(5, S_OK);
const std::vector<HRESULT> kAllFail(5, E_FAIL);

TEST(ModelTreeViews, ViewsOutliveTheDecoderAndBodyViewsThatMadeThem) {
  // Made with new so that its reference on the decoder can be dropped in the middle of the test.
  Loaded* message = new Loaded();
  CComPtr<IMimeBody> root = message->Body();
  PartViews views(Item(root, 1));
  CComPtr<IMimeBody> messagePart = Item(root, 3);
  // The inner root is a temporary here, which leaves this field list as the only view taken from
  // the embedded message.
  CComPtr<IFieldCollection> innerFields = Fields(Item(messagePart, 0));
  // The body views must go before the decoder does, or they could be what keeps the tree alive.
  root.Release();
  messagePart.Release();
  delete message;  // the last outside reference on the decoder goes
  EXPECT_EQ(views.Reads(), kAllOk);
  EXPECT_EQ(views.Writes(), kAllOk);
  CComVariant minor;
  ASSERT_EQ(views.part->get_MinorContentType(&minor), S_OK);
  // The value went from 0 for octet-stream to 1 for the postscript set by Writes, so the writes
  // took effect and did not merely report success.
  EXPECT_EQ(minor.lVal, 1);
  // The embedded message's views keep its decoder, which keeps the parent it writes into.
  EXPECT_EQ(Names(innerFields), (Names_{"Content-Type", "X-Inner"}));
  EXPECT_EQ(innerFields->Remove(CComVariant(u"X-Inner")), S_OK);
  EXPECT_EQ(Names(innerFields), (Names_{"Content-Type"}));
}

TEST(ModelTreeViews, ViewsOfARemovedPartOrAClearedBodyFail) {
  Loaded message;
  CComPtr<IMimeBody> root = message.Body();
  // Both sets of views are taken before the removal, so they have to follow their part and not its
  // index.
  PartViews removed(Item(root, 1));
  PartViews kept(Item(root, 0));
  ASSERT_EQ(root->Remove(1), S_OK);
  EXPECT_EQ(removed.Reads(), kAllFail);
  EXPECT_EQ(removed.Writes(), kAllFail);
  // Part 0 has no disposition field at all, yet reading its value and its filename succeeds;
  // E_FAIL here stands for a lost part, not for an absent field.
  EXPECT_EQ(kept.Reads(), kAllOk);
  // A part that moved into the removed one's place is not the removed one.
  PartViews moved(Item(root, 1));
  // Index 1 now gives the part that was at 2, and views taken afresh from it work.
  EXPECT_EQ(moved.Reads(), kAllOk);
  // Clearing drops the parts that are left, including the two whose views worked until now.
  ASSERT_EQ(root->Clear(), S_OK);
  EXPECT_EQ(kept.Reads(), kAllFail);
  EXPECT_EQ(moved.Writes(), kAllFail);
}

TEST(ModelTreeViews, ViewsFailOnceALaterLoadReplacedTheTree) {
  Loaded message;
  CComPtr<IMimeBody> root = message.Body();
  PartViews views(Item(root, 1));
  CComPtr<IFieldCollection> rootFields = Fields(root);
  // Fetched before the second load, as the new message has no embedded part to fetch it from.
  CComPtr<IMimeBody> innerRoot = Item(Item(root, 3), 0);
  ASSERT_EQ(message.object->Load(StreamOf("Subject: second\r\n\r\nonly text\r\n")), S_OK);
  EXPECT_EQ(views.Reads(), kAllFail);
  EXPECT_EQ(views.Writes(), kAllFail);
  LONG count = 0;
  // Even the root's old views fail although the decoder has a root again; a caller has to ask it
  // for the body anew.
  EXPECT_EQ(rootFields->get_Count(&count), E_FAIL);
  EXPECT_EQ(root->get_Count(&count), E_FAIL);
  // The embedded message keeps its own tree; a change there no longer has a part to reach.
  EXPECT_EQ(Fields(innerRoot)->Remove(CComVariant(u"X-Inner")), S_OK);
  // The removal above succeeded on the old inner tree, and the newly loaded text is neither
  // replaced nor mixed with it.
  EXPECT_EQ(message.Saved().find("X-Inner"), std::string::npos);
  EXPECT_NE(message.Saved().find("only text"), std::string::npos);
}

}  // namespace
