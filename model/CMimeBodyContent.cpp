// Body view: the content moved in and out through the transfer and charset coders (Export,
// Import, Value, and the file forms). Stored-decoded content records whether it holds UTF-16
// or bytes, so a later charset change cannot make it be read in the wrong form.
#include <string>

#include "coders/CoderFactory.h"
#include "model/BodyNode.h"
#include "model/CISSHelper.h"
#include "model/CLineEndedView.h"
#include "model/CSegmentStream.h"
#include "model/CMimeBody.h"
#include "model/FilePath.h"
#include "model/MessageLoad.h"
#include "model/MessageWriter.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Handle.h"

namespace {

// Moves an entity's content between its stored stream and the caller's streams, strings and files.
// Import, put_Value and ImportFromFile end in StoreContent, which also records the form of the
// bytes; Export decodes, and get_Value and ExportAsFile run it into a work stream and use that
// buffer. StoreContent uses the node unchecked, so callers test LiveNode first. A work stream
// comes with one reference for the caller to release, and factor 1 makes its block grow by
// doubling.
CISSHelper* NewWorkStream() {
  CISSHelper* stream = new CISSHelper(true);
  stream->growFactor = 1;
  stream->AddRef();
  return stream;
}

void Rewind(IStream* stream) {
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// A FALSE outcome with its cause left on the thread.
HRESULT Refuse(const std::u16string& text) {
  SetFileErrorInfo(text);
  return S_OK;
}

HRESULT Refuse(const char* text) { return Refuse(FileErrorText(text, nullptr)); }

// The 7bit, 8bit, binary and quoted-printable decoders drop the line end of the last line they
// read, which in the message text belongs to the delimiter or end line after the content. The
// tree keeps the content without it (a part in a multipart) or with its own (a body that runs
// to the end), so these decoders get one more line end to drop: a copy of the content with
// CR LF after it.
bool DropsFinalLineEnd(LONG code) { return code == 0 || code == 1 || code == 3 || code == 4; }

CISSHelper* LineEndedCopy(IStream* content) {
  CISSHelper* copy = NewWorkStream();
  copy->CopyFromStart(content);
  copy->Write("\r\n", 2, nullptr);
  Rewind(copy);
  return copy;
}

}  // namespace

HRESULT CMimeBody::Export(IUnknown* pStream, VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  *pbvarResult = VARIANT_FALSE;
  ClearFileErrorInfo();
  if (!pStream) return E_POINTER;
  CHeaderValue* node = LiveNode();
  if (!node) return NodeLost() ? E_FAIL : Refuse(kNoPartError);
  LONG code = -1;
  CHeaderValue* encoding = body_node::FindField(*node, "Content-Transfer-Encoding", false);
  if (encoding && encoding->IsSet()) code = encoding->GetNumber();
  CHeaderValue* flag = nullptr;
  CHeaderValue* content = body_node::GetContent(*node, &flag, false);
  if (!content || content->kind != HeaderValueKind::Stream || !content->stream)
    return Refuse(kNoContentError);
  IStream* stream = nullptr;
  if (FAILED(pStream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
    return Refuse(kNotAStreamError);
  // The coders do not report their writes: the recorder keeps the first that failed.
  CWriteRecorder recorder(stream);
  IStream* target = &recorder;
  bool storedDecoded = flag && flag->GetNumber() != 0;
  if (storedDecoded) code = -1;
  auto transfer = MakeTransferCoder(code);
  if (transfer) {
    // Content in memory is read in place, unless the caller exports into that same stream.
    auto* held = dynamic_cast<CISSHelper*>(content->stream);
    bool inPlace = DropsFinalLineEnd(code) && held && content->stream != stream;
    CLineEndedView view(held && inPlace ? held->GetBuffer() : nullptr, inPlace ? held->GetSize() : 0);
    // Content that shares the parser's blocks gets its line end as one more shared segment.
    auto* shared = dynamic_cast<CSegmentStream*>(content->stream);
    IStream* lineEnded = DropsFinalLineEnd(code) && shared && content->stream != stream
                             ? shared->CopyWithSuffix("\r\n", 2)
                             : nullptr;
    if (DropsFinalLineEnd(code) && !inPlace && !lineEnded) lineEnded = LineEndedCopy(content->stream);
    IStream* source = inPlace ? static_cast<IStream*>(&view)
                      : lineEnded ? static_cast<IStream*>(lineEnded)
                                  : content->stream;
    Rewind(source);
    auto charset = storedDecoded ? nullptr : GetCharsetCoder();
    if (charset) {
      CISSHelper* work = NewWorkStream();
      transfer->Decode(source, work);
      Rewind(work);
      charset->Decode(work, target);
      work->Release();
    } else {
      transfer->Decode(source, target);
    }
    if (lineEnded) lineEnded->Release();
    *pbvarResult = VARIANT_TRUE;
  }
  stream->Release();
  if (!transfer) return Refuse(kUnknownEncodingError);
  if (FAILED(recorder.Failure())) {
    *pbvarResult = VARIANT_FALSE;
    SetFileErrorInfo(kWriteFailedError + ResultText(recorder.Failure()));
  }
  return S_OK;
}

void CMimeBody::StoreContent(IStream* source, bool byReference, bool wide) {
  CHeaderValue* flag = nullptr;
  CHeaderValue* content = body_node::GetContent(*m_pNode, &flag, true);
  if (byReference) {
    if (content->kind != HeaderValueKind::Stream) content->SetKind(HeaderValueKind::Stream);
    // The new reference is taken before the old one is dropped: source may be the stream already
    // stored, and releasing first could destroy it.
    source->AddRef();
    if (content->stream) content->stream->Release();
    content->stream = source;
  } else {
    // A fresh stream: never write into a stream that an earlier Import took by reference.
    auto copier = MakeTransferCoder(-1);
    if (!copier) return;
    content->SetKind(HeaderValueKind::Stream);
    copier->Encode(source, content->stream);
  }
  // The flag describes the bytes just stored, so it is set after the content is in place. Any
  // non-zero value tells Export to leave the bytes as they are.
  flag->SetNumber(wide ? body_node::kDecodedWide : body_node::kDecodedBytes);
}

HRESULT CMimeBody::Import(IUnknown* pStream, VARIANT_BOOL StreamByReference,
                          VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  *pbvarResult = VARIANT_FALSE;
  ClearFileErrorInfo();
  if (!pStream) return E_POINTER;
  if (!LiveNode()) return NodeLost() ? E_FAIL : Refuse(kNoPartError);
  IStream* source = nullptr;
  if (FAILED(pStream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&source))) || !source)
    return Refuse(kNotAStreamError);
  StoreContent(source, StreamByReference != 0, IsWideCharset());
  source->Release();
  Modified();
  *pbvarResult = VARIANT_TRUE;
  return S_OK;
}

HRESULT CMimeBody::get_Value(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  CHeaderValue* node = LiveNode();
  if (!node) return E_FAIL;
  CHeaderValue* flag = nullptr;
  body_node::GetContent(*node, &flag, false);
  // Stored-decoded content is read in the form it was stored in; loaded content in the form
  // Export gives for the current charset.
  bool wide = flag && flag->GetNumber() != 0 ? flag->GetNumber() == body_node::kDecodedWide
                                             : IsWideCharset();
  CISSHelper* work = NewWorkStream();
  VARIANT_BOOL ok = VARIANT_FALSE;
  Export(static_cast<IStream*>(work), &ok);
  // Export can return S_OK without having delivered content, so the flag decides and not the
  // HRESULT.
  if (!ok) {
    work->Release();
    return E_FAIL;
  }
  const char* bytes = reinterpret_cast<const char*>(work->GetBuffer());
  ULONG size = work->GetSize();
  std::u16string text;
  if (wide) {
    // An odd last byte is dropped. The low byte comes first: bytes AC 20 give the unit 0x20AC.
    text.resize(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) |
                                      (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
  } else {
    text = AnsiToWide(std::string_view(bytes ? bytes : "", size), CP_ACP);
  }
  // The buffer belongs to the work stream, so it is released once the text has been copied out.
  work->Release();
  size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  *pVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

// Whether a text part's charset (or, without one, US-ASCII) holds the text: the text must come
// back unchanged through the coder the writer uses. Other parts have no charset to choose.
bool CMimeBody::CharsetHolds(const std::u16string& text) {
  if (!IsText()) return true;
  auto coder = GetCharsetCoder();
  if (!coder) {
    for (char16_t unit : text)
      if (unit > 0x7F) return false;
    return true;
  }
  if (!coder->IsWideOutput())
    return AnsiToWide(WideToAnsi(text.data(), text.size(), CP_ACP), CP_ACP) == text;
  CISSHelper units;
  CISSHelper encoded;
  CISSHelper decoded;
  units.growFactor = encoded.growFactor = decoded.growFactor = 1;
  if (!text.empty()) units.Write(text.data(), static_cast<ULONG>(text.size() * 2), nullptr);
  Rewind(&units);
  coder->Encode(&units, &encoded);
  Rewind(&encoded);
  coder->Decode(&encoded, &decoded);
  return decoded.GetSize() == text.size() * 2 &&
         (text.empty() || std::char_traits<char>::compare(
                              reinterpret_cast<const char*>(decoded.GetBuffer()),
                              reinterpret_cast<const char*>(text.data()), text.size() * 2) == 0);
}

HRESULT CMimeBody::put_Value(BSTR newVal) {
  if (!LiveNode()) return E_FAIL;
  std::u16string text(newVal ? newVal : u"", SysStringLen(newVal));
  size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  // Text that the part's charset cannot hold is written as UTF-8, labelled so, rather than
  // with characters replaced.
  if (!CharsetHolds(text)) {
    HRESULT hr = put_Charset(CComVariant(u"utf-8"));
    if (FAILED(hr)) return hr;
  }
  bool wide = IsWideCharset();
  CISSHelper* stream = new CISSHelper(true);
  stream->AddRef();
  ULONG written = 0;
  if (wide) {
    std::string bytes;
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  } else {
    std::string bytes = WideToAnsi(text.data(), text.size(), CP_ACP);
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  }
  Rewind(stream);
  StoreContent(stream, true, wide);
  stream->Release();
  Modified();
  return S_OK;
}

HRESULT CMimeBody::ExportAsFile(BSTR Path, VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  *pbvarResult = VARIANT_FALSE;
  std::string name;
  if (!FileNameFromPath(Path, name)) {
    ClearFileErrorInfo();
    return Refuse(FileErrorText(kWriteFileError, Path, ERROR_INVALID_NAME));
  }
  CISSHelper* work = NewWorkStream();
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = Export(static_cast<IStream*>(work), &ok);
  // The target is replaced only once there is content to put in it, and only as a whole.
  if (SUCCEEDED(hr) && ok) {
    if (ReplaceFileContentsA(name.c_str(), work->GetBuffer(), work->GetSize()))
      *pbvarResult = VARIANT_TRUE;
    else
      SetFileErrorInfo(FileErrorText(kWriteFileError, Path, GetLastError()));
  }
  work->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CMimeBody::ImportFromFile(BSTR Path, VARIANT_BOOL StreamByReference,
                                  VARIANT_BOOL* pbvarResult) {
  if (!pbvarResult) return E_POINTER;
  *pbvarResult = VARIANT_FALSE;
  ClearFileErrorInfo();
  if (!LiveNode()) return NodeLost() ? E_FAIL : Refuse(kNoPartError);
  std::string name;
  if (!FileNameFromPath(Path, name))
    return Refuse(FileErrorText(kFileNotFoundError, Path));
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return Refuse(FileErrorText(kFileNotFoundError, Path));
    return Refuse(FileErrorText(kReadFileError, Path, error));
  }
  CISSHelper* data = new CISSHelper(true);
  data->growFactor = 1;  // doubling: a large file must not copy itself at every read
  data->AddRef();
  BYTE chunk[65536];
  DWORD got = 0;
  bool good = true;
  while ((good = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) {
    ULONG written = 0;
    data->Write(chunk, got, &written);
  }
  DWORD readError = good ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (good) {
    Rewind(data);
    // The file's bytes are held in memory: by reference they become the content itself.
    HRESULT hr = Import(static_cast<IStream*>(data), StreamByReference, pbvarResult);
    (void)hr;
  } else {
    SetFileErrorInfo(FileErrorText(kReadFileError, Path, readError));
  }
  data->Release();
  return S_OK;
}
