// A plain-text message with uuencoded sections becomes multipart/mixed after its load: the
// text outside the sections in a first part (a stray "end" line included), one base64
// attachment per section with the begin line's file name and the decoded bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

std::string FiftyBytes() {
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += static_cast<char>(i);
  return bytes;
}

const std::string kUuencoded =
    "Subject: files\r\n"
    "\r\n"
    "Some text before.\r\n"
    "begin 644 hello.txt\r\n"
    ".2&5L;&\\L('=O<FQD(0H`\r\n"
    "`\r\n"
    "end\r\n"
    "Text between.\r\n"
    "begin 600 report 1.bin\r\n"
    "M``$\"`P0%!@<(\"0H+#`T.#Q`1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r\n"
    "%+2XO,#$`\r\n"
    "`\r\n"
    "end\r\n"
    "end of the second part, said nobody\r\n"
    "Text after.\r\n"
    ".\r\n";

TEST(ModelLoadUuencode, SectionsBecomeAttachments) {
  Decoder d;
  ASSERT_EQ(d.Load(kUuencoded), S_OK);
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_TRUE(root);
  EXPECT_EQ(Major(root), 0);
  EXPECT_EQ(Minor(root), 0);
  ASSERT_EQ(CountOf(root), 3);

  CComPtr<IMimeBody> text = Part(root, 0);
  EXPECT_EQ(Major(text), 1);
  EXPECT_EQ(Minor(text), 0);
  // The end line with no section open stays with the text.
  EXPECT_EQ(ValueOf(text),
            "Some text before.\r\nText between.\r\nend of the second part, said nobody\r\n"
            "Text after.\r\n");

  struct Expected {
    const char* name;
    std::string bytes;
  } files[] = {{"hello.txt", "Hello, world!\n"}, {"report 1.bin", FiftyBytes()}};
  for (LONG i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i].name);
    CComPtr<IMimeBody> file = Part(root, i + 1);
    EXPECT_EQ(Major(file), 3);
    EXPECT_EQ(Minor(file), 0);
    CComVariant encoding;
    ASSERT_EQ(file->get_Encoding(&encoding), S_OK);
    EXPECT_EQ(LongOf(encoding), 2);
    EXPECT_EQ(FileNameOf(file), files[i].name);
    EXPECT_EQ(Exported(file), files[i].bytes);
  }
  EXPECT_EQ(d.persist->IsDirty(), S_OK) << "the conversion is a change";
}

// A stray end line before any section is text as well; the body stays a single text part
// when no begin line opened a section.
TEST(ModelLoadUuencode, EndLinesOutsideSectionsAreText) {
  Decoder d;
  ASSERT_EQ(d.Load("Subject: s\r\n\r\nend\r\nbegin 644 a\r\n!80``\r\nend\r\nend\r\ntail\r\n.\r\n"),
            S_OK);
  CComPtr<IMimeBody> root = d.Body();
  ASSERT_EQ(CountOf(root), 2);
  EXPECT_EQ(ValueOf(Part(root, 0)), "end\r\nend\r\ntail\r\n");
  EXPECT_EQ(Exported(Part(root, 1)), "a");
  EXPECT_EQ(FileNameOf(Part(root, 1)), "a");

  Decoder plain;
  ASSERT_EQ(plain.Load("Subject: s\r\n\r\nend\r\nno sections here\r\n.\r\n"), S_OK);
  EXPECT_EQ(Major(plain.Body()), 1);
  EXPECT_EQ(plain.persist->IsDirty(), S_FALSE);
}

// With CollectRawStream the conversion drops the verbatim copy: the save writes the converted
// message.
TEST(ModelLoadUuencode, ConvertedMessageKeepsNoVerbatimCopy) {
  Decoder d;
  ASSERT_EQ(d.face->put_CollectRawStream(VARIANT_TRUE), S_OK);
  ASSERT_EQ(d.Load(kUuencoded), S_OK);
  EXPECT_EQ(d->m_pRawInput, nullptr);
  const std::string saved = d.Save();
  EXPECT_NE(saved.find("multipart/mixed"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Content-Transfer-Encoding: base64"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("begin 644"), std::string::npos) << saved;

  // The saved message loads back as the same three parts, unchanged.
  Decoder again;
  ASSERT_EQ(again.Load(saved), S_OK);
  CComPtr<IMimeBody> root = again.Body();
  ASSERT_EQ(CountOf(root), 3);
  EXPECT_EQ(Exported(Part(root, 2)), FiftyBytes());
  EXPECT_EQ(FileNameOf(Part(root, 2)), "report 1.bin");
  EXPECT_EQ(again.persist->IsDirty(), S_FALSE);
}

// A text that is not plain, or not text, is never converted.
TEST(ModelLoadUuencode, OnlyPlainTextBodiesAreConverted) {
  const char* headers[] = {"Content-Type: text/html\r\n", "Content-Type: application/x-y\r\n"};
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    Decoder d;
    ASSERT_EQ(d.Load(std::string(header) + "\r\nbegin 644 a\r\n!80``\r\nend\r\n.\r\n"), S_OK);
    EXPECT_EQ(CountOf(d.Body()), 0);
    EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
  }
}

}  // namespace
