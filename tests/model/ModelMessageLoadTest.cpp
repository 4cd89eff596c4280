// Loading without a parse: the file-not-found report and its reset, an object without a
// stream, and the file names of uuencode begin lines.
#include <gtest/gtest.h>

#include <string>

#include "model/CMimeDecoder.h"
#include "model/MessageLoad.h"
#include "platform/Bstr.h"
#include "platform/ComBstr.h"
#include "platform/ErrorInfo.h"

namespace {

// GetErrorInfo hands over a reference and GetDescription a new string, so both are given back
// here. No error object yields an empty string. Each character is narrowed to one char, which
// suits only ASCII messages such as the path used below.
std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  SysFreeString(text);
  return out;
}

class ModelMessageLoad : public testing::Test {
 protected:
  // CComObject's CreateInstance returns an object with a reference count of zero. Without this
  // AddRef, a temporary reference taken and dropped during a test would delete the decoder;
  // TearDown gives the reference back.
  void SetUp() override {
    ASSERT_EQ(CComObject<CMimeDecoder>::CreateInstance(&decoder), S_OK);
    decoder->AddRef();
  }
  void TearDown() override { decoder->Release(); }
  CComObject<CMimeDecoder>* decoder = nullptr;
};

TEST_F(ModelMessageLoad, MissingFileResetsTheHeaderAndSaysWhich) {
  // The header fields and the version are filled first, so the checks at the end can tell a reset
  // from values that were never set.
  decoder->m_From.SetText("earlier@example.org");
  decoder->m_Received.emplace_back();
  decoder->m_lMinorVersion = 5;
  CComBSTR path(u"/nonexistent/dir/mail.eml");
  // The outcome starts as TRUE, so reading FALSE afterwards proves that the call wrote it.
  VARIANT_BOOL outcome = VARIANT_TRUE;
  EXPECT_EQ(LoadMessageFromFile(*decoder, path, &outcome), E_FAIL);
  EXPECT_EQ(outcome, VARIANT_FALSE);
  EXPECT_EQ(ErrorText(), "File not found: \"/nonexistent/dir/mail.eml\"");
  EXPECT_FALSE(decoder->m_From.IsSet());
  EXPECT_TRUE(decoder->m_Received.empty());
  EXPECT_EQ(decoder->m_lMinorVersion, 0);
}

TEST_F(ModelMessageLoad, ADirectoryIsNoMessageFile) {
  CComBSTR path(u"/tmp");
  VARIANT_BOOL outcome = VARIANT_TRUE;
  EXPECT_EQ(LoadMessageFromFile(*decoder, path, &outcome), E_FAIL);
  EXPECT_EQ(outcome, VARIANT_FALSE);
}

TEST_F(ModelMessageLoad, ObjectWithoutStreamChangesNothing) {
  decoder->m_From.SetText("kept@example.org");
  VARIANT_BOOL outcome = VARIANT_TRUE;
  // The decoder itself answers IDispatch but no IStream.
  EXPECT_EQ(LoadMessageFromObject(*decoder, decoder, &outcome), S_OK);
  EXPECT_EQ(outcome, VARIANT_FALSE);
  EXPECT_TRUE(decoder->m_From.IsSet());
  // Set back to TRUE, or the FALSE left by the first call would hide a null object that leaves the
  // outcome untouched.
  outcome = VARIANT_TRUE;
  EXPECT_EQ(LoadMessageFromObject(*decoder, nullptr, &outcome), S_OK);
  EXPECT_EQ(outcome, VARIANT_FALSE);
}

// The name is what follows the mode, up to the first CR or LF. Spaces inside it stay, as in
// "report 1.txt", while a run of tabs before it is skipped. A line without a name, or with nothing
// after "begin", gives an empty text and no error.
TEST(MessageLoadNames, FileNameOfABeginLine) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"begin 644 report 1.txt\r\n", "report 1.txt"},
      {"begin\t600\t\tdata.bin\n", "data.bin"},
      {"begin 644\r\n", ""},
      {"begin 644 \r\n", ""},
      {"begin", ""},
      {"begin 644 name\rrest", "name"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractUUFileName(c.line), c.name) << c.line;
}

}  // namespace
