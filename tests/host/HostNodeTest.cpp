// The decoder as a node of a host's tree: identifier, name from the decoded Subject, no
// children, its icon as image-list streams, the node itself as its image, a child lookup that
// misses without leaving its temporary node behind, and a rename with its event.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/HostResourceIds.h"
#include "host/HostTestSupport.h"
#include "platform/ComModule.h"
#include "platform/ImageList.h"
#include "platform/Resource.h"
#include "platform/SystemMetrics.h"
#include "resources/ComponentResources.h"

using namespace hosttest;

namespace {

std::u16string NameOf(IMimeDecoder* d) {
  CComBSTR name;
  EXPECT_EQ(d->get_Name(&name), S_OK);
  return TextOf(name.m_str);
}

// Fetches the small or large list as a stream. The getter hands out an IUnknown, so the stream
// interface has to be asked for.
CComPtr<IStream> ImageListStreamOf(IMimeDecoder* d, bool small) {
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(small ? d->get_SmallImageList(&unknown) : d->get_LargeImageList(&unknown), S_OK);
  CComQIPtr<IStream> stream(unknown);
  EXPECT_TRUE(stream);
  return stream;
}

// The image list a stream holds, read from where the stream stands.
struct ReadList {
  // Reading moves the stream on, so a second ReadList on the same stream would not start where the
  // first did. list is null when nothing could be read, hence the check before it is destroyed.
  explicit ReadList(IStream* stream) : list(ImageList_Read(stream)) {}
  ~ReadList() {
    if (list) ImageList_Destroy(list);
  }
  HIMAGELIST list;
};

}  // namespace

TEST(HostNode, FreshDecoderAnswersAsAMailNode) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComBSTR id;
  EXPECT_EQ(d->get_ID(&id), S_OK);
  EXPECT_EQ(TextOf(id.m_str), u"email");
  EXPECT_EQ(NameOf(d), u"<no name>");
  // None of the getters is expected to answer -1, so an output that was never written fails its
  // check.
  LONG count = -1, children = -1, seeEnd = -1, sameImage = -1;
  EXPECT_EQ(d->get_Count(&count), S_OK);
  EXPECT_EQ(d->get_HasChildren(&children), S_OK);
  EXPECT_EQ(d->get_CanSeeEnd(&seeEnd), S_OK);
  EXPECT_EQ(d->get_IsSameSiblingImage(&sameImage), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(children, 0);
  // This property is a LONG and answers 1, unlike CanUpdateName below, a VARIANT_BOOL whose true
  // is -1.
  EXPECT_EQ(seeEnd, 1);
  EXPECT_EQ(sameImage, 0);
  VARIANT_BOOL canRename = VARIANT_FALSE;
  EXPECT_EQ(d->get_CanUpdateName(&canRename), S_OK);
  EXPECT_EQ(canRename, VARIANT_TRUE);

  CComVariant image;
  EXPECT_EQ(d->get_Image(&image), S_OK);
  ASSERT_EQ(image.vt, VT_DISPATCH);
  CComQIPtr<IMimeDecoder> same(image.pdispVal);
  EXPECT_TRUE(same);
  // Interface pointers of one object may differ, so the objects are compared by their identity and
  // not by the pointers.
  EXPECT_EQ(Identity(same.p), Identity(d.p));

  EXPECT_EQ(d->get_ID(nullptr), E_POINTER);
  EXPECT_EQ(d->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(d->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(d->get_SmallImageList(nullptr), E_POINTER);
  EXPECT_EQ(d->get_Image(nullptr), E_POINTER);
}

TEST(HostNode, NameIsTheDecodedSubject) {
  // In the second row =FC and =DF are ISO-8859-1 bytes in the Q encoding and become U+00FC and
  // U+00DF. An empty subject gives the same placeholder as a new decoder's.
  struct Case {
    const char16_t* subject;
    const char16_t* name;
  } cases[] = {
      {u"Quarterly report", u"Quarterly report"},
      {u"=?ISO-8859-1?Q?Gr=FC=DFe?=", u"Gr\u00fc\u00dfe"},
      {u"", u"<no name>"},
  };
  for (const Case& c : cases) {
    // Narrowing character by character works because the subjects here are plain ASCII, the
    // encoded one included.
    SCOPED_TRACE(std::string(c.subject, c.subject + std::char_traits<char16_t>::length(c.subject)));
    CComPtr<IMimeDecoder> d = NewDecoder();
    ASSERT_EQ(d->put_SubjectRaw(CComVariant(c.subject)), S_OK);
    EXPECT_EQ(NameOf(d), c.name);
  }
}

TEST(HostNode, ImageListsAreBuiltOnceAndEachRequestGetsAFreshStream) {
  // The metrics have to be set before the first request, because the list takes its size from them
  // when it is built. The old values are put back at the end for the tests that follow.
  int oldSmall = TvSetSystemMetric(SM_CXSMICON, 16);
  int oldLarge = TvSetSystemMetric(SM_CXICON, 32);
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComPtr<IStream> first = ImageListStreamOf(d, true);
  CComPtr<IStream> second = ImageListStreamOf(d, true);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.p, second.p);
  {
    ReadList a(first), b(second);
    // Both lists can be read although the first was read before the second, so the two streams do
    // not share a position.
    ASSERT_TRUE(a.list && b.list) << "each stream reads from its start";
    EXPECT_EQ(ImageList_GetImageCount(a.list), 1);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(a.list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
  }
  EXPECT_EQ(BytesOf(first), BytesOf(second));

  // The list was built at the first request: a later metric does not change it.
  TvSetSystemMetric(SM_CXSMICON, 24);
  // The metric now says 24, but the bytes still have to match those of the 16-pixel list.
  CComPtr<IStream> third = ImageListStreamOf(d, true);
  EXPECT_EQ(BytesOf(third), BytesOf(first));

  CComPtr<IStream> large = ImageListStreamOf(d, false);
  ReadList l(large);
  ASSERT_TRUE(l.list);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(l.list, &cx, &cy));
  EXPECT_EQ(cx, 32);
  // The large icon is the 32-pixel drawing, not the small one scaled up.
  HICON icon = ImageList_GetIcon(l.list, 0, ILD_NORMAL);
  HICON drawn =
      static_cast<HICON>(LoadImageA(ComponentResourceInstance(), MAKEINTRESOURCEA(kIdiMailNode),
                                    IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  std::vector<DWORD> pixels, drawnPixels;
  std::vector<BYTE> mask, drawnMask;
  EXPECT_TRUE(TvGetIconBits(icon, nullptr, nullptr, &pixels, &mask));
  EXPECT_TRUE(TvGetIconBits(drawn, nullptr, nullptr, &drawnPixels, &drawnMask));
  EXPECT_EQ(pixels, drawnPixels);
  EXPECT_EQ(mask, drawnMask);
  // A zero in the mask marks a pixel that is drawn. Without this check two fully transparent icons
  // would pass as equal.
  EXPECT_NE(std::count(mask.begin(), mask.end(), 0), 0) << "the envelope is not all transparent";
  DestroyIcon(icon);
  DestroyIcon(drawn);
  TvSetSystemMetric(SM_CXSMICON, oldSmall);
  TvSetSystemMetric(SM_CXICON, oldLarge);
}

// Nothing of the component is left behind by a miss: the temporary node goes again.
TEST(HostNode, ItemMissesWithoutLeavingItsTemporaryNode) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  // Two positions and the node's own identifier in two spellings. Even "email", which get_ID
  // returns, finds nothing.
  const CComVariant indexes[] = {CComVariant(0), CComVariant(5), CComVariant(u"email"),
                                 CComVariant(u"EMAIL")};
  // Taken while d is alive, so its share is in the baseline and a temporary node left behind would
  // raise the count.
  LONG locks = ComponentModule().GetLockCount();
  for (const CComVariant& index : indexes) {
    // Starts as the number 17, so VT_EMPTY afterwards shows that the miss cleared it.
    CComVariant out(17);
    EXPECT_EQ(d->get_Item(index, &out), E_FAIL);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(ComponentModule().GetLockCount(), locks);
  }
  EXPECT_EQ(d->get_Item(CComVariant(0), nullptr), E_POINTER);
}

TEST(HostNode, UpdateNameRenamesThroughTheSubjectAndFiresEventFourOnceAtEachSink) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  auto first = NewSink();
  auto second = NewSink();
  first->failing = true;  // a failing sink does not keep the next one from the event
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(first.p));
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(second.p));
  ASSERT_EQ(d->put_UpdateName(CComBSTR(u"Renamed mail")), S_OK);
  CComVariant subject;
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"Renamed mail");
  EXPECT_EQ(NameOf(d), u"Renamed mail");
  CComQIPtr<IPersistStream> persist(d);
  // For IsDirty S_OK means changed and S_FALSE unchanged, so a check with SUCCEEDED would accept
  // both.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  for (auto* sink : {first.p, second.p}) {
    // The rename goes through the subject, yet each sink may hear of it only once. The first sink
    // reports a failure and still counts its call.
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].dispid, 4);
    // Listed in the order of the event's signature: the decoder as the source, then an empty item.
    EXPECT_EQ(sink->calls[0].types, (std::vector<VARTYPE>{VT_DISPATCH, VT_EMPTY}));
    ASSERT_EQ(sink->calls[0].objects.size(), 1u);
    EXPECT_EQ(sink->calls[0].objects[0], Identity(d.p));
  }
}
