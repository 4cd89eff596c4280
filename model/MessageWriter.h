// The message writer: composes RFC 822 / MIME text from a decoder's header values and its body
// tree (or copies its verbatim input), and the small writing helpers the body writer shares.
// The decoder fills a MessageWriterInput from its members and calls SaveMessage; its
// SaveToFile, Save(StreamObject) and MessageHeader are thin wrappers below.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "model/CHeaderValue.h"
#include "model/IBodyOwner.h"
#include "platform/Stream.h"

// Writes the bytes with one Write. Returns the count the stream reports; a failure or a short
// write is recorded in status when status is still a success.
ULONG WriteString(IStream* stream, std::string_view text, HRESULT* status = nullptr);
// Rewinds the source and copies it whole into the destination, byte for byte, as the raw copy
// coder does (chunks up to the first read that delivers nothing), without its staging copy.
void CopyStreamThroughRawCoder(IStream* source, IStream* destination);
// Rewinds the source and copies content as it was read: unchanged, or with the encoders' dot
// rule when the destination takes SMTP data (model/ISmtpDataTarget.h), since nothing stuffed it.
void CopyStreamAsRead(IStream* source, IStream* destination);

// Forwards everything to a stream and remembers the first Write that failed or wrote fewer
// bytes than given (the coders do not report their writes). Lives on the writer's stack.
class CWriteRecorder : public IStream {
 public:
  explicit CWriteRecorder(IStream* target) : m_target(target) {}
  virtual ~CWriteRecorder() = default;
  HRESULT Failure() const { return m_failure; }
  void Record(HRESULT hr) {
    if (SUCCEEDED(m_failure) && FAILED(hr)) m_failure = hr;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override { return m_target->Read(pv, cb, pcbRead); }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    return m_target->Seek(move, origin, pos);
  }
  HRESULT SetSize(ULARGE_INTEGER size) override { return m_target->SetSize(size); }
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override {
    return m_target->CopyTo(pstm, cb, r, w);
  }
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override { return m_target->Revert(); }
  HRESULT LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
    return m_target->LockRegion(o, cb, t);
  }
  HRESULT UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
    return m_target->UnlockRegion(o, cb, t);
  }
  HRESULT Stat(STATSTG* s, DWORD flags) override { return m_target->Stat(s, flags); }
  HRESULT Clone(IStream** ppstm) override { return m_target->Clone(ppstm); }

 private:
  IStream* m_target;
  HRESULT m_failure = S_OK;
};

struct ReceivedLine {
  const CHeaderValue* parameters = nullptr;  // a Map of pairs, or a raw entry
  const CHeaderValue* date = nullptr;
};

// What the writer reads from a decoder. Null pointers count as unset values.
struct MessageWriterInput {
  IStream* rawInput = nullptr;  // the verbatim copy of the input, when kept
  std::vector<ReceivedLine> received;
  const CHeaderValue* returnPath = nullptr;
  CHeaderValue* date = nullptr;  // set to the current time when unset
  const CHeaderValue* resentDate = nullptr;
  const CHeaderValue* sender = nullptr;
  const CHeaderValue* from = nullptr;
  const CHeaderValue* replyTo = nullptr;
  const CHeaderValue* resentSender = nullptr;
  const CHeaderValue* resentFrom = nullptr;
  const CHeaderValue* resentReplyTo = nullptr;
  const CHeaderValue* to = nullptr;
  const CHeaderValue* resentTo = nullptr;
  const CHeaderValue* cc = nullptr;
  const CHeaderValue* resentCc = nullptr;
  const CHeaderValue* bcc = nullptr;
  const CHeaderValue* resentBcc = nullptr;
  LONG majorVersion = 1;
  LONG minorVersion = 0;
  const CHeaderValue* messageId = nullptr;
  const CHeaderValue* subject = nullptr;
  const CHeaderValue* returnReceiptTo = nullptr;
  CHeaderValue* body = nullptr;  // m_Body
  IBodyOwner* owner = nullptr;   // the decoder itself
  bool topLevel = true;          // m_pParent is null
};

// Writes the message. E_INVALIDARG for a null stream; otherwise the first failure of the
// target stream or of the body writer, S_OK when everything went out.
HRESULT SaveMessage(IStream* stream, BOOL fClearDirty, bool headerOnly, MessageWriterInput& input);
// One address field ("From: " with the colon and blank) from a Map, List or single value.
void WriteHeaderField(IStream* stream, const char* name, const CHeaderValue& value,
                      HRESULT* status = nullptr);

// The decoder's IPersistStream::Save without clearing the dirty flag, as a callable: the
// caller clears it once the message has reached its destination.
using PersistSave = std::function<HRESULT(IStream* stream)>;
// SaveToFile: the message is written into memory and then replaces the file as a whole; false,
// with the cause as the thread's error information, when the path names no possible file, the
// writer fails or the file cannot be replaced (the old file then stays as it was).
bool SaveMessageToFile(BSTR path, const PersistSave& save);
// Save(StreamObject): false, with the cause as error information, for an object without
// IStream or a failing save.
bool SaveMessageToObject(IUnknown* object, const PersistSave& save);
// MessageHeader: the header text of a header-only SaveMessage, as a BSTR.
HRESULT GetMessageHeaderText(MessageWriterInput& input, BSTR* out);
