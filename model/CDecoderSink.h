// The decoder side of the grammar: stores each finished header field, Received line and the
// message tree into one CMimeDecoder, combining further occurrences of a field as its kind
// asks, and builds the value of a uuencode marker parse. Lives for one parse.
#pragma once

#include "grammar/IDecoderSink.h"

class CMimeDecoder;

class CDecoderSink final : public IDecoderSink {
 public:
  explicit CDecoderSink(CMimeDecoder& decoder) : m_decoder(decoder) {}

  void SetReturnPath(const CHeaderValue& value) override;
  void SetReplyTo(const CHeaderValue& value) override;
  void SetSender(const CHeaderValue& value) override;
  void SetResentSender(const CHeaderValue& value) override;

  void AddFrom(CHeaderValue&& value) override;
  void AddResentFrom(CHeaderValue&& value) override;
  void AddResentReplyTo(CHeaderValue&& value) override;
  void AddTo(CHeaderValue&& value) override;
  void AddResentTo(CHeaderValue&& value) override;
  void AddCc(CHeaderValue&& value) override;
  void AddResentCc(CHeaderValue&& value) override;
  void AddBcc(CHeaderValue&& value) override;
  void AddResentBcc(CHeaderValue&& value) override;
  void AddReturnReceiptTo(CHeaderValue&& value) override;

  void SetDate(const CHeaderValue& value) override;
  void SetResentDate(const CHeaderValue& value) override;
  void SetSubject(const CHeaderValue& value) override;
  void SetMessageID(const CHeaderValue& value) override;
  void SetMimeVersion(const CHeaderValue& major, const CHeaderValue& minor) override;

  void AddReceived(const CHeaderValue& parameters, const CHeaderValue& date) override;
  void AddReceivedRaw(const CHeaderValue& raw) override;

  void SetBody(const CHeaderValue& tree) override;
  void TakeBody(CHeaderValue&& tree) override;
  // The text ended inside a body line, which the end line "." then ended. An embedded
  // message's text is its part's content, which needs no end line: its single-part body keeps
  // the last line as the text has it, without a line end.
  void TextEndedInsideABodyLine();
  void SetInternalResult(const CHeaderValue& value) override;

  void UuValueInit(CHeaderValue& value) override;
  void UuValueAddText(CHeaderValue& value, const CHeaderValue& line) override;
  void UuValueBeginSection(CHeaderValue& value, const CHeaderValue& line) override;
  void UuValueEndSection(CHeaderValue& value, const CHeaderValue& line) override;

  // How a single-address field and an address list combine a further occurrence.
  static void StoreSingle(CHeaderValue& member, const CHeaderValue& value);
  static void StoreAddressList(CHeaderValue& member, const CHeaderValue& value);
  // The same, taking value's contents where a copy is not needed.
  static void TakeAddressList(CHeaderValue& member, CHeaderValue&& value);
  static void StoreReplacing(CHeaderValue& member, const CHeaderValue& value);

 private:
  // An address list's further occurrence; a raw one that meets a member already parsed (read
  // between two loads) is parsed on its own and merged, since its text cannot join a Map.
  void AddAddresses(CHeaderValue& member, CHeaderValue&& value, const char* name);

  CMimeDecoder& m_decoder;
};
