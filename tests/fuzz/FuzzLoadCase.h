// The body of the message-load fuzz target, shared with the test that replays its findings:
// load the bytes from a memory stream, read every header property of the decoder and of every
// part view (embedded messages included), export each part, save each part and the message,
// then check that the message saves, that the saved text loads again and that its saves settle,
// and that the same bytes read in short pieces load and save the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>

#include "interface/Tessaravine.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "model/ResultStringRing.h"
#include "platform/ComBstr.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"
#include "tests/support/ChunkedStream.h"

namespace fuzzcases {

// Bounds on the walk, so that a message of many nested messages stays fast to walk.
inline constexpr int kMaxDepth = 8;
inline constexpr int kMaxNodes = 400;

class LoadWalk {
 public:
  void Decoder(IMimeDecoder* d, int depth) {
    if (!d || depth > kMaxDepth || ++nodes_ > kMaxNodes) return;
    DecoderFields(d);
    CComVariant body;
    if (SUCCEEDED(d->get_Body(&body)) && body.vt == VT_DISPATCH) {
      CComQIPtr<IMimeBody> root(body.pdispVal);
      Body(root, depth);
    }
    CISSHelper saved;
    CComQIPtr<IPersistStream> persist(d);
    if (persist) persist->Save(&saved, FALSE);
  }

  void Body(IMimeBody* b, int depth) {
    if (!b || depth > kMaxDepth || ++nodes_ > kMaxNodes) return;
    BodyFields(b);
    LONG count = 0;
    if (SUCCEEDED(b->get_Count(&count))) {
      CComVariant major;
      if (count == 0 && SUCCEEDED(b->get_MajorContentType(&major)) && major.vt == VT_I4 &&
          major.lVal == 0)
        emptyMultipart_ = true;
      for (LONG i = -1; i <= count; ++i) {
        CComVariant part;
        if (FAILED(b->get_Item(i, &part)) || part.vt != VT_DISPATCH) continue;
        CComQIPtr<IMimeBody> child(part.pdispVal);
        Body(child, depth + 1);
      }
    }
    CComPtr<IDispatch> embedded;
    if (SUCCEEDED(b->get_EmbeddedMessage(&embedded)) && embedded) {
      CComQIPtr<IMimeDecoder> inner(embedded);
      Decoder(inner, depth + 1);
    }
    CISSHelper content;
    VARIANT_BOOL ok = VARIANT_FALSE;
    b->Export(static_cast<IStream*>(&content), &ok);
    AppendRecord(reinterpret_cast<const char*>(content.GetBuffer()), content.GetSize());
    record_ += ok ? "\n<exported>\n" : "\n<not exported>\n";
    CISSHelper entity;
    CComQIPtr<IPersistStream> persist(b);
    if (persist) persist->Save(&entity, FALSE);
  }

  // A multipart entity without parts was met: no text of it loads again, since the reader
  // wants at least one part (as RFC 2046 does).
  bool MetEmptyMultipart() const { return emptyMultipart_; }

  // Every part's exported content, in walk order; the boundaries and the Date the writer
  // makes for an embedded message's text read as one mark each, since they differ by run.
  const std::string& Record() const { return record_; }

 private:
  void AppendRecord(const char* bytes, size_t size) {
    static constexpr std::string_view kBoundary = "_NeXtPaRt_BoUnDaRy_";
    static constexpr std::string_view kDate = "\nDate: ";
    const std::string_view text(bytes, size);
    size_t at = 0;
    if (text.substr(0, kDate.size() - 1) == kDate.substr(1)) {
      record_ += "Date: #";
      while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    }
    while (at < text.size()) {
      const size_t boundary = text.find(kBoundary, at);
      const size_t date = text.find(kDate, at);
      const size_t next = std::min(boundary, date);
      if (next == std::string_view::npos) break;
      const bool isDate = next == date;
      const size_t mark = next + (isDate ? kDate.size() : kBoundary.size());
      record_.append(text.substr(at, mark - at));
      record_ += '#';
      at = mark;
      if (isDate) {
        while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
      } else {
        while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
      }
    }
    if (at < text.size()) record_.append(text.substr(at));
  }

  static void Value(const VARIANT& v) {
    if (v.vt != VT_DISPATCH || !v.pdispVal) return;
    CComQIPtr<ICollection> list(v.pdispVal);
    if (list) return Addresses(list);
    CComQIPtr<IMailAddress> one(v.pdispVal);
    if (one) Address(one);
  }

  static void Address(IMailAddress* a) {
    CComBSTR text;
    a->get_Address(&text);
    text.Empty();
    a->get_Name(&text);
    text.Empty();
    a->get_NameRaw(&text);
    text.Empty();
    a->get_RouteAddress(&text);
  }

  static void Addresses(ICollection* list) {
    LONG count = 0;
    if (FAILED(list->get_Count(&count))) return;
    for (LONG i = -1; i <= count; ++i) {
      CComVariant item;
      if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH) continue;
      CComQIPtr<IMailAddress> a(item.pdispVal);
      if (a) Address(a);
    }
  }

  static void Parameters(IDispatch* object) {
    CComQIPtr<IParameterMap> map(object);
    if (!map) return;
    LONG count = 0;
    if (FAILED(map->get_Count(&count))) return;
    for (LONG i = -1; i <= count; ++i) {
      CComVariant name, byIndex, byName;
      map->get_Item(CComVariant(i), &byIndex);
      if (FAILED(map->get_ParameterName(i, &name))) continue;
      map->get_Item(name, &byName);
      VARIANT_BOOL exists = VARIANT_FALSE;
      map->get_Exists(name, &exists);
    }
    CComVariant missing;
    map->get_Item(CComVariant(u"no-such-parameter"), &missing);
  }

  void DecoderFields(IMimeDecoder* d) {
    using Getter = HRESULT (IMimeDecoder::*)(VARIANT*);
    static constexpr Getter kFields[] = {
        &IMimeDecoder::get_ReturnPath,   &IMimeDecoder::get_ReplyTo,
        &IMimeDecoder::get_From,         &IMimeDecoder::get_Sender,
        &IMimeDecoder::get_ResentReplyTo, &IMimeDecoder::get_ResentFrom,
        &IMimeDecoder::get_ResentSender, &IMimeDecoder::get_Date,
        &IMimeDecoder::get_ResentDate,   &IMimeDecoder::get_To,
        &IMimeDecoder::get_CC,           &IMimeDecoder::get_BCC,
        &IMimeDecoder::get_Subject,      &IMimeDecoder::get_MessageID,
        &IMimeDecoder::get_ReturnReceiptTo, &IMimeDecoder::get_SubjectRaw};
    for (Getter get : kFields) {
      CComVariant value;
      if (SUCCEEDED((d->*get)(&value))) Value(value);
    }
    LONG version = 0;
    d->get_MajorMimeVersion(&version);
    d->get_MinorMimeVersion(&version);
    CComBSTR header;
    d->get_MessageHeader(&header);
    CComPtr<IDispatch> received;
    if (SUCCEEDED(d->get_Received(&received)) && received) Received(received);
  }

  static void Received(IDispatch* object) {
    CComQIPtr<IReceivedCollection> list(object);
    if (!list) return;
    LONG count = 0;
    if (FAILED(list->get_Count(&count))) return;
    for (LONG i = -1; i <= count; ++i) {
      CComPtr<IDispatch> item;
      if (FAILED(list->get_Item(i, &item)) || !item) continue;
      CComQIPtr<IReceived> entry(item);
      if (!entry) continue;
      CComBSTR value;
      entry->get_Value(&value);
      CComVariant date;
      entry->get_Date(&date);
      CComPtr<IDispatch> parameters;
      if (SUCCEEDED(entry->get_Parameters(&parameters)) && parameters) Parameters(parameters);
    }
  }

  static void BodyFields(IMimeBody* b) {
    using Getter = HRESULT (IMimeBody::*)(VARIANT*);
    static constexpr Getter kFields[] = {&IMimeBody::get_MajorContentType,
                                         &IMimeBody::get_MinorContentType,
                                         &IMimeBody::get_Encoding, &IMimeBody::get_Description,
                                         &IMimeBody::get_ContentID, &IMimeBody::get_Charset};
    for (Getter get : kFields) {
      CComVariant value;
      (b->*get)(&value);
    }
    using TextGetter = HRESULT (IMimeBody::*)(BSTR*);
    static constexpr TextGetter kTexts[] = {&IMimeBody::get_FileName, &IMimeBody::get_Name,
                                            &IMimeBody::get_Value};
    for (TextGetter get : kTexts) {
      CComBSTR value;
      (b->*get)(&value);
    }
    Fields(b);
    CComPtr<IDispatch> type;
    if (SUCCEEDED(b->get_ContentType(&type)) && type) {
      CComQIPtr<IContentType> view(type);
      if (view) {
        CComVariant major, minor;
        view->get_Major(&major);
        view->get_Minor(&minor);
        CComPtr<IDispatch> parameters;
        if (SUCCEEDED(view->get_Parameters(&parameters)) && parameters) Parameters(parameters);
      }
    }
    CComPtr<IDispatch> disposition;
    if (SUCCEEDED(b->get_ContentDisposition(&disposition)) && disposition) {
      CComQIPtr<IContentDisposition> view(disposition);
      if (view) {
        CComVariant value;
        view->get_Value(&value);
        CComPtr<IDispatch> parameters;
        if (SUCCEEDED(view->get_Parameters(&parameters)) && parameters) Parameters(parameters);
      }
    }
  }

  static void Fields(IMimeBody* b) {
    CComPtr<IDispatch> object;
    if (FAILED(b->get_Fields(&object)) || !object) return;
    CComQIPtr<IFieldCollection> fields(object);
    if (!fields) return;
    LONG count = 0;
    if (FAILED(fields->get_Count(&count))) return;
    for (LONG i = -1; i <= count; ++i) {
      CComBSTR name;
      if (FAILED(fields->get_Item(i, &name)) || !name.m_str) continue;
      CComVariant value;
      b->get_ExtField(name, &value);
    }
    CComVariant missing;
    CComBSTR none(u"X-No-Such-Field");
    b->get_ExtField(none, &missing);
  }

  int nodes_ = 0;
  bool emptyMultipart_ = false;
  std::string record_;
};

// Loads the text into a fresh decoder and saves it; false when either fails.
inline bool LoadAndSave(const std::string& text, std::string& saved) {
  CComObject<CMimeDecoder>* object = nullptr;
  if (FAILED(CComObject<CMimeDecoder>::CreateInstance(&object))) return false;
  CComPtr<IMimeDecoder> decoder(object);
  CISSHelper input;
  input.Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
  CComQIPtr<IPersistStream> persist(decoder);
  CISSHelper output;
  if (!persist || FAILED(persist->Load(&input)) || FAILED(persist->Save(&output, TRUE)))
    return false;
  saved.assign(reinterpret_cast<const char*>(output.GetBuffer()), output.GetSize());
  return true;
}

// A saved message loads again, and after that one round its saves settle: the first save may
// tidy the input (field order, folds, a Date added), but saving what was loaded from a saved
// text gives that text back, so nothing is lost or changed on the way.
inline std::string SavedTextSettles(const std::string& saved) {
  std::string second, third;
  if (!LoadAndSave(saved, second)) return "the saved message does not load and save again";
  if (!LoadAndSave(second, third)) return "the message saved twice does not load and save again";
  if (second != third) return "a message loaded from its own saved text saves differently";
  return {};
}

// Gives every slot of the thread's result-string ring a heap block up front. A slot keeps its
// block, so otherwise the first use of each slot looks to the fuzzer like a leak of that run,
// and after a thousand such runs it stops looking for leaks at all.
inline void WarmUp() {
  for (int i = 0; i < 1024; ++i) NextResultString().reserve(256);
}

// Loads the bytes into a fresh decoder and walks it; returns what went wrong, or nothing.
// The walk's record of the bytes loaded through reads of at most perRead bytes.
inline std::string WalkedThroughShortReads(const uint8_t* data, size_t size, size_t perRead,
                                           HRESULT& loaded) {
  CComObject<CMimeDecoder>* object = nullptr;
  loaded = CComObject<CMimeDecoder>::CreateInstance(&object);
  if (FAILED(loaded)) return {};
  CComPtr<IMimeDecoder> decoder(object);
  testsupport::ChunkedStream input(std::string(reinterpret_cast<const char*>(data), size), perRead);
  CComQIPtr<IPersistStream> persist(decoder);
  loaded = persist->Load(&input);
  if (FAILED(loaded)) return {};
  LoadWalk walk;
  walk.Decoder(decoder, 0);
  return walk.Record();
}

inline std::string LoadMessage(const uint8_t* data, size_t size) {
  CComObject<CMimeDecoder>* object = nullptr;
  if (FAILED(CComObject<CMimeDecoder>::CreateInstance(&object))) return "no decoder";
  CComPtr<IMimeDecoder> decoder(object);
  CISSHelper input;
  input.Write(data, static_cast<ULONG>(size), nullptr);
  CComQIPtr<IPersistStream> persist(decoder);
  if (!persist) return "the decoder has no IPersistStream";
  std::string fault;
  const HRESULT loaded = persist->Load(&input);
  std::string record;
  if (SUCCEEDED(loaded)) {
    LoadWalk walk;
    walk.Decoder(decoder, 0);
    record = walk.Record();
    CISSHelper saved;
    // A message that loads must save: a save that fails loses it as surely as a crash.
    if (FAILED(persist->Save(&saved, TRUE)))
      fault = "a loaded message does not save";
    else if (!walk.MetEmptyMultipart())
      fault = SavedTextSettles(
          std::string(reinterpret_cast<const char*>(saved.GetBuffer()), saved.GetSize()));
  }
  // The same bytes in short reads, their size taken from the input, so that line ends, body
  // runs and delimiters fall across the reads: what loads and what the parts hold must not
  // change.
  if (fault.empty() && size > 0) {
    HRESULT again = S_OK;
    const std::string chunked = WalkedThroughShortReads(data, size, 1 + data[size - 1] % 61, again);
    if (SUCCEEDED(again) != SUCCEEDED(loaded))
      fault = "the load's outcome depends on where the reads end";
    else if (chunked != record)
      fault = "the parts read differently when the reads end elsewhere";
  }
  // The thread's last error information would otherwise outlive the input, which the
  // fuzzer's leak check takes for a leak of every run.
  SetErrorInfo(0, nullptr);
  return fault;
}

}  // namespace fuzzcases
