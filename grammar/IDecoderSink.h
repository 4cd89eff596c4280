// The receiving side of the grammar's actions: the decoder operations that take finished header
// fields, Received lines, the message tree and the result of a nested field parse, plus the four
// steps that build the value of a uuencode parse. The decoder implements it; tests record it.
#pragma once

class CHeaderValue;

class IDecoderSink {
 public:
  virtual ~IDecoderSink() = default;

  // Single-address fields: a parsed value replaces, raw occurrences are joined.
  virtual void SetReturnPath(const CHeaderValue& value) = 0;
  virtual void SetReplyTo(const CHeaderValue& value) = 0;
  virtual void SetSender(const CHeaderValue& value) = 0;
  virtual void SetResentSender(const CHeaderValue& value) = 0;

  // Address lists: every occurrence is merged into the stored list, which may take it over.
  virtual void AddFrom(CHeaderValue&& value) = 0;
  virtual void AddResentFrom(CHeaderValue&& value) = 0;
  virtual void AddResentReplyTo(CHeaderValue&& value) = 0;
  virtual void AddTo(CHeaderValue&& value) = 0;
  virtual void AddResentTo(CHeaderValue&& value) = 0;
  virtual void AddCc(CHeaderValue&& value) = 0;
  virtual void AddResentCc(CHeaderValue&& value) = 0;
  virtual void AddBcc(CHeaderValue&& value) = 0;
  virtual void AddResentBcc(CHeaderValue&& value) = 0;
  virtual void AddReturnReceiptTo(CHeaderValue&& value) = 0;

  // Fields whose last occurrence wins.
  virtual void SetDate(const CHeaderValue& value) = 0;
  virtual void SetResentDate(const CHeaderValue& value) = 0;
  virtual void SetSubject(const CHeaderValue& value) = 0;
  virtual void SetMessageID(const CHeaderValue& value) = 0;
  // Stores the number member of each value.
  virtual void SetMimeVersion(const CHeaderValue& major, const CHeaderValue& minor) = 0;

  // A parsed Received line (parameters may be unset when there were none) and a raw one.
  virtual void AddReceived(const CHeaderValue& parameters, const CHeaderValue& date) = 0;
  virtual void AddReceivedRaw(const CHeaderValue& raw) = 0;

  // The message tree, List [header list] or List [header list, content].
  virtual void SetBody(const CHeaderValue& tree) = 0;
  // The same for a tree the parser no longer needs, which a sink may take over.
  virtual void TakeBody(CHeaderValue&& tree) { SetBody(tree); }
  // The value a nested field parse was run for; ignored outside such a parse.
  virtual void SetInternalResult(const CHeaderValue& value) = 0;

  // Building the value of a uuencode parse, in place on the rule's result value.
  virtual void UuValueInit(CHeaderValue& value) = 0;
  virtual void UuValueAddText(CHeaderValue& value, const CHeaderValue& line) = 0;
  virtual void UuValueBeginSection(CHeaderValue& value, const CHeaderValue& line) = 0;
  // An end line closes the open section; with none open it is text like any other line.
  virtual void UuValueEndSection(CHeaderValue& value, const CHeaderValue& line) = 0;
};
