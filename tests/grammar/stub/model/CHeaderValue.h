// Test stand-in for the header value type, for the grammar's trace tests only: the members and
// operations the grammar's actions use, with the same merge rules, over plain C++ types (texts
// kept as 8-bit strings, a stream as a shared string). Never part of the component.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Variant.h"

// A VARIANT whose BSTR and date texts live in `text`, so no platform code is needed.
struct CComVariant : VARIANT {
  std::string text;

  // Value-initialises the base so that vt does not start undefined; AppendText tests it for
  // VT_EMPTY to see whether a named value has text yet.
  CComVariant() : VARIANT() {}
  static CComVariant Bstr(std::string value) {
    CComVariant v;
    v.vt = VT_BSTR;
    v.text = std::move(value);
    return v;
  }
  static CComVariant I4(LONG value) {
    CComVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
};

using NamedVariant = std::pair<std::string, CComVariant>;

// Says which fields of a CHeaderValue count. None is -1, so the real kinds run from Text = 0 to
// Stream = 8.
enum class HeaderValueKind : LONG {
  None = -1, Text = 0, Number, Char, Named, Map, Time, DateTime, List, Stream
};

// A tagged value with separate fields for each kind instead of a union. The setters call Reset
// first, so nothing of the former kind survives a change.
class CHeaderValue {
 public:
  std::string text;
  LONG number = 0;
  char ch = 0;
  NamedVariant named;
  std::map<std::string, CComVariant> map;
  std::shared_ptr<std::string> stream;  // copies share it, as copies share a stream
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  std::string zone;
  std::vector<CHeaderValue> list;
  HeaderValueKind kind = HeaderValueKind::None;

  void Reset() { *this = CHeaderValue(); }
  // The stream string is allocated here, and Append and ToText dereference it unchecked, so kind
  // must not be set to Stream by hand.
  void SetKind(HeaderValueKind k) {
    Reset();
    kind = k;
    if (k == HeaderValueKind::Stream) stream = std::make_shared<std::string>();
  }
  bool IsSet() const { return kind != HeaderValueKind::None; }
  LONG GetNumber() const { return number; }
  void SetNumber(LONG n) {
    Reset();
    number = n;
    kind = HeaderValueKind::Number;
  }
  // Reset runs before the copy, so t must not point into this value's own text.
  void SetText(const char* t) {
    Reset();
    text = t;
    kind = HeaderValueKind::Text;
  }
  void SetNamed(const NamedVariant& n) {
    Reset();
    named = n;
    kind = HeaderValueKind::Named;
  }
  void SetTime(LONG h, LONG m, LONG s, const char* z) {
    Reset();
    hour = h, minute = m, second = s;
    zone = z ? z : "";
    kind = HeaderValueKind::Time;
  }
  // time may be this very value and z its own zone: both are copied out before SetTime resets the
  // fields.
  void SetTimeFrom(const CHeaderValue& time, const char* z) {
    const LONG h = time.hour, m = time.minute, s = time.second;
    const std::string zoneCopy = z ? z : "";
    SetTime(h, m, s, zoneCopy.c_str());
  }
  void SetDateTime(LONG d, LONG mo, LONG y, LONG h, LONG mi, LONG s, const char* z) {
    Reset();
    // Two-digit years belong to the 1900s: 97 becomes 1997 and 5 becomes 1905, while 1997 stays as
    // it is.
    day = d, month = mo, year = y < 100 ? y + 1900 : y;
    hour = h, minute = mi, second = s;
    zone = z ? z : "";
    kind = HeaderValueKind::DateTime;
  }
  // Either argument may be this value, hence the copies. The zone comes from the time part; a zone
  // in date is dropped.
  void SetDateTimeFrom(const CHeaderValue& date, const CHeaderValue& time) {
    const CHeaderValue d = date, t = time;
    SetDateTime(d.day, d.month, d.year, t.hour, t.minute, t.second, t.zone.c_str());
  }
  // Copies first before SetKind clears this value, so a value can become the first element of its
  // own list.
  void StartList(const CHeaderValue& first) {
    CHeaderValue copy = first;
    SetKind(HeaderValueKind::List);
    list.push_back(std::move(copy));
  }

  // The kind on the left decides the merge, and it does not change. Pairs without a rule leave the
  // value as it was.
  CHeaderValue& Append(const CHeaderValue& other) {
    switch (kind) {
      case HeaderValueKind::Text:
        if (other.kind == HeaderValueKind::Text) text += other.text;
        if (other.kind == HeaderValueKind::Char) text += other.ch;
        break;
      case HeaderValueKind::Number:
        number += other.number;
        break;
      case HeaderValueKind::Char:
        // The sum is formed as int and cut back to a char: 64 and 1 give 65.
        ch = static_cast<char>(ch + other.ch);
        break;
      case HeaderValueKind::Map:
        // insert keeps an entry that is already there, so the first of two parameters with the
        // same name wins.
        if (other.kind == HeaderValueKind::Named) map.insert(other.named);
        if (other.kind == HeaderValueKind::Map) map.insert(other.map.begin(), other.map.end());
        break;
      case HeaderValueKind::List:
        list.push_back(other);
        break;
      case HeaderValueKind::Stream:
        if (other.kind == HeaderValueKind::Text) *stream += other.text;
        // Both sides may share one string, so the source is copied before it is appended. The
        // longer stream shows in all copies.
        if (other.kind == HeaderValueKind::Stream) *stream += std::string(*other.stream);
        break;
      default:
        break;
    }
    return *this;
  }
  CHeaderValue& operator+=(const CHeaderValue& other) { return Append(other); }
  void AppendText(const char* t) {
    if (kind == HeaderValueKind::Text) text += t;
    if (kind == HeaderValueKind::Stream) *stream += t;
    if (kind == HeaderValueKind::Named && named.second.vt == VT_EMPTY)
      named.second = CComVariant::Bstr(t);
    else if (kind == HeaderValueKind::Named && named.second.vt == VT_BSTR)
      named.second.text += t;
  }

  // For kinds other than Text the pointer leads into textForm_ and holds until the next call
  // rebuilds it.
  const char* ToText() const {
    switch (kind) {
      case HeaderValueKind::Text:
        return text.c_str();
      case HeaderValueKind::Stream:
        // The text ends at the first NUL; without one, find returns npos and substr takes the
        // whole stream.
        textForm_ = stream->substr(0, stream->find('\0'));
        break;
      case HeaderValueKind::Number:
        textForm_ = std::to_string(number);
        break;
      case HeaderValueKind::Named:
        textForm_ = named.second.vt == VT_BSTR ? named.second.text : "";
        break;
      default:
        textForm_.clear();
        break;
    }
    return textForm_.c_str();
  }
  const char* ToLowerText() const {
    lowerForm_ = ToText();
    // tolower needs a value in the unsigned char range, so bytes above 127 must not arrive
    // negative.
    std::transform(lowerForm_.begin(), lowerForm_.end(), lowerForm_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowerForm_.c_str();
  }
  CComVariant ToVariant() const {
    switch (kind) {
      case HeaderValueKind::Text:
      case HeaderValueKind::Stream:
        return CComVariant::Bstr(ToText());
      case HeaderValueKind::Number:
        return CComVariant::I4(number);
      case HeaderValueKind::Char:
        // Goes through signed char, so byte 0xFF gives -1 whether or not plain char is signed.
        return CComVariant::I4(static_cast<signed char>(ch));
      case HeaderValueKind::Named:
        return named.second;
      case HeaderValueKind::DateTime: {
        char date[64];
        // 5 January 1997, 9:03:07 becomes "5.1.1997 09:03:07"; the zone is not part of the text.
        std::snprintf(date, sizeof date, "%d.%d.%d %02d:%02d:%02d", day, month, year, hour,
                      minute, second);
        CComVariant v;
        v.vt = VT_DATE;
        v.text = date;
        return v;
      }
      default:
        return CComVariant();
    }
  }
  // A missing name is inserted as an empty entry, so asking changes the map. Values that are no
  // map share one static result, which callers must not write to.
  CComVariant& GetParameter(const char* name) {
    static CComVariant empty;
    if (kind != HeaderValueKind::Map) return empty;
    return map[name];
  }

 private:
  // The const conversions build their text here, because the returned pointers must outlive the
  // call.
  mutable std::string textForm_, lowerForm_;
};
