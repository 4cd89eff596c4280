// Which converter serves each Windows code page number: the built-in codecs, or the iconv
// converter name with its traits. Data only; the conversions live beside it.
#include <algorithm>
#include <iterator>
#include <span>

#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

// Rows are brace-initialised by position, so the two adjacent bools must keep this order; swapping
// them would still compile.
struct CodePageRow {
  // The search key of LookUpCodePage. Rows must stay in ascending order, because a binary search
  // can miss one that is out of place. Two numbers may share a converter, as 50220 and 50221 do.
  UINT codePage;
  // A string literal, so the pointer handed out in CodecInfo stays valid for the whole run and is
  // never freed.
  const char* iconvName;
  // When true, AppendDefault sends the replacement character through the converter. With default
  // "*", page 50220 converts the unit 0x2A, while page 932 gets the byte appended directly.
  bool stateful;
  // False for the EBCDIC pages, for instance: in page 37 the letter A is byte 0xC1, not 0x41.
  // Every stateful row has false here too.
  bool asciiCompatible;
};

// Sorted by code page number.
constexpr CodePageRow kIconvCodePages[] = {
    {37, "IBM037", false, false},
    {437, "IBM437", false, true},
    {500, "IBM500", false, false},
    {708, "ISO-8859-6", false, true},
    {737, "CP737", false, true},
    {775, "CP775", false, true},
    {850, "IBM850", false, true},
    {852, "IBM852", false, true},
    {855, "IBM855", false, true},
    {857, "IBM857", false, true},
    {858, "IBM858", false, true},
    {860, "IBM860", false, true},
    {861, "IBM861", false, true},
    {862, "IBM862", false, true},
    {863, "IBM863", false, true},
    {864, "IBM864", false, true},
    {865, "IBM865", false, true},
    {866, "IBM866", false, true},
    {869, "IBM869", false, true},
    {870, "IBM870", false, false},
    {874, "WINDOWS-874", false, true},
    {875, "IBM875", false, false},
    {932, "CP932", false, true},
    {936, "CP936", false, true},
    {949, "CP949", false, true},
    {950, "CP950", false, true},
    {1026, "IBM1026", false, false},
    {1047, "IBM1047", false, false},
    {1140, "IBM1140", false, false},
    {1141, "IBM1141", false, false},
    {1142, "IBM1142", false, false},
    {1143, "IBM1143", false, false},
    {1144, "IBM1144", false, false},
    {1145, "IBM1145", false, false},
    {1146, "IBM1146", false, false},
    {1147, "IBM1147", false, false},
    {1148, "IBM1148", false, false},
    {1149, "IBM1149", false, false},
    {1200, "UTF-16LE", false, false},
    {1201, "UTF-16BE", false, false},
    {1250, "CP1250", false, true},
    {1251, "CP1251", false, true},
    {1253, "CP1253", false, true},
    {1254, "CP1254", false, true},
    {1255, "CP1255", false, true},
    {1256, "CP1256", false, true},
    {1257, "CP1257", false, true},
    {1258, "CP1258", false, true},
    {1361, "JOHAB", false, true},
    {10000, "MACINTOSH", false, true},
    {10007, "MAC-CYRILLIC", false, true},
    {10017, "MACUKRAINIAN", false, true},
    {10029, "MAC-CENTRALEUROPE", false, true},
    {10079, "MAC-IS", false, true},
    {12000, "UTF-32LE", false, false},
    {12001, "UTF-32BE", false, false},
    {20106, "ISO646-DE", false, false},
    {20107, "ISO646-SE", false, false},
    {20108, "ISO646-NO", false, false},
    {20127, "ANSI_X3.4-1968", false, true},
    {20261, "T.61-8BIT", false, false},
    {20269, "ISO6937", false, false},
    {20273, "IBM273", false, false},
    {20277, "IBM277", false, false},
    {20278, "IBM278", false, false},
    {20280, "IBM280", false, false},
    {20284, "IBM284", false, false},
    {20285, "IBM285", false, false},
    {20290, "IBM290", false, false},
    {20297, "IBM297", false, false},
    {20420, "IBM420", false, false},
    {20423, "IBM423", false, false},
    {20424, "IBM424", false, false},
    {20866, "KOI8-R", false, true},
    {20871, "IBM871", false, false},
    {20880, "IBM880", false, false},
    {20905, "IBM905", false, false},
    {20932, "EUC-JP", false, true},
    {20936, "EUC-CN", false, true},
    {21025, "IBM1025", false, false},
    {21866, "KOI8-U", false, true},
    {28591, "ISO-8859-1", false, true},
    {28592, "ISO-8859-2", false, true},
    {28593, "ISO-8859-3", false, true},
    {28594, "ISO-8859-4", false, true},
    {28595, "ISO-8859-5", false, true},
    {28596, "ISO-8859-6", false, true},
    {28597, "ISO-8859-7", false, true},
    {28598, "ISO-8859-8", false, true},
    {28599, "ISO-8859-9", false, true},
    {28600, "ISO-8859-10", false, true},
    {28601, "ISO-8859-11", false, true},
    {28603, "ISO-8859-13", false, true},
    {28604, "ISO-8859-14", false, true},
    {28605, "ISO-8859-15", false, true},
    {28606, "ISO-8859-16", false, true},
    {38598, "ISO-8859-8", false, true},
    {50220, "ISO-2022-JP", true, false},
    {50221, "ISO-2022-JP", true, false},
    {50222, "ISO-2022-JP", true, false},
    {50225, "ISO-2022-KR", true, false},
    {50227, "ISO-2022-CN", true, false},
    {51932, "EUC-JP", false, true},
    {51936, "EUC-CN", false, true},
    {51949, "EUC-KR", false, true},
    {54936, "GB18030", false, true},
    {65000, "UTF-7", true, false},
    {65005, "UTF-32LE", false, false},
    {65006, "UTF-32BE", false, false},
};

// Names iconv answers to by itself, without a line in its module files, with the converter
// each stands for (the files list every other name).
constexpr BuiltInCharsetAlias kBuiltInAliases[] = {
    {"10646-1:1993", "ISO-10646/UCS4/"},   {"10646-1:1993/UCS4/", "ISO-10646/UCS4/"},
    {"ANSI_X3.4-1968", "ANSI_X3.4-1968"},  {"ANSI_X3.4-1986", "ANSI_X3.4-1968"},
    {"ANSI_X3.4", "ANSI_X3.4-1968"},       {"ASCII", "ANSI_X3.4-1968"},
    {"CP367", "ANSI_X3.4-1968"},           {"CSASCII", "ANSI_X3.4-1968"},
    {"IBM367", "ANSI_X3.4-1968"},          {"ISO-IR-6", "ANSI_X3.4-1968"},
    {"ISO646-US", "ANSI_X3.4-1968"},       {"ISO_646.IRV:1991", "ANSI_X3.4-1968"},
    {"OSF00010020", "ANSI_X3.4-1968"},     {"US-ASCII", "ANSI_X3.4-1968"},
    {"US", "ANSI_X3.4-1968"},              {"CSUCS4", "ISO-10646/UCS4/"},
    {"ISO-10646", "ISO-10646/UCS4/"},      {"ISO-10646/UCS4/", "ISO-10646/UCS4/"},
    {"OSF00010104", "ISO-10646/UCS4/"},    {"OSF00010105", "ISO-10646/UCS4/"},
    {"OSF00010106", "ISO-10646/UCS4/"},    {"UCS-4", "ISO-10646/UCS4/"},
    {"UCS-4BE", "ISO-10646/UCS4/"},        {"UCS4", "ISO-10646/UCS4/"},
    {"UCS-4LE", "UCS-4LE"},                {"ISO-10646/UCS2/", "ISO-10646/UCS2/"},
    {"OSF00010100", "ISO-10646/UCS2/"},    {"OSF00010101", "ISO-10646/UCS2/"},
    {"OSF00010102", "ISO-10646/UCS2/"},    {"UCS-2", "ISO-10646/UCS2/"},
    {"UCS2", "ISO-10646/UCS2/"},           {"UCS-2BE", "UNICODEBIG"},
    {"UNICODEBIG", "UNICODEBIG"},          {"UCS-2LE", "UNICODELITTLE"},
    {"UNICODELITTLE", "UNICODELITTLE"},    {"ISO-10646/UTF8/", "ISO-10646/UTF8/"},
    {"ISO-10646/UTF-8/", "ISO-10646/UTF8/"}, {"ISO-IR-193", "ISO-10646/UTF8/"},
    {"OSF05010001", "ISO-10646/UTF8/"},    {"UTF-8", "ISO-10646/UTF8/"},
    {"UTF8", "ISO-10646/UTF8/"},           {"WCHAR_T", "WCHAR_T"},
};

}  // namespace

// CharsetDatabase loads these before any module file, and emplace keeps the first entry, so a name
// listed here wins over a module line for it. The names are inserted without NormalName, so they
// must already be upper case and without a trailing "//".
std::span<const BuiltInCharsetAlias> BuiltInCharsetAliases() { return kBuiltInAliases; }

// CodePageConverterName passes the result on to the charset database, which turns it into the
// canonical name. For 65001, "UTF-8" maps to "ISO-10646/UTF8/", or to null if iconv cannot open
// that converter.
const char* CodePageConverterEquivalent(UINT codePage) {
  // LookUpCodePage gives 1252 and 65001 a null iconvName because their codecs are built in, so
  // both need their names supplied here.
  if (codePage == 1252) return "CP1252";
  if (codePage == 65001) return "UTF-8";
  CodecInfo info = LookUpCodePage(codePage);
  // Page 52936 (Hz) and unknown numbers both end as null.
  return info.kind == CodecKind::Iconv ? info.iconvName : nullptr;
}

// An Iconv result only names a converter; nothing here tries to open it. If iconv lacks it,
// IconvDecode and IconvEncode return ERROR_INVALID_PARAMETER.
CodecInfo LookUpCodePage(UINT codePage) {
  // The three numbers tested first have no row in the table, so without these lines they would
  // come out as Unknown.
  if (codePage == 1252) return {CodecKind::Windows1252, nullptr, false, true};
  if (codePage == 65001) return {CodecKind::Utf8, nullptr, false, true};
  // HZ switches between ASCII and GB2312 with "~{" and "~}", hence stateful; a plain "~" is an
  // escape byte, hence not ASCII compatible.
  if (codePage == 52936) return {CodecKind::Hz, nullptr, true, false};
  // A private number is an offset into the sorted converter list, so its meaning depends on the
  // installed modules. No traits are recorded for these converters, so the cautious pair is used:
  // replacements go through the converter, and a non-ASCII default character becomes "?". Numbers
  // below the private range return null before the database is built, so ordinary lookups read no
  // module files.
  if (const char* name = PrivateCodePageConverter(codePage)) return {CodecKind::Iconv, name, true, false};
  // Finds the first row whose number is not below codePage: 1300 lands on the row for 1361, and a
  // number above 65006 lands on the end.
  auto row = std::lower_bound(std::begin(kIconvCodePages), std::end(kIconvCodePages), codePage,
                              [](const CodePageRow& r, UINT cp) { return r.codePage < cp; });
  // The end test must come first, since the end iterator cannot be dereferenced. The empty result
  // has kind Unknown but asciiCompatible true, so callers must check kind before relying on the
  // traits.
  if (row == std::end(kIconvCodePages) || row->codePage != codePage) return {};
  return {CodecKind::Iconv, row->iconvName, row->stateful, row->asciiCompatible};
}

}  // namespace tvplatform::codepage
