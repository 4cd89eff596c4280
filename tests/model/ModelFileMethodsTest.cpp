// The file and stream methods of the decoder and the body view: UTF-8 file names whatever the
// ANSI code page, saves that fail (a file-size limit, a missing folder, a stream that refuses
// bytes) leaving the old file and the dirty flag as they were, the cause of every FALSE
// outcome as error information, the body view's ISupportErrorInfo, and Export's charset
// conversion kept to text parts.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/SupportErrorInfo.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kMessage =
    "From: ann@example.org\r\n"
    "To: bob@example.org\r\n"
    "Subject: Hello\r\n"
    "\r\n"
    "Body text\r\n";

// A memory stream that takes nothing: a full disk.
class FullStream : public CISSHelper {
 public:
  FullStream() : CISSHelper(true) {}
  HRESULT Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_MEDIUMFULL;
  }
};

std::u16string Utf16(const std::string& utf8) {
  return AnsiToWide(utf8, CP_UTF8);
}

CComBSTR PathBstr(const fs::path& path) { return CComBSTR(Utf16(path.string()).c_str()); }

// The thread's error text as UTF-8, taken (and so cleared) as a host would.
std::string ErrorUtf8() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  CComBSTR text;
  info->GetDescription(&text);
  info->Release();
  return WideToAnsi(text, text.Length(), CP_UTF8);
}

class ModelFileMethods : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tvfilemethodsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const fs::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  // Runs the step in a child process whose files may grow to limit bytes (SIGXFSZ ignored, so
  // the write fails instead of ending the process); the child's exit status.
  static int InChildWithFileLimit(rlim_t limit, const std::function<int()>& step) {
    pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limited{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &limited) != 0) _exit(90);
      _exit(step());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  }

  fs::path dir;
};

TEST_F(ModelFileMethods, FileNamesAreUtf8WhateverTheAnsiCodePage) {
  for (UINT codePage : {1252u, 1251u}) {
    ASSERT_TRUE(SetSystemAnsiCodePage(codePage));
    ASSERT_TRUE(SetThreadAnsiCodePage(codePage == 1252 ? CP_ACP : 1250));
    const std::string names[] = {"café.eml", "Отчёт — 2024.eml", "日本語 😀.eml"};
    for (const std::string& name : names) {
      fs::path file = dir / fs::u8path(name);
      Write(file, kMessage);
      Decoder d;
      VARIANT_BOOL ok = VARIANT_FALSE;
      ASSERT_EQ(d.face->LoadFromFile(PathBstr(file), &ok), S_OK) << name;
      EXPECT_EQ(ok, VARIANT_TRUE);
      EXPECT_EQ(d.Get(&IMimeDecoder::get_Subject), "Hello");
      // Saved under the same name, and the body's content out and back in under another.
      fs::path saved = dir / fs::u8path("saved " + name);
      ASSERT_EQ(d.face->SaveToFile(PathBstr(saved), &ok), S_OK);
      EXPECT_EQ(ok, VARIANT_TRUE) << name;
      EXPECT_NE(FileText(saved.string()).find("Subject: Hello"), std::string::npos) << name;
      CComPtr<IMimeBody> body = d.Body();
      fs::path exported = dir / fs::u8path("body " + name);
      ASSERT_EQ(body->ExportAsFile(PathBstr(exported), &ok), S_OK);
      EXPECT_EQ(ok, VARIANT_TRUE) << name;
      EXPECT_EQ(FileText(exported.string()), "Body text\r\n");
      Write(exported, "new content");
      ASSERT_EQ(body->ImportFromFile(PathBstr(exported), VARIANT_FALSE, &ok), S_OK);
      EXPECT_EQ(ok, VARIANT_TRUE) << name;
      CComBSTR value;
      ASSERT_EQ(body->get_Value(&value), S_OK);
      EXPECT_EQ(std::u16string(value, value.Length()), u"new content");
    }
    EXPECT_EQ(Entries(), 9u) << "no file under another name";
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
  SetSystemAnsiCodePage(1252);
  SetThreadAnsiCodePage(CP_ACP);
}

TEST_F(ModelFileMethods, MissingFilesAreNamedAsGiven) {
  fs::path missing = dir / fs::u8path("café.eml");
  Decoder d;
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(d.face->LoadFromFile(PathBstr(missing), &ok), E_FAIL);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(ErrorUtf8(), "File not found: \"" + missing.string() + "\"");
  ASSERT_EQ(d.Load(kMessage), S_OK);
  CComPtr<IMimeBody> body = d.Body();
  ok = VARIANT_TRUE;
  ASSERT_EQ(body->ImportFromFile(PathBstr(missing), VARIANT_FALSE, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(ErrorUtf8(), "File not found: \"" + missing.string() + "\"");
}

// Names no file can have are refused rather than cut or replaced: a NUL would end the name
// early, a lone surrogate would become another character.
TEST_F(ModelFileMethods, ImpossibleNamesReachNoFile) {
  Write(dir / "a", kMessage);
  std::u16string base = Utf16((dir / "a").string());
  CComBSTR withNul;
  withNul.Attach(SysAllocStringLen((base + u'\0' + u"b").data(), static_cast<UINT>(base.size() + 2)));
  CComBSTR surrogate((base + u'\xD800').c_str());
  for (BSTR path : {static_cast<BSTR>(withNul), static_cast<BSTR>(surrogate)}) {
    Decoder d;
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(d.face->LoadFromFile(path, &ok), E_FAIL);
    EXPECT_EQ(ok, VARIANT_FALSE);
    ASSERT_EQ(d.Load(kMessage), S_OK);
    ok = VARIANT_TRUE;
    ASSERT_EQ(d.face->SaveToFile(path, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    std::string cause = ErrorUtf8();
    EXPECT_NE(cause.find("The file name is not valid"), std::string::npos) << cause;
    ok = VARIANT_TRUE;
    ASSERT_EQ(d.Body()->ExportAsFile(path, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
  }
  EXPECT_EQ(FileText((dir / "a").string()), kMessage);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ModelFileMethods, FailedSaveKeepsTheOldFileAndTheDirtyFlag) {
  fs::path target = dir / "message.eml";
  const std::string old = "old message\r\n";
  Write(target, old);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  // A file-size limit below the message's size: the write fails part way.
  int status = InChildWithFileLimit(40, [&] {
    Decoder d;
    if (d.Load(kMessage) != S_OK || d.face->put_Subject(CComVariant(u"Changed")) != S_OK) return 10;
    VARIANT_BOOL ok = VARIANT_TRUE;
    if (d.face->SaveToFile(PathBstr(target), &ok) != S_OK || ok != VARIANT_FALSE) return 11;
    if (d.persist->IsDirty() != S_OK) return 12;
    if (ErrorUtf8() != "Cannot write file \"" + target.string() + "\": File too large") return 13;
    ok = VARIANT_TRUE;
    if (d.Body()->ExportAsFile(PathBstr(target), &ok) != S_OK) return 14;
    // The body alone fits the limit; a large content does not.
    CComBSTR large(std::u16string(100, u'x').c_str());
    if (d.Body()->put_Value(large) != S_OK) return 15;
    ok = VARIANT_TRUE;
    if (d.Body()->ExportAsFile(PathBstr(target), &ok) != S_OK || ok != VARIANT_FALSE) return 16;
    if (ErrorUtf8().find("File too large") == std::string::npos) return 17;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(target.string()), "Body text\r\n") << "only the export that fit replaced it";
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), 1u) << "no new file left beside the target";

  Write(target, old);
  status = InChildWithFileLimit(40, [&] {
    Decoder d;
    if (d.Load(kMessage) != S_OK || d.face->put_Subject(CComVariant(u"Changed")) != S_OK) return 10;
    VARIANT_BOOL ok = VARIANT_TRUE;
    if (d.face->SaveToFile(PathBstr(target), &ok) != S_OK || ok != VARIANT_FALSE) return 11;
    return d.persist->IsDirty() == S_OK ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(target.string()), old);
  EXPECT_EQ(Entries(), 1u);

  // A folder that does not exist; the saved message then goes out whole and is clean.
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  ASSERT_EQ(d.face->put_Subject(CComVariant(u"Changed")), S_OK);
  fs::path nowhere = dir / "missing" / "message.eml";
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(d.face->SaveToFile(PathBstr(nowhere), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  EXPECT_EQ(ErrorUtf8(),
            "Cannot write file \"" + nowhere.string() + "\": No such file or directory");
  ASSERT_EQ(d.face->SaveToFile(PathBstr(target), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(d.persist->IsDirty(), S_FALSE);
  EXPECT_EQ(FileText(target.string()), d.Save());
  EXPECT_EQ(ErrorUtf8(), "") << "a save that works leaves no cause behind";
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A message far larger than the save's buffer: the file gets the very bytes a stream save
// gives, "." lines and bare line ends included, as loaded and as put through the encoder; a
// file-size limit reached part way leaves the old file whole and no new file beside it.
TEST_F(ModelFileMethods, LargeSaveGoesOutWholeOrNotAtAll) {
  std::string body;
  for (int i = 0; body.size() < (5u << 19); ++i)
    body += i % 3 == 0 ? ".line " + std::to_string(i) + "\n" : "line " + std::to_string(i) + "\r\n";
  const std::string header(kMessage);
  const std::string message = header.substr(0, header.find("\r\n\r\n") + 4) + body;
  fs::path target = dir / "large.eml";
  for (bool put : {false, true}) {
    Decoder d;
    ASSERT_EQ(d.Load(message), S_OK);
    ASSERT_EQ(d.face->put_Subject(CComVariant(u"Changed")), S_OK);
    if (put) {
      ASSERT_EQ(d.Body()->put_Value(CComBSTR(Utf16(body).c_str())), S_OK);
    }
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(d.face->SaveToFile(PathBstr(target), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE) << put;
    const std::string saved = FileText(target.string());
    EXPECT_GT(saved.size(), 5u << 19);
    EXPECT_TRUE(saved == d.Save()) << put;
    if (put) {
      EXPECT_NE(saved.find("\r\n..line 3\r\n"), std::string::npos);
    }
  }

  const std::string old = "old message\r\n";
  Write(target, old);
  int status = InChildWithFileLimit(3u << 19, [&] {
    Decoder d;
    if (d.Load(message) != S_OK || d.face->put_Subject(CComVariant(u"Changed")) != S_OK) return 10;
    VARIANT_BOOL ok = VARIANT_TRUE;
    if (d.face->SaveToFile(PathBstr(target), &ok) != S_OK || ok != VARIANT_FALSE) return 11;
    if (d.persist->IsDirty() != S_OK) return 12;
    if (ErrorUtf8() != "Cannot write file \"" + target.string() + "\": File too large") return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(target.string()), old);
  EXPECT_EQ(Entries(), 1u) << "no new file left beside the target";
}

// A symbolic link stays a link: the file it leads to gets the new text and keeps its mode.
TEST_F(ModelFileMethods, SavingThroughASymbolicLink) {
  fs::create_directory(dir / "real");
  fs::path real = dir / "real" / "message.eml";
  Write(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  fs::path link = dir / "link.eml";
  fs::create_symlink("real/message.eml", link);
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(d.face->SaveToFile(PathBstr(link), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileText(real.string()), d.Save());
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ModelFileMethods, StreamMethodsGiveTheirCause) {
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  ASSERT_EQ(d.face->put_Subject(CComVariant(u"Changed")), S_OK);
  auto* full = new FullStream;
  CComPtr<IStream> fullRef(full);
  IDispatch* asObject = reinterpret_cast<IDispatch*>(static_cast<IStream*>(full));
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(d.face->Save(asObject, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(d.persist->IsDirty(), S_OK);
  EXPECT_EQ(ErrorUtf8(), "Writing failed: No space left on device");

  CComPtr<IMimeBody> body = d.Body();
  ok = VARIANT_TRUE;
  ASSERT_EQ(body->Export(static_cast<IStream*>(full), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE) << "a content that did not reach the stream is no export";
  EXPECT_EQ(ErrorUtf8(), "Writing failed: No space left on device");

  // An object that is no stream.
  CComPtr<IDispatch> view;
  body->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view));
  for (auto call : std::initializer_list<std::function<HRESULT(VARIANT_BOOL*)>>{
           [&](VARIANT_BOOL* r) { return d.face->Save(view, r); },
           [&](VARIANT_BOOL* r) { return body->Export(view, r); },
           [&](VARIANT_BOOL* r) { return body->Import(view, VARIANT_FALSE, r); }}) {
    ok = VARIANT_TRUE;
    ASSERT_EQ(call(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(ErrorUtf8(), "The object given is not a stream");
  }

  // A part without content.
  CComPtr<IDispatch> added;
  ASSERT_EQ(body->put_MajorContentType(CComVariant(u"multipart")), S_OK);
  ASSERT_EQ(body->AddNew(&added), S_OK);
  CComPtr<IMimeBody> part;
  added->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&part));
  auto* out = new CISSHelper(true);
  CComPtr<IStream> outRef(out);
  ok = VARIANT_TRUE;
  ASSERT_EQ(part->Export(out, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(ErrorUtf8(), "The body part has no content");
}

TEST_F(ModelFileMethods, BodyViewSupportsErrorInfo) {
  Decoder d;
  ASSERT_EQ(d.Load(kMessage), S_OK);
  CComPtr<IMimeBody> body = d.Body();
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(body->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMimeBody), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPersistStream), S_FALSE);
  // The identity rule holds across the new face.
  CComPtr<IUnknown> one, two;
  body->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&one));
  support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&two));
  EXPECT_EQ(one.p, two.p);
}

// A part that is not text comes out as its bytes, whatever charset parameter it carries; a
// text part is still converted.
TEST_F(ModelFileMethods, ExportConvertsOnlyTextParts) {
  const std::string pdf("%PDF-1.4\n\xE2\x82\xAC\x00\xFF\xFE\x0A", 16);
  const std::string message =
      "From: ann@example.org\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
      "\r\n"
      "--b\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "Y2Fm6Q==\r\n"
      "--b\r\n"
      "Content-Type: application/pdf; charset=utf-16\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "JVBERi0xLjQK4oKsAP/+Cg==\r\n"
      "--b--\r\n";
  Decoder d;
  ASSERT_EQ(d.Load(message), S_OK);
  CComPtr<IMimeBody> root = d.Body();
  CComVariant first, second;
  ASSERT_EQ(root->get_Item(0, &first), S_OK);
  ASSERT_EQ(root->get_Item(1, &second), S_OK);
  CComPtr<IMimeBody> text, binary;
  first.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&text));
  second.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&binary));
  ASSERT_TRUE(text && binary);

  auto exported = [](IMimeBody* part) {
    auto* out = new CISSHelper(true);
    CComPtr<IStream> ref(out);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(part->Export(out, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return Bytes(out);
  };
  EXPECT_EQ(exported(binary), pdf);
  EXPECT_EQ(exported(text), std::string("c\0a\0f\0\xE9\0", 8)) << "the text part is converted";
  fs::path file = dir / "part.pdf";
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(binary->ExportAsFile(PathBstr(file), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(FileText(file.string()), pdf);

  // The same bytes imported into the part travel as they are through a save and a reload.
  const std::string other("\x00\x01\xC3\xA9\x0D\x0A\xFF", 7);
  auto* in = new CISSHelper(true);
  CComPtr<IStream> inRef(in);
  in->Write(other.data(), static_cast<ULONG>(other.size()), nullptr);
  in->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(binary->Import(in, VARIANT_FALSE, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(exported(binary), other);
  Decoder reloaded;
  ASSERT_EQ(reloaded.Load(d.Save()), S_OK);
  CComVariant again;
  ASSERT_EQ(reloaded.Body()->get_Item(1, &again), S_OK);
  CComPtr<IMimeBody> part;
  again.pdispVal->QueryInterface(IID_IMimeBody, reinterpret_cast<void**>(&part));
  ASSERT_TRUE(part);
  EXPECT_EQ(exported(part), other);
}

}  // namespace
