// The in-memory stream: separate read and write positions, growth steps, seek and size rules,
// clones, and the limits of its 32-bit positions.
#include <gtest/gtest.h>

#include <string>

#include "coders/CoderHarness.h"
#include "model/CISSHelper.h"

namespace {

using codertest::Bytes;

HRESULT WriteText(CISSHelper& s, const std::string& text, ULONG* written = nullptr) {
  return s.Write(text.data(), static_cast<ULONG>(text.size()), written);
}

std::string ReadText(CISSHelper& s, ULONG count, HRESULT* hr = nullptr) {
  std::string buf(count, '\0');
  ULONG got = 99;
  HRESULT r = s.Read(buf.data(), count, &got);
  if (hr) *hr = r;
  buf.resize(got);
  return buf;
}

ULONGLONG SeekTo(CISSHelper& s, LONGLONG offset, DWORD origin, HRESULT* hr = nullptr) {
  ULARGE_INTEGER where{};
  where.QuadPart = 12345;
  HRESULT r = s.Seek(MakeLargeInteger(offset), origin, &where);
  if (hr) *hr = r;
  return where.QuadPart;
}

TEST(MemoryStream, FreshStreamReadsNothingAndHasSizeZero) {
  CISSHelper s;
  HRESULT hr;
  EXPECT_EQ(ReadText(s, 10, &hr), "");
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(SeekTo(s, 0, STREAM_SEEK_END), 0u);
  EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(MemoryStream, WrittenBytesReadBackWithoutSeek) {
  CISSHelper s;
  ULONG written = 0;
  ASSERT_EQ(WriteText(s, "abc", &written), S_OK);
  EXPECT_EQ(written, 3u);
  HRESULT hr;
  EXPECT_EQ(ReadText(s, 10, &hr), "abc");
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(ReadText(s, 10, &hr), "");
  EXPECT_EQ(hr, S_FALSE);
  // A read of exactly what is left succeeds fully.
  SeekTo(s, 1, STREAM_SEEK_SET);
  EXPECT_EQ(ReadText(s, 2, &hr), "bc");
  EXPECT_EQ(hr, S_OK);
}

TEST(MemoryStream, NullBuffersAndZeroCounts) {
  CISSHelper s;
  ULONG n = 7;
  EXPECT_EQ(s.Write(nullptr, 3, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s.Read(nullptr, 3, &n), STG_E_INVALIDPOINTER);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(s.Write("x", 0, &n), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(s.GetSize(), 0u);
  char c;
  EXPECT_EQ(s.Read(&c, 0, nullptr), S_OK);
  EXPECT_EQ(s.Write("x", 1, nullptr), S_OK);  // out counts may be null
}

TEST(MemoryStream, LinearGrowthByDefault) {
  CISSHelper s;
  std::string piece(1000, 'x');
  std::vector<ULONG> caps;
  for (int i = 0; i < 5; ++i) {
    WriteText(s, piece);
    caps.push_back(s.GetCapacity());
  }
  EXPECT_EQ(caps, (std::vector<ULONG>{4096, 4096, 4096, 4096, 8192}));
}

TEST(MemoryStream, DoublingGrowthWithFactor) {
  CISSHelper s;
  s.growFactor = 1;
  std::vector<ULONG> caps;
  std::string piece(1024, 'y');
  for (int i = 0; i < 32; ++i) {
    WriteText(s, piece);
    if (caps.empty() || caps.back() != s.GetCapacity()) caps.push_back(s.GetCapacity());
  }
  EXPECT_EQ(caps, (std::vector<ULONG>{4096, 8192, 16384, 32768}));
  EXPECT_EQ(s.GetGrowCount(), 4u);

  CISSHelper big;
  big.growIncrement = 100000;
  big.growFactor = 1;
  WriteText(big, "a");
  EXPECT_EQ(big.GetCapacity(), 100000u);
  WriteText(big, std::string(100000, 'b'));
  EXPECT_EQ(big.GetCapacity(), 200000u);
  WriteText(big, std::string(100000, 'c'));
  EXPECT_EQ(big.GetCapacity(), 400000u);
}

TEST(MemoryStream, OneLargeWriteGrowsStraightToTheNeed) {
  CISSHelper s;
  WriteText(s, std::string(10000, 'z'));
  EXPECT_EQ(s.GetCapacity(), 10000u);
  CISSHelper doubling;
  doubling.growFactor = 1;
  WriteText(doubling, "a");
  WriteText(doubling, std::string(50000, 'q'));  // the doubling step is below the need
  EXPECT_EQ(doubling.GetCapacity(), 50001u);
  CISSHelper exact;
  exact.growIncrement = 0;
  WriteText(exact, "abc");
  WriteText(exact, "de");
  EXPECT_EQ(exact.GetCapacity(), 5u);
}

TEST(MemoryStream, SeekMovesBothPositions) {
  CISSHelper s;
  WriteText(s, "12345");
  SeekTo(s, 2, STREAM_SEEK_SET);
  WriteText(s, "ab");
  EXPECT_EQ(Bytes(s), "12ab5");
  EXPECT_EQ(s.GetSize(), 5u);
  EXPECT_EQ(s.GetWritePos(), 4u);
  EXPECT_EQ(s.GetReadPos(), 2u);

  EXPECT_EQ(SeekTo(s, -2, STREAM_SEEK_END), 3u);
  HRESULT hr;
  EXPECT_EQ(ReadText(s, 10, &hr), "b5");
  EXPECT_EQ(hr, S_FALSE);

  // From the current position each position moves by the offset on its own.
  SeekTo(s, 1, STREAM_SEEK_SET);
  ReadText(s, 2);  // read 3, write 1
  EXPECT_EQ(SeekTo(s, 1, STREAM_SEEK_CUR), 4u);
  EXPECT_EQ(s.GetWritePos(), 2u);

  // An unknown origin moves nothing and reports the read position.
  EXPECT_EQ(SeekTo(s, 0, 7, &hr), 4u);
  EXPECT_EQ(hr, S_OK);
}

// Moving a position before the start fails and moves neither position.
TEST(MemoryStream, SeekBeforeStartFailsAndMovesNothing) {
  CISSHelper s;
  WriteText(s, "12345");
  SeekTo(s, 1, STREAM_SEEK_SET);
  ReadText(s, 3);  // read position 4, write position 1
  HRESULT hr;
  SeekTo(s, -2, STREAM_SEEK_CUR, &hr);  // the write position would go to -1
  EXPECT_EQ(hr, STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.GetReadPos(), 4u);
  EXPECT_EQ(s.GetWritePos(), 1u);
  SeekTo(s, -6, STREAM_SEEK_END, &hr);
  EXPECT_EQ(hr, STG_E_INVALIDFUNCTION);
  SeekTo(s, -1, STREAM_SEEK_SET, &hr);
  EXPECT_EQ(hr, STG_E_INVALIDFUNCTION);
  SeekTo(s, 0x100000000LL, STREAM_SEEK_SET, &hr);  // past the 32-bit range
  EXPECT_EQ(hr, STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.GetReadPos(), 4u);
  EXPECT_EQ(s.GetWritePos(), 1u);
}

TEST(MemoryStream, WritePastTheLastPositionFailsWithoutChange) {
  CISSHelper s;
  WriteText(s, "abc");
  HRESULT hr;
  EXPECT_EQ(SeekTo(s, 0xFFFFFFFFLL, STREAM_SEEK_SET, &hr), 0xFFFFFFFFull);
  ASSERT_EQ(hr, S_OK);
  ULONG written = 9;
  EXPECT_EQ(WriteText(s, "x", &written), STG_E_MEDIUMFULL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(s.GetSize(), 3u);
  EXPECT_EQ(s.GetCapacity(), 4096u);
  EXPECT_EQ(s.SetSize(MakeULargeInteger(0x100000000ull)), STG_E_MEDIUMFULL);
  EXPECT_EQ(s.GetSize(), 3u);
}

// Reading past the end reads nothing; a gap left by a write after a seek past the end reads as
// zero bytes, also where a shrunken stream still holds old bytes.
TEST(MemoryStream, SeekPastTheEndAndGaps) {
  CISSHelper s;
  WriteText(s, "abcdef");
  s.SetSize(MakeULargeInteger(2));
  HRESULT hr;
  SeekTo(s, 10, STREAM_SEEK_SET);
  EXPECT_EQ(ReadText(s, 4, &hr), "");
  EXPECT_EQ(hr, S_FALSE);
  SeekTo(s, 5, STREAM_SEEK_SET);
  WriteText(s, "XY");
  SeekTo(s, 0, STREAM_SEEK_SET);
  EXPECT_EQ(ReadText(s, 20), std::string("ab\0\0\0XY", 7));
}

TEST(MemoryStream, SetSizeShrinksAndGrowsWithZeros) {
  CISSHelper s;
  WriteText(s, "12345");
  SeekTo(s, 0, STREAM_SEEK_END);
  EXPECT_EQ(s.SetSize(MakeULargeInteger(2)), S_OK);
  EXPECT_EQ(Bytes(s), "12");
  EXPECT_EQ(s.GetReadPos(), 2u);
  EXPECT_EQ(s.GetWritePos(), 2u);
  EXPECT_EQ(s.SetSize(MakeULargeInteger(4)), S_OK);
  EXPECT_EQ(Bytes(s), std::string("12\0\0", 4));
  EXPECT_EQ(s.GetReadPos(), 2u);
  EXPECT_EQ(s.GetWritePos(), 2u);
  // Growing through SetSize follows the growth rule too.
  EXPECT_EQ(s.SetSize(MakeULargeInteger(5000)), S_OK);
  EXPECT_EQ(s.GetCapacity(), 8192u);
  EXPECT_EQ(s.GetBuffer()[4999], 0);
}

TEST(MemoryStream, SetSizeZeroAndResetKeepGrowthSettings) {
  CISSHelper s;
  s.growIncrement = 100;
  s.growFactor = 1;
  WriteText(s, "hello");
  EXPECT_EQ(s.SetSize(MakeULargeInteger(0)), S_OK);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetReadPos(), 0u);
  EXPECT_EQ(s.GetWritePos(), 0u);
  EXPECT_EQ(s.GetGrowCount(), 0u);
  EXPECT_EQ(s.growIncrement, 100u);
  EXPECT_EQ(s.growFactor, 1u);
  WriteText(s, "a");
  EXPECT_EQ(s.GetCapacity(), 100u);  // the first growth after a reset is linear again
}

TEST(MemoryStream, CloneIsASnapshotFromTheStart) {
  CISSHelper s;
  WriteText(s, "12345");
  SeekTo(s, 3, STREAM_SEEK_SET);
  IStream* clone = nullptr;
  ASSERT_EQ(s.Clone(&clone), S_OK);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(s.GetReadPos(), 0u);
  EXPECT_EQ(s.GetWritePos(), 0u);
  char buf[10];
  ULONG got = 0;
  clone->Read(buf, 10, &got);
  EXPECT_EQ(std::string(buf, got), "12345");
  WriteText(s, "ab");  // overwrites this stream's start only
  clone->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  clone->Read(buf, 10, &got);
  EXPECT_EQ(std::string(buf, got), "12345");
  auto* cloned = static_cast<CISSHelper*>(clone);
  EXPECT_EQ(cloned->growIncrement, 4096u);
  EXPECT_EQ(cloned->GetRefCount(), 1);
  EXPECT_EQ(clone->Release(), 0u);  // auto-delete: gone (the sanitizer build checks the free)
  EXPECT_EQ(s.Clone(nullptr), E_POINTER);
}

TEST(MemoryStream, InterfacesAndReferenceCounts) {
  CISSHelper s;
  void* p = nullptr;
  EXPECT_EQ(s.QueryInterface(IID_IStream, &p), S_OK);
  EXPECT_EQ(p, static_cast<IStream*>(&s));
  EXPECT_EQ(s.QueryInterface(IID_ISequentialStream, &p), S_OK);
  EXPECT_EQ(s.QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(s.GetRefCount(), 3);
  EXPECT_EQ(s.QueryInterface(IID_IPersistStream, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(s.QueryInterface(IID_IStream, nullptr), E_POINTER);
  WriteText(s, "kept");
  s.Release();
  s.Release();
  EXPECT_EQ(s.Release(), 0u);  // an owned stream stays after its last release
  EXPECT_EQ(Bytes(s), "kept");

  STATSTG st;
  EXPECT_EQ(s.Stat(&st, 0), E_NOTIMPL);
  EXPECT_EQ(s.Commit(0), E_NOTIMPL);
  EXPECT_EQ(s.Revert(), E_NOTIMPL);
  EXPECT_EQ(s.CopyTo(nullptr, {}, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(s.LockRegion({}, {}, 0), E_NOTIMPL);
  EXPECT_EQ(s.UnlockRegion({}, {}, 0), E_NOTIMPL);
}

TEST(MemoryStream, CopyAndAppendFromOtherStreams) {
  CISSHelper source;
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteText(source, big);
  SeekTo(source, 5, STREAM_SEEK_SET);

  CISSHelper target;
  WriteText(target, "old");
  target.CopyFrom(&source);  // from the source's read position
  EXPECT_EQ(Bytes(target), big.substr(5));
  target.AppendFrom(&source);  // the source is at its end: nothing more
  EXPECT_EQ(target.GetSize(), big.size() - 5);

  target.CopyFromStart(&source);
  EXPECT_EQ(Bytes(target), big);
  EXPECT_EQ(source.GetReadPos(), 0u);

  // A source that hands out one byte per read is copied whole as well.
  codertest::ChunkedInput slow("slow bytes", 1, false);
  target.AppendFrom(&slow);
  EXPECT_EQ(Bytes(target), big + "slow bytes");
}

}  // namespace
