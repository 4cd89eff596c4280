// The nested parse and the address-list fallbacks. The parse text leaves a slot at its start:
// the first parse skips it, the comma fallback writes its marker over it, so both read the
// same field text.
#include "model/FieldValueParse.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "coders/EncodedWords.h"
#include "model/CHeaderValue.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "model/PlainAddressList.h"
#include "platform/Sync.h"

namespace {

constexpr size_t kSlotSize = 24;
constexpr size_t kHandSplitCommas = 512;
constexpr const char* kEndLine = "\r\n.\r\n";

// Takes the decoder's mutex, then saves its parse state and gives it back on every way out.
// The save waits for the mutex: a parse of another thread holding it has changed the state,
// and what it changed is not what this parse must give back.
class NestedParseScope {
 public:
  NestedParseScope(CMimeDecoder& decoder, CHeaderValue& target)
      : m_decoder(decoder),
        m_locked(decoder.m_Mutex.Wait(INFINITE, true)),
        m_parseFailed(decoder.m_bParseFailed),
        m_deferFields(decoder.m_bDeferFields),
        m_deferContentFields(decoder.m_bDeferContentFields),
        m_internalParse(decoder.m_bInternalParse),
        m_internalTarget(decoder.m_pInternalTarget) {
    decoder.m_bDeferFields = false;
    decoder.m_bDeferContentFields = false;
    decoder.m_pInternalTarget = &target;
    decoder.m_bInternalParse = true;
  }
  ~NestedParseScope() {
    m_decoder.m_bParseFailed = m_parseFailed;
    m_decoder.m_bDeferFields = m_deferFields;
    m_decoder.m_bDeferContentFields = m_deferContentFields;
    m_decoder.m_bInternalParse = m_internalParse;
    m_decoder.m_pInternalTarget = m_internalTarget;
    if (m_locked && m_decoder.m_Mutex.handle) ReleaseMutex(m_decoder.m_Mutex.handle);
  }
  NestedParseScope(const NestedParseScope&) = delete;
  NestedParseScope& operator=(const NestedParseScope&) = delete;

 private:
  CMimeDecoder& m_decoder;
  bool m_locked;  // declared before the saved state: initialised, and so taken, first
  bool m_parseFailed;
  bool m_deferFields;
  bool m_deferContentFields;
  bool m_internalParse;
  CHeaderValue* m_internalTarget;
};

void Rewrite(CISSHelper& stream, const std::string& text, ULONG position) {
  stream.Reset();
  stream.Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  stream.Seek(MakeLargeInteger(position), STREAM_SEEK_SET, nullptr);
}

std::string TextOf(const CHeaderValue& value) {
  const char* text = value.ToText();
  return text ? text : "";
}

// The pieces between the commas, from after the separator's colon, with line breaks, tabs
// and NULs dropped; one value per comma, plus a last one when text follows the last comma.
CHeaderValue SplitByHand(const std::string& afterColon, size_t commas) {
  CHeaderValue list;
  list.SetKind(HeaderValueKind::List);
  for (size_t i = 0; i < commas; ++i) list.list().push_back(CHeaderValue(""));
  size_t next = 0;
  std::string piece;
  for (char c : afterColon) {
    if (c == ',') {
      list.list()[next++].text += piece;
      piece.clear();
    } else if (c != '\r' && c != '\n' && c != '\t' && c != '\0') {
      piece += c;
    }
  }
  if (!piece.empty()) list.list().push_back(CHeaderValue(piece.c_str()));
  return list;
}

void AppendItemAddresses(CMimeDecoder& decoder, CISSHelper& stream, const CHeaderValue& item,
                         CHeaderValue& out) {
  std::string itemText = TextOf(item);
  Rewrite(stream, std::string(kMarkerAddress) + ": " + itemText + kEndLine, 0);
  CHeaderValue work;
  if (FAILED(ParseInternal(decoder, &stream, work))) {
    DecodeHeaderText(itemText);
    out.list().push_back(CHeaderValue(NamedVariant(itemText, CComVariant())));
    return;
  }
  if (work.kind != HeaderValueKind::Map) {
    out.list().push_back(work);
    return;
  }
  for (const auto& [address, name] : work.map())
    out.list().push_back(CHeaderValue(NamedVariant(address, name)));
}

void ParseItemsAsAddresses(CMimeDecoder& decoder, CISSHelper& stream, CHeaderValue& target) {
  if (target.kind != HeaderValueKind::List) return;
  CHeaderValue items;
  items.SetKind(HeaderValueKind::List);
  for (const CHeaderValue& item : target.list()) AppendItemAddresses(decoder, stream, item, items);
  target = std::move(items);
}

}  // namespace

HRESULT ParseInternal(CMimeDecoder& decoder, IStream* text, CHeaderValue& target) {
  target.Reset();
  NestedParseScope scope(decoder, target);
  return decoder.Load(text);
}

namespace {

// The address lists read most, by the name they are parsed under; Resent-Reply-To and
// Return-Receipt-To are always left to the grammar.
CHeaderValue* PlainListMember(CMimeDecoder& decoder, const char* name) {
  static constexpr struct {
    const char* name;
    CHeaderValue CMimeDecoder::*member;
  } kLists[] = {{"From", &CMimeDecoder::m_From},
                {"To", &CMimeDecoder::m_To},
                {"CC", &CMimeDecoder::m_Cc},
                {"BCC", &CMimeDecoder::m_Bcc},
                {"Resent-From", &CMimeDecoder::m_ResentFrom}};
  for (const auto& list : kLists)
    if (std::strcmp(name, list.name) == 0) return &(decoder.*list.member);
  return nullptr;
}

// The read of a plain address list into its own member: the map the field's grammar action
// would store there, made without the parser. False leaves everything to the parse.
bool ReadPlainList(CMimeDecoder& decoder, const char* name, const std::string& value,
                   CHeaderValue& target, const char* separator) {
  if (!name || !separator || std::strcmp(separator, ": ") != 0 ||
      PlainListMember(decoder, name) != &target)
    return false;
  std::map<std::string, CComVariant> addresses;
  if (!ReadPlainAddressList(value, addresses)) return false;
  NestedParseScope scope(decoder, target);
  target.SetKind(HeaderValueKind::Map);
  target.map() = std::move(addresses);
  return true;
}

// The parse of a field text into target, which for a header field is the decoder's member that
// the field's grammar action fills.
bool ParseInto(CMimeDecoder& decoder, const char* name, const std::string& value,
               CHeaderValue& target, BOOL noFallback, const char* separator) {
  if (ReadPlainList(decoder, name, value, target, separator)) return true;
  const std::string field = std::string(name ? name : "") + (separator ? separator : "") + value;
  // A value that ends its own last line (body text) needs no line end before the end line.
  const bool endsLine = !value.empty() && value.back() == '\n';
  std::string text = std::string(kSlotSize, 'X') + field + (endsLine ? kEndLine + 2 : kEndLine);
  CISSHelper stream(false);
  Rewrite(stream, text, kSlotSize);

  const CHeaderValue saved(target);
  if (SUCCEEDED(ParseInternal(decoder, &stream, target))) return true;
  if (noFallback) {
    target = saved;
    return false;
  }

  const size_t commas = static_cast<size_t>(std::count(value.begin(), value.end(), ','));
  if (commas < kHandSplitCommas) {
    text.replace(0, kSlotSize, kMarkerCommaList);
    Rewrite(stream, text, 0);
    if (FAILED(ParseInternal(decoder, &stream, target))) {
      target = saved;
      return false;
    }
  } else {
    size_t colon = field.find(':');
    target = SplitByHand(colon == std::string::npos ? field : field.substr(colon + 1), commas);
  }
  ParseItemsAsAddresses(decoder, stream, target);
  return true;
}

bool IsMarker(const char* name) {
  static constexpr char kMarkerStart[] = "__$$Internal";
  return name && std::strncmp(name, kMarkerStart, sizeof kMarkerStart - 1) == 0;
}

}  // namespace

bool ParseFieldValue(CMimeDecoder& decoder, const char* name, CHeaderValue& target,
                     BOOL noFallback, const char* separator) {
  const std::string value = TextOf(target);
  if (!IsMarker(name)) return ParseInto(decoder, name, value, target, noFallback, separator);
  // A marker's result reaches the caller's value only when there is one: a value that does
  // not parse is left untouched, and the views that watch it stay valid.
  CHeaderValue work(target);
  if (!ParseInto(decoder, name, value, work, noFallback, separator)) return false;
  target = std::move(work);
  return true;
}
