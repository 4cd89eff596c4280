// The one value type of the component: the parser's semantic value, the storage of every
// header field and the node of the message tree. Its kind says which member carries the value;
// the common ones are inline, the rare ones in a block made on demand, so a move is small.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComVariant.h"
#include "platform/Stream.h"

enum class HeaderValueKind : int32_t {
  None = -1,
  Text = 0,
  Number = 1,
  Char = 2,
  Named = 3,
  Map = 4,
  Time = 5,
  DateTime = 6,
  List = 7,
  Stream = 8,
};

// One mail address (address text as first, display name as second) or one map entry.
using NamedVariant = std::pair<std::string, CComVariant>;

class CHeaderValue;

// The children of a List value. Each child lives in its own allocation, so its address stays
// fixed for as long as it stays in the list, whatever is appended or removed around it.
class CHeaderValueList {
 public:
  template <typename Base, typename Ref>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = CHeaderValue;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref>*;
    using reference = Ref;
    Iterator() = default;
    explicit Iterator(Base it) : m_it(it) {}
    Ref operator*() const { return **m_it; }
    pointer operator->() const { return m_it->get(); }
    Iterator& operator++() { ++m_it; return *this; }
    Iterator operator++(int) { Iterator t = *this; ++m_it; return t; }
    Iterator& operator--() { --m_it; return *this; }
    Iterator operator+(difference_type n) const { return Iterator(m_it + n); }
    Iterator operator-(difference_type n) const { return Iterator(m_it - n); }
    difference_type operator-(const Iterator& o) const { return m_it - o.m_it; }
    Iterator& operator+=(difference_type n) { m_it += n; return *this; }
    Ref operator[](difference_type n) const { return *m_it[n]; }
    bool operator==(const Iterator& o) const { return m_it == o.m_it; }
    bool operator!=(const Iterator& o) const { return m_it != o.m_it; }
    bool operator<(const Iterator& o) const { return m_it < o.m_it; }
    Base base() const { return m_it; }

   private:
    Base m_it{};
  };
  using Store = std::vector<std::unique_ptr<CHeaderValue>>;
  using iterator = Iterator<Store::iterator, CHeaderValue&>;
  using const_iterator = Iterator<Store::const_iterator, const CHeaderValue&>;

  CHeaderValueList();
  CHeaderValueList(const CHeaderValueList& other);
  CHeaderValueList(CHeaderValueList&& other) noexcept = default;
  CHeaderValueList& operator=(const CHeaderValueList& other);
  CHeaderValueList& operator=(CHeaderValueList&& other) noexcept = default;
  // Inline, after CHeaderValue: every value holds a list, mostly an empty one.
  inline ~CHeaderValueList();

  size_t size() const { return m_items ? m_items->size() : 0; }
  bool empty() const { return !m_items || m_items->empty(); }
  CHeaderValue& operator[](size_t i) { return *(*m_items)[i]; }
  const CHeaderValue& operator[](size_t i) const { return *(*m_items)[i]; }
  CHeaderValue& front() { return *m_items->front(); }
  const CHeaderValue& front() const { return *m_items->front(); }
  CHeaderValue& back() { return *m_items->back(); }
  const CHeaderValue& back() const { return *m_items->back(); }
  iterator begin() { return iterator(Items().begin()); }
  iterator end() { return iterator(Items().end()); }
  const_iterator begin() const { return const_iterator(Items().begin()); }
  const_iterator end() const { return const_iterator(Items().end()); }

  CHeaderValue& push_back(const CHeaderValue& value);
  CHeaderValue& push_back(CHeaderValue&& value);
  CHeaderValue& insert(size_t index, const CHeaderValue& value);
  void erase(size_t index);
  void clear();
  void reserve(size_t n) { Ensure().reserve(n); }
  // Index of a child by address, or -1.
  ptrdiff_t IndexOf(const CHeaderValue* child) const;

 private:
  // An empty list has no store: most values are leaves, and a leaf's list is one pointer.
  Store& Ensure() {
    if (!m_items) m_items = std::make_unique<Store>();
    return *m_items;
  }
  // The store, or a shared empty one whose iterators are only compared.
  Store& Items() const { return m_items ? *m_items : EmptyStore(); }
  static Store& EmptyStore();

  std::unique_ptr<Store> m_items;
};

// The members few values use, kept out of line so that a token, a text or a number moves and
// resets in a few dozen bytes. A value makes its block on the first write to one of them.
struct CHeaderValueRare {
  NamedVariant named;
  std::map<std::string, CComVariant> map;
  LONG day = 0;
  LONG month = 0;
  LONG year = 0;
  LONG hour = 0;
  LONG minute = 0;
  LONG second = 0;
  std::string zone;
  std::shared_ptr<int> token;
};

class CHeaderValue {
 public:
  CHeaderValue();
  CHeaderValue(HeaderValueKind kind, uint8_t flag);
  explicit CHeaderValue(LONG value);
  explicit CHeaderValue(const char* value);
  explicit CHeaderValue(const NamedVariant& value);
  CHeaderValue(const CHeaderValue& other);
  CHeaderValue(CHeaderValue&& other) noexcept
      : text(std::move(other.text)),
        stream(other.stream),
        number(other.number),
        kind(other.kind),
        ch(other.ch),
        flag(other.flag),
        m_rare(std::move(other.m_rare)),
        m_list(std::move(other.m_list)) {
    // Watchers of the old place learn that it is gone; the new place has none yet.
    if (m_rare) m_rare->token.reset();
    other.stream = nullptr;
    other.Reset();
  }
  ~CHeaderValue() {
    if (m_rare || stream) ReleaseParts();
  }

  CHeaderValue& operator=(const CHeaderValue& other) { return Assign(other); }
  CHeaderValue& operator=(CHeaderValue&& other) noexcept;
  CHeaderValue& Assign(const CHeaderValue& other);

  void Reset() {
    kind = HeaderValueKind::None;
    flag = 0;
    number = 0;
    ch = 0;
    text.clear();
    if (m_rare || stream) ReleaseParts();
    // Children go after they left the list, so none sees a half-cleared parent.
    if (!m_list.empty()) m_list.clear();
  }
  void SetKind(HeaderValueKind kind);
  bool IsSet() const { return kind != HeaderValueKind::None; }
  LONG GetNumber() const { return number; }
  void SetNumber(LONG value);
  void SetText(const char* value);
  void SetText(const std::string& value);
  void SetText(std::string&& value);
  void SetNamed(const NamedVariant& value);
  void SetNamed(NamedVariant&& value);
  void SetTime(LONG hour, LONG minute, LONG second, const char* zone);
  void SetTimeFrom(const CHeaderValue& time, const char* zone);
  void SetDateTime(LONG day, LONG month, LONG year, LONG hour, LONG minute, LONG second,
                   const char* zone);
  void SetDateTimeFrom(const CHeaderValue& date, const CHeaderValue& time);
  void SetFromVariantValue(VARIANT value);
  void StartList(const CHeaderValue& first);
  // The same, taking first's contents instead of copying them.
  void StartList(CHeaderValue&& first);

  CHeaderValue& Append(const CHeaderValue& other);
  // The same; a List takes other's contents instead of a copy.
  CHeaderValue& Append(CHeaderValue&& other);
  CHeaderValue& operator+=(const CHeaderValue& other) { return Append(other); }
  void AppendChar(char c);
  void AppendText(const char* value);

  // Parameters of a Map value.
  CComVariant& GetParameter(const char* name);
  bool GetParameterDecoded(const char* name, VARIANT* out);
  void SetParameter(const char* name, const VARIANT& value, const char* charset);

  // Text and VARIANT forms, address objects and setters from automation values.
  const char* ToText() const;
  const char* ToLowerText() const;
  CComVariant ToVariant() const;
  bool GetVariant(VARIANT* out) const;
  bool ToBstrVariant(VARIANT* out) const;
  // The text as unstructured text reads: its encoded words decoded, its quotes kept.
  bool ToDecodedBstr(VARIANT* out) const;
  void GetTextWithAddress(std::string& out) const;
  bool ToMailAddress(VARIANT* out) const;
  bool ToAddressCollection(VARIANT* out) const;
  // The setters of the puts; a value they cannot convert (a text that is no date, a number for
  // an address) gives DISP_E_TYPEMISMATCH and changes nothing.
  HRESULT SetTextFromVariant(const VARIANT& value);
  HRESULT SetEncodedTextFromVariant(const VARIANT& value, const char* charset);
  HRESULT SetAddressFromVariant(const VARIANT& value);
  HRESULT SetAddressListFromVariant(const VARIANT& value);
  HRESULT SetDateFromVariant(const VARIANT& value);

  // A token that expires when this value is reset, reassigned or destroyed: views keep it to
  // learn that the node they point into is gone.
  std::weak_ptr<void> Watch() const;
  bool IsWatched() const { return m_rare && m_rare->token; }

  // A Stream value's whole content as bytes (positions restored); empty for other kinds.
  std::string StreamBytes() const;

  // The rare members: a read through a const value without its block sees the empty defaults;
  // any other access makes the block.
  NamedVariant& named() { return Rare().named; }
  const NamedVariant& named() const { return RareOrEmpty().named; }
  std::map<std::string, CComVariant>& map() { return Rare().map; }
  const std::map<std::string, CComVariant>& map() const { return RareOrEmpty().map; }
  std::string& zone() { return Rare().zone; }
  const std::string& zone() const { return RareOrEmpty().zone; }
  LONG& day() { return Rare().day; }
  LONG day() const { return RareOrEmpty().day; }
  LONG& month() { return Rare().month; }
  LONG month() const { return RareOrEmpty().month; }
  LONG& year() { return Rare().year; }
  LONG year() const { return RareOrEmpty().year; }
  LONG& hour() { return Rare().hour; }
  LONG hour() const { return RareOrEmpty().hour; }
  LONG& minute() { return Rare().minute; }
  LONG minute() const { return RareOrEmpty().minute; }
  LONG& second() { return Rare().second; }
  LONG second() const { return RareOrEmpty().second; }
  CHeaderValueList& list() { return m_list; }
  const CHeaderValueList& list() const { return m_list; }

  std::string text;
  IStream* stream = nullptr;
  LONG number = 0;
  HeaderValueKind kind = HeaderValueKind::None;
  char ch = 0;
  uint8_t flag = 0;

 private:
  CHeaderValueRare& Rare() const {
    if (!m_rare) m_rare = std::make_unique<CHeaderValueRare>();
    return *m_rare;
  }
  const CHeaderValueRare& RareOrEmpty() const { return m_rare ? *m_rare : EmptyRare(); }
  static const CHeaderValueRare& EmptyRare();
  void Swap(CHeaderValue& other) noexcept;
  void ReleaseParts() noexcept;
  void WriteToStream(const void* bytes, size_t count);
  void AppendStream(IStream* other);

  mutable std::unique_ptr<CHeaderValueRare> m_rare;
  // The tree's children stay inline: every field entry is a list. The block's token expires
  // (Reset, destructor) before they go.
  CHeaderValueList m_list;
};

inline CHeaderValueList::~CHeaderValueList() = default;

CHeaderValue operator+(const CHeaderValue& left, const CHeaderValue& right);
CHeaderValue operator+(const CHeaderValue& left, const char* right);

// The process-wide empty value (kind None, flag 1) that tree accessors hand out for a missing
// node; its users only read it.
const CHeaderValue& GetEmptyHeaderValue();

// A new memory stream for a Stream value, holding one reference for the caller.
IStream* CreateHeaderValueStream();
