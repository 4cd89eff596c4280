// Case mapping of ANSI text (CharLowerA and friends). Each code page gets a byte table, built
// once from its own conversions and the simple Unicode case pairs of the scripts that 8-bit
// code pages carry (Latin, Greek, Cyrillic), so that a byte only ever maps to a byte.
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/CodePageInternal.h"

using namespace tvplatform::codepage;

namespace {

char16_t ToLowerUnit(char16_t u) {
  if (u >= u'A' && u <= u'Z') return u + 32;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;
  if (u == 0x130) return u'i';
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) return u | 1;
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u & 1 ? u + 1 : u;
  if (u == 0x178) return 0xFF;
  if (u == 0x1A0 || u == 0x1AF) return u + 1;
  if (u == 0x386) return 0x3AC;
  if (u >= 0x388 && u <= 0x38A) return u + 37;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 63;
  if ((u >= 0x391 && u <= 0x3A1) || (u >= 0x3A3 && u <= 0x3AB)) return u + 32;
  if (u >= 0x400 && u <= 0x40F) return u + 80;
  if (u >= 0x410 && u <= 0x42F) return u + 32;
  if ((u >= 0x460 && u <= 0x481) || (u >= 0x490 && u <= 0x4BF)) return u | 1;
  return u;
}

char16_t ToUpperUnit(char16_t u) {
  if (u >= u'a' && u <= u'z') return u - 32;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
  if (u == 0xFF) return 0x178;
  if (u == 0x131) return u'I';
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) return u & ~char16_t(1);
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u & 1 ? u : u - 1;
  if (u == 0x1A1 || u == 0x1B0) return u - 1;
  if (u == 0x3AC) return 0x386;
  if (u >= 0x3AD && u <= 0x3AF) return u - 37;
  if (u == 0x3CC) return 0x38C;
  if (u == 0x3CD || u == 0x3CE) return u - 63;
  if (u == 0x3C2) return 0x3A3;
  if ((u >= 0x3B1 && u <= 0x3C1) || (u >= 0x3C3 && u <= 0x3CB)) return u - 32;
  if (u >= 0x450 && u <= 0x45F) return u - 80;
  if (u >= 0x430 && u <= 0x44F) return u - 32;
  if ((u >= 0x460 && u <= 0x481) || (u >= 0x490 && u <= 0x4BF)) return u & ~char16_t(1);
  return u;
}

struct CaseTable {
  std::array<unsigned char, 256> lower;
  std::array<unsigned char, 256> upper;
  std::array<bool, 256> lead{};  // starts a double-byte character
};

// The one unit that a byte string decodes to, or -1.
int DecodeOne(UINT codePage, std::string_view bytes) {
  std::u16string units;
  if (Decode(codePage, bytes, true, units) != ERROR_SUCCESS || units.size() != 1) return -1;
  return units[0];
}

// The byte that stands for a unit on its own and reads back as it, or -1.
int EncodeOne(UINT codePage, char16_t unit) {
  std::string bytes;
  bool usedDefault = false;
  EncodeRequest request;
  if (Encode(codePage, std::u16string_view(&unit, 1), request, bytes, usedDefault) !=
          ERROR_SUCCESS ||
      usedDefault || bytes.size() != 1 || DecodeOne(codePage, bytes) != unit)
    return -1;
  return static_cast<unsigned char>(bytes[0]);
}

bool IsLeadByte(UINT codePage, unsigned char b) {
  for (unsigned char trail : {0x40, 0x41, 0x61, 0xA1}) {
    const char pair[2] = {static_cast<char>(b), static_cast<char>(trail)};
    if (DecodeOne(codePage, std::string_view(pair, 2)) >= 0) return true;
  }
  return false;
}

std::unique_ptr<CaseTable> BuildTable(UINT codePage) {
  auto table = std::make_unique<CaseTable>();
  for (int b = 0; b < 256; ++b) {
    table->lower[b] = table->upper[b] = static_cast<unsigned char>(b);
    if (b >= 'A' && b <= 'Z') table->lower[b] = static_cast<unsigned char>(b + 32);
    if (b >= 'a' && b <= 'z') table->upper[b] = static_cast<unsigned char>(b - 32);
  }
  if (codePage == CP_UTF8) return table;  // only ASCII: other bytes are parts of sequences
  for (int b = 0x80; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    int unit = DecodeOne(codePage, std::string_view(&byte, 1));
    if (unit < 0) {
      table->lead[b] = IsLeadByte(codePage, static_cast<unsigned char>(b));
      continue;
    }
    int lower = EncodeOne(codePage, ToLowerUnit(static_cast<char16_t>(unit)));
    int upper = EncodeOne(codePage, ToUpperUnit(static_cast<char16_t>(unit)));
    if (lower >= 0) table->lower[b] = static_cast<unsigned char>(lower);
    if (upper >= 0) table->upper[b] = static_cast<unsigned char>(upper);
  }
  return table;
}

// Tables are built on first use and never change or go away afterwards (static destructors
// elsewhere may still map case).
const CaseTable& TableFor(UINT codePage) {
  static auto* mutex = new std::mutex;
  static auto* tables = new std::map<UINT, std::unique_ptr<CaseTable>>;
  std::lock_guard<std::mutex> lock(*mutex);
  auto& slot = (*tables)[codePage];
  if (!slot) slot = BuildTable(codePage);
  return *slot;
}

DWORD MapBuffer(LPSTR text, DWORD length, bool toLower) {
  if (!text) return 0;
  const CaseTable& table = TableFor(GetACP());
  const auto& map = toLower ? table.lower : table.upper;
  for (DWORD i = 0; i < length; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (table.lead[b]) {
      ++i;  // the trail byte may look like an ASCII letter
      continue;
    }
    text[i] = static_cast<char>(map[b]);
  }
  return length;
}

bool IsSingleCharacter(LPSTR text) { return reinterpret_cast<uintptr_t>(text) <= 0xFFFF; }

LPSTR MapText(LPSTR text, bool toLower) {
  if (IsSingleCharacter(text)) {
    char c = static_cast<char>(reinterpret_cast<uintptr_t>(text) & 0xFF);
    MapBuffer(&c, 1, toLower);
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(c)));
  }
  MapBuffer(text, static_cast<DWORD>(std::char_traits<char>::length(text)), toLower);
  return text;
}

}  // namespace

LPSTR CharLowerA(LPSTR text) { return MapText(text, true); }
LPSTR CharUpperA(LPSTR text) { return MapText(text, false); }
DWORD CharLowerBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, true); }
DWORD CharUpperBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, false); }
