// CSegmentStream against the memory stream it stands in for: the same script of reads, seeks,
// writes and size changes gives the same results, bytes and positions on both, whether its
// bytes are shared windows or, after the first change, its own; streams sharing blocks never
// see each other's changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/CISSHelper.h"
#include "model/CSegmentStream.h"
#include "platform/ComPtr.h"

namespace {

std::shared_ptr<char[]> BlockOf(const std::string& bytes) {
  std::shared_ptr<char[]> block(new char[bytes.size()]);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

// "abcdefghij" in three windows of two blocks, then a copied piece: as the parser builds it.
CComPtr<IStream> SegmentsOfAlphabet(CSegmentStream** raw = nullptr) {
  CSegmentStream* s = CSegmentStream::Create();
  CComPtr<IStream> ref;
  ref.Attach(s);
  auto first = BlockOf("xxabcdyy");
  auto second = BlockOf("efgh");
  s->AppendWindow(first, 2, 2);
  s->AppendWindow(first, 4, 2);  // widens the window before it
  s->AppendWindow(second, 0, 4);
  s->AppendBytes("ij", 2);
  if (raw) *raw = s;
  return ref;
}

// The memory stream written the way the grammar appends: a seek to the end before each write.
CComPtr<IStream> MemoryOfAlphabet() {
  auto* m = new CISSHelper(true);
  CComPtr<IStream> ref(m);
  for (const char* piece : {"ab", "cd", "efgh", "ij"}) {
    m->Seek(MakeLargeInteger(0), STREAM_SEEK_END, nullptr);
    m->Write(piece, static_cast<ULONG>(std::strlen(piece)), nullptr);
  }
  return ref;
}

struct Step {
  enum Op { Read, Seek, Write, SetSize, Clone };
  Step(Op o, LONGLONG v, DWORD from = STREAM_SEEK_SET) : op(o), value(v), origin(from) {}
  // A write of bytes.
  Step(const char* text) : op(Write), bytes(text) {}
  Op op;
  LONGLONG value = 0;
  DWORD origin = STREAM_SEEK_SET;
  const char* bytes = "";
};

std::string Apply(IStream* s, const Step& step) {
  std::string out;
  switch (step.op) {
    case Step::Read: {
      std::string buffer(static_cast<size_t>(step.value), '?');
      ULONG got = 99;
      const HRESULT hr = s->Read(buffer.data(), static_cast<ULONG>(step.value), &got);
      out = "read " + std::to_string(hr) + " " + std::to_string(got) + " " + buffer.substr(0, got);
      break;
    }
    case Step::Seek: {
      ULARGE_INTEGER at{};
      const HRESULT hr = s->Seek(MakeLargeInteger(step.value), step.origin, &at);
      out = "seek " + std::to_string(hr) + " " + std::to_string(at.QuadPart);
      break;
    }
    case Step::Write: {
      ULONG done = 0;
      const HRESULT hr = s->Write(step.bytes, static_cast<ULONG>(std::strlen(step.bytes)), &done);
      out = "write " + std::to_string(hr) + " " + std::to_string(done);
      break;
    }
    case Step::SetSize:
      out = "size " + std::to_string(s->SetSize(MakeULargeInteger(static_cast<ULONGLONG>(step.value))));
      break;
    case Step::Clone: {
      IStream* copy = nullptr;
      const HRESULT hr = s->Clone(&copy);
      out = "clone " + std::to_string(hr);
      if (copy) {
        char buffer[64] = {};
        ULONG got = 0;
        copy->Read(buffer, sizeof buffer, &got);
        out += " " + std::string(buffer, got);
        copy->Release();
      }
      break;
    }
  }
  // Where the read position stands afterwards (the write position shows in later writes).
  ULARGE_INTEGER at{};
  s->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &at);
  return out + " @" + std::to_string(at.QuadPart);
}

}  // namespace

TEST(ModelSegmentStream, ScriptsGiveWhatTheMemoryStreamGives) {
  const std::vector<std::vector<Step>> scripts = {
      // Reads across the windows, in pieces and past the end.
      {{Step::Read, 3}, {Step::Read, 4}, {Step::Read, 10}, {Step::Read, 1}},
      // Appends leave the read position at the last piece.
      {{Step::Read, 20}},
      {{Step::Seek, 0}, {Step::Read, 0}, {Step::Read, 10}},
      {{Step::Seek, -2, STREAM_SEEK_END}, {Step::Read, 5}, {Step::Seek, 3, STREAM_SEEK_CUR}},
      {{Step::Seek, -1}, {Step::Seek, 4294967296LL}, {Step::Seek, 20}, {Step::Read, 2}},
      // A write after a read: the write position was never moved by the read.
      {{Step::Seek, 0}, {Step::Read, 4}, {"XY"}, {Step::Seek, 0}, {Step::Read, 20}},
      {{Step::Seek, 5}, {"12345678"}, {Step::Seek, 0}, {Step::Read, 20}},
      {{Step::Seek, 12}, {"z"}, {Step::Seek, 0}, {Step::Read, 20}},
      {{""}, {Step::Seek, 0}, {Step::Read, 20}},
      // Cutting the end keeps the shared bytes; growing makes them the stream's own.
      {{Step::SetSize, 9}, {Step::Read, 20}, {Step::Seek, 0}, {Step::Read, 20}},
      {{Step::SetSize, 5}, {Step::Seek, 0}, {Step::Read, 20}, {"Q"}, {Step::Seek, 0},
       {Step::Read, 20}},
      {{Step::SetSize, 0}, {Step::Read, 5}, {"new"}, {Step::Seek, 0}, {Step::Read, 9}},
      {{Step::SetSize, 14}, {Step::Seek, 8}, {Step::Read, 20}},
      {{Step::Clone, 0}, {Step::Read, 3}, {Step::Seek, 0, STREAM_SEEK_END}, {"k"},
       {Step::Clone, 0}},
  };
  for (size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE("script " + std::to_string(i));
    CComPtr<IStream> segments = SegmentsOfAlphabet();
    CComPtr<IStream> memory = MemoryOfAlphabet();
    for (const Step& step : scripts[i]) EXPECT_EQ(Apply(segments, step), Apply(memory, step));
  }
}

TEST(ModelSegmentStream, SharedBlocksNeverSeeAChange) {
  CSegmentStream* first = nullptr;
  CComPtr<IStream> a = SegmentsOfAlphabet(&first);
  CSegmentStream* joined = CSegmentStream::Create();
  CComPtr<IStream> b;
  b.Attach(joined);
  ASSERT_TRUE(joined->AppendSegments(*first));
  ASSERT_TRUE(joined->AppendBytes("!", 1));
  CComPtr<IStream> suffixed;
  suffixed.Attach(first->CopyWithSuffix("\r\n", 2));
  ASSERT_TRUE(suffixed);

  a->Seek(MakeLargeInteger(1), STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(a->Write("#", 1, nullptr), S_OK);
  EXPECT_TRUE(first->Changed());
  EXPECT_FALSE(first->AppendBytes("more", 4)) << "a changed stream takes writes only";
  auto all = [](IStream* s) {
    s->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
    char buffer[64];
    ULONG got = 0;
    s->Read(buffer, sizeof buffer, &got);
    return std::string(buffer, got);
  };
  EXPECT_EQ(all(a), "a#cdefghij");
  EXPECT_EQ(all(b), "abcdefghij!");
  EXPECT_EQ(all(suffixed), "abcdefghij\r\n");
  EXPECT_EQ(first->LastLine(), "");

  // A large piece joins by sharing its block, a write into the source leaves the join alone.
  CSegmentStream* large = CSegmentStream::Create();
  CComPtr<IStream> c;
  c.Attach(large);
  const std::string bytes(3000, 'x');
  large->AppendWindow(BlockOf(bytes), 0, bytes.size());
  CSegmentStream* sharing = CSegmentStream::Create();
  CComPtr<IStream> d;
  d.Attach(sharing);
  ASSERT_TRUE(sharing->AppendSegments(*large));
  c->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(c->Write("y", 1, nullptr), S_OK);
  d->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  std::string back(4000, '\0');
  ULONG got = 0;
  d->Read(back.data(), 4000, &got);
  EXPECT_EQ(back.substr(0, got), bytes);
  EXPECT_EQ(static_cast<CSegmentStream*>(static_cast<IStream*>(suffixed))->LastLine(),
            "abcdefghij\r\n");
}
