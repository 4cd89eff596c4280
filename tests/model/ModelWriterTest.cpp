// The message writer: LF to CR LF across writes, the fixed field order, the final "." line,
// and failures of the target stream reported by the save.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/COutputStreamModifier.h"
#include "model/MessageWriter.h"
#include "platform/ComBstr.h"

// Tests the line-end modifier on its own first, then the whole save that writes a message through
// a stream. The modifier is fed chosen and pseudo-random pieces, and the bytes reaching its memory
// target are compared with the expected text. The later tests share the Message fixture, whose
// input points at its own header values, and pass it to SaveMessage or to the file and header-text
// wrappers. Stack streams get an AddRef that is never released, so balanced reference calls made
// during a test do not drop the last reference.
TV_DEFINE_COMPONENT_MODULE()

namespace {

std::string Bytes(const CISSHelper& s) {
  return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize());
}

// A memory stream that takes only the first `limit` bytes and then fails.
class LimitedStream : public CISSHelper {
 public:
  explicit LimitedStream(ULONG limit) : m_limit(limit) {}
  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
    // A write that would cross the limit is refused whole, not cut short. With limit 10 and 6
    // bytes held, 5 more are refused, while 4 still fit.
    if (GetSize() + cb > m_limit) {
      if (written) *written = 0;
      return STG_E_MEDIUMFULL;
    }
    return CISSHelper::Write(pv, cb, written);
  }

 private:
  ULONG m_limit;
};

TEST(ModelWriter, ModifierTurnsBareLfIntoCrLfAcrossWrites) {
  struct Case { std::vector<std::string> writes; std::string out; };
  // The last case needs the previous byte remembered between writes: the LF opening the second
  // piece follows an LF, so it gets a CR, while the lone CR piece passes unchanged and the CR LF
  // after it is not doubled.
  const Case cases[] = {
      {{"a\nb"}, "a\r\nb"},
      {{"a\r\nb"}, "a\r\nb"},
      {{"a\r", "\nb"}, "a\r\nb"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"x\r", "y\n"}, "x\ry\r\n"},
      {{"a\r\n\nb\n"}, "a\r\n\r\nb\r\n"},
      {{"a\n", "\nb", "\r", "\r\n\n"}, "a\r\n\r\nb\r\r\n\r\n"},
      {{"\r\r\n\n\r"}, "\r\r\n\r\n\r"},
  };
  for (const Case& c : cases) {
    CISSHelper target;
    target.AddRef();
    COutputStreamModifier modifier(&target);
    ULONG total = 0;
    for (const std::string& w : c.writes) {
      ULONG written = 0;
      ASSERT_EQ(modifier.Write(w.data(), static_cast<ULONG>(w.size()), &written), S_OK);
      EXPECT_EQ(written, w.size());  // the caller's bytes, inserted CRs not counted
      total += written;
    }
    EXPECT_EQ(Bytes(target), c.out);
  }
}

// Long texts of "a", CR and LF, written in pieces of every few sizes, against a byte-by-byte
// conversion: line ends that fall on any offset, across pieces, and runs with no line end.
TEST(ModelWriter, ModifierMatchesAByteByByteConversion) {
  // The fixed seed makes each run use the same texts, so a failing round number can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const size_t length = next() % 300;
    // This sets how dense the line ends are: 1 gives only LFs, 2 gives LFs and CRs with no "a",
    // and 40 gives long runs without either.
    const unsigned lineEvery = 1 + next() % 40;
    for (size_t i = 0; i < length; ++i) {
      unsigned pick = next() % lineEvery;
      text += pick == 0 ? '\n' : pick == 1 ? '\r' : 'a';
    }
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) {
      // The test looks back at the input, not at the converted text, so in "\n\n" both LFs get a
      // CR.
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) expected += '\r';
      expected += text[i];
    }
    CISSHelper target;
    target.AddRef();
    COutputStreamModifier modifier(&target);
    // Pieces of 1 to 70 bytes; a size of 1 puts the CR and LF of a pair in separate writes.
    const size_t piece = 1 + next() % 70;
    for (size_t at = 0; at < text.size(); at += piece) {
      const std::string part = text.substr(at, piece);
      ULONG written = 0;
      ASSERT_EQ(modifier.Write(part.data(), static_cast<ULONG>(part.size()), &written), S_OK);
      EXPECT_EQ(written, part.size());
    }
    ASSERT_EQ(Bytes(target), expected) << round;
  }
}

// The input holds the addresses of this object's own members, so a copy would still point into the
// original. The "to" value stays unconnected until a test sets input.to.
struct Message {
  CHeaderValue subject{"Hello"};
  CHeaderValue date;
  CHeaderValue body;
  CHeaderValue to;
  MessageWriterInput input;
  Message() {
    date.SetDateTime(2, 1, 2024, 10, 20, 30, "+0000");
    input.date = &date;
    input.subject = &subject;
    input.body = &body;
  }
};

TEST(ModelWriter, FieldsInFixedOrderAndFinalLine) {
  Message m;
  m.to.SetKind(HeaderValueKind::Map);
  m.to.map()["a@example.org"] = CComVariant(u"Ann");
  m.to.map()["b@example.org"] = CComVariant(u"");
  m.input.to = &m.to;
  m.input.majorVersion = 2;
  m.input.minorVersion = 1;
  CISSHelper out;
  out.AddRef();
  ASSERT_EQ(SaveMessage(&out, FALSE, false, m.input), S_OK);
  std::string text = Bytes(out);
  std::string date = m.date.ToText();
  // The second address has an empty name and is written alone. With no body set, the "." line
  // follows Subject directly, without a blank line.
  EXPECT_EQ(text, "Date: " + date + "\r\n"
                  "To:  Ann a@example.org\r\n     , b@example.org\r\n"
                  "MIME-Version: 2.1\r\nSubject: Hello\r\n.\r\n");
  EXPECT_EQ(SaveMessage(nullptr, FALSE, false, m.input), E_INVALIDARG);
}

TEST(ModelWriter, UnsetDateBecomesNow) {
  Message m;
  m.date.Reset();
  CISSHelper out;
  out.AddRef();
  ASSERT_EQ(SaveMessage(&out, FALSE, false, m.input), S_OK);
  // The save stores the current time in the caller's own date value, so its input is changed.
  EXPECT_TRUE(m.date.IsSet());
  EXPECT_EQ(Bytes(out).rfind("Date: ", 0), 0u);
}

TEST(ModelWriter, BodyWithoutFinalLineEndStillEndsWithDotLine) {
  Message m;
  CComObjectNoLock<CMimeBody>* view = nullptr;
  ASSERT_EQ(CComObjectNoLock<CMimeBody>::CreateInstance(&view), S_OK);
  view->AddRef();
  view->Attach(&m.body, nullptr, nullptr, true, false);
  CISSHelper* content = new CISSHelper(true);
  content->AddRef();
  ULONG n = 0;
  content->Write("line one\n.two", 13, &n);
  LARGE_INTEGER zero{};
  // The write leaves the stream at its end, so it is rewound for Import to read from the first
  // byte.
  content->Seek(zero, STREAM_SEEK_SET, nullptr);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Without an owner the view is a free-standing one: give it a tree through Import.
  ASSERT_EQ(view->Import(static_cast<IStream*>(content), VARIANT_FALSE, &ok), S_OK);
  ASSERT_TRUE(ok);
  // The view can go before the save because the imported content lives in m.body, which the input
  // points at.
  view->Release();
  content->Release();
  // Raw content as loaded, no line end at its end and a dot line inside.
  m.body.list()[2].SetNumber(0);
  CISSHelper out;
  out.AddRef();
  ASSERT_EQ(SaveMessage(&out, FALSE, false, m.input), S_OK);
  std::string text = Bytes(out);
  // The bare LF becomes CR LF, the dot of ".two" stays single, and a line end is added so that the
  // final "." stands on its own line.
  EXPECT_NE(text.find("Subject: Hello\r\n\r\nline one\r\n.two\r\n.\r\n"), std::string::npos) << text;
  // An embedded message writes no final line.
  m.input.topLevel = false;
  CISSHelper inner;
  inner.AddRef();
  ASSERT_EQ(SaveMessage(&inner, FALSE, false, m.input), S_OK);
  EXPECT_EQ(Bytes(inner).substr(Bytes(inner).size() - 6), "\r\n.two");
}

TEST(ModelWriter, FailingTargetMakesTheSaveFail) {
  // Each limit must stay below the size of the saved message, or the save would succeed.
  for (ULONG limit : {0u, 10u, 60u}) {
    Message m;
    LimitedStream out(limit);
    out.AddRef();
    EXPECT_EQ(SaveMessage(&out, FALSE, false, m.input), STG_E_MEDIUMFULL) << limit;
  }
  bool called = false;
  EXPECT_FALSE(SaveMessageToObject(nullptr, [&](IStream*) { called = true; return S_OK; }));
  EXPECT_FALSE(called);
  std::string missing = "/nonexistent-dir/x.eml";
  CComBSTR wide(std::u16string(missing.begin(), missing.end()).c_str());
  // The callback reports success, so the false result comes from the path that cannot be opened.
  EXPECT_FALSE(SaveMessageToFile(wide, [](IStream*) { return S_OK; }));
}

TEST(ModelWriter, SaveToFileAndHeaderText) {
  Message m;
  std::string path = testing::TempDir() + "/tess-writer.eml";
  CComBSTR wide(std::u16string(path.begin(), path.end()).c_str());
  EXPECT_TRUE(SaveMessageToFile(wide, [&](IStream* s) { return SaveMessage(s, FALSE, false, m.input); }));
  // The same path was just written successfully, so here the failure comes from the callback's
  // result.
  EXPECT_FALSE(SaveMessageToFile(wide, [](IStream*) { return E_FAIL; }));
  BSTR header = nullptr;
  ASSERT_EQ(GetMessageHeaderText(m.input, &header), S_OK);
  std::u16string text(header);
  SysFreeString(header);
  // The header text also ends with the "." line.
  EXPECT_NE(text.find(u"MIME-Version: 1.0\r\nSubject: Hello\r\n.\r\n"), std::u16string::npos);
}

}  // namespace
