// The corpus of small messages with real-world quirks (tests/data/corpus): each loads from its
// file and shows the expected structure: the tree of major/minor types with the text of the
// single parts, embedded messages in braces; and it saves and loads back to the same tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

std::string Shorten(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      out += "<" + std::to_string(static_cast<unsigned char>(c)) + ">";
    else out += c;
  }
  return out.size() > 40 ? out.substr(0, 30) + "...(" + std::to_string(text.size()) + ")" : out;
}

// Multipart: major/minor[part, part]; message part: major/minor{embedded root};
// single part: major/minor "its text".
std::string Structure(IMimeBody* body, int depth = 0) {
  if (!body) return "<none>";
  std::string out = std::to_string(Major(body)) + "/" + std::to_string(Minor(body));
  if (depth > 8) return out + "...";
  LONG count = CountOf(body);
  if (Major(body) == 6 && count == 1) return out + "{" + Structure(Part(body, 0), depth + 1) + "}";
  if (Major(body) == 0) {
    out += "[";
    for (LONG i = 0; i < count; ++i) out += (i ? "," : "") + Structure(Part(body, i), depth + 1);
    return out + "]";
  }
  return out + " \"" + Shorten(Exported(body)) + "\"";
}

std::string WithoutCr(std::string text) {
  for (size_t at; (at = text.find("\\r")) != std::string::npos;) text.erase(at, 2);
  return text;
}

struct CorpusCase {
  const char* file;
  const char* subject;
  const char* structure;
};

// Each fold keeps its blank, after the blank that ends the line before it.
std::string LongSubject() {
  std::string subject;
  for (int i = 0; i < 12; ++i) {
    if (i > 0) subject += " ";
    for (int k = 0; k < 6; ++k) subject += "word" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " ";
  }
  return subject;
}

const CorpusCase kCorpus[] = {
    // A part's content ends before the line end of the delimiter line after it.
    {"bare-lf.eml", "bare line feeds", R"~(0/3[1/0 "plain text",1/1 "<p>html text</p>"])~"},
    // The end of the text closes the open multipart; the last part keeps its bytes.
    {"missing-close-boundary.eml", "missing close delimiter",
     R"~(0/0[1/0 "first",3/0 "<0><1><2><3>"])~"},
    // While the inner multipart is open the outer delimiters are its text.
    {"unclosed-inner-boundary.eml", "inner boundary never closed",
     R"~(0/0[0/3[1/0 "one",1/1 "<b>two</b>\r\n--outer\r\n\r\na...(54)"]])~"},
    // A multipart type without a boundary, with more fields after it, is plain text.
    {"multipart-without-boundary.eml", "multipart without a boundary",
     R"~(1/0 "--x\r\n\r\nnot really a part\r...(33)")~"},
    // 8-bit header text reads in the ANSI code page; a charset part travels as UTF-16. A body
    // that runs to the end keeps its last line end.
    {"8bit-headers.eml", "Gr\xfc\xdf" "e aus Z\xfcrich",
     R"~(1/0 "K<0><228><0>s<0>e<0> <0>u<0>n<...(40)")~"},
    {"long-folded.eml", nullptr, R"~(1/0 "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...(40014)")~"},
    {"nested-message.eml", "forwarded",
     R"~(0/0[1/0 "See below.",6/0{0/0[1/0 "original text",2/0 "GIF89a<1><0><1><0><0><0><0>,"]}])~"},
    // Words of an unknown charset still decode; a word that does not decode gives nothing, one
    // without its end stays as written.
    {"broken-encoded-words.eml", "caf\xe9 and =?iso-8859-1?Q?unterminated", R"~(1/0 "text\r\n")~"},
    {"uuencode.eml", "old style attachment",
     R"~(0/0[1/0 "Here it comes:\r\nend of message.\r\n",3/0 "attached text\n"])~"},
    // Parts of a digest without a Content-Type are messages; the text of each ends before the
    // line end of the delimiter line, so its body's last line has none.
    {"digest.eml", "digest", R"~(0/2[6/0{1/0 "entry one"},6/0{1/0 "entry two"}])~"},
    {"preamble-epilogue.eml", "padding", R"~(0/0[1/0 "part one"])~"},
    // NULs vanish; a lone CR is a line end.
    {"nul-and-lone-cr.eml", "odd bytes", R"~(1/0 "line one\nline two\r\n")~"},
};

TEST(ModelLoadCorpus, EveryMessageLoadsWithItsStructure) {
  for (const CorpusCase& c : kCorpus) {
    SCOPED_TRACE(c.file);
    Decoder d;
    VARIANT_BOOL outcome = VARIANT_FALSE;
    ClearError();
    if (d.face->LoadFromFile(Bstr(DataPath(std::string("corpus/") + c.file)), &outcome) != S_OK) {
      ADD_FAILURE() << "does not load: " << ErrorText();
      continue;
    }
    EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), c.subject ? std::string(c.subject) : LongSubject());
    const std::string structure = Structure(d.Body());
    EXPECT_EQ(structure, c.structure);

    // What it saves loads back to the same tree.
    // (The save writes every line end as CR LF.)
    Decoder again;
    ASSERT_EQ(again.Load(d.Save()), S_OK);
    EXPECT_EQ(WithoutCr(Structure(again.Body())), WithoutCr(structure));
  }
}

}  // namespace
