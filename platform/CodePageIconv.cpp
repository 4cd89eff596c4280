// Code-page conversions through iconv, UTF-16LE on the wide side. Converters are opened once
// per thread and converter name and never shared between threads; each conversion resets the
// converter first and flushes its shift state at the end.
#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (m_cd != kNoConverter) iconv_close(m_cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// The calling thread's converters, by direction and name.
class ThreadConverters {
 public:
  iconv_t ToUnicode(const std::string& name) { return Get(m_decoders, name, "UTF-16LE", name); }
  iconv_t FromUnicode(const std::string& name) { return Get(m_encoders, name, name, "UTF-16LE"); }

 private:
  using Map = std::unordered_map<std::string, std::unique_ptr<IconvHandle>>;
  // Returns the converter reset to its initial state.
  static iconv_t Get(Map& map, const std::string& key, const std::string& to,
                     const std::string& from) {
    auto it = map.find(key);
    if (it == map.end())
      it = map.emplace(key, std::make_unique<IconvHandle>(to.c_str(), from.c_str())).first;
    iconv_t cd = it->second->get();
    if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
  Map m_decoders;
  Map m_encoders;
};

// The calling thread's set, or null once the thread's own set is gone (conversions made by
// destructors at thread or process end then open converters for that one call).
thread_local ThreadConverters* t_converters = nullptr;
thread_local bool t_convertersGone = false;

struct ThreadConvertersOwner {
  ThreadConverters converters;
  ThreadConvertersOwner() { t_converters = &converters; }
  ~ThreadConvertersOwner() {
    t_converters = nullptr;
    t_convertersGone = true;
  }
};

ThreadConverters* Converters() {
  if (!t_converters && !t_convertersGone) {
    thread_local ThreadConvertersOwner owner;
  }
  return t_converters;
}

enum class Stop { End, Invalid, Incomplete };

// Converts until the input ends or a sequence cannot be converted; src and left advance past
// what was converted. A null src flushes the converter's shift state.
Stop Run(iconv_t cd, const char*& src, size_t& left, std::string& out) {
  char chunk[2048];
  for (;;) {
    char* in = const_cast<char*>(src);
    char* dst = chunk;
    size_t room = sizeof chunk;
    size_t r = src ? iconv(cd, &in, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    if (src) src = in;
    out.append(chunk, static_cast<size_t>(dst - chunk));
    if (r != static_cast<size_t>(-1)) return Stop::End;
    if (errno == E2BIG) continue;
    return errno == EINVAL ? Stop::Incomplete : Stop::Invalid;
  }
}

void Flush(iconv_t cd, std::string& out) {
  const char* none = nullptr;
  size_t zero = 0;
  Run(cd, none, zero, out);
}

void AppendUnitsFromLittleEndian(const std::string& bytes, std::u16string& out) {
  out.reserve(out.size() + bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
}

std::string ToLittleEndian(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// The replacement for a character the code page lacks. A caller's default character is
// written as it stands, except in a stateful code page where it must pass through the
// converter (as its ASCII character) to land in the right shift state.
void AppendDefault(iconv_t cd, bool stateful, const EncodeRequest& request, std::string& out) {
  const char* given = request.defaultChar;
  if (given && *given && !stateful) {
    size_t n = static_cast<unsigned char>(given[0]) >= 0x80 && given[1] ? 2 : 1;
    out.append(given, n);
    return;
  }
  char ascii = given && *given && static_cast<unsigned char>(given[0]) < 0x80 ? given[0] : '?';
  const char unit[2] = {ascii, 0};
  const char* src = unit;
  size_t left = sizeof unit;
  std::string converted;
  if (Run(cd, src, left, converted) == Stop::End && !converted.empty())
    out += converted;
  else
    out.push_back('?');
}

}  // namespace

bool IconvAvailable(const char* name) {
  // Never destroyed: conversions may still run from other objects' static destructors.
  static auto* mutex = new std::mutex;
  static auto* known = new std::map<std::string, bool>;
  std::lock_guard<std::mutex> lock(*mutex);
  auto it = known->find(name);
  if (it != known->end()) return it->second;
  IconvHandle to("UTF-16LE", name);
  IconvHandle from(name, "UTF-16LE");
  bool ok = to.get() != kNoConverter && from.get() != kNoConverter;
  known->emplace(name, ok);
  return ok;
}

DWORD IconvDecode(const char* name, std::string_view in, bool strict, std::u16string& out) {
  ThreadConverters once;
  ThreadConverters* converters = Converters();
  iconv_t cd = (converters ? *converters : once).ToUnicode(name);
  if (cd == kNoConverter) return ERROR_INVALID_PARAMETER;
  const char* src = in.data();
  size_t left = in.size();
  std::string bytes;
  for (;;) {
    Stop stop = Run(cd, src, left, bytes);
    if (stop == Stop::End) break;
    if (strict) return ERROR_NO_UNICODE_TRANSLATION;
    bytes.append("\xFD\xFF", 2);  // U+FFFD, little-endian
    if (stop == Stop::Incomplete) break;
    ++src;  // go on after the offending byte
    --left;
  }
  Flush(cd, bytes);
  AppendUnitsFromLittleEndian(bytes, out);
  return ERROR_SUCCESS;
}

DWORD IconvEncode(const char* name, bool stateful, std::u16string_view in,
                  const EncodeRequest& request, std::string& out, bool& usedDefault) {
  ThreadConverters once;
  ThreadConverters* converters = Converters();
  iconv_t cd = (converters ? *converters : once).FromUnicode(name);
  if (cd == kNoConverter) return ERROR_INVALID_PARAMETER;
  const std::string wide = ToLittleEndian(in);
  const char* src = wide.data();
  size_t left = wide.size();
  for (;;) {
    Stop stop = Run(cd, src, left, out);
    if (stop == Stop::End) break;
    // The unit at the stop is unmappable, or a surrogate without its partner.
    size_t index = static_cast<size_t>(src - wide.data()) / 2;
    size_t skip = 1;
    if (index + 1 < in.size() && IsHighSurrogate(in[index]) && IsLowSurrogate(in[index + 1]))
      skip = 2;
    AppendDefault(cd, stateful, request, out);
    usedDefault = true;
    if (stop == Stop::Incomplete || index + skip >= in.size()) {
      left = 0;
      break;
    }
    src = wide.data() + (index + skip) * 2;
    left = wide.size() - (index + skip) * 2;
  }
  Flush(cd, out);
  return ERROR_SUCCESS;
}

}  // namespace tvplatform::codepage
