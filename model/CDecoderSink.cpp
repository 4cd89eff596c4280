// Storing what the grammar hands over. Raw occurrences of one field are joined into one folded
// field text; an address list joins them with a comma as well, so that the joined text still
// reads as one list of addresses when it is parsed on first read.
#include "model/CDecoderSink.h"

#include <string>
#include <utility>
#include <vector>

#include "model/CHeaderValue.h"
#include "model/CMimeDecoder.h"
#include "model/FieldValueParse.h"

namespace {

// Stores the field values delivered by the grammar in the decoder's members. A value of kind
// Stream is raw text and is generally joined to what the member holds; a parsed value replaces the
// member or, for address lists, is appended. AddAddresses settles the mixed case by parsing raw
// text that meets an already parsed member. The Uu methods build one value step by step, starting
// with UuValueInit and using its number as the mark of an open section.
constexpr const char* kFold = "\r\n\t";
constexpr const char* kListFold = ",\r\n\t";

// Drops one LF, and one CR before it, from the end of a content stream.
void DropFinalLineEnd(IStream* stream) {
  ULARGE_INTEGER end{};
  if (!stream || FAILED(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &end))) return;
  const ULONGLONG size = end.QuadPart;
  char tail[2] = {0, 0};
  const ULONG take = size >= 2 ? 2 : static_cast<ULONG>(size);
  ULONG got = 0;
  stream->Seek(MakeLargeInteger(static_cast<LONGLONG>(size - take)), STREAM_SEEK_SET, nullptr);
  stream->Read(tail + 2 - take, take, &got);
  ULONGLONG keep = size;
  if (got == take && take > 0 && tail[1] == '\n') {
    --keep;
    if (take == 2 && tail[0] == '\r') --keep;
  }
  if (keep != size) stream->SetSize(MakeULargeInteger(keep));
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
}

// The line end before a delimiter line belongs to the delimiter, not to the part before it
// (RFC 2046 5.1.1): a part's content is its lines up to that line end. Walks the tree with a
// stack of its own, since multiparts nest as deep as the input goes.
void DropDelimiterLineEnds(CHeaderValue& root) {
  std::vector<CHeaderValue*> multiparts{&root};
  while (!multiparts.empty()) {
    CHeaderValue* node = multiparts.back();
    multiparts.pop_back();
    if (node->kind != HeaderValueKind::List || node->list().size() < 2) continue;
    CHeaderValue& content = node->list()[1];
    if (content.kind != HeaderValueKind::List) continue;
    for (CHeaderValue& part : content.list()) {
      if (part.kind != HeaderValueKind::List || part.list().size() < 2) continue;
      CHeaderValue& body = part.list()[1];
      if (body.kind == HeaderValueKind::Stream) DropFinalLineEnd(body.stream);
      else multiparts.push_back(&part);
    }
  }
}

bool IsRaw(const CHeaderValue& value) { return value.kind == HeaderValueKind::Stream; }

bool HoldsMoreThanBlanks(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

void StartRaw(CHeaderValue& member, const CHeaderValue& raw) {
  member.SetKind(HeaderValueKind::Stream);
  member.Append(raw);
}

void JoinRaw(CHeaderValue& member, const CHeaderValue& raw, const char* separator) {
  // The first occurrence gets no separator. Raw "a" followed by raw "b" ends as "a", CR, LF, tab,
  // "b".
  if (!member.IsSet()) {
    StartRaw(member, raw);
    return;
  }
  member.AppendText(separator);
  member.Append(raw);
}

CHeaderValue NewStream() {
  CHeaderValue stream;
  stream.SetKind(HeaderValueKind::Stream);
  return stream;
}

}  // namespace

void CDecoderSink::StoreSingle(CHeaderValue& member, const CHeaderValue& value) {
  // A parsed value replaces whatever was stored, so the last occurrence wins.
  if (!IsRaw(value)) {
    member = value;
    return;
  }
  JoinRaw(member, value, kFold);
}

void CDecoderSink::StoreAddressList(CHeaderValue& member, const CHeaderValue& value) {
  TakeAddressList(member, CHeaderValue(value));
}

void CDecoderSink::TakeAddressList(CHeaderValue& member, CHeaderValue&& value) {
  if (!IsRaw(value)) {
    // The first list is taken whole: a field read hands over thousands of addresses.
    if (!member.IsSet() && value.kind == HeaderValueKind::Map) {
      member = std::move(value);
      return;
    }
    if (!member.IsSet()) member.SetKind(HeaderValueKind::Map);
    member.Append(value);
    return;
  }
  // A bare fold between two lists would glue the last address of one to the first of the next.
  const char* separator = kFold;
  if (IsRaw(member) && HoldsMoreThanBlanks(member.StreamBytes()) &&
      HoldsMoreThanBlanks(value.StreamBytes()))
    separator = kListFold;
  JoinRaw(member, value, separator);
}

void CDecoderSink::StoreReplacing(CHeaderValue& member, const CHeaderValue& value) {
  if (!IsRaw(value)) {
    member = value;
    return;
  }
  // Unlike StoreSingle, raw text is not joined here: two dates in one text would not read as a
  // date.
  StartRaw(member, value);
}

void CDecoderSink::SetReturnPath(const CHeaderValue& v) { StoreSingle(m_decoder.m_ReturnPath, v); }
void CDecoderSink::SetReplyTo(const CHeaderValue& v) { StoreSingle(m_decoder.m_ReplyTo, v); }
void CDecoderSink::SetSender(const CHeaderValue& v) { StoreSingle(m_decoder.m_Sender, v); }
void CDecoderSink::SetResentSender(const CHeaderValue& v) {
  StoreSingle(m_decoder.m_ResentSender, v);
}

void CDecoderSink::AddAddresses(CHeaderValue& member, CHeaderValue&& value, const char* name) {
  if (!IsRaw(value) || !member.IsSet() || IsRaw(member)) {
    TakeAddressList(member, std::move(value));
    return;
  }
  // The field's own grammar action merges a list that parses into the member; the fallbacks
  // leave their items in the scratch value.
  CHeaderValue scratch(value);
  const std::string text = value.StreamBytes();
  if (!ParseFieldValue(m_decoder, name, scratch, FALSE, ": ")) {
    member.Append(CHeaderValue(NamedVariant(text, CComVariant())));
    return;
  }
  if (scratch.kind != HeaderValueKind::List) return;
  for (const CHeaderValue& item : scratch.list()) member.Append(item);
}

void CDecoderSink::AddFrom(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_From, std::move(v), "From");
}
void CDecoderSink::AddResentFrom(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ResentFrom, std::move(v), "Resent-From");
}
void CDecoderSink::AddResentReplyTo(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ResentReplyTo, std::move(v), "Resent-Reply-To");
}
void CDecoderSink::AddTo(CHeaderValue&& v) { AddAddresses(m_decoder.m_To, std::move(v), "To"); }
void CDecoderSink::AddResentTo(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ResentTo, std::move(v), "Resent-To");
}
void CDecoderSink::AddCc(CHeaderValue&& v) { AddAddresses(m_decoder.m_Cc, std::move(v), "CC"); }
void CDecoderSink::AddResentCc(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ResentCc, std::move(v), "Resent-cc");
}
void CDecoderSink::AddBcc(CHeaderValue&& v) { AddAddresses(m_decoder.m_Bcc, std::move(v), "BCC"); }
void CDecoderSink::AddResentBcc(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ResentBcc, std::move(v), "Resent-bcc");
}
void CDecoderSink::AddReturnReceiptTo(CHeaderValue&& v) {
  AddAddresses(m_decoder.m_ReturnReceiptTo, std::move(v), "Return-Receipt-To");
}

void CDecoderSink::SetDate(const CHeaderValue& v) { StoreReplacing(m_decoder.m_Date, v); }
void CDecoderSink::SetResentDate(const CHeaderValue& v) {
  StoreReplacing(m_decoder.m_ResentDate, v);
}
// Assigned whole whether raw or parsed, so a repeated field replaces the earlier one and nothing
// is folded together.
void CDecoderSink::SetSubject(const CHeaderValue& v) { m_decoder.m_Subject = v; }
void CDecoderSink::SetMessageID(const CHeaderValue& v) { m_decoder.m_MessageID = v; }

void CDecoderSink::SetMimeVersion(const CHeaderValue& major, const CHeaderValue& minor) {
  m_decoder.m_lMajorVersion = major.GetNumber();
  m_decoder.m_lMinorVersion = minor.GetNumber();
}

void CDecoderSink::AddReceived(const CHeaderValue& parameters, const CHeaderValue& date) {
  ReceivedEntry entry;
  // Anything but a Map is replaced by an empty Map, so entries stored here have the same shape
  // even without parameters.
  if (parameters.kind == HeaderValueKind::Map)
    entry.parameters = parameters;
  else
    entry.parameters.SetKind(HeaderValueKind::Map);
  entry.date = date;
  m_decoder.m_Received.push_back(std::move(entry));
}

void CDecoderSink::AddReceivedRaw(const CHeaderValue& raw) {
  ReceivedEntry entry;
  // The whole raw field goes into date, and parameters stays as default-constructed rather than
  // becoming an empty Map.
  entry.date = raw;
  m_decoder.m_Received.push_back(std::move(entry));
}

void CDecoderSink::SetBody(const CHeaderValue& tree) {
  // Without m_bDeferFields the tree is ignored and m_Body keeps what it had.
  if (m_decoder.m_bDeferFields) m_decoder.m_Body = tree;
}

void CDecoderSink::TakeBody(CHeaderValue&& tree) {
  if (!m_decoder.m_bDeferFields) return;
  DropDelimiterLineEnds(tree);
  m_decoder.m_Body = std::move(tree);
}

void CDecoderSink::TextEndedInsideABodyLine() {
  if (!m_decoder.m_bDeferFields || !m_decoder.m_pParentPartStream) return;
  CHeaderValue& root = m_decoder.m_Body;
  if (root.kind != HeaderValueKind::List || root.list().size() < 2) return;
  if (root.list()[1].kind == HeaderValueKind::Stream) DropFinalLineEnd(root.list()[1].stream);
}

// The result is dropped unless an internal parse is running and has a target.
void CDecoderSink::SetInternalResult(const CHeaderValue& value) {
  if (m_decoder.m_bInternalParse && m_decoder.m_pInternalTarget)
    *m_decoder.m_pInternalTarget = value;
}

void CDecoderSink::UuValueInit(CHeaderValue& value) {
  // Child 0 collects the text outside sections, and number 0 means that no section is open. Text
  // "x", begin "b", text "y", end, text "z" gives child 0 "xz" and child 1 as the pair of "b" and
  // "y".
  value.StartList(NewStream());
  value.number = 0;
}

void CDecoderSink::UuValueAddText(CHeaderValue& value, const CHeaderValue& line) {
  if (value.list().empty()) return;
  CHeaderValue& section = value.list().back();
  bool open = value.number != 0 && section.kind == HeaderValueKind::List && section.list().size() > 1;
  CHeaderValue& target = open ? section.list()[1] : value.list()[0];
  target.Append(line);
}

void CDecoderSink::UuValueBeginSection(CHeaderValue& value, const CHeaderValue& line) {
  CHeaderValue section;
  section.StartList(line);
  section.list().push_back(NewStream());
  value.list().push_back(std::move(section));
  value.number = 1;
}

void CDecoderSink::UuValueEndSection(CHeaderValue& value, const CHeaderValue& line) {
  // A stray end line is part of the text outside the sections, not something to drop.
  if (value.number == 0) {
    UuValueAddText(value, line);
    return;
  }
  // The line that closes an open section is not stored; only the mark changes, which sends later
  // text back to child 0.
  value.number = 0;
}
