// One Content-Type per entity: of several, the one that shaped the tree is the one the views
// read and the writer writes, so the message saves and reads back as it loaded; and a body line
// after the empty line that looks like a Content field stays content.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;
using namespace std::string_literals;

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct TwoTypes {
  const char* name;
  std::string message;
  LONG major;
  LONG parts;
  const char* shown;  // first part's value (its last line end is the boundary's), or the root's
  size_t written;     // Content-Type lines in the saved text
};

const TwoTypes kTwoTypes[] = {
    {"text first, multipart shapes the parts",
     "From: a@b\r\nContent-Type: text/plain\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
     "--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b--\r\n",
     0, 1, "hello", 2},
    {"multipart first, text after it",
     "From: a@b\r\nContent-Type: multipart/mixed; boundary=b\r\nContent-Type: text/html\r\n\r\n"
     "--b\r\n\r\nhello\r\n--b--\r\n",
     0, 1, "hello", 1},
    {"two text types in a part: the first counts",
     "From: a@b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
     "--b\r\nContent-Type: text/html\r\nContent-Type: image/gif\r\n\r\n<p>x</p>\r\n--b--\r\n",
     0, 1, "<p>x</p>", 2},
    {"two text types at the top: the first counts",
     "From: a@b\r\nContent-Type: text/html\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
     "<p>x</p>\r\n",
     1, 0, "<p>x</p>\r\n", 1},
    {"multipart without a boundary as the last field: one text part",
     "From: a@b\r\nContent-Type: multipart/mixed; charset=x\r\n\r\nhello\r\n", 1, 0,
     "hello\r\n", 1},
    // A NUL ahead of the type keeps the field raw; the tree took the part as one text part.
    {"raw multipart type in a part",
     "From: a@b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
     "--b\r\nContent-Type:\0multipart\r\n\r\nhello\r\n--b--\r\n"s,
     0, 1, "hello", 2},
    {"raw multipart type with a boundary in a part",
     "From: a@b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
     "--b\r\nContent-Type:\0multipart/mixed; boundary=x\r\n\r\n--x\r\n\r\nhello\r\n--b--\r\n"s,
     0, 1, "--x\r\n\r\nhello", 2},
};

TEST(ModelContentTypeOnce, TheTypeThatShapedTheTreeIsReadAndWritten) {
  for (const TwoTypes& c : kTwoTypes) {
    SCOPED_TRACE(c.name);
    Decoder d;
    ASSERT_EQ(d.Load(c.message), S_OK);
    CComPtr<IMimeBody> root = d.Body();
    EXPECT_EQ(Major(root), c.major);
    ASSERT_EQ(CountOf(root), c.parts);
    EXPECT_EQ(ValueOf(c.parts ? Part(root, 0) : root), c.shown);

    const std::string saved = d.Save();
    EXPECT_EQ(Occurrences(saved, "Content-Type:"), c.written) << saved;
    Decoder again;
    ASSERT_EQ(again.Load(saved), S_OK) << saved;
    CComPtr<IMimeBody> reread = again.Body();
    EXPECT_EQ(Major(reread), c.major);
    ASSERT_EQ(CountOf(reread), c.parts);
    EXPECT_EQ(ValueOf(c.parts ? Part(reread, 0) : reread), c.shown);
    EXPECT_EQ(again.Save(), saved) << "the saved text settles";
  }
}

// No extension field of that name stands beside the entity's own Content-Type: a put of one
// is refused, and the written text keeps the one Content-Type.
TEST(ModelContentTypeOnce, ExtensionFieldNamedContentTypeIsNotWrittenBesideTheRealOne) {
  Decoder d;
  ASSERT_EQ(d.Load("From: a@b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"), S_OK);
  CComPtr<IMimeBody> root = d.Body();
  EXPECT_EQ(root->put_ExtField(CComBSTR(u"content-type"), CComVariant(u"image/gif")),
            E_INVALIDARG);
  std::string saved = d.Save();
  EXPECT_EQ(Occurrences(saved, "ontent-type:") + Occurrences(saved, "ontent-Type:"), 1u) << saved;
  EXPECT_NE(saved.find("Content-Type: text/html"), std::string::npos) << saved;
}

// The empty line ends a header: a content line after it that reads like a Content field is
// content, in a part as at the top.
TEST(ModelContentTypeOnce, ContentLineThatLooksLikeAContentFieldStaysContent) {
  const std::string lines[] = {"Content-Type:multipart\r\n", "Content-Type: text/html\r\n",
                               "Content-ID: <x>\r\nhello\r\n"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Decoder d;
    ASSERT_EQ(d.Load("From: a@b\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                     "--b\r\nContent-Type: text/plain\r\n\r\n" +
                     line + "--b--\r\n"),
              S_OK);
    CComPtr<IMimeBody> part = Part(d.Body(), 0);
    EXPECT_EQ(ValueOf(part), line.substr(0, line.size() - 2)) << "the last line end is the boundary's";
    Decoder top;
    ASSERT_EQ(top.Load("From: a@b\r\n\r\n" + line), S_OK);
    EXPECT_EQ(ValueOf(top.Body()), line);
    Decoder again;
    ASSERT_EQ(again.Load(top.Save()), S_OK);
    EXPECT_EQ(ValueOf(again.Body()), line);
  }
}

}  // namespace
