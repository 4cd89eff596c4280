// Module resources: string tables read with LoadStringA, icon groups loaded at a size with
// LoadImageA (an exact image, or the nearest one scaled), icon handles, the system metrics and
// the proxy-security call that has nothing to set in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/ProxyBlanket.h"
#include "platform/Resource.h"
#include "platform/SystemMetrics.h"

namespace {

// Puts a small table of strings and icons behind a module handle and checks what LoadStringA and
// LoadImageA make of it. TestModule registers the table when built and unregisters it when
// destroyed, so lookups through its handle work only during the test that holds it. The system
// metrics and CoSetProxyBlanket are checked without a module.
const TvStringResource kStrings[] = {{7, "Seven"}, {8, ""}, {9, "A longer text"}};
// Image bytes are indexes into this palette: 1 is red, 2 green, 3 blue and 15 white.
const DWORD kPalette[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0,
                            0,        0,        0,        0,        0, 0, 0, 0xFFFFFF};
// Top row first: red, green, then blue and a transparent pixel.
const BYTE kSmall[4] = {1, 2, 3, kTvTransparentPixel};                                 // 2 x 2
// White all round with a red centre, so a corner pixel tells which of the two images was used.
const BYTE kLarge[16] = {15, 15, 15, 15, 15, 1, 1, 15, 15, 1, 1, 15, 15, 15, 15, 15};  // 4 x 4
// The order matters: a load at size 0 takes the first image, here 4 x 4.
const TvIconImage kImages[] = {{4, 4, kLarge}, {2, 2, kSmall}};
const TvIconResource kIcons[] = {{40, kPalette, kImages, 2}};
// The counts 3 and 1 must follow the arrays when rows are added.
const TvModuleResources kTable{kStrings, 3, kIcons, 1};

// A module handle of the test's own, with the table above as its resources.
struct TestModule {
  // The handle is just a number that serves as the key of the table; no library is loaded for it.
  TestModule() : module(reinterpret_cast<HMODULE>(0x5EED)) {
    EXPECT_TRUE(TvRegisterModuleResources(module, &kTable));
  }
  ~TestModule() { TvUnregisterModuleResources(module); }
  HMODULE module;
};

}  // namespace

TEST(PlatformResource, LoadStringCopiesAndCuts) {
  TestModule m;
  // The length leaves out the terminator, so size 4 gives "Sev" and 3. An empty string (8) and an
  // unknown id (6) both give 0 and cannot be told apart.
  struct Case {
    UINT id;
    int size;
    int length;
    const char* text;
  } cases[] = {
      {7, 32, 5, "Seven"},
      {7, 6, 5, "Seven"},
      {7, 4, 3, "Sev"},
      {7, 1, 0, ""},
      {8, 32, 0, ""},
      {6, 32, 0, ""},
      {9, 32, 13, "A longer text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " into " + std::to_string(c.size));
    char buffer[40];
    // The filler makes a stray write visible; the buffer is larger than the biggest size, 32, so
    // the byte at c.size exists.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(LoadStringA(m.module, c.id, buffer, c.size), c.length);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.size], '#') << "nothing past the buffer";
  }
  char buffer[4] = "abc";
  EXPECT_EQ(LoadStringA(m.module, 7, buffer, 0), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(LoadStringA(m.module, 7, nullptr, 10), 0);
  // An unknown module still empties the buffer, whereas size 0 above leaves it untouched.
  EXPECT_EQ(LoadStringA(reinterpret_cast<HMODULE>(0xBAD), 7, buffer, 4), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(PlatformResource, IconsAtTheirSizeOrScaledFromTheNearest) {
  TestModule m;
  // Sizes 2 and 4 have exact images. Size 8 is nearer to 4 and shows white corners; size 1 is
  // nearer to 2 and shows its red corner.
  struct Case {
    int size;
    std::vector<DWORD> pixels;  // top-left, top-right, bottom-right
    std::vector<BYTE> mask;
  } cases[] = {
      {2, {0xFF0000, 0x00FF00, 0}, {0, 0, 1}},
      {4, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0, 0, 0}},
      {8, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0, 0, 0}},
      {1, {0xFF0000, 0xFF0000, 0xFF0000}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HICON icon = static_cast<HICON>(
        LoadImageA(m.module, MAKEINTRESOURCEA(40), IMAGE_ICON, c.size, c.size, LR_DEFAULTCOLOR));
    ASSERT_TRUE(icon);
    LONG width = 0, height = 0;
    std::vector<DWORD> pixels;
    std::vector<BYTE> mask;
    ASSERT_TRUE(TvGetIconBits(icon, &width, &height, &pixels, &mask));
    EXPECT_EQ(width, c.size);
    EXPECT_EQ(height, c.size);
    size_t last = pixels.size() - 1;
    // Pixels run row by row from the top, so index c.size - 1 ends the first row.
    EXPECT_EQ((std::vector<DWORD>{pixels[0], pixels[c.size - 1], pixels[last]}), c.pixels);
    EXPECT_EQ((std::vector<BYTE>{mask[0], mask[c.size - 1], mask[last]}), c.mask);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon)) << "a destroyed icon is no icon";
    EXPECT_FALSE(TvGetIconBits(icon, nullptr, nullptr, nullptr, nullptr));
  }
  EXPECT_FALSE(LoadImageA(m.module, MAKEINTRESOURCEA(41), IMAGE_ICON, 4, 4, 0));
  EXPECT_FALSE(LoadImageA(m.module, MAKEINTRESOURCEA(40), IMAGE_BITMAP, 4, 4, 0));
  EXPECT_FALSE(LoadImageA(m.module, "named", IMAGE_ICON, 4, 4, 0));
  EXPECT_FALSE(LoadImageA(m.module, MAKEINTRESOURCEA(40), IMAGE_ICON, 257, 4, 0));
  // Size 0 asks for the image's own size.
  HICON natural =
      static_cast<HICON>(LoadImageA(m.module, MAKEINTRESOURCEA(40), IMAGE_ICON, 0, 0, 0));
  LONG width = 0;
  ASSERT_TRUE(TvGetIconBits(natural, &width, nullptr, nullptr, nullptr));
  EXPECT_EQ(width, 4) << "the group's first image";
  DestroyIcon(natural);
}

TEST(PlatformResource, SystemMetricsAreSettable) {
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(9999), 0);
  EXPECT_EQ(TvSetSystemMetric(SM_CXSMICON, 20), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 20);
  // A refused value gives 0 and changes nothing, so the next call still reports 20 as the previous
  // value while it restores 16.
  EXPECT_EQ(TvSetSystemMetric(SM_CXSMICON, 0), 0) << "no size below one";
  EXPECT_EQ(TvSetSystemMetric(SM_CXSMICON, 16), 20);
  EXPECT_EQ(TvSetSystemMetric(9999, 5), 0);
}

TEST(PlatformResource, ProxyBlanketHasNothingToSetInProcess) {
  int object = 0;
  IUnknown* some = reinterpret_cast<IUnknown*>(&object);  // never called
  EXPECT_EQ(
      CoSetProxyBlanket(some, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE),
      S_OK);
  EXPECT_EQ(CoSetProxyBlanket(nullptr, 0, 0, nullptr, 0, 0, nullptr, 0), E_INVALIDARG);
}
