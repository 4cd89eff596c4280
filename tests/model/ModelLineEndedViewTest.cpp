// The read-only view Export decodes stored content through: the content bytes then CR LF,
// whatever the read sizes, with the seeks the coders' stream loop makes, and no writes.
#include <gtest/gtest.h>

#include <string>

#include "model/CLineEndedView.h"

namespace {

// The loop ends on a count of zero and ignores the result code. perRead must not exceed the 16
// bytes of the buffer.
std::string ReadAll(CLineEndedView& view, ULONG perRead) {
  std::string all;
  char buffer[16];
  for (;;) {
    ULONG got = 0;
    view.Read(buffer, perRead, &got);
    if (got == 0) return all;
    all.append(buffer, got);
  }
}

TEST(ModelLineEndedView, ReadsContentThenLineEndInAnyReadSize) {
  const std::string content = "first\r\nlast";
  // The content has 11 bytes and the view 13: a read of 11 stops before the line end, 12 splits
  // the CR LF, 13 takes everything and 16 asks for too much.
  for (ULONG perRead : {1u, 2u, 3u, 11u, 12u, 13u, 16u}) {
    CLineEndedView view(reinterpret_cast<const BYTE*>(content.data()),
                        static_cast<ULONG>(content.size()));
    EXPECT_EQ(ReadAll(view, perRead), content + "\r\n") << perRead;
  }
  CLineEndedView empty(nullptr, 0);
  EXPECT_EQ(ReadAll(empty, 4), "\r\n");
}

TEST(ModelLineEndedView, SeeksLikeAStreamAndRefusesWrites) {
  const std::string content = "abc";
  CLineEndedView view(reinterpret_cast<const BYTE*>(content.data()), 3);
  ULARGE_INTEGER at{};
  ASSERT_EQ(view.Seek(MakeLargeInteger(0), STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 5u);
  ASSERT_EQ(view.Seek(MakeLargeInteger(2), STREAM_SEEK_SET, &at), S_OK);
  // 2 + 1 = 3 is the end of the content, so only the line end is left to read.
  ASSERT_EQ(view.Seek(MakeLargeInteger(1), STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 3u);
  EXPECT_EQ(ReadAll(view, 8), "\r\n");
  // The position is 5 after the read, so -9 would lead before the start. Past the end is allowed
  // and reads nothing.
  EXPECT_NE(view.Seek(MakeLargeInteger(-9), STREAM_SEEK_CUR, nullptr), S_OK);
  ASSERT_EQ(view.Seek(MakeLargeInteger(9), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadAll(view, 8), "");
  // Starting at 7 shows that the refused write itself stores the zero.
  ULONG written = 7;
  EXPECT_EQ(view.Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);
}

}  // namespace
