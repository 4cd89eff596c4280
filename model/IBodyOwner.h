// IBodyOwner: what a body view needs from the decoder that owns its tree. The decoder
// implements it (CMimeDecoder: SetModified, its charset, InterpretEmbeddedMails, its parent
// chain, the lazy field parse and embedded loads); tests use a small fake.
#pragma once

#include <string>

#include "model/CHeaderValue.h"
#include "platform/Dispatch.h"
#include "platform/Stream.h"

class IBodyOwner {
 public:
  // A view keeps its owner, and with it the whole tree, alive for as long as it lives.
  virtual void OwnerAddRef() = 0;
  virtual void OwnerRelease() = 0;
  // Every change a view makes is reported here (the decoder drops its verbatim copy, marks
  // itself dirty and writes an embedded message back into its parent).
  virtual void SetModified() = 0;
  // The decoder's m_strCharset, used to encode a Name put.
  virtual std::string GetOwnerCharset() = 0;
  virtual bool GetInterpretEmbeddedMails() = 0;
  virtual void SetInterpretEmbeddedMails(bool value) = 0;
  // How many decoders stand above this one (0 for a top-level message).
  virtual LONG GetParentDepth() = 0;
  // Parses a raw Content-Type / Content-Disposition stored as a Stream in place, with the
  // marker that selects the grammar's entry. False when the text does not parse (the value then
  // stays as it was). Until the loading code lands this answers false.
  virtual bool ParseFieldValue(const char* /*marker*/, CHeaderValue& /*target*/) { return false; }
  // Builds the embedded decoder of a message part from its exported content; its root body
  // view comes back in *embeddedBody (holding the embedded decoder, which holds this owner).
  // S_FALSE with a null view when the part does not parse or embedded loads are not built yet.
  virtual HRESULT LoadEmbedded(IStream* /*exported*/, IStream* /*partContent*/,
                               IDispatch** embeddedBody) {
    if (embeddedBody) *embeddedBody = nullptr;
    return S_FALSE;
  }
  // The owner as an automation object (what a message part's EmbeddedMessage hands out).
  virtual IDispatch* OwnerDispatch() { return nullptr; }
  // For the decoder of a message part whose content was stored decoded: the part's
  // stored-decoded flag, which a write-back turns to "as loaded", since the text written back
  // is already in the form the writer sends.
  virtual void WatchParentPartFlag(CHeaderValue* /*flag*/) {}

 protected:
  ~IBodyOwner() = default;
};

// Saves, clears and on every exit restores the owner's InterpretEmbeddedMails.
class EmbeddedMailsOff {
 public:
  explicit EmbeddedMailsOff(IBodyOwner* owner) : m_owner(owner) {
    if (!m_owner) return;
    m_saved = m_owner->GetInterpretEmbeddedMails();
    m_owner->SetInterpretEmbeddedMails(false);
  }
  ~EmbeddedMailsOff() {
    if (m_owner) m_owner->SetInterpretEmbeddedMails(m_saved);
  }
  EmbeddedMailsOff(const EmbeddedMailsOff&) = delete;
  EmbeddedMailsOff& operator=(const EmbeddedMailsOff&) = delete;

 private:
  IBodyOwner* m_owner;
  bool m_saved = false;
};
