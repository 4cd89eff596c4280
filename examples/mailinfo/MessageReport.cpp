// The walk behind the viewer's JSON: header fields through the decoder's properties, parts
// through Count/Item, single parts measured through Export, message parts described through
// their embedded decoder.
#include "examples/mailinfo/MessageReport.h"

#include "examples/mailinfo/ByteStream.h"
#include "examples/mailinfo/Sha256.h"
#include "model/MimeTypeNames.h"
#include "platform/Bstr.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/Variant.h"

namespace mailinfo {

namespace {

// Both codes are matched against the VT_I4 major type. kMessage is also the highest major code
// that TypeText looks up in kMinorTypeNames.
constexpr LONG kMultipart = 0;
constexpr LONG kMessage = 6;

// The length comes from the BSTR itself, so embedded NULs survive, and a null BSTR gives empty
// text.
std::string BstrUtf8(BSTR text) { return Utf8(text, text ? SysStringLen(text) : 0); }

// Expects a code point that is not a surrogate; Utf8 pairs or replaces those before calling. Each
// branch puts the top bits in the lead byte and six bits in each byte after it: U+20AC becomes E2
// 82 AC.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A text VARIANT as JSON text; anything else (unset, an object) as null.
Json TextOrNull(const VARIANT& value) {
  // An empty BSTR counts as unset here, so the report shows null and not "".
  if (value.vt != VT_BSTR || SysStringLen(value.bstrVal) == 0) return Json();
  return Json::Text(BstrUtf8(value.bstrVal));
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json::Text(text); }

// A code of a table, or the text the component kept for a name it does not know.
std::string CodeText(const VARIANT& value, const std::vector<const char*>& names) {
  // The sign is tested before the cast, since a negative code would turn into a huge index. A code
  // outside the table falls through and is printed as its decimal number.
  if (value.vt == VT_I4 && value.lVal >= 0 && static_cast<size_t>(value.lVal) < names.size())
    return names[static_cast<size_t>(value.lVal)];
  if (value.vt == VT_BSTR) return BstrUtf8(value.bstrVal);
  if (value.vt == VT_I4) return std::to_string(value.lVal);
  return std::string();
}

// Gives text such as 2024-03-05T07:08:09, without a zone suffix. Anything that is not a
// convertible VT_DATE gives empty text, which Message turns into null.
std::string IsoDate(const VARIANT& value) {
  if (value.vt != VT_DATE) return std::string();
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(value.date, &time)) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond);
  return text;
}

// The component keeps a route address with its angle brackets; the report gives the bare
// addr-spec.
std::string BareAddress(std::string address) {
  // The size test keeps a lone "<" from being cut; "<>" becomes empty text.
  if (address.size() >= 2 && address.front() == '<' && address.back() == '>')
    address = address.substr(1, address.size() - 2);
  return address;
}

// An object without IMailAddress still yields an entry, with both members as empty text, so the
// list keeps one entry per object handed in.
Json Address(IDispatch* object) {
  CComQIPtr<IMailAddress> address(object);
  Json entry = Json::Object();
  CComBSTR name, mailbox;
  if (address) {
    address->get_Name(&name);
    address->get_Address(&mailbox);
  }
  entry.Set("name", Json::Text(BstrUtf8(name.m_str)));
  entry.Set("address", Json::Text(BareAddress(BstrUtf8(mailbox.m_str))));
  return entry;
}

// An address property: a collection of addresses or a single one, as a list.
Json AddressList(const VARIANT& value) {
  Json list = Json::Array();
  if (value.vt != VT_DISPATCH || !value.pdispVal) return list;
  // The query decides the shape: an object that offers ICollection is walked, any other is taken
  // as one address.
  CComQIPtr<ICollection> collection(value.pdispVal);
  if (!collection) {
    list.Push(Address(value.pdispVal));
    return list;
  }
  // Starts at zero so that a get_Count that fails without setting it gives an empty list.
  LONG count = 0;
  collection->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    // Declared inside the loop so that get_Item gets an empty VARIANT each time and the previous
    // item is released.
    CComVariant item;
    if (SUCCEEDED(collection->get_Item(i, &item)) && item.vt == VT_DISPATCH)
      list.Push(Address(item.pdispVal));
  }
  return list;
}

// Turns a zero-based index into a one-based part number: prefix "2" with index 0 gives "2.1", an
// empty prefix gives "1".
std::string Child(const std::string& prefix, LONG index) {
  std::string number = std::to_string(index + 1);
  return prefix.empty() ? number : prefix + "." + number;
}

class Walker {
 public:
  // Keeps only a reference, so the sink must outlive the walker.
  explicit Walker(const PartSink& sink) : m_sink(sink) {}
  // Shared by the whole recursion, embedded messages included. Once false it stays false: Parts
  // takes no further children and Content no longer calls the sink.
  bool complete = true;

  // Calls Part for the body, and Part comes back here through Embedded for a message inside a
  // message. A property left empty gives "" for the subject, an empty list for addresses and null
  // for the date and message id.
  Json Message(IMimeDecoder* decoder, const std::string& prefix) {
    Json out = Json::Object();
    CComVariant subject, from, to, cc, date, id, body;
    decoder->get_Subject(&subject);
    decoder->get_From(&from);
    decoder->get_To(&to);
    decoder->get_CC(&cc);
    decoder->get_Date(&date);
    decoder->get_MessageID(&id);
    out.Set("subject", Json::Text(subject.vt == VT_BSTR ? BstrUtf8(subject.bstrVal) : ""));
    out.Set("from", AddressList(from));
    out.Set("to", AddressList(to));
    out.Set("cc", AddressList(cc));
    out.Set("date", TextOrNull(IsoDate(date)));
    out.Set("message_id", TextOrNull(id));
    CComQIPtr<IMimeBody> root;
    // The assignment queries for IMimeBody; a body without that interface leaves root null and is
    // reported as null.
    if (SUCCEEDED(decoder->get_Body(&body)) && body.vt == VT_DISPATCH) root = body.pdispVal;
    out.Set("body", root ? Part(root, prefix, true) : Json());
    return out;
  }

 private:
  // A part and what lies below it. The root of a message is numbered only when it is a
  // single part ("1" for a top-level message); a multipart's parts are numbered below it.
  Json Part(IMimeBody* part, const std::string& number, bool root) {
    CComVariant major, minor, encoding, charset;
    part->get_MajorContentType(&major);
    part->get_MinorContentType(&minor);
    part->get_Encoding(&encoding);
    part->get_Charset(&charset);
    CComBSTR fileName;
    part->get_FileName(&fileName);
    bool multipart = major.vt == VT_I4 && major.lVal == kMultipart;
    // A single-part body of an embedded message in part "2" becomes "2.1". A multipart body there
    // keeps "2" as the prefix, so its children are "2.1", "2.2" and so on, and it gets no "part"
    // member itself.
    std::string self = root && !multipart ? Child(number, 0) : number;

    Json out = Json::Object();
    if (!multipart || !root) out.Set("part", Json::Text(self));
    out.Set("type", Json::Text(TypeText(major, minor)));
    out.Set("encoding", TextOrNull(CodeText(encoding, {std::begin(kEncodingNames), std::end(kEncodingNames)})));
    out.Set("charset", TextOrNull(charset));
    out.Set("filename", TextOrNull(BstrUtf8(fileName.m_str)));
    // Returns before Content, so a multipart has no size or digest and never reaches the sink.
    if (multipart) {
      out.Set("parts", Parts(part, number));
      return out;
    }
    // The message part's own bytes are measured and handed to the sink before the parts of the
    // message inside it.
    Content(part, self, out);
    if (major.vt == VT_I4 && major.lVal == kMessage) Embedded(part, self, out);
    return out;
  }

  // Joins the two halves as "major/minor", except for raw text, which is cut at the first
  // semicolon and trimmed at the end: "foo ; x=1" gives "foo".
  static std::string TypeText(const VARIANT& major, const VARIANT& minor) {
    // A Content-Type that does not parse answers its raw text for both halves.
    if (major.vt == VT_BSTR && minor.vt == VT_BSTR && BstrUtf8(major.bstrVal) == BstrUtf8(minor.bstrVal)) {
      std::string raw = BstrUtf8(major.bstrVal);
      raw = raw.substr(0, raw.find(';'));
      size_t end = raw.find_last_not_of(" \t\r\n");
      return end == std::string::npos ? std::string() : raw.substr(0, end + 1);
    }
    std::string majorText = CodeText(major, {std::begin(kMajorTypeNames), std::end(kMajorTypeNames)});
    std::vector<const char*> minors;
    // The bound keeps the index inside the majors up to kMessage. For other majors the list stays
    // empty, so a numeric minor is printed as a number.
    if (major.vt == VT_I4 && major.lVal >= 0 && major.lVal <= kMessage)
      minors = kMinorTypeNames[static_cast<size_t>(major.lVal)];
    return majorText + "/" + CodeText(minor, minors);
  }

  // Numbers follow the item's index, not the count of reported parts: if the second of three items
  // is skipped, the others are still "1" and "3".
  Json Parts(IMimeBody* part, const std::string& number) {
    Json parts = Json::Array();
    LONG count = 0;
    part->get_Count(&count);
    for (LONG i = 0; i < count && complete; ++i) {
      CComVariant item;
      if (FAILED(part->get_Item(i, &item)) || item.vt != VT_DISPATCH) continue;
      CComQIPtr<IMimeBody> child(item.pdispVal);
      if (child) parts.Push(Part(child, Child(number, i), false));
    }
    return parts;
  }

  void Content(IMimeBody* part, const std::string& number, Json& out) {
    ByteStream* stream = new ByteStream();
    CComPtr<IStream> holder;
    // Attach takes over the reference without adding one, so holder releases the stream. The raw
    // pointer is kept to reach Bytes() and is valid only while holder lives.
    holder.Attach(stream);
    VARIANT_BOOL exported = VARIANT_FALSE;
    // A part that cannot be exported is reported with nulls and does not reach the sink; complete
    // is left as it was, so the walk goes on.
    if (FAILED(part->Export(holder, &exported)) || !exported) {
      out.Set("size", Json());
      out.Set("sha256", Json());
      return;
    }
    out.Set("size", Json::Integer(static_cast<int64_t>(stream->Bytes().size())));
    out.Set("sha256", Json::Text(Sha256Hex(stream->Bytes())));
    // Testing complete first prevents calls after a refusal, and testing m_sink allows an empty
    // function when nothing is to be extracted.
    if (complete && m_sink && !m_sink(number, stream->Bytes())) complete = false;
  }

  // A message part whose message the component interpreted.
  void Embedded(IMimeBody* part, const std::string& number, Json& out) {
    CComPtr<IDispatch> message;
    // Without an embedded message the part simply has no "message" member.
    if (FAILED(part->get_EmbeddedMessage(&message)) || !message) return;
    CComQIPtr<IMimeDecoder> decoder(message);
    if (decoder) out.Set("message", Message(decoder, number));
  }

  const PartSink& m_sink;
};

}  // namespace

std::string Utf8(const char16_t* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    uint32_t unit = text[i];
    // The bound is tested before text[i + 1] is read, so a high surrogate at the end counts as
    // lone. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // Skips the low surrogate just used; otherwise it would be emitted again as U+FFFD.
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendCodePoint(out, 0xFFFD);
    } else {
      AppendCodePoint(out, unit);
    }
  }
  return out;
}

ReportResult DescribeMessage(IMimeDecoder* decoder, const std::string& prefix,
                             const PartSink& sink) {
  Walker walker(sink);
  ReportResult result;
  result.json = walker.Message(decoder, prefix);
  // Read after Message returns, because the walk is what clears the flag.
  result.complete = walker.complete;
  return result;
}

}  // namespace mailinfo
