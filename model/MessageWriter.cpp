// Composes a message from the decoder's values: Received lines, the header fields in their
// fixed order, MIME-Version, the body tree through the body writer and the final "." line.
#include "model/MessageWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "coders/CDefaultCoder.h"
#include "coders/EncodedWords.h"
#include "model/CFileSaveStream.h"
#include "model/CISSHelper.h"
#include "model/CMimeBody.h"
#include "model/CMimeBodyWords.h"
#include "model/COutputStreamModifier.h"
#include "model/FilePath.h"
#include "model/HeaderFolding.h"
#include "model/ISmtpDataTarget.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/TimeZone.h"

// Writes a message as text into a stream, either as a copy of held raw input or composed from
// header fields and body. SaveMessage puts a CWriteRecorder over the target and a
// COutputStreamModifier over that, then passes one status through the field writers. WriteString
// keeps the first failure in that status and counts a short write as STG_E_MEDIUMFULL; later
// writes are still tried. The file and object saves reach the composing through the callback they
// are given, while GetMessageHeaderText calls SaveMessage directly.
ULONG WriteString(IStream* stream, std::string_view text, HRESULT* status) {
  if (text.empty()) return 0;
  ULONG written = 0;
  HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  if (SUCCEEDED(hr) && written != text.size()) hr = STG_E_MEDIUMFULL;
  if (status && SUCCEEDED(*status) && FAILED(hr)) *status = hr;
  return written;
}

void CopyStreamThroughRawCoder(IStream* source, IStream* destination) {
  LARGE_INTEGER zero{};
  source->Seek(zero, STREAM_SEEK_SET, nullptr);
  constexpr ULONG kChunk = 65536;
  std::unique_ptr<BYTE[]> chunk(new BYTE[kChunk]);
  for (;;) {
    ULONG got = 0;
    HRESULT hr = source->Read(chunk.get(), kChunk, &got);
    got = std::min(got, kChunk);
    if (got == 0) return;
    destination->Write(chunk.get(), got, nullptr);
    if (FAILED(hr)) return;
  }
}

namespace {

std::string ReadWhole(IStream* source) {
  LARGE_INTEGER zero{};
  source->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ULONG got = 0;
    if (FAILED(source->Read(chunk, sizeof chunk, &got)) || got == 0) return bytes;
    bytes.append(chunk, got);
  }
}

std::string DotStuffed(const std::string& text) {
  coders::DotStuffCore core;
  std::string out;
  core.Step(reinterpret_cast<const BYTE*>(text.data()), text.size(), out);
  return out;
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A verbatim copy as SMTP data: every line end CR LF, every line stuffed, one "." line at the
// end. A last line "." is the copy's own terminator and is sent once, not as content.
void WriteVerbatimAsSmtpData(IStream* source, IStream* destination) {
  const std::string raw = ReadWhole(source);
  std::string text;
  text.reserve(raw.size() + raw.size() / 32 + 8);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      text += "\r\n";
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      text += raw[i];
    }
  }
  if (text == "." || text == ".\r\n") text.clear();
  else if (EndsWith(text, "\r\n.\r\n")) text.resize(text.size() - 3);
  else if (EndsWith(text, "\r\n.")) text.resize(text.size() - 1);
  std::string out = DotStuffed(text);
  if (!out.empty() && !EndsWith(out, "\r\n")) out += "\r\n";
  out += ".\r\n";
  WriteString(destination, out);
}

}  // namespace

void CopyStreamAsRead(IStream* source, IStream* destination) {
  if (!TakesSmtpData(destination)) {
    CopyStreamThroughRawCoder(source, destination);
    return;
  }
  LARGE_INTEGER zero{};
  source->Seek(zero, STREAM_SEEK_SET, nullptr);
  coders::DotStuffCore core;
  BYTE chunk[4096];
  for (;;) {
    ULONG got = 0;
    if (FAILED(source->Read(chunk, sizeof chunk, &got)) || got == 0) return;
    std::string out;
    core.Step(chunk, got, out);
    WriteString(destination, out);
  }
}

HRESULT CWriteRecorder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
    *ppv = static_cast<IStream*>(this);
    return S_OK;
  }
  // The writer asks its target whether it takes SMTP data through every wrapper.
  if (riid == IID_ISmtpDataTarget) return m_target->QueryInterface(riid, ppv);
  return E_NOINTERFACE;
}

HRESULT CWriteRecorder::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  ULONG done = 0;
  HRESULT hr = m_target->Write(pv, cb, &done);
  if (pcbWritten) *pcbWritten = done;
  // The caller gets the target's own result, but a write that succeeds with fewer bytes than asked
  // is recorded as a full medium. This catches short writes from coders that report nothing back.
  Record(FAILED(hr) ? hr : (done == cb ? S_OK : STG_E_MEDIUMFULL));
  return hr;
}

HRESULT CWriteRecorder::Commit(DWORD flags) {
  HRESULT hr = m_target->Commit(flags);
  Record(hr);
  return hr;
}

namespace {

bool IsSet(const CHeaderValue* value) { return value && value->IsSet(); }

// Other types are converted to text first; a value that cannot be converted, or a null string,
// gives an empty text.
std::string VariantText(const VARIANT& value) {
  CComVariant text;
  if (value.vt == VT_BSTR) {
    text.Copy(&value);
  } else if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
    return std::string();
  }
  if (!text.bstrVal) return std::string();
  return BstrToAnsi(text.bstrVal, CP_THREAD_ACP);
}

// The "for" clause of a Received line is read as an address in angle brackets, where an
// encoded word does not parse: a value put as encoded words goes out as that address when its
// text is plain ASCII without blanks. The other clauses read encoded words back as they are.
std::string ReceivedValueText(const std::string& key, const VARIANT& value) {
  std::string text = VariantText(value);
  if (key != "for" || text.find("=?") == std::string::npos) return text;
  std::string decoded = UnfoldEncodedWords(text, true);
  std::u16string wide;
  DecodeHeaderText(decoded, &wide);
  std::string plain;
  for (char16_t c : wide) {
    if (c <= 0x20 || c > 0x7E || c == u';') return text;
    plain += static_cast<char>(c);
  }
  if (plain.empty()) return text;
  return plain.front() == '<' ? plain : "<" + plain + ">";
}

void WriteReceived(IStream* out, const ReceivedLine& line, HRESULT* status) {
  WriteString(out, "Received: ", status);
  if (line.parameters && line.parameters->kind == HeaderValueKind::Map) {
    bool first = true;
    for (const auto& [key, value] : line.parameters->map()) {
      if (!first) WriteString(out, "\r\n\t", status);
      WriteString(out, FoldLongLines(key + " " + ReceivedValueText(key, value), first ? 10 : 1),
                  status);
      first = false;
    }
    WriteString(out, "; ", status);
    if (line.date) WriteString(out, line.date->ToText(), status);
  } else if (line.date && line.date->kind == HeaderValueKind::Stream && line.date->stream) {
    CopyStreamThroughRawCoder(line.date->stream, out);
  } else if (line.date) {
    WriteString(out, line.date->ToText(), status);
  }
  WriteString(out, "\r\n", status);
}

// A value written over several lines never holds a line of blanks alone (nor ends with a line
// end): a reader takes such a line for the end of the header. Stored values get one when an
// empty field was joined to an earlier one of the same name.
std::string WithoutBlankLines(const std::string& text) {
  // Text on a single line is returned as it is, even when it is only blanks.
  if (text.find('\n') == std::string::npos) return text;
  std::string out;
  size_t start = 0;
  // A blank first line goes too, the value then starting on the next line's text: a reader
  // would take the fold it leaves for part of the value and write it again.
  bool first = true;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Dropping the CR makes CR LF and bare LF lines alike; they are joined again with CR LF below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t content = line.find_first_not_of(" \t");
    if (first) {
      if (content != std::string::npos || end == std::string::npos) {
        // For a blank line, "\tabc", another blank line and "\tdef", the first is skipped, "abc"
        // starts the value without its tab, the third is dropped and "\tdef" keeps its tab as the
        // fold. Blanks at the very start of the text stay, since no line was skipped before them.
        // If all lines are blank, the last one becomes the value.
        out = content == std::string::npos ? line : line.substr(start == 0 ? 0 : content);
        first = false;
      }
    } else if (content != std::string::npos) {
      out += "\r\n" + line;
    }
    if (end == std::string::npos) return out;
    // end is a valid index, so start is at most the text's size and the next substr stays in
    // range, also after a final line end.
    start = end + 1;
  }
}

void WriteTextField(IStream* out, const char* name, const CHeaderValue* value, HRESULT* status) {
  if (!IsSet(value)) return;
  WriteString(out, name, status);
  WriteString(out, FoldLongLines(WithoutBlankLines(value->ToText()), std::strlen(name)), status);
  WriteString(out, "\r\n", status);
}

void WriteAddressField(IStream* out, const char* name, const CHeaderValue* value, HRESULT* status) {
  if (IsSet(value)) WriteHeaderField(out, name, *value, status);
}

void SetDateToNow(CHeaderValue& date) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DATE;
  SystemTimeToVariantTime(&now, &value.date);
  date.SetDateFromVariant(value);
}

void WriteHeaderFields(IStream* out, MessageWriterInput& in, HRESULT* status) {
  for (const ReceivedLine& line : in.received) WriteReceived(out, line, status);
  if (IsSet(in.returnPath)) {
    WriteString(out, "Return-path: ", status);
    WriteString(out,
                WithoutBlankLines(in.returnPath->kind == HeaderValueKind::Named
                                      ? in.returnPath->named().first
                                      : std::string(in.returnPath->ToText())),
                status);
    WriteString(out, "\r\n", status);
  }
  if (in.date) {
    if (!in.date->IsSet()) SetDateToNow(*in.date);
    WriteTextField(out, "Date: ", in.date, status);
  }
  WriteTextField(out, "Resent-Date: ", in.resentDate, status);
  WriteAddressField(out, "Sender: ", in.sender, status);
  WriteAddressField(out, "From: ", in.from, status);
  WriteAddressField(out, "Reply-To: ", in.replyTo, status);
  WriteAddressField(out, "Resent-Sender: ", in.resentSender, status);
  WriteAddressField(out, "Resent-From: ", in.resentFrom, status);
  WriteAddressField(out, "Resent-Reply-To: ", in.resentReplyTo, status);
  WriteAddressField(out, "To: ", in.to, status);
  WriteAddressField(out, "Resent-To: ", in.resentTo, status);
  WriteAddressField(out, "cc: ", in.cc, status);
  WriteAddressField(out, "Resent-cc: ", in.resentCc, status);
  WriteAddressField(out, "bcc: ", in.bcc, status);
  WriteAddressField(out, "Resent-bcc: ", in.resentBcc, status);
  char version[48];
  std::snprintf(version, sizeof version, "MIME-Version: %d.%d\r\n",
                static_cast<int>(in.majorVersion), static_cast<int>(in.minorVersion));
  WriteString(out, version, status);
  WriteTextField(out, "Message-ID: ", in.messageId, status);
  WriteTextField(out, "Subject: ", in.subject, status);
  WriteAddressField(out, "Return-Receipt-To: ", in.returnReceiptTo, status);
}

HRESULT WriteBody(IStream* out, BOOL fClearDirty, bool headerOnly, MessageWriterInput& in) {
  if (!in.body) return S_OK;
  CComObjectNoLock<CMimeBody>* view = nullptr;
  if (FAILED(CComObjectNoLock<CMimeBody>::CreateInstance(&view))) return S_OK;  // body left out
  view->AddRef();
  view->Attach(in.body, nullptr, in.owner, true, headerOnly);
  // An embedded message's text is its part's content, which ends where the content ends.
  if (!in.topLevel) view->WriteWithoutClosingLineEnd();
  HRESULT hr = view->Save(out, fClearDirty);
  view->Release();
  return hr;
}

}  // namespace

// An empty address list is left out: its name alone would run into the next field's line.
void WriteHeaderField(IStream* out, const char* name, const CHeaderValue& value, HRESULT* status) {
  if ((value.kind == HeaderValueKind::Map && value.map().empty()) ||
      (value.kind == HeaderValueKind::List && value.list().empty()))
    return;
  std::string text;
  bool first = true;
  auto item = [&](const std::string& itemText) {
    if (first) WriteString(out, name, status);
    const char* lead = first ? " " : "     , ";
    WriteString(out, lead, status);
    WriteString(out,
                FoldLongLines(WithoutBlankLines(itemText),
                              (first ? std::strlen(name) : 0) + std::strlen(lead)),
                status);
    first = false;
    WriteString(out, "\r\n", status);
  };
  if (value.kind == HeaderValueKind::Map) {
    // Empty groups (no address) go last: the blank before the next line's comma would follow a
    // group's ";", which some readers (Python's email package) fail on.
    for (bool groups : {false, true})
      for (const auto& [address, display] : value.map()) {
        if (address.empty() != groups) continue;
        CHeaderValue pair(NamedVariant(address, display));
        pair.GetTextWithAddress(text);
        item(text);
      }
    return;
  }
  if (value.kind == HeaderValueKind::List) {
    for (const CHeaderValue& child : value.list()) {
      child.GetTextWithAddress(text);
      item(text);
    }
    return;
  }
  value.GetTextWithAddress(text);
  text = WithoutBlankLines(text);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  WriteString(out, name, status);
  WriteString(out, FoldLongLines(text, std::strlen(name)), status);
  WriteString(out, "\r\n", status);
}

HRESULT SaveMessage(IStream* stream, BOOL fClearDirty, bool headerOnly, MessageWriterInput& in) {
  if (!stream) return E_INVALIDARG;
  CWriteRecorder recorder(stream);
  if (in.rawInput) {
    if (TakesSmtpData(stream)) WriteVerbatimAsSmtpData(in.rawInput, &recorder);
    else CopyStreamThroughRawCoder(in.rawInput, &recorder);
    return recorder.Failure();
  }
  COutputStreamModifier out(&recorder);
  EmbeddedMailsOff embeddedOff(in.owner);
  HRESULT status = S_OK;
  WriteHeaderFields(&out, in, &status);
  HRESULT body = WriteBody(&out, fClearDirty, headerOnly, in);
  if (SUCCEEDED(status) && FAILED(body)) status = body;
  if (in.topLevel) {
    // The final line stands alone even when the content did not end with a line end.
    if (!out.AtLineStart()) WriteString(&out, "\r\n", &status);
    WriteString(&out, ".\r\n", &status);
  }
  recorder.Record(status);
  return recorder.Failure();
}

bool SaveMessageToObject(IUnknown* object, const PersistSave& save) {
  IStream* stream = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) ||
      !stream) {
    SetFileErrorInfo(FileErrorText(kNotAStreamError, nullptr));
    return false;
  }
  HRESULT hr = save(stream);
  stream->Release();
  if (FAILED(hr)) SetFileErrorInfo(kWriteFailedError + ResultText(hr));
  return SUCCEEDED(hr);
}

bool SaveMessageToFile(BSTR path, const PersistSave& save) {
  std::string name;
  if (!FileNameFromPath(path, name)) {
    SetFileErrorInfo(FileErrorText(kWriteFileError, path, ERROR_INVALID_NAME));
    return false;
  }
  CFileSaveStream file;
  file.Open(name.c_str());
  HRESULT hr = save(&file);
  if (FAILED(hr) && !file.WriteFailed()) {
    SetFileErrorInfo(kWriteFailedError + ResultText(hr));
    return false;
  }
  // The old file stays whole: it is replaced only once the new text is entirely on the disk.
  if (!file.Finish()) {
    SetFileErrorInfo(FileErrorText(kWriteFileError, path, file.Error()));
    return false;
  }
  return true;
}

HRESULT GetMessageHeaderText(MessageWriterInput& input, BSTR* out) {
  if (!out) return E_POINTER;
  CISSHelper* memory = new CISSHelper(true);
  memory->AddRef();
  // Reading the header is not a save, so the dirty flag is not to be cleared.
  HRESULT hr = SaveMessage(memory, FALSE, true, input);
  if (SUCCEEDED(hr)) {
    std::string text(reinterpret_cast<const char*>(memory->GetBuffer()), memory->GetSize());
    // The text ends at the first NUL, and whatever follows it is cut off before the conversion. On
    // a failed save out is not written.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    *out = AnsiToBstr(text, CP_ACP);
  }
  memory->Release();
  return hr;
}
