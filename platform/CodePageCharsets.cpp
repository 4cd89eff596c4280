// The charset database over iconv's module files: which names iconv answers to,
// the converter each names, and the private code page numbers that open
// converters no Windows number has.
#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageInternal.h"

namespace tvplatform::codepage {
namespace {

// Upper case, one trailing "//" dropped: the form iconv compares names in.
std::string NormalName(std::string_view name) {
  std::string out(name);
  for (char &c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (out.size() > 2 && out.ends_with("//"))
    out.resize(out.size() - 2);
  return out;
}

// Where the module files are: the folders of GCONV_PATH, then the one beside
// the C library.
std::vector<std::filesystem::path> ModuleFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char *env = std::getenv("GCONV_PATH")) {
    std::stringstream list(env);
    for (std::string dir; std::getline(list, dir, ':');)
      if (!dir.empty())
        folders.emplace_back(dir);
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&iconv_open), &info) && info.dli_fname)
    folders.push_back(std::filesystem::path(info.dli_fname).parent_path() /
                      "gconv");
  for (const char *dir : {"/usr/lib/gconv", "/usr/lib64/gconv"})
    folders.emplace_back(dir);
  return folders;
}

std::vector<std::filesystem::path>
ModuleFiles(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (std::filesystem::is_regular_file(folder / "gconv-modules", ec))
    files.push_back(folder / "gconv-modules");
  std::vector<std::filesystem::path> extra;
  for (const auto &entry :
       std::filesystem::directory_iterator(folder / "gconv-modules.d", ec))
    if (entry.path().extension() == ".conf")
      extra.push_back(entry.path());
  std::sort(extra.begin(), extra.end());
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

class CharsetDatabase {
public:
  CharsetDatabase() {
    for (const BuiltInCharsetAlias &a : BuiltInCharsetAliases())
      m_names.emplace(a.name, a.converter);
    std::vector<std::filesystem::path> seen;
    for (const auto &folder : ModuleFolders()) {
      std::error_code ec;
      auto canonical = std::filesystem::weakly_canonical(folder, ec);
      if (ec || std::find(seen.begin(), seen.end(), canonical) != seen.end())
        continue;
      seen.push_back(canonical);
      auto files = ModuleFiles(folder);
      for (const auto &file : files)
        ReadModuleFile(file);
      if (!files.empty() && !std::getenv("GCONV_PATH"))
        break; // the C library's own set
    }
    // An alias names a module; the first line for a name wins, as in iconv.
    for (auto &[name, converter] : m_names) {
      auto target = m_names.find(converter);
      if (target != m_names.end() && target->first != target->second)
        converter = target->second;
    }
    for (const auto &[name, converter] : m_names)
      m_converters.push_back(converter);
    std::sort(m_converters.begin(), m_converters.end());
    m_converters.erase(std::unique(m_converters.begin(), m_converters.end()),
                       m_converters.end());
  }

  const char *Converter(std::string_view charset) const {
    auto it = m_names.find(NormalName(charset));
    if (it == m_names.end() || !IconvAvailable(it->second.c_str()))
      return nullptr;
    return it->second.c_str();
  }

  UINT PrivateCodePage(std::string_view converter) const {
    auto it =
        std::lower_bound(m_converters.begin(), m_converters.end(), converter);
    if (it == m_converters.end() || *it != converter)
      return 0;
    return kFirstPrivateCodePage + static_cast<UINT>(it - m_converters.begin());
  }

  const char *PrivateConverter(UINT codePage) const {
    if (codePage < kFirstPrivateCodePage ||
        codePage - kFirstPrivateCodePage >= m_converters.size())
      return nullptr;
    return m_converters[codePage - kFirstPrivateCodePage].c_str();
  }

private:
  // Lines "alias NAME CONVERTER" and "module FROM TO FILE [COST]"; "#" starts a
  // comment.
  void ReadModuleFile(const std::filesystem::path &file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string kind, first, second;
      if (!(words >> kind >> first >> second))
        continue;
      if (kind == "alias") {
        m_names.emplace(NormalName(first), NormalName(second));
      } else if (kind == "module") {
        for (const std::string &end : {first, second})
          if (NormalName(end) != "INTERNAL")
            m_names.emplace(NormalName(end), NormalName(end));
      }
    }
  }

  std::map<std::string, std::string, std::less<>>
      m_names;                           // name -> canonical converter
  std::vector<std::string> m_converters; // sorted canonical names
};

// Never destroyed: conversions may still run from other objects' static
// destructors.
const CharsetDatabase &Database() {
  static const CharsetDatabase *database = new CharsetDatabase;
  return *database;
}

} // namespace

const char *PrivateCodePageConverter(UINT codePage) {
  if (codePage < kFirstPrivateCodePage)
    return nullptr;
  return Database().PrivateConverter(codePage);
}

} // namespace tvplatform::codepage

using namespace tvplatform::codepage;

LPCSTR CharsetConverterName(LPCSTR charset) {
  if (!charset || !*charset)
    return nullptr;
  return Database().Converter(charset);
}

LPCSTR CodePageConverterName(UINT codePage) {
  const char *equivalent = CodePageConverterEquivalent(codePage);
  return equivalent ? CharsetConverterName(equivalent) : nullptr;
}

UINT PrivateCodePageFor(LPCSTR converterName) {
  if (!converterName)
    return 0;
  return Database().PrivateCodePage(converterName);
}
