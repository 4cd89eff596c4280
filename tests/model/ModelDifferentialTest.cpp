// The differential corpus (tests/data/differential): each message as the
// component reads it and as Python's email package reads it
// (ModelDifferentialTest.py beside this file): Subject, From/To/Cc names and
// addresses, the part tree and each part's decoded content, for the message
// itself and for the embedded messages in it. The component's saved text must
// load back to the same reading and read in Python as the original does; the
// viewer's report of each message must be one JSON object.
//
// Every difference must be listed below, value for value: as a decision of the
// component (kOnPurpose, with its reason) or as a fault still being mended
// (kPending, keyed by its fault). A listed difference that no longer occurs
// fails too, so a mended fault shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/MimeTypeNames.h"
#include "support/ProgramRun.h"
#include "support/PythonRef.h"
#include "support/RegisteredComponent.h"
#include "tests/model/ModelLoadSupport.h"

using namespace loadtest;

namespace {

// ---- Readings: (field, value bytes) in reading order

using Reading = std::vector<std::pair<std::string, std::string>>;

void AppendUtf8(std::string &out, uint32_t cp) {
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

// UTF-16 to UTF-8; a surrogate without its partner becomes U+FFFD, as Python's
// "replace".
std::string Utf8(const char16_t *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string Utf8(const VARIANT &v) {
  return v.vt == VT_BSTR && v.bstrVal ? Utf8(v.bstrVal, SysStringLen(v.bstrVal))
                                      : std::string();
}

std::string Utf8(BSTR text) {
  return text ? Utf8(text, SysStringLen(text)) : std::string();
}

std::string Entry(IDispatch *object) {
  CComQIPtr<IMailAddress> address(object);
  if (!address)
    return "<not an address>";
  CComBSTR name, mailbox;
  address->get_Name(&name);
  address->get_Address(&mailbox);
  // The component keeps the route address with its angle brackets; the reading
  // takes what is inside them, as the viewer does.
  std::string inside = Utf8(mailbox.m_str);
  if (inside.size() >= 2 && inside.front() == '<' && inside.back() == '>')
    inside = inside.substr(1, inside.size() - 2);
  return Utf8(name.m_str) + " <" + inside + ">";
}

// An address property: a collection of addresses or a single one; one entry a
// line.
std::string AddressList(const VARIANT &value) {
  if (value.vt != VT_DISPATCH || !value.pdispVal)
    return std::string();
  CComQIPtr<ICollection> collection(value.pdispVal);
  if (!collection)
    return Entry(value.pdispVal);
  std::string out;
  LONG count = 0;
  collection->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    CComVariant item;
    if (FAILED(collection->get_Item(i, &item)) || item.vt != VT_DISPATCH)
      continue;
    out += (out.empty() ? "" : "\n") + Entry(item.pdispVal);
  }
  return out;
}

std::string CodeName(const VARIANT &v, const std::vector<const char *> &names) {
  if (v.vt == VT_I4 && v.lVal >= 0 &&
      static_cast<size_t>(v.lVal) < names.size())
    return names[static_cast<size_t>(v.lVal)];
  if (v.vt == VT_BSTR)
    return Utf8(v);
  return "?";
}

std::string Child(const std::string &number, LONG index) {
  return number.empty() ? std::to_string(index + 1)
                        : number + "." + std::to_string(index + 1);
}

class OurReader {
public:
  Reading fields;

  void Message(IMimeDecoder *decoder, const std::string &prefix) {
    CComVariant subject, from, to, cc, body;
    decoder->get_Subject(&subject);
    decoder->get_From(&from);
    decoder->get_To(&to);
    decoder->get_CC(&cc);
    Put(prefix + "subject", Utf8(subject));
    Put(prefix + "from", AddressList(from));
    Put(prefix + "to", AddressList(to));
    Put(prefix + "cc", AddressList(cc));
    CComQIPtr<IMimeBody> root;
    if (SUCCEEDED(decoder->get_Body(&body)) && body.vt == VT_DISPATCH)
      root = body.pdispVal;
    std::string number =
        prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1);
    Put(prefix + "tree", root ? Part(root, number, true) : "<no body>");
  }

private:
  void Put(const std::string &field, const std::string &value) {
    fields.emplace_back(field, value);
  }

  std::string Part(IMimeBody *part, const std::string &number, bool root) {
    CComVariant major, minor, charset;
    part->get_MajorContentType(&major);
    part->get_MinorContentType(&minor);
    part->get_Charset(&charset);
    std::string type = CodeName(major, {std::begin(kMajorTypeNames),
                                        std::end(kMajorTypeNames)}) +
                       "/";
    if (major.vt == VT_I4 && major.lVal >= 0 && major.lVal <= 6)
      type += CodeName(minor, kMinorTypeNames[static_cast<size_t>(major.lVal)]);
    else
      type += CodeName(minor, {});
    if (major.vt == VT_I4 && major.lVal == 0) {
      std::string out = type + "[";
      for (LONG i = 0, count = CountOf(part); i < count; ++i)
        out += (i ? "," : "") +
               Part(loadtest::Part(part, i), Child(number, i), false);
      return out + "]";
    }
    std::string self = root ? Child(number, 0) : number;
    Put(self + " type", type);
    CComPtr<IDispatch> embedded;
    if (major.vt == VT_I4 && major.lVal == 6 &&
        SUCCEEDED(part->get_EmbeddedMessage(&embedded)) && embedded) {
      CComQIPtr<IMimeDecoder> inner(embedded);
      OurReader sub;
      sub.Message(inner, self + "/");
      fields.insert(fields.end(), sub.fields.begin(), sub.fields.end());
      return type + "{" + sub.fields.back().second + "}";
    }
    std::string bytes = Exported(part);
    if (charset.vt == VT_BSTR && SysStringLen(charset.bstrVal) > 0) {
      std::u16string units(bytes.size() / 2, u'\0');
      for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(
            static_cast<unsigned char>(bytes[2 * i]) |
            (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      Put(self + " content", "text:" + Utf8(units.data(), units.size()));
    } else {
      Put(self + " content", "bytes:" + bytes);
    }
    return type;
  }
};

Reading ReadOurs(const Decoder &d) {
  OurReader reader;
  reader.Message(d.face, "");
  return reader.fields;
}

std::string FromHex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Python's readings of the given (name, kind, bytes) records, by name.
std::map<std::string, Reading> ReadWithPython(
    const std::vector<std::tuple<std::string, std::string, std::string>>
        &records) {
  std::string input;
  for (const auto &[name, kind, bytes] : records)
    input +=
        name + "\n" + kind + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
  std::string out = testsupport::RunPython(
      FileText(DataPath("../model/ModelDifferentialTest.py")), input);
  std::map<std::string, Reading> readings;
  Reading *current = nullptr;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("== ")) {
      current = &readings[line.substr(3)];
      continue;
    }
    size_t tab = line.find('\t');
    if (!current || tab == std::string::npos)
      continue;
    current->emplace_back(line.substr(0, tab), FromHex(line.substr(tab + 1)));
  }
  return readings;
}

// ---- Differences, and how they are shown and listed

// Printable ASCII as it stands, other bytes escaped; a long value as its start,
// length and a checksum of all its bytes, so a listed value still pins every
// byte.
std::string Render(const std::string &value) {
  auto escape = [](std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      if (c == '\\')
        out += "\\\\";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\t')
        out += "\\t";
      else if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      } else
        out += static_cast<char>(c);
    }
    return out;
  };
  if (value.size() <= 160)
    return escape(value);
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : value)
    hash = (hash ^ c) * 1099511628211ull;
  char tail[64];
  std::snprintf(tail, sizeof tail, "...(%zu bytes, fnv %016llx)", value.size(),
                static_cast<unsigned long long>(hash));
  return escape(std::string_view(value).substr(0, 60)) + tail;
}

constexpr const char *kAbsent = "<absent>";

struct Difference {
  std::string file, where, field, ours, theirs; // ours and theirs rendered
};

// "load": the component against Python on the message; "reload": the
// component's reading of its own saved text against its reading of the message;
// "saved": Python's reading of the saved text against its reading of the
// message.
void Compare(const std::string &file, const std::string &where,
             const Reading &ours, const Reading &theirs,
             std::vector<Difference> &out) {
  std::vector<std::string> order;
  std::map<std::string, std::string> a, b;
  for (const auto &[field, value] : theirs)
    if (b.emplace(field, value).second)
      order.push_back(field);
  for (const auto &[field, value] : ours)
    if (a.emplace(field, value).second && !b.count(field))
      order.push_back(field);
  // Parts of trees that differ are not paired: only the message fields and the
  // trees count.
  bool sameTree = a["tree"] == b["tree"];
  for (const std::string &field : order) {
    bool messageField = field == "subject" || field == "from" ||
                        field == "to" || field == "cc" || field == "tree";
    if (!sameTree && !messageField)
      continue;
    auto x = a.find(field), y = b.find(field);
    std::string left = x == a.end() ? kAbsent : Render(x->second);
    std::string right = y == b.end() ? kAbsent : Render(y->second);
    if (x != a.end() && y != b.end() && x->second == y->second)
      continue;
    out.push_back({file, where, field, left, right});
  }
}

// A listed difference: what we read, what the other reading has, and why they
// differ.
struct Listed {
  const char *file;
  const char *where;
  const char *field;
  const char *ours;
  const char *theirs;
  const char *why;
};

bool Matches(const Listed &l, const Difference &d) {
  return d.file == l.file && d.where == l.where && d.field == l.field &&
         d.ours == l.ours && d.theirs == l.theirs;
}

std::string AsRow(const Difference &d) {
  return "{\"" + d.file + "\", \"" + d.where + "\", \"" + d.field +
         "\",\n     R\"~(" + d.ours + ")~\",\n     R\"~(" + d.theirs +
         ")~\", \"?\"},";
}

// Decisions of the component, each with its reason. The README lists them among
// what the system does not do.
const std::vector<Listed> kOnPurpose = {
#include "tests/model/ModelDifferentialOnPurpose.inc"
};

// Faults still being mended on other branches, keyed by their number: each must
// still show as listed; when it no longer does, the fault is mended and its
// rows go.
const std::vector<Listed> kPending = {
#include "tests/model/ModelDifferentialPending.inc"
};

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto &entry :
       std::filesystem::directory_iterator(DataPath("differential")))
    if (entry.path().extension() == ".eml")
      files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ModelDifferential, CorpusReadsAsPythonReadsIt) {
  testsupport::RegisteredComponent
      component; // address collections are made by ProgID
  ASSERT_EQ(component.RegisterResult(), S_OK);
  std::vector<std::string> files = CorpusFiles();
  ASSERT_GE(files.size(), 20u);
  std::vector<std::tuple<std::string, std::string, std::string>> records;
  std::map<std::string, Reading> ours, reloaded;
  for (const std::string &file : files) {
    std::string text = FileText(DataPath("differential/" + file));
    Decoder d;
    ASSERT_EQ(d.Load(text), S_OK) << file << ": " << ErrorText();
    ours[file] = ReadOurs(d);
    std::string saved = d.Save();
    Decoder again;
    ASSERT_EQ(again.Load(saved), S_OK) << file << " saved: " << ErrorText();
    reloaded[file] = ReadOurs(again);
    records.emplace_back(file, "file", text);
    records.emplace_back(file + " saved", "saved", saved);
  }
  std::map<std::string, Reading> python = ReadWithPython(records);

  std::vector<Difference> differences;
  for (const std::string &file : files) {
    ASSERT_TRUE(python.count(file) && python.count(file + " saved")) << file;
    Compare(file, "load", ours[file], python[file], differences);
    Compare(file, "reload", reloaded[file], ours[file], differences);
    Compare(file, "saved", python[file + " saved"], python[file], differences);
  }

  std::vector<bool> onPurposeSeen(std::size(kOnPurpose)),
      pendingSeen(std::size(kPending));
  std::string unlisted;
  for (const Difference &d : differences) {
    bool listed = false;
    for (size_t i = 0; i < std::size(kOnPurpose); ++i)
      if (Matches(kOnPurpose[i], d))
        listed = onPurposeSeen[i] = true;
    for (size_t i = 0; i < std::size(kPending); ++i)
      if (Matches(kPending[i], d))
        listed = pendingSeen[i] = true;
    if (!listed)
      unlisted += AsRow(d) + "\n";
  }
  EXPECT_EQ(unlisted, "") << "differences that no list holds";
  for (size_t i = 0; i < std::size(kOnPurpose); ++i)
    EXPECT_TRUE(onPurposeSeen[i])
        << "listed on purpose but no longer different: " << kOnPurpose[i].file
        << " " << kOnPurpose[i].where << " " << kOnPurpose[i].field;
  for (size_t i = 0; i < std::size(kPending); ++i)
    EXPECT_TRUE(pendingSeen[i])
        << "fault " << kPending[i].why << " now passes (or reads otherwise), "
        << "remove it from pending: " << kPending[i].file << " "
        << kPending[i].where << " " << kPending[i].field;
}

// A wrong byte anywhere is a difference, also past the shown start of a long
// value, and the two sides of a listed row cannot stand for each other.
TEST(ModelDifferential, OneWrongByteIsADifference) {
  std::string longValue = "bytes:" + std::string(500, 'x') + "end";
  Reading python = {
      {"subject", "s"}, {"tree", "text/plain"}, {"1 content", longValue}};
  Reading same = python;
  std::vector<Difference> none;
  Compare("m.eml", "load", same, python, none);
  EXPECT_TRUE(none.empty());

  Reading wrong = python;
  wrong[2].second[wrong[2].second.size() - 2] = 'N';
  std::vector<Difference> found;
  Compare("m.eml", "load", wrong, python, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].field, "1 content");
  EXPECT_NE(found[0].ours, found[0].theirs);
  Listed swapped{"m.eml",
                 "load",
                 "1 content",
                 found[0].theirs.c_str(),
                 found[0].ours.c_str(),
                 "x"};
  EXPECT_FALSE(Matches(swapped, found[0]));

  // A field only one side has is a difference too.
  Reading extra = python;
  extra.emplace_back("2 content", "bytes:");
  std::vector<Difference> more;
  Compare("m.eml", "load", extra, python, more);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].theirs, kAbsent);
}

// The viewer's report of every corpus message is one JSON object on stdout.
TEST(ModelDifferential, ViewerPrintsOneJsonObject) {
  testsupport::TempDir dir;
  std::vector<std::string> reports;
  std::vector<std::string> files = CorpusFiles();
  for (const std::string &file : files) {
    auto run = testsupport::RunProgram(
        TV_MAILINFO_PATH,
        {DataPath("differential/" + file), "--registry", dir.Path() + "/r.reg"},
        {{"TZ", "UTC"}});
    EXPECT_EQ(run.exitCode, 0) << file << ": " << run.err;
    reports.push_back(run.out);
  }
  auto verdicts = testsupport::RunPythonEach(R"PY(
import json
def f(data):
    try:
        value = json.loads(data.decode("utf-8"))
    except Exception as error:
        return ("not JSON: %s" % error).encode()
    return b"" if isinstance(value, dict) else b"not an object"
)PY",
                                             reports);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(verdicts[i], "") << files[i] << ": " << reports[i].substr(0, 200);
}

} // namespace
