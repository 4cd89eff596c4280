// Construction, copying, the Append merge rule and the setters of CHeaderValue. Text and
// VARIANT forms live in CHeaderValueConversions.cpp, parameter access in
// CHeaderValueParameters.cpp.
#include "model/CHeaderValue.h"

#include <vector>

#include "model/CISSHelper.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"

namespace {

// Stream values start small and double, so many small raw fields stay cheap while a large
// body still grows geometrically.
constexpr ULONG kValueStreamIncrement = 32;
constexpr ULONG kValueStreamFactor = 1;
// One heap buffer of this size serves each whole-stream read, so a stream of 150000 bytes can pass
// as pieces of 65536, 65536 and 18928, followed by a read of 0 that ends the loop.
constexpr ULONG kStreamCopyChunk = 65536;

}  // namespace

// The AddRef is the reference the caller receives. A value that stores the pointer in its stream
// field gives it back through Release, in Reset or in its destructor.
IStream* CreateHeaderValueStream() {
  auto* s = new CISSHelper(true);
  s->growIncrement = kValueStreamIncrement;
  s->growFactor = kValueStreamFactor;
  s->AddRef();
  return s;
}

// ---- CHeaderValueList ----

CHeaderValueList::CHeaderValueList() = default;

CHeaderValueList::CHeaderValueList(const CHeaderValueList& other) {
  if (other.empty()) return;
  Store& items = Ensure();
  items.reserve(other.m_items->size());
  for (const auto& item : *other.m_items) items.push_back(std::make_unique<CHeaderValue>(*item));
}

CHeaderValueList& CHeaderValueList::operator=(const CHeaderValueList& other) {
  if (this == &other) return *this;
  CHeaderValueList copy(other);
  m_items.swap(copy.m_items);
  return *this;
}

CHeaderValueList::Store& CHeaderValueList::EmptyStore() {
  static Store empty;
  return empty;
}

CHeaderValue& CHeaderValueList::push_back(const CHeaderValue& value) {
  Store& items = Ensure();
  items.push_back(std::make_unique<CHeaderValue>(value));
  return *items.back();
}

CHeaderValue& CHeaderValueList::push_back(CHeaderValue&& value) {
  Store& items = Ensure();
  items.push_back(std::make_unique<CHeaderValue>(std::move(value)));
  return *items.back();
}

CHeaderValue& CHeaderValueList::insert(size_t index, const CHeaderValue& value) {
  auto child = std::make_unique<CHeaderValue>(value);
  Store& items = Ensure();
  if (index > items.size()) index = items.size();
  auto it = items.insert(items.begin() + static_cast<ptrdiff_t>(index), std::move(child));
  return **it;
}

void CHeaderValueList::erase(size_t index) {
  if (index >= size()) return;
  m_items->erase(m_items->begin() + static_cast<ptrdiff_t>(index));
}

void CHeaderValueList::clear() {
  // Children are destroyed after they leave the store, so a child's destructor never sees a
  // half-cleared parent.
  std::unique_ptr<Store> old;
  old.swap(m_items);
}

ptrdiff_t CHeaderValueList::IndexOf(const CHeaderValue* child) const {
  for (size_t i = 0; i < size(); ++i)
    if ((*m_items)[i].get() == child) return static_cast<ptrdiff_t>(i);
  return -1;
}

// ---- CHeaderValue ----

CHeaderValue::CHeaderValue() = default;

// Sets the tag alone. Unlike SetKind, it creates no stream for kind Stream, so such a value drops
// appended bytes until a stream is put in place.
CHeaderValue::CHeaderValue(HeaderValueKind k, uint8_t f) : kind(k), flag(f) {}

CHeaderValue::CHeaderValue(LONG value) : number(value), kind(HeaderValueKind::Number) {}

CHeaderValue::CHeaderValue(const char* value) : text(value ? value : ""), kind(HeaderValueKind::Text) {}

CHeaderValue::CHeaderValue(const NamedVariant& value) { SetNamed(value); }

CHeaderValue::CHeaderValue(const CHeaderValue& other)
    : number(other.number), kind(other.kind), flag(other.flag) {
  // Only the member the kind names is copied.
  switch (other.kind) {
    case HeaderValueKind::Text: text = other.text; break;
    case HeaderValueKind::Char: ch = other.ch; break;
    case HeaderValueKind::Named: named() = other.named(); break;
    case HeaderValueKind::Map: map() = other.map(); break;
    case HeaderValueKind::Time:
    case HeaderValueKind::DateTime:
    {
      CHeaderValueRare& r = Rare();
      const CHeaderValueRare& o = other.RareOrEmpty();
      r.day = o.day;
      r.month = o.month;
      r.year = o.year;
      r.hour = o.hour;
      r.minute = o.minute;
      r.second = o.second;
      r.zone = o.zone;
      break;
    }
    case HeaderValueKind::List: list() = other.list(); break;
    case HeaderValueKind::Stream:
      stream = other.stream;
      if (stream) stream->AddRef();
      break;
    default: break;
  }
}

void CHeaderValue::ReleaseParts() noexcept {
  // The block goes whole, its watch token with it.
  m_rare.reset();
  if (stream) {
    IStream* s = stream;
    stream = nullptr;
    s->Release();
  }
}

void CHeaderValue::Swap(CHeaderValue& other) noexcept {
  text.swap(other.text);
  std::swap(stream, other.stream);
  std::swap(number, other.number);
  std::swap(kind, other.kind);
  std::swap(ch, other.ch);
  std::swap(flag, other.flag);
  m_rare.swap(other.m_rare);
  std::swap(m_list, other.m_list);
}

CHeaderValue& CHeaderValue::operator=(CHeaderValue&& other) noexcept {
  if (this == &other) return *this;
  // An empty value has no descendants and nothing to give back: the members move straight
  // over, as the parser's "$$ = $1" does on every reduction.
  if (kind == HeaderValueKind::None && !m_rare && !stream && m_list.empty() && text.empty()) {
    text = std::move(other.text);
    stream = other.stream;
    number = other.number;
    kind = other.kind;
    ch = other.ch;
    flag = other.flag;
    m_rare = std::move(other.m_rare);
    m_list = std::move(other.m_list);
    // Watchers of the old place learn that it is gone; the new place has none yet.
    if (m_rare) m_rare->token.reset();
    other.stream = nullptr;
    other.Reset();
    return *this;
  }
  // Taken out first: other may be one of our own descendants. The old contents go with taken.
  CHeaderValue taken(std::move(other));
  Swap(taken);
  return *this;
}

CHeaderValue& CHeaderValue::Assign(const CHeaderValue& other) {
  if (this == &other) return *this;
  // Built aside first: other may be one of our own descendants.
  CHeaderValue copy(other);
  Swap(copy);
  return *this;
}

const CHeaderValueRare& CHeaderValue::EmptyRare() {
  static const CHeaderValueRare empty;
  return empty;
}

void CHeaderValue::SetKind(HeaderValueKind k) {
  Reset();
  kind = k;
  if (k == HeaderValueKind::Stream) stream = CreateHeaderValueStream();
  // A kind that keeps its member in the block has it from the start, so reading that member
  // never has to make it.
  if (k == HeaderValueKind::Named || k == HeaderValueKind::Map || k == HeaderValueKind::Time ||
      k == HeaderValueKind::DateTime)
    Rare();
}

void CHeaderValue::SetNumber(LONG value) {
  Reset();
  number = value;
  kind = HeaderValueKind::Number;
}

void CHeaderValue::SetText(const char* value) {
  // Copied before Reset because value may point into our own text or a child's. Null becomes an
  // empty Text, not None.
  std::string copy = value ? value : "";
  Reset();
  text = std::move(copy);
  kind = HeaderValueKind::Text;
}

// Keeps embedded NUL characters, where the pointer overload stops at the first one.
void CHeaderValue::SetText(const std::string& value) {
  std::string copy = value;
  Reset();
  text = std::move(copy);
  kind = HeaderValueKind::Text;
}

void CHeaderValue::SetText(std::string&& value) {
  // Taken before the reset: value may be this value's own text.
  std::string taken(std::move(value));
  Reset();
  text = std::move(taken);
  kind = HeaderValueKind::Text;
}

void CHeaderValue::SetNamed(const NamedVariant& value) {
  NamedVariant copy = value;
  Reset();
  named() = std::move(copy);
  kind = HeaderValueKind::Named;
}

void CHeaderValue::SetNamed(NamedVariant&& value) {
  // Taken before the reset: value may live in this value's own block.
  NamedVariant taken(std::move(value));
  Reset();
  named() = std::move(taken);
  kind = HeaderValueKind::Named;
}

void CHeaderValue::SetTime(LONG h, LONG m, LONG s, const char* z) {
  std::string zoneCopy = z ? z : "";
  Reset();
  CHeaderValueRare& r = Rare();
  r.hour = h;
  r.minute = m;
  r.second = s;
  r.zone = std::move(zoneCopy);
  kind = HeaderValueKind::Time;
}

void CHeaderValue::SetTimeFrom(const CHeaderValue& time, const char* z) {
  SetTime(time.hour(), time.minute(), time.second(), z);
}

void CHeaderValue::SetDateTime(LONG d, LONG mo, LONG y, LONG h, LONG mi, LONG s, const char* z) {
  std::string zoneCopy = z ? z : "";
  Reset();
  CHeaderValueRare& r = Rare();
  r.day = d;
  r.month = mo;
  r.year = y < 100 ? y + 1900 : y;
  r.hour = h;
  r.minute = mi;
  r.second = s;
  r.zone = std::move(zoneCopy);
  kind = HeaderValueKind::DateTime;
}

void CHeaderValue::SetDateTimeFrom(const CHeaderValue& date, const CHeaderValue& time) {
  std::string zoneCopy = time.zone();
  SetDateTime(date.day(), date.month(), date.year(), time.hour(), time.minute(), time.second(),
              zoneCopy.c_str());
}

// The caller keeps ownership of v: strings are converted to a copy and objects are queried for a
// reference of our own. A VARIANT type not listed here leaves the value as it was, without a
// reset.
void CHeaderValue::SetFromVariantValue(VARIANT v) {
  switch (v.vt) {
    case VT_I2: SetNumber(v.iVal); return;
    case VT_UI2: SetNumber(v.uiVal); return;
    case VT_I4:
    case VT_INT: SetNumber(v.lVal); return;
    case VT_UI4:
    case VT_UINT: SetNumber(static_cast<LONG>(v.ulVal)); return;
    case VT_DATE: {
      SYSTEMTIME st{};
      if (VariantTimeToSystemTime(v.date, &st))
        SetDateTime(st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond, nullptr);
      else
        SetDateTime(-1, -1, -1, -1, -1, -1, nullptr);
      return;
    }
    case VT_BSTR: {
      std::string s = BstrToAnsi(v.bstrVal, CP_ACP);
      // A BSTR carries its length and may hold NUL characters. The text ends at the first one, as
      // a C string would, so "ab", NUL, "cd" is stored as "ab".
      size_t nul = s.find('\0');
      if (nul != std::string::npos) s.resize(nul);
      SetText(s);
      return;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unk = v.punkVal;
      // Creates an empty memory stream first, so an object that is null or has no IStream still
      // yields a usable Stream value.
      SetKind(HeaderValueKind::Stream);
      IStream* caller = nullptr;
      if (unk && SUCCEEDED(unk->QueryInterface(IID_IStream, reinterpret_cast<void**>(&caller))) &&
          caller) {
        stream->Release();
        // QueryInterface already added the reference that this field will release, so no further
        // AddRef is due. From here on, appends write into the caller's own stream.
        stream = caller;
      }
      return;
    }
    default: return;
  }
}

void CHeaderValue::StartList(const CHeaderValue& first) {
  CHeaderValue copy(first);
  SetKind(HeaderValueKind::List);
  // Most lists the grammar starts are pairs: room for two saves a regrowth.
  list().reserve(2);
  list().push_back(std::move(copy));
}

void CHeaderValue::StartList(CHeaderValue&& first) {
  // Taken out before the reset: first may be one of our own descendants.
  CHeaderValue taken(std::move(first));
  SetKind(HeaderValueKind::List);
  list().reserve(2);
  list().push_back(std::move(taken));
}

// Reports nothing to its callers: when a write fails or makes no progress, the bytes written so
// far stay and the rest is dropped.
void CHeaderValue::WriteToStream(const void* bytes, size_t count) {
  if (!stream || count == 0) return;
  // Appends go to the end even when a read or a text conversion moved the positions.
  LARGE_INTEGER zero = MakeLargeInteger(0);
  stream->Seek(zero, STREAM_SEEK_END, nullptr);
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    // Write takes a ULONG count, so a larger size_t is split into pieces of at most 1 GiB: 2.5 GiB
    // goes out as 1, 1 and 0.5. The loop then advances by what was really written, so a short
    // write continues where it stopped.
    ULONG chunk = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
    ULONG written = 0;
    if (FAILED(stream->Write(p, chunk, &written)) || written == 0) return;
    p += written;
    count -= written;
  }
}

void CHeaderValue::AppendStream(IStream* other) {
  if (!other || !stream) return;
  // A scratch block no larger than the source: small fields are appended often.
  ULARGE_INTEGER size{};
  other->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &size);
  const ULONG chunk = size.QuadPart < kStreamCopyChunk ? static_cast<ULONG>(size.QuadPart) + 1
                                                       : kStreamCopyChunk;
  std::unique_ptr<char[]> buffer(new char[chunk]);
  other->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  if (other == stream) {
    // Appending a stream to itself: copy the bytes first, then write them once.
    std::string bytes;
    for (;;) {
      ULONG got = 0;
      if (FAILED(other->Read(buffer.get(), chunk, &got)) || got == 0) break;
      bytes.append(buffer.get(), got);
    }
    WriteToStream(bytes.data(), bytes.size());
    return;
  }
  for (;;) {
    ULONG got = 0;
    if (FAILED(other->Read(buffer.get(), chunk, &got)) || got == 0) break;
    WriteToStream(buffer.get(), got);
  }
}

CHeaderValue& CHeaderValue::Append(CHeaderValue&& other) {
  if (kind == HeaderValueKind::Map && other.kind == HeaderValueKind::Named && other.m_rare &&
      &other != this) {
    NamedVariant& named = other.m_rare->named;
    map().emplace(std::move(named.first), std::move(named.second));
    return *this;
  }
  if (kind != HeaderValueKind::List || &other == this)
    return Append(static_cast<const CHeaderValue&>(other));
  CHeaderValue taken(std::move(other));
  list().push_back(std::move(taken));
  return *this;
}

CHeaderValue& CHeaderValue::Append(const CHeaderValue& other) {
  switch (kind) {
    case HeaderValueKind::Text:
      if (other.kind == HeaderValueKind::Text)
        text += other.text;
      else if (other.kind == HeaderValueKind::Char)
        text += other.ch;
      break;
    case HeaderValueKind::Number: number += other.number; break;
    case HeaderValueKind::Char: ch = static_cast<char>(static_cast<uint8_t>(ch) + static_cast<uint8_t>(other.ch)); break;
    case HeaderValueKind::Map:
      if (other.kind == HeaderValueKind::Named) {
        map().emplace(other.named().first, other.named().second);
      } else if (other.kind == HeaderValueKind::Map && &other != this) {
        for (const auto& [name, value] : other.map()) map().emplace(name, value);
      }
      break;
    case HeaderValueKind::List: {
      CHeaderValue copy(other);
      list().push_back(std::move(copy));
      break;
    }
    case HeaderValueKind::Stream:
      if (other.kind == HeaderValueKind::Text)
        WriteToStream(other.text.data(), other.text.size());
      else if (other.kind == HeaderValueKind::Stream)
        AppendStream(other.stream);
      break;
    default: break;
  }
  return *this;
}

void CHeaderValue::AppendChar(char c) {
  if (kind == HeaderValueKind::Text)
    text += c;
  else if (kind == HeaderValueKind::Stream)
    WriteToStream(&c, 1);
}

void CHeaderValue::AppendText(const char* value) {
  if (!value) return;
  switch (kind) {
    case HeaderValueKind::Text: text += value; break;
    case HeaderValueKind::Named:
      if (named().second.vt == VT_EMPTY) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = AnsiToBstr(value, CP_ACP);
        named().second.Attach(&v);
      } else if (named().second.vt == VT_BSTR) {
        std::string joined = BstrToAnsi(named().second.bstrVal, CP_ACP) + value;
        BSTR b = AnsiToBstr(joined, CP_ACP);
        SysFreeString(named().second.bstrVal);
        named().second.bstrVal = b;
      }
      break;
    case HeaderValueKind::Stream: WriteToStream(value, std::char_traits<char>::length(value)); break;
    default: break;
  }
}

std::weak_ptr<void> CHeaderValue::Watch() const {
  CHeaderValueRare& r = Rare();
  if (!r.token) r.token = std::make_shared<int>(0);
  return r.token;
}

std::string CHeaderValue::StreamBytes() const {
  std::string out;
  if (kind != HeaderValueKind::Stream || !stream) return out;
  ULARGE_INTEGER pos{}, size{};
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &pos);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &size);
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  // Read straight into the text, sized by the stream: a chunk buffer made (and zeroed) per
  // call costs far more than the short field it usually holds. One byte more sees the end.
  out.resize(static_cast<size_t>(std::min<ULONGLONG>(size.QuadPart, kStreamCopyChunk)) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ULONG got = 0;
    const ULONG room = static_cast<ULONG>(std::min<size_t>(out.size() - have, kStreamCopyChunk));
    if (FAILED(stream->Read(out.data() + have, room, &got)) || got == 0) break;
    have += got;
  }
  out.resize(have);
  stream->Seek(MakeLargeInteger(static_cast<LONGLONG>(pos.QuadPart)), STREAM_SEEK_SET, nullptr);
  return out;
}

// The result has the kind of left and follows the Append rules: Number 2 + Number 3 gives 5, while
// Text "a" + Number 3 stays "a".
CHeaderValue operator+(const CHeaderValue& left, const CHeaderValue& right) {
  CHeaderValue result(left);
  result.Append(right);
  return result;
}

// A null right yields a plain copy of left.
CHeaderValue operator+(const CHeaderValue& left, const char* right) {
  CHeaderValue result(left);
  result.AppendText(right);
  return result;
}

const CHeaderValue& GetEmptyHeaderValue() {
  // Built on the first call, which C++ guarantees to happen once even with several threads, so
  // initialisers of other statics can use it too.
  static const CHeaderValue empty(HeaderValueKind::None, 1);
  return empty;
}
