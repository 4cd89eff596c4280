// Image lists: icons added and replaced at the list's size, and the stream form written and
// read back, with streams that are refused (wrong magic or version, sizes or counts out of
// range, data that ends early).
#include <gtest/gtest.h>

#include <vector>

#include "model/CISSHelper.h"
#include "platform/ComPtr.h"
#include "platform/ImageList.h"
#include "platform/Resource.h"

namespace {

// Builds icons from raw pixels and checks how an image list stores, replaces and streams them.
// SolidIcon makes one-colour icons, while Bytes and StreamOf turn a stream into a byte vector and
// back, so the tests can compare the stored form exactly or forge a broken one. Lists and icons
// are plain handles, so each test destroys those it gets; streams are held by CComPtr.
HICON SolidIcon(LONG side, DWORD colour) {
  std::vector<DWORD> pixels(side * side, colour);
  std::vector<BYTE> mask(side * side, 0);
  // One marked pixel keeps the mask from being all zeros, so a lost mask would show in the stored
  // bytes.
  mask[0] = 1;
  return TvCreateIcon(side, side, pixels.data(), mask.data());
}

std::vector<BYTE> Bytes(IStream* stream) {
  std::vector<BYTE> out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  BYTE chunk[512];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read)
    out.insert(out.end(), chunk, chunk + read);
  // The stream is left at its start, so the round trip can hand the same stream to ImageList_Read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return out;
}

CComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
  CComPtr<IStream> stream(new CISSHelper(true));
  ULONG written = 0;
  // An empty vector's data() may be null, so nothing is written and the stream stays empty.
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  return stream;
}

}  // namespace

TEST(PlatformImageList, IconsAreKeptAtTheListsSize) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK, 0, 1);
  ASSERT_TRUE(list);
  // The red icon is twice the list's side and must be scaled down; the blue one fits as it is.
  HICON red = SolidIcon(8, 0xFF0000), blue = SolidIcon(4, 0x0000FF);
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, red), 0);
  EXPECT_EQ(ImageList_AddIcon(list, blue), 1);
  // Replacing gives back the same index and adds nothing: the count below is still 2.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 0, blue), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 5, blue), -1);
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  HICON first = ImageList_GetIcon(list, 0, ILD_NORMAL);
  LONG width = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(TvGetIconBits(first, &width, nullptr, &pixels, nullptr));
  EXPECT_EQ(width, 4);
  // Pixel 5 is row 1, column 1 of the 4 x 4 image, clear of the masked corner. Blue there shows
  // that slot 0 no longer holds the red icon.
  EXPECT_EQ(pixels[5], 0x0000FFu);
  EXPECT_FALSE(ImageList_GetIcon(list, 2, ILD_NORMAL));
  DestroyIcon(first);
  DestroyIcon(red);
  DestroyIcon(blue);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_FALSE(ImageList_Create(0, 4, ILC_MASK, 0, 1));
  EXPECT_FALSE(ImageList_Create(4, 257, ILC_MASK, 0, 1));
}

TEST(PlatformImageList, StreamFormRoundTrip) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK, 0, 1);
  HICON icon = SolidIcon(2, 0x123456);
  ImageList_AddIcon(list, icon);
  DestroyIcon(icon);
  CComPtr<IStream> stream(new CISSHelper(true));
  ASSERT_TRUE(ImageList_Write(list, stream));
  std::vector<BYTE> bytes = Bytes(stream);
  // Numbers are little-endian: version at 4, width at 8, height at 12, count at 16. From byte 20
  // come 4 pixels of 4 bytes, then 4 mask bytes, 40 in all.
  const std::vector<BYTE> expected = {'T',  'V',  'I',  'L',  1,    0,    1,    0, 2,    0,
                                      0,    0,    2,    0,    0,    0,    1,    0, 0,    0,
                                      0x56, 0x34, 0x12, 0,    0x56, 0x34, 0x12, 0, 0x56, 0x34,
                                      0x12, 0,    0x56, 0x34, 0x12, 0,    1,    0, 0,    0};
  EXPECT_EQ(bytes, expected);
  HIMAGELIST back = ImageList_Read(stream);
  ASSERT_TRUE(back);
  EXPECT_EQ(ImageList_GetImageCount(back), 1);
  CComPtr<IStream> again(new CISSHelper(true));
  ASSERT_TRUE(ImageList_Write(back, again));
  EXPECT_EQ(Bytes(again), expected);
  ImageList_Destroy(back);
  ImageList_Destroy(list);
  EXPECT_FALSE(ImageList_Write(list, again)) << "a destroyed list";
}

TEST(PlatformImageList, BadStreamsGiveNoList) {
  const std::vector<BYTE> header = {'T', 'V', 'I', 'L', 1, 0, 1, 0, 2, 0,
                                    0,   0,   2,   0,   0, 0, 1, 0, 0, 0};
  // Overwrites header bytes in place from offset at; at plus the number of bytes must stay within
  // the 20 of the header.
  auto with = [&](size_t at, std::vector<BYTE> bytes) {
    std::vector<BYTE> out = header;
    for (size_t i = 0; i < bytes.size(); ++i) out[at + i] = bytes[i];
    return out;
  };
  std::vector<BYTE> whole = header;
  // One 2 x 2 image needs 16 pixel bytes and 4 mask bytes.
  whole.insert(whole.end(), 20, 0);
  // The height bytes {1, 1} read as 1 + 256 = 257.
  struct Case {
    const char* note;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", with(0, {'X'})},
      {"wrong version", with(4, {2})},
      {"width 0", with(8, {0})},
      {"height past 256", with(12, {1, 1})},
      {"count past the limit", with(16, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"no pixels", header},
      {"mask cut short", std::vector<BYTE>(whole.begin(), whole.end() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_FALSE(ImageList_Read(StreamOf(c.bytes)));
  }
  // The same bytes uncut give a list, so the last row fails for its one missing byte alone.
  HIMAGELIST ok = ImageList_Read(StreamOf(whole));
  EXPECT_TRUE(ok);
  ImageList_Destroy(ok);
  EXPECT_FALSE(ImageList_Read(nullptr));
}
