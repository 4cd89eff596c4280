// The content-type and content-disposition views over a body view of a hand-built entity:
// reading and changing type, disposition and parameters, the saved text that results, raw
// values kept until a write, and views that outlive their body view or their field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/CContentDisposition.h"
#include "model/CContentType.h"
#include "model/CFieldCollection.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/TextConvert.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "tests/support/FakeViewOwner.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds one header entry as the two-child list [name, value], the shape in which Build's header
// list takes its fields.
CHeaderValue Field(const char* name, CHeaderValue value) {
  CHeaderValue entry;
  entry.StartList(CHeaderValue(name));
  entry.list().push_back(std::move(value));
  return entry;
}

// Makes a value of kind Stream that holds the text as given. It serves both as a field value kept
// raw and as the text content of the entity.
CHeaderValue Raw(const char* text) {
  CHeaderValue value;
  value.SetKind(HeaderValueKind::Stream);
  value.AppendText(text);
  return value;
}

// Builds [major, minor, map]. The map is appended even when charset is null and is then empty, so
// the parameters sit at index 2 either way: ("text", "plain", "us-ascii") gives [text, plain,
// {charset: us-ascii}].
CHeaderValue ParsedType(const char* major, const char* minor, const char* charset) {
  CHeaderValue value;
  value.StartList(CHeaderValue(major));
  value.list().push_back(CHeaderValue(minor));
  CHeaderValue map;
  map.SetKind(HeaderValueKind::Map);
  if (charset) map.map()["charset"] = CComVariant(charset);
  value.list().push_back(map);
  return value;
}

// Builds [type, map] with an empty map. The parameters of a disposition sit at index 1, one place
// earlier than those of a content type.
CHeaderValue ParsedDisposition(const char* type) {
  CHeaderValue value;
  value.StartList(CHeaderValue(type));
  CHeaderValue map;
  map.SetKind(HeaderValueKind::Map);
  value.list().push_back(map);
  return value;
}

// Takes the length from the BSTR and not from a terminator, so a text with an embedded null
// compares in full. Another VARIANT type gives a marker text, which makes a comparison fail
// readably instead of reading bstrVal from a value that has none.
std::u16string Text(const VARIANT& v) {
  return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"<not text>";
}

// An entity [header list, text content, flag] with a body view over it.
class ContentViewsTest : public ::testing::Test {
 protected:
  // Can run more than once in a test: assigning node frees the earlier tree, and assigning body
  // drops the earlier view. A failed ASSERT in here leaves Build and not the test that called it.
  void Build(std::initializer_list<CHeaderValue> fields) {
    node = std::make_unique<CHeaderValue>();
    node->SetKind(HeaderValueKind::List);
    CHeaderValue headers;
    headers.SetKind(HeaderValueKind::List);
    for (const CHeaderValue& f : fields) headers.list().push_back(f);
    node->list().push_back(headers);
    node->list().push_back(Raw("Hello\r\n"));
    node->list().push_back(CHeaderValue(LONG(0)));
    CComObject<CMimeBody>* view = nullptr;
    ASSERT_EQ(CComObject<CMimeBody>::CreateInstance(&view), S_OK);
    body = view;  // holds the reference
    // The view gets a plain pointer into the tree, which stays owned by node. Resetting or
    // replacing node therefore takes the tree away from under views that still exist.
    view->Attach(node.get(), nullptr, &owner, true, false);
  }
  // The cast holds because Build stores a CMimeBody in body. After body.Release() the result is
  // null, so tests that drop the body view fetch their other views first.
  CMimeBody* Body() { return static_cast<CMimeBody*>(body.p); }

  // Asks the body view for the field with true, which creates a missing Content-Type. The
  // interface returned holds its own reference, so the view lives on when the local dispatch
  // pointer goes; without a dispatch object the result is null.
  CComPtr<IContentType> ContentType() {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(CContentType::Create(Body()->GetContentTypeField(true), Body(), &owner, &dispatch),
              S_OK);
    CComPtr<IContentType> view;
    if (dispatch) dispatch->QueryInterface(IID_IContentType, reinterpret_cast<void**>(&view));
    return view;
  }
  CComPtr<IContentDisposition> Disposition() {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(CContentDisposition::Create(Body()->GetContentDispositionField(true), Body(), &owner,
                                          &dispatch),
              S_OK);
    CComPtr<IContentDisposition> view;
    if (dispatch) dispatch->QueryInterface(IID_IContentDisposition, reinterpret_cast<void**>(&view));
    return view;
  }
  // Turns the IDispatch that get_Parameters hands out into the typed map. A null dispatch gives a
  // null map.
  static CComPtr<IParameterMap> Parameters(IDispatch* dispatch) {
    CComPtr<IParameterMap> map;
    if (dispatch) dispatch->QueryInterface(IID_IParameterMap, reinterpret_cast<void**>(&map));
    return map;
  }
  // Writes the entity through the body view's IPersistStream and returns the bytes as a string. It
  // needs body, so it cannot be used once a test has released that view.
  std::string Saved() {
    CISSHelper out;
    CComPtr<IPersistStream> persist;
    EXPECT_EQ(body->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(persist->Save(&out, FALSE), S_OK);
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
  }

  // Members are destroyed in reverse order: the body view goes first, then the tree it points
  // into, and the owner last, because views hold references to it.
  FakeViewOwner owner;
  std::unique_ptr<CHeaderValue> node;
  CComPtr<IMimeBody> body;
};

}  // namespace

TEST_F(ContentViewsTest, DispositionValuePutAndGet) {
  struct Case {
    const char* what;
    CComVariant put;
    HRESULT hr;
    const char16_t* got;  // null: VT_EMPTY
  };
  CComVariant null;
  null.vt = VT_NULL;
  // LONG 5 goes in and the text 5 comes out. An empty VARIANT is accepted and reads back as
  // VT_EMPTY, unlike the VT_NULL refused in the next test. The encoded word is not decoded on its
  // way in or out.
  Case cases[] = {
      {"text", CComVariant(u"attachment"), S_OK, u"attachment"},
      {"number", CComVariant(LONG(5)), S_OK, u"5"},
      {"empty", CComVariant(), S_OK, nullptr},
      {"encoded word stays", CComVariant(u"=?utf-8?Q?x?="), S_OK, u"=?utf-8?Q?x?="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build({Field("Content-Disposition", ParsedDisposition("inline"))});
    // The counter is cleared after Build but before the view is made. The expected 1 below
    // therefore counts the put alone and shows that making the view and reading the value report
    // no change.
    owner.modified = 0;
    CComPtr<IContentDisposition> view = Disposition();
    EXPECT_EQ(view->put_Value(c.put), c.hr);
    CComVariant got;
    EXPECT_EQ(view->get_Value(&got), S_OK);
    if (c.got) {
      EXPECT_EQ(Text(got), c.got);
    } else {
      EXPECT_EQ(got.vt, VT_EMPTY);
    }
    EXPECT_EQ(owner.modified, 1);
  }
  Build({Field("Content-Disposition", ParsedDisposition("inline"))});
  CComPtr<IContentDisposition> view = Disposition();
  EXPECT_EQ(view->put_Value(CComVariant(u"attachment")), S_OK);
  // With an empty parameter map the line ends right after the type, without a semicolon.
  EXPECT_THAT(Saved(), HasSubstr("Content-Disposition: attachment\r\n"));
}

TEST_F(ContentViewsTest, DispositionRefusesBadValuesAndKeepsRawText) {
  Build({Field("Content-Disposition", Raw("attachment; =broken"))});
  CComPtr<IContentDisposition> view = Disposition();
  CComVariant null;
  null.vt = VT_NULL;
  // Each refusal comes before anything is written, which the untouched counter below confirms. A
  // line end with nothing after it is refused just like one followed by another header line.
  EXPECT_EQ(view->put_Value(null), E_INVALIDARG);
  EXPECT_EQ(view->put_Value(CComVariant(u"attachment\r\nBcc: victim")), E_INVALIDARG);
  EXPECT_EQ(view->put_Value(CComVariant(u"attachment\r\n")), E_INVALIDARG);
  EXPECT_EQ(owner.modified, 0);

  // Getting the parameters of the raw value is a read: the text stays as it was.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(view->get_Parameters(&dispatch), S_OK);
  CComPtr<IParameterMap> map = Parameters(dispatch);
  // Starts at -1 so that the expected 0 must have been written by get_Count.
  LONG count = -1;
  EXPECT_EQ(map->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(Saved(), HasSubstr("Content-Disposition: attachment; =broken\r\n"));

  // The first write reshapes it; the view and the map stay usable.
  EXPECT_EQ(map->Modify(CComVariant(u"filename"), CComVariant(u"a.txt"), VARIANT_FALSE), S_OK);
  // Replacing the type leaves the parameters alone: the filename stored just before is still
  // counted and saved.
  EXPECT_EQ(view->put_Value(CComVariant(u"inline")), S_OK);
  EXPECT_EQ(map->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // The saved form puts a parameter on a folded line of its own, after a semicolon, CRLF and tab.
  // The malformed part of the raw text is gone, since the value is now written from its type and
  // map.
  EXPECT_THAT(Saved(), HasSubstr("Content-Disposition: inline;\r\n\tfilename=\"a.txt\"\r\n"));
}

TEST_F(ContentViewsTest, ContentTypeGoesThroughTheBodyView) {
  Build({Field("Content-Type", ParsedType("text", "plain", "us-ascii"))});
  CComPtr<IContentType> view = ContentType();
  EXPECT_EQ(view->put_Major(CComVariant(u"image")), S_OK);
  EXPECT_EQ(view->put_Minor(CComVariant(u"png")), S_OK);
  // Both routes to the same field are compared by VARIANT type here; the texts themselves are
  // checked in the saved header at the end.
  CComVariant mine, direct;
  EXPECT_EQ(view->get_Major(&mine), S_OK);
  EXPECT_EQ(body->get_MajorContentType(&direct), S_OK);
  EXPECT_EQ(mine.vt, direct.vt);
  EXPECT_EQ(view->get_Minor(&mine), S_OK);
  EXPECT_EQ(body->get_MinorContentType(&direct), S_OK);
  EXPECT_EQ(mine.vt, direct.vt);

  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(view->get_Parameters(&dispatch), S_OK);
  CComPtr<IParameterMap> map = Parameters(dispatch);
  EXPECT_EQ(map->Modify(CComVariant(u"charset"), CComVariant(u"utf-8"), VARIANT_FALSE), S_OK);
  // The last argument decides how the text is stored. With VARIANT_TRUE, Hello World becomes an
  // encoded word with an underscore for the space, while the charset put with VARIANT_FALSE stays
  // plain.
  EXPECT_EQ(map->Modify(CComVariant(u"name"), CComVariant(u"Hello World"), VARIANT_TRUE), S_OK);
  EXPECT_THAT(Saved(), HasSubstr("Content-Type: image/png;\r\n\tcharset=\"utf-8\";\r\n"
                                 "\tname=\"=?iso-8859-1?Q?Hello_World?=\"\r\n"));
  // Two puts and two Modify calls make at least four reports; the lower bound leaves room for
  // more.
  EXPECT_GE(owner.modified, 4);
}

TEST_F(ContentViewsTest, ContentTypeOfABuiltEntity) {
  // No Content-Type yet: the body view creates the field, the view follows what the body view
  // does to it, and a two-child value gets its parameter map appended.
  Build({});
  CComPtr<IContentType> view = ContentType();
  EXPECT_EQ(view->put_Major(CComVariant(u"text")), S_OK);
  EXPECT_EQ(view->put_Minor(CComVariant(u"html")), S_OK);
  // With false the call looks up the field made above. The pointer leads into the tree, so the
  // erase below changes the same value the view works on.
  CHeaderValue* value = Body()->GetContentTypeField(false);
  ASSERT_NE(value, nullptr);
  // Drops the parameter map and leaves [text, html].
  value->list().erase(2);
  ASSERT_EQ(value->list().size(), 2u);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(view->get_Parameters(&dispatch), S_OK);
  ASSERT_EQ(value->list().size(), 3u);
  EXPECT_EQ(value->list()[2].kind, HeaderValueKind::Map);
  LONG count = -1;
  EXPECT_EQ(Parameters(dispatch)->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(Saved(), HasSubstr("Content-Type: text/html\r\n"));
}

TEST_F(ContentViewsTest, ViewsOutliveTheBodyViewThatMadeThem) {
  Build({Field("Content-Type", ParsedType("text", "plain", "us-ascii")),
         Field("Content-Disposition", ParsedDisposition("inline"))});
  CComPtr<IContentType> type = ContentType();
  CComPtr<IContentDisposition> disposition = Disposition();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(type->get_Parameters(&dispatch), S_OK);
  CComPtr<IParameterMap> map = Parameters(dispatch);
  // Leaves map as the one reference the test holds on the parameter object; a second one would
  // keep the owner count above zero at the end.
  dispatch.Release();
  // Taken when all views exist, so the comparison below shows that releasing body alone frees
  // nothing of the owner.
  const int held = owner.refs;
  body.Release();  // the views keep it (and so the owner) alive
  EXPECT_EQ(owner.refs, held);
  CComVariant major, value;
  EXPECT_EQ(type->put_Minor(CComVariant(u"html")), S_OK);
  EXPECT_EQ(type->get_Major(&major), S_OK);
  EXPECT_EQ(disposition->get_Value(&value), S_OK);
  EXPECT_EQ(Text(value), u"inline");
  EXPECT_EQ(map->Remove(CComVariant(u"charset")), S_OK);
  type.Release();
  disposition.Release();
  map.Release();
  // Reaches zero once the last of the three views is gone, because they were what kept the body
  // view alive.
  EXPECT_EQ(owner.refs, 0);
}

TEST_F(ContentViewsTest, ViewsOfARemovedFieldAnswerFail) {
  Build({Field("Content-Type", ParsedType("text", "plain", "us-ascii")),
         Field("Content-Disposition", ParsedDisposition("inline"))});
  CComPtr<IContentType> type = ContentType();
  CComPtr<IContentDisposition> disposition = Disposition();
  CComPtr<IDispatch> typeParams, dispParams;
  // The parameter objects are fetched while the fields still exist, so that their own detachment
  // can be checked after the removal.
  ASSERT_EQ(type->get_Parameters(&typeParams), S_OK);
  ASSERT_EQ(disposition->get_Parameters(&dispParams), S_OK);

  CComPtr<IDispatch> fieldsDispatch;
  // The collection works on the same tree as the body view, so its removals take away the very
  // values the views are bound to.
  ASSERT_EQ(CFieldCollection::Create(node.get(), &owner, &fieldsDispatch), S_OK);
  CComPtr<IFieldCollection> fields;
  fieldsDispatch->QueryInterface(IID_IFieldCollection, reinterpret_cast<void**>(&fields));
  // The lower-case name removes the field stored as Content-Type: names match without regard to
  // case.
  EXPECT_EQ(fields->Remove(CComVariant(u"content-type")), S_OK);
  EXPECT_EQ(fields->Remove(CComVariant(u"Content-Disposition")), S_OK);
  EXPECT_THAT(Saved(), Not(HasSubstr("Content-Disposition")));

  CComVariant v;
  CComPtr<IDispatch> again;
  LONG count = 0;
  EXPECT_EQ(type->get_Major(&v), E_FAIL);
  EXPECT_EQ(type->put_Minor(CComVariant(u"html")), E_FAIL);
  EXPECT_EQ(type->get_Parameters(&again), E_FAIL);
  EXPECT_EQ(disposition->get_Value(&v), E_FAIL);
  EXPECT_EQ(disposition->put_Value(CComVariant(u"attachment")), E_FAIL);
  EXPECT_EQ(disposition->get_Parameters(&again), E_FAIL);
  EXPECT_EQ(Parameters(typeParams)->get_Count(&count), E_FAIL);
  EXPECT_EQ(Parameters(dispParams)->Clear(), E_FAIL);
  // The body view made a new field; the old views stay detached from it.
  EXPECT_EQ(body->put_MinorContentType(CComVariant(u"html")), S_OK);
  // A view belongs to the value it was made for and not to the field's name, so a new Content-Type
  // does not bring it back.
  EXPECT_EQ(type->get_Major(&v), E_FAIL);

  // And once the whole entity is gone.
  CComPtr<IContentType> fresh = ContentType();
  // Empties the entity while the node object itself stays allocated. The view made a moment ago
  // and the field collection both notice and fail.
  node->Reset();
  EXPECT_EQ(fresh->get_Major(&v), E_FAIL);
  EXPECT_EQ(fields->Clear(), E_FAIL);
}

// CreateInstance makes the views without the binding that Create gives them, so they have no value
// behind them.
TEST(ContentViewsFactory, UnattachedViewsFail) {
  CComPtr<IContentType> type;
  CComPtr<IContentDisposition> disposition;
  ASSERT_EQ(CContentType::CreateInstance(&type), S_OK);
  ASSERT_EQ(CContentDisposition::CreateInstance(&disposition), S_OK);
  CComVariant v;
  CComPtr<IDispatch> params;
  EXPECT_EQ(type->get_Major(&v), E_FAIL);
  EXPECT_EQ(type->put_Major(CComVariant(u"text")), E_FAIL);
  EXPECT_EQ(type->get_Minor(&v), E_FAIL);
  EXPECT_EQ(type->put_Minor(CComVariant(u"plain")), E_FAIL);
  EXPECT_EQ(type->get_Parameters(&params), E_FAIL);
  // An unattached disposition reads as an empty value, whereas one whose field was removed answers
  // E_FAIL. Puts and parameters fail in both states.
  EXPECT_EQ(disposition->get_Value(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(disposition->put_Value(CComVariant(u"inline")), E_FAIL);
  EXPECT_EQ(disposition->get_Parameters(&params), E_FAIL);
}
