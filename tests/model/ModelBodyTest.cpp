// Body views over a tree built through the object model: part walk, header properties,
// content in and out, the entity writer's text, and views whose node has left the tree.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "model/BodyNode.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

// Takes the decoder's place behind the views. It counts what a view reports or asks for and
// answers from plain fields a test can set, such as charset, interpret and depth. The reference
// count deletes nothing at zero, since the fixture holds the object as a member.
class FakeOwner : public IBodyOwner {
 public:
  void OwnerAddRef() override { ++refs; }
  void OwnerRelease() override { --refs; }
  void SetModified() override { ++modified; }
  std::string GetOwnerCharset() override { return charset; }
  bool GetInterpretEmbeddedMails() override { return interpret; }
  void SetInterpretEmbeddedMails(bool value) override { interpret = value; }
  LONG GetParentDepth() override { return depth; }
  // Hands back no message and S_FALSE, so a test sees that a view asked for an embedded load
  // without a decoder being built.
  HRESULT LoadEmbedded(IStream*, IStream*, IDispatch** body) override {
    ++embeddedLoads;
    *body = nullptr;
    return S_FALSE;
  }
  int refs = 0;
  int modified = 0;
  int embeddedLoads = 0;
  std::string charset;
  bool interpret = true;
  LONG depth = 0;
};

// A root view over a fresh tree; the view is released before the tree goes.
struct Fixture {
  CHeaderValue root;
  FakeOwner owner;
  IMimeBody* body = nullptr;
  Fixture() { body = MakeView(&root, &owner); }
  // The destructor's body runs before the members are destroyed, so the view can still reach its
  // node and give its reference back to the owner. Views a test obtains through AddNew are not
  // covered here; the test releases those itself.
  ~Fixture() { body->Release(); }
  // The AddRef ahead of Attach is the reference the caller receives and has to release. The checks
  // in this and the other helpers that return a value are EXPECT, because gtest's ASSERT macros
  // return without a value and compile only in void functions.
  static IMimeBody* MakeView(CHeaderValue* node, IBodyOwner* owner) {
    CComObjectNoLock<CMimeBody>* view = nullptr;
    EXPECT_EQ(CComObjectNoLock<CMimeBody>::CreateInstance(&view), S_OK);
    view->AddRef();
    view->Attach(node, nullptr, owner, false, false);
    return view;
  }
};

// Saves through IPersistStream, as a client of the component would. The stream is a local, and the
// reference taken on it is not given back, so balanced calls inside Save cannot bring its count to
// zero. The result is built from pointer and size, so a NUL in the saved text does not cut it
// short.
std::string SaveText(IUnknown* view) {
  IPersistStream* persist = nullptr;
  EXPECT_EQ(view->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
  CISSHelper out;
  out.AddRef();
  EXPECT_EQ(persist->Save(&out, FALSE), S_OK);
  persist->Release();
  return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
}

CComVariant Text(const char16_t* text) { return CComVariant(text); }

// Trades the caller's IDispatch reference for an IMimeBody one: the dispatch pointer must not be
// used afterwards, and the caller releases the result. Callers assert that AddNew succeeded first,
// since a null pointer would be dereferenced here.
IMimeBody* AsBody(IDispatch* dispatch) {
  IMimeBody* body = nullptr;
  EXPECT_EQ(dispatch->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&body)), S_OK);
  dispatch->Release();
  return body;
}

// Finds the generated boundary in saved text, or gives an empty string when there is none. The
// digits are not known beforehand, so a test takes them from the output and builds its expected
// text around them.
std::string Boundary(const std::string& text) {
  std::smatch m;
  std::regex re("boundary=\"(----_=_NeXtPaRt_BoUnDaRy_[0-9]+\\.[0-9]+)\"");
  return std::regex_search(text, m, re) ? m[1].str() : std::string();
}

// U+00E9 is C3 A9 in UTF-8, hence =C3=A9 in the saved text. The dot that starts the second line is
// written as =2E, so the encoded line no longer begins with a dot and needs no doubling.
TEST(ModelBody, TextBodyFromValueSavesEncoded) {
  Fixture f;
  ASSERT_EQ(f.body->put_MajorContentType(Text(u"text")), S_OK);
  ASSERT_EQ(f.body->put_MinorContentType(Text(u"plain")), S_OK);
  ASSERT_EQ(f.body->put_Encoding(Text(u"quoted-printable")), S_OK);
  CComBSTR value(u"caf\u00e9\r\n.dot line\r\n");
  ASSERT_EQ(f.body->put_Value(value), S_OK);
  EXPECT_GT(f.owner.modified, 0);
  // Without a charset only US-ASCII is labelled; other text goes as UTF-8 under its label.
  EXPECT_EQ(SaveText(f.body),
            "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "caf=C3=A9\r\n"
            "=2Edot line\r\n");
  // Reading after the save also shows that encoding for output left the stored content as it was
  // put.
  BSTR back = nullptr;
  ASSERT_EQ(f.body->get_Value(&back), S_OK);
  EXPECT_EQ(std::u16string(back), u"caf\u00e9\r\n.dot line\r\n");
  SysFreeString(back);
}

// With no transfer encoding a leading dot is doubled, the SMTP rule for lines that start with one:
// ".first" is saved as "..first". The text opens with the empty line because no header field was
// put, and "last" gains a CR LF.
TEST(ModelBody, StoredDecodedWithoutEncodingGetsDotRule) {
  Fixture f;
  CComBSTR value(u".first\r\nlast");
  ASSERT_EQ(f.body->put_Value(value), S_OK);
  EXPECT_EQ(SaveText(f.body), "\r\n..first\r\nlast\r\n");
}

TEST(ModelBody, StoredFormSurvivesCharsetChange) {
  Fixture f;
  ASSERT_EQ(f.body->put_Charset(Text(u"iso-8859-1")), S_OK);
  CComBSTR value(u"gr\u00fc\u00df");
  ASSERT_EQ(f.body->put_Value(value), S_OK);  // stored as UTF-16
  // Dropping the charset must not make the stored UTF-16 read as bytes.
  CHeaderValue* type = body_node::FindField(f.root, "Content-Type", false);
  ASSERT_NE(type, nullptr);
  // Erases the parameter in the tree itself, entry 2 of the field's list being the parameter map.
  // Going round the view means no setter gets the chance to convert the content along with the
  // label.
  type->list()[2].map().erase("charset");
  BSTR back = nullptr;
  ASSERT_EQ(f.body->get_Value(&back), S_OK);
  EXPECT_EQ(std::u16string(back), u"gr\u00fc\u00df");
  SysFreeString(back);
  std::string saved = SaveText(f.body);
  // The two letters are U+00FC and U+00DF, so the expected text holds the single bytes FC and DF,
  // where the stored UTF-16 has two bytes for each.
  EXPECT_NE(saved.find("gr\xfc\xdf"), std::string::npos) << saved;
}

TEST(ModelBody, MultipartWalkAndBoundary) {
  Fixture f;
  ASSERT_EQ(f.body->put_MajorContentType(Text(u"MULTIPART")), S_OK);
  ASSERT_EQ(f.body->put_MinorContentType(Text(u"alternative")), S_OK);
  IDispatch* added = nullptr;
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* plain = AsBody(added);
  ASSERT_EQ(plain->put_Value(CComBSTR(u"hello")), S_OK);
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* html = AsBody(added);
  ASSERT_EQ(html->put_MinorContentType(Text(u"html")), S_OK);
  ASSERT_EQ(html->put_Value(CComBSTR(u"<p>hi</p>")), S_OK);
  LONG count = 0;
  ASSERT_EQ(f.body->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComVariant item;
  // Indexes start at 0, so with two parts 2 is the first one past the end.
  EXPECT_EQ(f.body->get_Item(2, &item), E_INVALIDARG);
  EXPECT_EQ(f.body->get_Item(-1, &item), E_INVALIDARG);
  EXPECT_EQ(f.body->Remove(2), E_INVALIDARG);
  // The variant holds a reference of its own. It is declared after the fixture and therefore
  // destroyed before it, so that reference is gone before the tree is.
  ASSERT_EQ(f.body->get_Item(1, &item), S_OK);
  EXPECT_EQ(item.vt, VT_DISPATCH);

  std::string saved = SaveText(f.body);
  std::string boundary = Boundary(saved);
  ASSERT_FALSE(boundary.empty()) << saved;
  // The type put as "MULTIPART" is written in lower case. The first part has no header field, so
  // the empty line follows its delimiter line at once, while the second shows the text major type
  // it was never given explicitly.
  EXPECT_EQ(saved,
            "Content-Type: multipart/alternative;\r\n\tboundary=\"" + boundary + "\"\r\n\r\n"
            "This message is in MIME format. Since your mail reader does not understand\r\n"
            "this format, some or all of this message may not be legible.\r\n\r\n"
            "--" + boundary + "\r\n\r\nhello\r\n"
            "--" + boundary + "\r\nContent-Type: text/html\r\n\r\n<p>hi</p>\r\n"
            "--" + boundary + "--\r\n\r\n");
  // A second multipart put keeps the boundary.
  ASSERT_EQ(f.body->put_MajorContentType(CComVariant(static_cast<int32_t>(0))), S_OK);
  // The type was put as the number 0 this time, which stands for multipart just as the text does.
  EXPECT_EQ(Boundary(SaveText(f.body)), boundary);
  plain->Release();
  html->Release();
}

// A part leaves the tree in three ways here: Remove, Clear, and an import over the whole
// multipart. A view of such a part stays a live object that must still be released, but its calls
// answer E_FAIL instead of reaching a node that is gone.
TEST(ModelBody, ViewsOfRemovedPartsAnswerFail) {
  Fixture f;
  ASSERT_EQ(f.body->put_MajorContentType(Text(u"multipart")), S_OK);
  IDispatch* added = nullptr;
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* part = AsBody(added);
  // A null out pointer is allowed: the part is added and no view is handed out. It is still there
  // after Remove(0) takes the first one.
  ASSERT_EQ(f.body->AddNew(nullptr), S_OK);
  ASSERT_EQ(f.body->Remove(0), S_OK);
  CComVariant major;
  EXPECT_EQ(part->get_MajorContentType(&major), E_FAIL);
  EXPECT_EQ(part->put_Value(CComBSTR(u"x")), E_FAIL);
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* second = AsBody(added);
  ASSERT_EQ(f.body->Clear(), S_OK);
  EXPECT_EQ(second->put_Charset(Text(u"utf-8")), E_FAIL);
  // Import on the multipart turns it into a single part; its old part views go with it.
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* third = AsBody(added);
  // The stream stays empty. Importing zero bytes still counts as success and still replaces the
  // parts.
  CISSHelper* data = new CISSHelper(true);
  data->AddRef();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(f.body->Import(static_cast<IStream*>(data), VARIANT_FALSE, &ok), S_OK);
  EXPECT_TRUE(ok);
  LONG count = 5;
  EXPECT_EQ(f.body->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(third->get_Count(&count), E_FAIL);
  data->Release();
  part->Release();
  second->Release();
  third->Release();
  // Views whose node had already gone must also have given their owner reference back when
  // released; otherwise the count would stay above 1.
  EXPECT_EQ(f.owner.refs, 1);  // the root view's reference alone
}

// A view made by the factory is never attached. Reading the major type falls back to the default,
// 1 for text, while the puts have no node to write to and fail.
TEST(ModelBody, FactoryViewHasNoNode) {
  IMimeBody* view = nullptr;
  ASSERT_EQ(CMimeBody::CreateInstance(&view), S_OK);
  CComVariant major;
  EXPECT_EQ(view->get_MajorContentType(&major), S_OK);
  EXPECT_EQ(major.lVal, 1);
  EXPECT_EQ(view->put_Charset(Text(u"utf-8")), E_FAIL);
  EXPECT_EQ(view->put_Value(CComBSTR(u"x")), E_FAIL);
  EXPECT_EQ(view->AddNew(nullptr), E_INVALIDARG);
  view->Release();
}

// A line break inside a name or value would end the field and let the rest be read as another
// field or as the body. CR LF followed by a space is accepted, because that is a folded
// continuation of the same field.
TEST(ModelBody, HeaderInjectionIsRefused) {
  Fixture f;
  EXPECT_EQ(f.body->put_Charset(Text(u"utf-8\r\nBcc: x@y")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_Description(Text(u"a\r\nX-Evil: 1")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_ContentID(Text(u"<id>\n")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_ExtField(CComBSTR(u"X-A\r\nB"), Text(u"v")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_ExtField(CComBSTR(u""), Text(u"v")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_ExtField(CComBSTR(u"X-A"), Text(u"v\r\n\r\nbody")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_MajorContentType(Text(u"text\r\nX: y")), E_INVALIDARG);
  EXPECT_EQ(f.body->put_Description(Text(u"folded\r\n continuation")), S_OK);
  // The accepted field stands alone, so none of the refused puts left anything behind, not even an
  // empty Content-Type.
  EXPECT_EQ(SaveText(f.body), "Content-Description: folded\r\n continuation\r\n");
}

TEST(ModelBody, PropertiesAndParameterQuoting) {
  Fixture f;
  ASSERT_EQ(f.body->put_Charset(Text(u"utf-8")), S_OK);
  CComVariant charset;
  ASSERT_EQ(f.body->get_Charset(&charset), S_OK);
  EXPECT_EQ(std::u16string(charset.bstrVal), u"utf-8");
  ASSERT_EQ(f.body->put_Charset(Text(u"we\"ird")), S_OK);
  ASSERT_EQ(f.body->put_ExtField(CComBSTR(u"X-Mailer"), Text(u"tess")), S_OK);
  CComVariant ext;
  // Field names are matched without regard to case: the field was put as X-Mailer.
  ASSERT_EQ(f.body->get_ExtField(CComBSTR(u"x-mailer"), &ext), S_OK);
  EXPECT_EQ(std::u16string(ext.bstrVal), u"tess");
  ASSERT_EQ(f.body->get_ExtField(CComBSTR(u"x-missing"), &ext), S_OK);
  EXPECT_EQ(ext.vt, VT_BSTR);
  // Encoding can be put as a number, a double included; 2 is written as base64 below.
  ASSERT_EQ(f.body->put_Encoding(CComVariant(2.0)), S_OK);
  // One put fills two places: the name parameter of Content-Type and the filename parameter of an
  // attachment disposition. Both are written as encoded words, with the dot as =2E.
  ASSERT_EQ(f.body->put_FileName(CComBSTR(u"a.txt")), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(f.body->get_FileName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"a.txt");
  SysFreeString(name);
  // Parameters in key order; a stored value with an unclosed quoted string is written as the
  // one quoted string it reads as.
  CHeaderValue* type = body_node::FindField(f.root, "Content-Type", false);
  type->list()[2].map()["z"] = CComVariant(u"\"open");
  std::string saved = SaveText(f.body);
  // No type was put, yet the charset needs a Content-Type to sit in, so the field is written as
  // text/plain. The quote inside we"ird is escaped with a backslash to keep the quoted string
  // whole.
  EXPECT_EQ(saved,
            "Content-Type: text/plain;\r\n\tcharset=\"we\\\"ird\";\r\n\tname=\"=?iso-8859-1?Q?a=2Etxt?=\";\r\n"
            "\tz=\"open\"\r\n"
            "X-Mailer: tess\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment;\r\n\tfilename=\"=?iso-8859-1?Q?a=2Etxt?=\"\r\n");
}

// Export and import report in two channels: the HRESULT stays S_OK when there is no content or the
// file cannot be opened, and the flag tells whether anything was transferred. A null target is a
// caller error and gets E_POINTER.
TEST(ModelBody, ExportImportAndFiles) {
  Fixture f;
  VARIANT_BOOL ok = VARIANT_TRUE;
  CISSHelper* out = new CISSHelper(true);
  out->AddRef();
  EXPECT_EQ(f.body->Export(static_cast<IStream*>(out), &ok), S_OK);
  EXPECT_FALSE(ok);  // no content yet
  EXPECT_EQ(f.body->Export(nullptr, &ok), E_POINTER);
  std::string path = testing::TempDir() + "/tess-body-export.bin";
  CComBSTR wpath(std::u16string(path.begin(), path.end()).c_str());
  ASSERT_EQ(f.body->ExportAsFile(wpath, &ok), S_OK);
  EXPECT_FALSE(ok);
  CISSHelper* in = new CISSHelper(true);
  in->AddRef();
  ULONG n = 0;
  in->Write("abc\n", 4, &n);
  ASSERT_EQ(f.body->Import(static_cast<IStream*>(in), VARIANT_TRUE, &ok), S_OK);
  ASSERT_TRUE(ok);
  // An import by copy afterwards must not write into the stream held by reference.
  CISSHelper* next = new CISSHelper(true);
  next->AddRef();
  next->Write("xyz", 3, &n);
  LARGE_INTEGER zero{};
  // Writing left the position at the end, so the stream is rewound for the import to find all
  // three bytes.
  next->Seek(zero, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(f.body->Import(static_cast<IStream*>(next), VARIANT_FALSE, &ok), S_OK);
  EXPECT_EQ(in->GetSize(), 4u);
  ASSERT_EQ(f.body->ExportAsFile(wpath, &ok), S_OK);
  EXPECT_TRUE(ok);
  ASSERT_EQ(f.body->ImportFromFile(wpath, VARIANT_FALSE, &ok), S_OK);
  EXPECT_TRUE(ok);
  BSTR value = nullptr;
  ASSERT_EQ(f.body->get_Value(&value), S_OK);
  EXPECT_EQ(std::u16string(value), u"xyz");
  SysFreeString(value);
  ASSERT_EQ(f.body->ImportFromFile(CComBSTR(u"/nonexistent/dir/x"), VARIANT_FALSE, &ok), S_OK);
  EXPECT_FALSE(ok);
  in->Release();
  next->Release();
  out->Release();
}

TEST(ModelBody, EmbeddedMessagePartsAndDepthLimit) {
  Fixture f;
  ASSERT_EQ(f.body->put_MajorContentType(Text(u"multipart")), S_OK);
  IDispatch* added = nullptr;
  ASSERT_EQ(f.body->AddNew(&added), S_OK);
  IMimeBody* part = AsBody(added);
  ASSERT_EQ(part->put_MajorContentType(Text(u"message")), S_OK);
  ASSERT_EQ(part->put_MinorContentType(Text(u"rfc822")), S_OK);
  ASSERT_EQ(part->put_Value(CComBSTR(u"Subject: inner\r\n\r\nbody\r\n")), S_OK);
  // The part's message is built when the part is opened, not when a view of it is made.
  auto open = [&] {
    CComVariant item;
    ASSERT_EQ(f.body->get_Item(0, &item), S_OK);
    CComQIPtr<IMimeBody> view(item.pdispVal);
    ASSERT_TRUE(view);
    // Every call of the lambda expects the counter at 0 on entry, so it has to be reset before the
    // second one. A failed ASSERT in here leaves only the lambda, not the test.
    EXPECT_EQ(f.owner.embeddedLoads, 0);
    CComPtr<IDispatch> message;
    EXPECT_EQ(view->get_EmbeddedMessage(&message), S_OK);
    LONG count = -1;
    // Counting parts needs the message as well, but must not load it again. The total stays at one
    // load although the owner handed back no message.
    EXPECT_EQ(view->get_Count(&count), S_OK);
  };
  open();
  EXPECT_EQ(f.owner.embeddedLoads, 1) << "one load per view that opens the part";
  // Depth is read from the owner when a part is opened, so raising it here affects the view the
  // next call makes.
  f.owner.depth = 63;
  f.owner.embeddedLoads = 0;
  open();
  EXPECT_EQ(f.owner.embeddedLoads, 0);  // too deep: no embedded decoder
  // An encoded message part is a single part and no Content-Transfer-Encoding is dropped.
  ASSERT_EQ(part->put_Encoding(Text(u"base64")), S_OK);
  EXPECT_NE(SaveText(part).find("Content-Transfer-Encoding: base64\r\n"), std::string::npos);
  part->Release();
}

}  // namespace

TEST(ModelBody, HeaderViewsReachTheEntityFields) {
  Fixture f;
  ASSERT_EQ(f.body->put_MajorContentType(Text(u"text")), S_OK);
  ASSERT_EQ(f.body->put_MinorContentType(Text(u"plain")), S_OK);
  IDispatch* typeView = nullptr;
  ASSERT_EQ(f.body->get_ContentType(&typeView), S_OK);
  IContentType* type = nullptr;
  ASSERT_EQ(typeView->QueryInterface(IID_IContentType, reinterpret_cast<void**>(&type)), S_OK);
  typeView->Release();
  CComVariant major;
  EXPECT_EQ(type->get_Major(&major), S_OK);
  EXPECT_NE(major.vt, VT_EMPTY);
  type->Release();

  IDispatch* disposition = nullptr;
  // No disposition was put, yet asking for its view gives one and leaves the field in the tree.
  // The count below includes it, so this call has to come before the fields are counted.
  EXPECT_EQ(f.body->get_ContentDisposition(&disposition), S_OK);
  ASSERT_NE(disposition, nullptr);
  disposition->Release();

  IDispatch* fieldsView = nullptr;
  ASSERT_EQ(f.body->get_Fields(&fieldsView), S_OK);
  IFieldCollection* fields = nullptr;
  ASSERT_EQ(fieldsView->QueryInterface(IID_IFieldCollection, reinterpret_cast<void**>(&fields)), S_OK);
  fieldsView->Release();
  LONG count = 0;
  EXPECT_EQ(fields->get_Count(&count), S_OK);
  EXPECT_GE(count, 2);  // Content-Type and Content-Disposition
  fields->Release();
}
