// The registry: keys and values through the Reg* calls, names without regard to case, deletion,
// enumeration, the errors hosts test for, and the file that keeps the tree between processes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

// Reg* calls return their error directly as a LONG, while the ERROR_ codes are compared as DWORDs
// elsewhere. Casting success once keeps both sides of a gtest comparison of the same signed type.
constexpr LONG Ok = static_cast<LONG>(ERROR_SUCCESS);
// Does for the failure codes what Ok does for success, so a LONG result can be compared with a
// DWORD constant.
constexpr LONG L(DWORD code) { return static_cast<LONG>(code); }

// A fresh, file-less registry for every test, and a folder of its own for files.
class RegistryTest : public testing::Test {
 protected:
  // The registry is state shared by the whole process, so it is emptied before each test as well
  // as after it. A test that stopped half-way therefore can't leak keys into the next one.
  void SetUp() override {
    RegistryReset();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The random number keeps two runs of the same test on one machine from sharing a folder. The
    // remove_all that follows covers the rare case of a number that was used before and left files
    // behind.
    m_dir = fs::temp_directory_path() / ("tvregistry-" + std::string(info->name()) + "-" +
                                         std::to_string(std::random_device{}()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  // Handles are closed while the registry still knows them, and the reset then detaches any file
  // before its folder is removed. The results of RegCloseKey are not checked, because some tests
  // leave handles here whose keys they have already deleted.
  void TearDown() override {
    for (HKEY key : m_open) RegCloseKey(key);
    RegistryReset();
    fs::remove_all(m_dir);
  }

  // Creates all missing keys on the path and hands the handle to m_open, which owns it from then
  // on. A test that closes such a handle itself must also take it out of m_open, as
  // ReportsThePlatformsErrors does. A failure is recorded but doesn't stop the test, so the result
  // can be null.
  HKEY Create(const char* path, HKEY root = HKEY_CLASSES_ROOT) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              Ok)
        << path;
    m_open.push_back(key);
    return key;
  }

  // Like Create, but the path must exist already. The handle is closed in TearDown, so callers can
  // use it inside an expression and drop it.
  HKEY Open(const char* path, HKEY root = HKEY_CLASSES_ROOT) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, KEY_READ, &key), Ok) << path;
    m_open.push_back(key);
    return key;
  }

  // The size counts the terminating NUL, which c_str() guarantees to be there: "hello" is stored
  // as 6 bytes. Tests that need a string without its NUL go through SetBytes instead.
  static LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
  }

  // Stores exactly the bytes of the string and adds nothing, so embedded NULs, unterminated text
  // and empty values can be written with whatever type the test wants.
  static LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  }

  // The value's bytes as stored (a REG_SZ keeps its NUL), or "<missing>".
  static std::string Bytes(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    // The first call passes no buffer and so only asks for the size and, if wanted, the type. Any
    // failure ends here as "<missing>", which covers a deleted key as well as an absent value.
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != Ok) return "<missing>";
    std::string out(size, '\0');
    EXPECT_EQ(
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(out.data()), &size),
        Ok);
    // The second call writes the number of bytes it delivered back into size, and the string is
    // cut to that.
    out.resize(size);
    return out;
  }

  static std::string Text(HKEY key, const char* name) {
    std::string bytes = Bytes(key, name);
    // Takes off one NUL at most, so a value that was stored with extra NULs still compares as
    // different. "<missing>" has none and passes through unchanged.
    if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
  }

  // Walks the indexes from 0 until the registry reports that there are no more items, so the order
  // of the result is the registry's own order and tests can compare it directly.
  static std::vector<std::string> Subkeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // The size is both input and output: it goes in as the buffer's capacity and comes back as
      // the name's length without the NUL. Without setting it again, a short first name would
      // leave too little room for a longer second one.
      DWORD size = sizeof name;
      LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc == L(ERROR_NO_MORE_ITEMS)) break;
      EXPECT_EQ(rc, Ok);
      // An unexpected error must end the loop too. A deleted key, for example, would otherwise
      // fail at every index and never report the end of the items.
      if (rc != Ok) break;
      EXPECT_EQ(size, std::strlen(name));
      names.emplace_back(name);
    }
    return names;
  }

  // Binary mode keeps line ends as they are, so results can be compared byte for byte. A file that
  // can't be opened gives an empty string.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path m_dir;
  // Handles that TearDown closes. Keys that were deleted in the meantime may stay in the list.
  std::vector<HKEY> m_open;
};

TEST_F(RegistryTest, CreatesOpensAndQueriesValues) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Both levels of the path are missing and are made by this one call. The disposition tells about
  // the last key, so the same call repeated below reports an existing key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Tess.Thing\\CLSID", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, &disposition),
            Ok);
  m_open.push_back(key);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Tess.Thing\\CLSID", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &again, &disposition),
            Ok);
  m_open.push_back(again);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // A key never given a default value has none.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr),
            L(ERROR_FILE_NOT_FOUND));
  // A null name and an empty name both mean the default value: it is set here with null and read
  // back below with "".
  ASSERT_EQ(SetText(key, nullptr, "{12345678-0000-0000-0000-000000000000}"), Ok);
  ASSERT_EQ(SetText(key, "Note", "hello"), Ok);

  // The value is visible through the other handle and through a freshly opened path.
  EXPECT_EQ(Text(again, ""), "{12345678-0000-0000-0000-000000000000}");
  EXPECT_EQ(Text(Open("Tess.Thing\\CLSID"), "Note"), "hello");

  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Note", nullptr, &type, nullptr, &size), Ok);
  EXPECT_EQ(type, REG_SZ);
  // Five letters and the NUL.
  EXPECT_EQ(size, 6u);
  char small[3] = {'x', 'x', 'x'};
  // With room for 3 of the 6 bytes the call fails and reports the size it needs, so a caller can
  // allocate that much and try again. A buffer of exactly 6 bytes is enough.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
            L(ERROR_MORE_DATA));
  EXPECT_EQ(size, 6u);
  char exact[6];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExA(key, "Note", nullptr, nullptr, reinterpret_cast<LPBYTE>(exact), &size),
            Ok);
  EXPECT_STREQ(exact, "hello");

  DWORD number = 0x01020304, read = 0;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            Ok);
  size = sizeof read;
  ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<LPBYTE>(&read), &size),
            Ok);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, number);

  // A value set again takes the new type and data.
  ASSERT_EQ(SetText(key, "Count", "three"), Ok);
  // The length is given because a std::string made from the literal alone would stop at the NUL
  // and hold 5 bytes instead of 6.
  EXPECT_EQ(Bytes(key, "Count", &type), std::string("three\0", 6));
  EXPECT_EQ(type, REG_SZ);

  EXPECT_EQ(RegDeleteValueA(key, "Note"), Ok);
  EXPECT_EQ(RegDeleteValueA(key, "Note"), L(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Bytes(key, "Note"), "<missing>");
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheCaseTheyWereMadeWith) {
  HKEY key = Create("Tessaravine.Decoder\\InprocServer32");
  ASSERT_EQ(SetText(key, "ThreadingModel", "Both"), Ok);

  HKEY upper = Open("TESSARAVINE.DECODER\\inprocserver32");
  EXPECT_EQ(Text(upper, "threadingmodel"), "Both");
  // Writing under another spelling must replace the value, not add a second one. The enumeration
  // below proves it: index 0 still has the first spelling, index 1 is already past the end, and
  // the data is the new "Apartment".
  ASSERT_EQ(SetText(upper, "THREADINGMODEL", "Apartment"), Ok);

  char name[64];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), Ok);
  EXPECT_STREQ(name, "ThreadingModel");
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr),
            L(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(Text(key, "ThreadingModel"), "Apartment");

  // The parent is found in spite of the different case, so CLSID is added below the existing key
  // and the root still lists one key with its first spelling.
  Create("tessaravine.decoder\\CLSID");
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT), std::vector<std::string>{"Tessaravine.Decoder"});
}

TEST_F(RegistryTest, DeletesKeysAndTrees) {
  HKEY leaf = Create("Doomed\\Middle\\Leaf");
  ASSERT_EQ(SetText(leaf, nullptr, "x"), Ok);
  HKEY doomed = Open("Doomed");

  // RegDeleteKeyA refuses a key that still has sub-keys; removing a whole branch takes
  // RegDeleteTreeA. An empty sub-key names the handle's own key, and a root can't be deleted that
  // way.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Doomed"), L(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Doomed\\Missing"), L(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), L(ERROR_ACCESS_DENIED));
  // The path is relative to the handle, and only its last part is deleted: Leaf goes and Middle
  // stays, although it is empty now.
  EXPECT_EQ(RegDeleteKeyA(doomed, "middle\\leaf"), Ok);
  EXPECT_EQ(Subkeys(doomed), std::vector<std::string>{"Middle"});

  // Handles to a deleted key fail until closed.
  EXPECT_EQ(SetText(leaf, "v", "y"), L(ERROR_KEY_DELETED));
  EXPECT_EQ(RegQueryValueExA(leaf, nullptr, nullptr, nullptr, nullptr, nullptr),
            L(ERROR_KEY_DELETED));
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExA(leaf, "Again", 0, nullptr, 0, 0, nullptr, &child, nullptr),
            L(ERROR_KEY_DELETED));

  Create("Doomed\\Middle\\Leaf2\\Deeper");
  HKEY deeper = Open("Doomed\\Middle\\Leaf2\\Deeper");
  // One call removes the top key and everything below it, so the handles to both ends of the
  // branch, doomed and deeper, must report a deleted key in the loop that follows.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "DOOMED"), Ok);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Doomed"), L(ERROR_FILE_NOT_FOUND));
  char name[8];
  for (HKEY deleted : {doomed, deeper}) {
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(deleted, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              L(ERROR_KEY_DELETED));
  }
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Doomed", 0, KEY_READ, &gone),
            L(ERROR_FILE_NOT_FOUND));

  // A null sub-key empties the key itself and keeps it.
  HKEY kept = Create("Kept\\A\\B");
  HKEY keptRoot = Open("Kept");
  ASSERT_EQ(SetText(keptRoot, "v", "1"), Ok);
  // Clears the sub-keys and also the values of the key, while its own handle stays usable. The
  // handle to Kept\A\B is dead afterwards, because that key was part of what was removed.
  EXPECT_EQ(RegDeleteTreeA(keptRoot, nullptr), Ok);
  EXPECT_TRUE(Subkeys(keptRoot).empty());
  EXPECT_EQ(Bytes(keptRoot, "v"), "<missing>");
  EXPECT_EQ(SetText(kept, nullptr, "z"), L(ERROR_KEY_DELETED));
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT), std::vector<std::string>{"Kept"});

  // The key of a handle itself, by an empty sub-key.
  EXPECT_EQ(RegDeleteKeyA(keptRoot, ""), Ok);
  EXPECT_TRUE(Subkeys(HKEY_CLASSES_ROOT).empty());
}

TEST_F(RegistryTest, EnumeratesKeysInNameOrderAndValuesInSetOrder) {
  // The names are made out of order and in mixed case. Comparing bytes would put "ALPHA2" before
  // "Alpha", since 'L' sorts before 'l'; ignoring case gives Alpha, ALPHA2, beta, gamma.
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"})
    Create((std::string("E\\") + name).c_str());
  HKEY e = Open("E");
  EXPECT_EQ(Subkeys(e), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));

  char name[5];
  DWORD size = sizeof name;  // "Alpha" needs six characters with its NUL
  EXPECT_EQ(RegEnumKeyExA(e, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            L(ERROR_MORE_DATA));
  // Unlike a value query, which reports the size it needs, a name that doesn't fit leaves the size
  // at the 5 that went in. Callers can't learn the right length from this failure.
  EXPECT_EQ(size, sizeof name);

  ASSERT_EQ(SetText(e, "Zed", "1"), Ok);
  ASSERT_EQ(SetText(e, nullptr, "default"), Ok);
  ASSERT_EQ(SetBytes(e, "Raw", REG_BINARY, std::string("\0\1\2", 3)), Ok);
  // The expected rows follow the order in which the values were set. The default value therefore
  // comes second, with an empty name, and is not moved to the front.
  struct Expected {
    const char* name;
    DWORD type;
    std::string data;
  } expected[] = {{"Zed", REG_SZ, std::string("1\0", 2)},
                  {"", REG_SZ, std::string("default\0", 8)},
                  {"Raw", REG_BINARY, std::string("\0\1\2", 3)}};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    char valueName[16];
    DWORD nameSize = sizeof valueName, type = 0, dataSize = 0;
    ASSERT_EQ(RegEnumValueA(e, i, valueName, &nameSize, nullptr, &type, nullptr, &dataSize), Ok);
    EXPECT_STREQ(valueName, expected[i].name);
    EXPECT_EQ(type, expected[i].type);
    std::string data(dataSize, '\0');
    // The first call has replaced the capacity with the name's length, so it must be set again or
    // the name and its NUL would no longer fit. dataSize is kept on purpose, as it now holds the
    // size of the buffer just made.
    nameSize = sizeof valueName;
    ASSERT_EQ(RegEnumValueA(e, i, valueName, &nameSize, nullptr, nullptr,
                            reinterpret_cast<LPBYTE>(data.data()), &dataSize),
              Ok);
    EXPECT_EQ(data, expected[i].data);
  }
}

TEST_F(RegistryTest, ReportsThePlatformsErrors) {
  HKEY key = Create("Errors");
  HKEY closed = Create("Closed");
  ASSERT_EQ(RegCloseKey(closed), Ok);
  // Closed was created last, so its handle is at the back of the list. Taking it out leaves the
  // stale handle to this test alone; the key itself stays in the tree.
  m_open.pop_back();
  HKEY made = nullptr;
  DWORD size = 4;
  BYTE buffer[4];
  // The calls run while the array is being filled, from top to bottom, and the loop afterwards
  // only compares. Rows can therefore depend on what happened before the array, such as the closed
  // handle, and the label names the row that failed.
  struct Case {
    const char* what;
    LONG actual;
    DWORD expected;
  } cases[] = {
      {"open missing", RegOpenKeyExA(HKEY_CLASSES_ROOT, "Nowhere", 0, KEY_READ, &made),
       ERROR_FILE_NOT_FOUND},
      {"open below missing", RegOpenKeyExA(key, "a\\b", 0, KEY_READ, &made), ERROR_FILE_NOT_FOUND},
      {"leading backslash", RegCreateKeyA(HKEY_CLASSES_ROOT, "\\Lead", &made), ERROR_BAD_PATHNAME},
      {"doubled backslash", RegCreateKeyA(HKEY_CLASSES_ROOT, "a\\\\b", &made), ERROR_BAD_PATHNAME},
      {"open bad path", RegOpenKeyA(HKEY_CLASSES_ROOT, "a\\\\b", &made), ERROR_BAD_PATHNAME},
      {"null result", RegCreateKeyA(HKEY_CLASSES_ROOT, "x", nullptr), ERROR_INVALID_PARAMETER},
      {"reserved",
       RegCreateKeyExA(HKEY_CLASSES_ROOT, "x", 1, nullptr, 0, 0, nullptr, &made, nullptr),
       ERROR_INVALID_PARAMETER},
      {"made-up handle", SetText(reinterpret_cast<HKEY>(uintptr_t{0x1234}), "v", "x"),
       ERROR_INVALID_HANDLE},
      {"closed handle", SetText(closed, "v", "x"), ERROR_INVALID_HANDLE},
      {"close twice", RegCloseKey(closed), ERROR_INVALID_HANDLE},
      {"close root", RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS},
      {"data without size", RegQueryValueExA(key, "v", nullptr, nullptr, buffer, nullptr),
       ERROR_INVALID_PARAMETER},
      {"missing value", RegQueryValueExA(key, "v", nullptr, nullptr, buffer, &size),
       ERROR_FILE_NOT_FOUND},
      {"size without data", RegSetValueExA(key, "v", 0, REG_BINARY, nullptr, 3),
       ERROR_INVALID_PARAMETER},
      {"delete missing value", RegDeleteValueA(key, "v"), ERROR_FILE_NOT_FOUND},
      {"delete null sub-key", RegDeleteKeyA(key, nullptr), ERROR_INVALID_PARAMETER},
      {"delete root tree", RegDeleteTreeA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, L(c.expected)) << c.what;
  // No refused call may leave anything behind: neither "x" nor the first part "a" of the bad path
  // was created.
  EXPECT_EQ(Subkeys(HKEY_CLASSES_ROOT), (std::vector<std::string>{"Closed", "Errors"}));

  // A trailing backslash names the same key; a tree deeper than the platform's limit is refused.
  EXPECT_EQ(Text(Open("Errors\\"), nullptr), "<missing>");
  std::string deep;
  // Builds a path of 513 nested keys. The last backslash doesn't add a level, because a trailing
  // one names the same key.
  for (int i = 0; i < 513; ++i) deep += "d\\";
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, deep.c_str(), &made), L(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryTest, FileKeepsEveryByteAcrossAReload) {
  fs::path file = m_dir / "registry.txt";
  // Attaching a file that doesn't exist yet succeeds; the file appears with the first change.
  ASSERT_EQ(RegistrySetFile(file.c_str()), Ok);  // missing: an empty registry
  EXPECT_EQ(RegistryFile(), file.string());

  HKEY key = Create("CLSID\\{5A0C1E21-7B44-4C2D-9E61-308B4F12A701}\\InprocServer32");
  ASSERT_EQ(SetText(key, nullptr, "/opt/lib/libtessaravine.so"), Ok);
  ASSERT_EQ(SetText(key, "ThreadingModel", "Both"), Ok);
  // The name holds characters that also have a meaning in the file: quotes, brackets and a percent
  // sign with two hex digits. If the writer left "%41" as it is and the reader decoded it, the key
  // would come back with an "A" in its name.
  HKEY odd = Create("Odd %41 \"name\" [x] \xC3\xA9");
  const std::string tricky = "50% \"quoted\"\nline\ttab\x7F back\\slash \xC3\xA9";
  ASSERT_EQ(SetText(odd, "name with \\ and \"", tricky), Ok);
  ASSERT_EQ(SetBytes(odd, "binary", REG_BINARY, std::string("\0\xFF\n", 3)), Ok);
  // REG_SZ data without a NUL must not gain one on the way through the file, so the two forms of a
  // string have to be told apart there.
  ASSERT_EQ(SetBytes(odd, "unterminated", REG_SZ, "abc"), Ok);
  ASSERT_EQ(SetBytes(odd, "empty", REG_NONE, ""), Ok);
  // In the file a bare @ stands for the default value. A value really named "@" must not be
  // confused with it.
  ASSERT_EQ(SetBytes(odd, "@", REG_EXPAND_SZ, std::string("%PATH%\0", 7)), Ok);
  DWORD number = 42;
  ASSERT_EQ(RegSetValueExA(odd, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), Ok);
  // This key has no values, so nothing but its own header line can carry it through the file.
  Create("Software\\Empty", HKEY_CURRENT_USER);
  const std::vector<std::string> before = RegistryDump();

  // Saved after each change, without a temporary file left behind.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(m_dir)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"registry.txt"});
  const std::string saved = ReadFile(file);
  EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Software\\Empty]"), std::string::npos) << saved;

  RegistryReset();
  EXPECT_TRUE(RegistryDump().empty());
  EXPECT_EQ(RegistryFile(), "");
  EXPECT_EQ(ReadFile(file), saved);  // a reset leaves the file alone

  // Loading builds a new tree. The old handle reports a deleted key even though a key of the same
  // name exists again, so callers must open their keys anew after a load.
  ASSERT_EQ(RegistrySetFile(file.c_str()), Ok);
  EXPECT_EQ(RegistryDump(), before);
  EXPECT_EQ(SetText(odd, "late", "x"), L(ERROR_KEY_DELETED));  // handles from before the load
  HKEY reloaded = Open("odd %41 \"NAME\" [x] \xC3\xA9");
  DWORD type = 0;
  EXPECT_EQ(Text(reloaded, "name with \\ and \""), tricky);
  EXPECT_EQ(Bytes(reloaded, "binary", &type), std::string("\0\xFF\n", 3));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(Bytes(reloaded, "unterminated", &type), "abc");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Bytes(reloaded, "empty", &type), "");
  EXPECT_EQ(type, REG_NONE);
  EXPECT_EQ(Bytes(reloaded, "@", &type), std::string("%PATH%\0", 7));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  // 42 is 0x2A, stored as four bytes with the lowest first.
  EXPECT_EQ(Bytes(reloaded, "n", &type), std::string("\x2A\0\0\0", 4));
  EXPECT_EQ(type, REG_DWORD);
  Open("Software\\Empty", HKEY_CURRENT_USER);
}

TEST_F(RegistryTest, DumpListsKeysThenTheirValues) {
  HKEY decoder = Create("Tessaravine.Decoder");
  ASSERT_EQ(SetText(decoder, nullptr, "MimeDecoder Class"), Ok);
  HKEY curVer = Create("Tessaravine.Decoder\\CurVer");
  ASSERT_EQ(SetText(curVer, "", "Tessaravine.Decoder.1"), Ok);
  DWORD number = 0x2A;
  ASSERT_EQ(RegSetValueExA(curVer, "N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            Ok);
  ASSERT_EQ(SetBytes(curVer, "Raw", REG_BINARY, "\x01\xFF"), Ok);
  // Keys without values get a header line too, here the root. Strings are shown without their NUL,
  // a DWORD as eight lower-case hex digits (0x2A becomes 0000002a), and other data as hex bytes
  // behind the type number in brackets. The untouched HKEY_CURRENT_USER is not listed.
  EXPECT_EQ(RegistryDump(), (std::vector<std::string>{
                                "[HKEY_CLASSES_ROOT]",
                                "[HKEY_CLASSES_ROOT\\Tessaravine.Decoder]",
                                "@=\"MimeDecoder Class\"",
                                "[HKEY_CLASSES_ROOT\\Tessaravine.Decoder\\CurVer]",
                                "@=\"Tessaravine.Decoder.1\"",
                                "\"N\"=dword:0000002a",
                                "\"Raw\"=hex(3):01,ff",
                            }));
}

TEST_F(RegistryTest, MalformedFileIsRefusedAndNeverOverwritten) {
  const char* bad[] = {
      "garbage\n",
      "[HKEY_NOWHERE\\x]\n",
      "[HKEY_CLASSES_ROOT\\\\x]\n",
      "@=\"value before any key\"\n",
      "[HKEY_CLASSES_ROOT\\k]\n@=\"unterminated\n",
      "[HKEY_CLASSES_ROOT\\k]\n\"n\"=dword:xyz\n",
      "[HKEY_CLASSES_ROOT\\k]\n\"n\"=hex(3):0g\n",
      "[HKEY_CLASSES_ROOT\\k]\n\"n\"=\"bad %G1 escape\"\n",
      "[HKEY_CLASSES_ROOT\\k]\n\"\"=\"empty name\"\n",
      "[HKEY_CLASSES_ROOT\\k]\n\"n\"=sz:\"unknown form\"\n",
  };
  HKEY key = Create("InMemory");
  ASSERT_EQ(SetText(key, nullptr, "kept"), Ok);
  fs::path file = m_dir / "bad.txt";
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before the registry reads it.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(RegistrySetFile(file.c_str()), L(ERROR_BADKEY));
    EXPECT_EQ(RegistryFile(), "");
    EXPECT_EQ(Text(key, nullptr), "kept");
    // If the refused file had stayed attached, this change would be saved over it. The next check
    // shows that its text is still what was written above.
    ASSERT_EQ(SetText(key, "touch", "x"), Ok);
    EXPECT_EQ(ReadFile(file), text);
  }
  EXPECT_EQ(RegistrySetFile(m_dir.c_str()), L(ERROR_CANTREAD));  // a folder is no file
  EXPECT_EQ(RegistryFile(), "");
}

TEST_F(RegistryTest, FailedSaveIsReportedAndTheChangeKeptInMemory) {
  // The folder is missing, so attaching works as for any new file, but every attempt to save
  // fails.
  fs::path file = m_dir / "missing-folder" / "registry.txt";
  ASSERT_EQ(RegistrySetFile(file.c_str()), Ok);
  HKEY key = nullptr;
  // The error tells about the save and not about the key, which exists and comes back with a valid
  // handle. The caller still has to close it.
  EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Unsaved", &key), L(ERROR_CANTWRITE));
  ASSERT_NE(key, nullptr);
  m_open.push_back(key);
  EXPECT_EQ(SetText(key, nullptr, "x"), L(ERROR_CANTWRITE));
  EXPECT_EQ(Text(key, nullptr), "x");
  EXPECT_EQ(RegistryFlush(), L(ERROR_CANTWRITE));
  EXPECT_FALSE(fs::exists(file));

  ASSERT_EQ(RegistrySetFile(nullptr), Ok);  // detached: memory only again
  EXPECT_EQ(SetText(key, nullptr, "y"), Ok);
  EXPECT_EQ(RegistryFlush(), Ok);
}

TEST_F(RegistryTest, ThreadsChangeTheTreeTogether) {
  constexpr int kThreads = 8, kKeys = 40;
  // Worker threads count their failures and leave the judgement to the test's own thread, which
  // reads the counter after all of them have been joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int k = 0; k < kKeys; ++k) {
        // Each thread works below a key of its own, so the creation of "Shared" is what they
        // compete for. At the end it must have 8 sub-keys, one for each thread, and none lost or
        // doubled.
        std::string path = "Shared\\T" + std::to_string(t) + "\\K" + std::to_string(k);
        HKEY key = nullptr;
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key) != Ok) ++failures;
        if (SetText(key, nullptr, path) != Ok) ++failures;
        if (RegCloseKey(key) != Ok) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  HKEY shared = Open("Shared");
  EXPECT_EQ(Subkeys(shared).size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(Text(Open("Shared\\T3\\K17"), nullptr), "Shared\\T3\\K17");
}

}  // namespace
