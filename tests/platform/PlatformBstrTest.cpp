// BSTR allocation and layout, the 8-bit conversions, and the owning CComBSTR wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ComBstr.h"

using namespace std::string_literals;

namespace {

// Reads the byte count stored in the four bytes before the first character. The copy through
// memcpy avoids reading character storage through a uint32_t pointer.
uint32_t Prefix(BSTR b) {
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(b) - 4, 4);
  return bytes;
}

// Frees a BSTR at the end of a test.
struct Owned {
  // Owned by this struct alone. Copying an Owned would free the same string twice. Null is fine,
  // since SysFreeString accepts it.
  BSTR b;
  ~Owned() { SysFreeString(b); }
};

// A BSTR-shaped block claiming a length no allocation can copy; nothing past the prefix is
// ever read for it.
struct ForgedHugeBstr {
  // Four bytes of length prefix followed by four zero bytes where the text would start, aligned as
  // the prefix needs.
  alignas(4) char block[8] = {};
  ForgedHugeBstr() {
    // 0xFFFFFFF8 bytes are 2,147,483,644 characters, an even count that is close to the 32-bit
    // limit.
    uint32_t bytes = 0xFFFFFFF8u;
    std::memcpy(block, &bytes, 4);
  }
  // Points past the prefix, as a real BSTR does, but into this object. It must never reach
  // SysFreeString.
  BSTR get() { return reinterpret_cast<BSTR>(block + 4); }
};

// Runs a test body under a thread ANSI code page and restores the default afterwards.
struct ThreadCodePage {
  explicit ThreadCodePage(UINT cp) { EXPECT_TRUE(SetThreadAnsiCodePage(cp)); }
  // Goes back to the default, not to the page that was set before, so an inner guard also undoes
  // an outer one.
  ~ThreadCodePage() { SetThreadAnsiCodePage(CP_ACP); }
};

}  // namespace

TEST(Bstr, LengthPrefixAndTerminator) {
  Owned s{SysAllocString(u"abc")};
  ASSERT_NE(s.b, nullptr);
  // The prefix counts bytes and leaves out the terminator: three characters of two bytes make 6.
  EXPECT_EQ(Prefix(s.b), 6u);
  EXPECT_EQ(SysStringLen(s.b), 3u);
  EXPECT_EQ(SysStringByteLen(s.b), 6u);
  EXPECT_EQ(s.b[3], u'\0');
  EXPECT_EQ(OleStrLen(s.b), 3u);
}

TEST(Bstr, EmbeddedNulsAreKept) {
  Owned s{SysAllocStringLen(u"a\0b", 3)};
  EXPECT_EQ(SysStringLen(s.b), 3u);
  EXPECT_EQ(BstrToU16(s.b), u"a\0b"s);
  EXPECT_EQ(s.b[3], u'\0');
  // The s suffix makes a std::u16string of length 4. A plain literal taken as a pointer would end
  // at the first NUL.
  Owned t{SysAllocStringU16(u"x\0\0y"s)};
  EXPECT_EQ(SysStringLen(t.b), 4u);
  EXPECT_EQ(BstrToU16(t.b), u"x\0\0y"s);
}

TEST(Bstr, NullCountsAsEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(BstrToU16(nullptr), u"");
  EXPECT_EQ(OleStrLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, ZeroFilledWhenNoSource) {
  Owned s{SysAllocStringLen(nullptr, 4)};
  ASSERT_NE(s.b, nullptr);
  EXPECT_EQ(BstrToU16(s.b), std::u16string(4, u'\0'));
  // A length of zero gives an allocated empty string whatever the source holds, while a null
  // source with a length gives that many NULs.
  Owned empty{SysAllocStringLen(u"ignored", 0)};
  ASSERT_NE(empty.b, nullptr);
  EXPECT_EQ(SysStringLen(empty.b), 0u);
}

TEST(Bstr, ByteLengthStringsKeepOddLengths) {
  Owned s{SysAllocStringByteLen("abc", 3)};
  ASSERT_NE(s.b, nullptr);
  EXPECT_EQ(SysStringByteLen(s.b), 3u);
  // Three bytes hold only one whole character, so the character count rounds down: 3 / 2 = 1.
  EXPECT_EQ(SysStringLen(s.b), 1u);
  const char* bytes = reinterpret_cast<const char*>(s.b);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_EQ(bytes[3], '\0');
  // Character 2 occupies bytes 4 and 5. Together with byte 3, the allocation needs three zero
  // bytes after an odd-length text.
  EXPECT_EQ(s.b[2], u'\0');  // a wide NUL follows as well
}

TEST(Bstr, ImpossibleLengthsFail) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(u"keep");
  // Doubling 0x80000000 gives 0 in 32 bits, so an unchecked size would look like an empty string.
  // The failure must also leave the old text in place.
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0x80000000u));
  EXPECT_EQ(BstrToU16(b), u"keep");
  SysFreeString(b);
}

TEST(Bstr, ReAllocReplacesText) {
  BSTR b = SysAllocString(u"short");
  ASSERT_TRUE(SysReAllocString(&b, u"a longer text"));
  EXPECT_EQ(BstrToU16(b), u"a longer text");
  // The new text may come from the old one.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 6));
  // Skipping two characters of "a longer text" and taking six gives "longer". The source lies in
  // the string being replaced, so it has to be copied before the old block is freed.
  EXPECT_EQ(BstrToU16(b), u"longer");
  ASSERT_TRUE(SysReAllocString(&b, b + 4));
  EXPECT_EQ(BstrToU16(b), u"er");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  // Reallocating from null gives an allocated empty string, whereas SysAllocString(nullptr) gives
  // null.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  SysFreeString(b);

  BSTR fromNull = nullptr;
  ASSERT_TRUE(SysReAllocStringLen(&fromNull, u"ab\0c", 4));
  EXPECT_EQ(BstrToU16(fromNull), u"ab\0c"s);
  SysFreeString(fromNull);
  // Here the address of the variable is null, not the string in it, so there is nowhere to store a
  // result and the call reports failure.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(Bstr, FromMultiByteUsesTheCodePage) {
  Owned latin{BstrFromMultiByte("caf\xe9")};  // thread ANSI code page: 1252 by default
  EXPECT_EQ(BstrToU16(latin.b), u"caf\u00e9");
  Owned utf8{BstrFromMultiByte("caf\xc3\xa9", -1, CP_UTF8)};
  EXPECT_EQ(BstrToU16(utf8.b), u"caf\u00e9");
  // An explicit count keeps the NUL and stops before the "!". The -1 above reads up to the
  // terminator instead.
  Owned counted{BstrFromMultiByte("a\0b!", 3)};
  EXPECT_EQ(BstrToU16(counted.b), u"a\0b"s);
  Owned empty{BstrFromMultiByte("")};
  ASSERT_NE(empty.b, nullptr);
  EXPECT_EQ(SysStringLen(empty.b), 0u);
  EXPECT_EQ(BstrFromMultiByte(nullptr), nullptr);
  {
    // The inner scope puts the default page back before the test ends.
    ThreadCodePage utf8Thread(CP_UTF8);
    Owned viaThread{BstrFromMultiByte("\xe2\x82\xac")};
    EXPECT_EQ(BstrToU16(viaThread.b), u"\u20ac");
  }
}

TEST(Bstr, ToMultiByteKeepsNulsAndReplacesUnmappable) {
  Owned s{SysAllocStringU16(u"caf\u00e9\0\u4e00"s)};
  EXPECT_EQ(BstrToMultiByte(s.b), "caf\xe9\0?"s);
  EXPECT_EQ(BstrToMultiByte(s.b, CP_UTF8), "caf\xc3\xa9\0\xe4\xb8\x80"s);
  EXPECT_EQ(BstrToMultiByte(nullptr), "");
}

TEST(ComBstr, ConstructsFromEachSource) {
  CComBSTR none;
  EXPECT_EQ(none.m_str, nullptr);
  EXPECT_EQ(none.Length(), 0u);
  EXPECT_TRUE(!none);
  CComBSTR wide(u"text");
  EXPECT_EQ(BstrToU16(wide), u"text");
  CComBSTR ansi("na\xefve");
  EXPECT_EQ(BstrToU16(ansi), u"na\u00efve");
  CComBSTR counted(3, u"abcdef");
  EXPECT_EQ(BstrToU16(counted), u"abc");
  CComBSTR zeros(2);
  EXPECT_EQ(BstrToU16(zeros), std::u16string(2, u'\0'));
  // The cast picks the wide-text constructor. A null source leaves the wrapper null instead of
  // allocating an empty string.
  CComBSTR fromNull(static_cast<const OLECHAR*>(nullptr));
  EXPECT_EQ(fromNull.m_str, nullptr);
  {
    ThreadCodePage utf8Thread(CP_UTF8);
    CComBSTR utf8("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(BstrToU16(utf8), u"\u00e9t\u00e9");
  }
}

TEST(ComBstr, CopiesKeepEmbeddedNulsAndOwnership) {
  CComBSTR a(3, u"x\0y");
  CComBSTR b(a);
  // Each wrapper frees its own string, so a copy that shared the pointer would be freed twice.
  EXPECT_NE(a.m_str, b.m_str);
  EXPECT_EQ(BstrToU16(b), u"x\0y"s);
  CComBSTR c;
  c = a;
  EXPECT_TRUE(c == a);
  CComBSTR moved(std::move(c));
  EXPECT_EQ(c.m_str, nullptr);
  EXPECT_EQ(BstrToU16(moved), u"x\0y"s);
  a = a;  // self-assignment keeps the text
  EXPECT_EQ(BstrToU16(a), u"x\0y"s);
  a = u"other";
  EXPECT_EQ(BstrToU16(a), u"other");
  a = "8-bit";
  EXPECT_EQ(BstrToU16(a), u"8-bit");
  a = nullptr;
  EXPECT_EQ(a.m_str, nullptr);
}

TEST(ComBstr, CopyAttachDetachEmpty) {
  CComBSTR s(u"value");
  BSTR copy = s.Copy();
  EXPECT_NE(copy, s.m_str);
  EXPECT_EQ(BstrToU16(copy), u"value");
  // Detach gives the string to the caller and leaves the wrapper null. Two strings are now loose,
  // and the Attach calls below take over both.
  BSTR detached = s.Detach();
  EXPECT_EQ(s.m_str, nullptr);
  s.Attach(copy);  // the wrapper now frees copy
  EXPECT_EQ(s.m_str, copy);
  s.Attach(detached);  // and copy is freed here
  EXPECT_EQ(BstrToU16(s), u"value");
  BSTR out = nullptr;
  EXPECT_EQ(s.CopyTo(&out), S_OK);
  EXPECT_EQ(BstrToU16(out), u"value");
  // CopyTo hands out a separate string, which the caller has to free.
  SysFreeString(out);
  EXPECT_EQ(s.CopyTo(nullptr), E_POINTER);
  s.Empty();
  EXPECT_EQ(s.m_str, nullptr);
  EXPECT_EQ(s.Copy(), nullptr);
}

TEST(ComBstr, AddressServesOutParameters) {
  CComBSTR s;
  *&s = SysAllocString(u"filled");
  EXPECT_EQ(BstrToU16(s), u"filled");
  // In/out use: the callee sees the current text.
  ASSERT_TRUE(SysReAllocString(&s, s.m_str + 2));
  // Two characters into "filled" leaves "lled". The wrapper's own pointer was updated through its
  // address, so its destructor frees the new block.
  EXPECT_EQ(BstrToU16(s), u"lled");
}

TEST(ComBstr, AppendForms) {
  CComBSTR s(u"ab");
  EXPECT_EQ(s.Append(u"cd"), S_OK);
  // The count of 2 leaves out the "!".
  EXPECT_EQ(s.Append(u"ef!", 2), S_OK);
  // Appends the NUL as an ordinary character. Later appends must go by the stored length, since a
  // search for the terminator would stop here.
  EXPECT_EQ(s.Append(u'\0'), S_OK);
  EXPECT_EQ(s.Append("\xe9"), S_OK);
  EXPECT_EQ(s.Append(CComBSTR(u"Z")), S_OK);
  EXPECT_EQ(BstrToU16(s), u"abcdef\0\u00e9Z"s);
  // The source is the buffer being grown, so it must stay readable until both halves are copied.
  // Nine characters become 18, and the "!" below makes 19.
  s.AppendBSTR(s.m_str);  // to itself
  EXPECT_EQ(BstrToU16(s), u"abcdef\0\u00e9Zabcdef\0\u00e9Z"s);
  s += u"!";
  EXPECT_EQ(s.Length(), 19u);
  CComBSTR empty;
  // Appending null succeeds and adds nothing, and a null wrapper stays null. A null pointer with a
  // count is an error, as is a negative count.
  EXPECT_EQ(empty.Append(static_cast<const OLECHAR*>(nullptr)), S_OK);
  EXPECT_EQ(empty.m_str, nullptr);
  EXPECT_EQ(empty.Append(u"x", -1), E_INVALIDARG);
  EXPECT_EQ(empty.Append(nullptr, 2), E_POINTER);
}

TEST(ComBstr, Equality) {
  CComBSTR a(u"Same"), b(u"Same"), c(u"same"), empty, blank(u"");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a == u"Same");
  // Null and an allocated empty string count as equal, in line with the BSTR functions, where null
  // has length 0.
  EXPECT_TRUE(empty == blank);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(blank == nullptr);
  EXPECT_FALSE(a == nullptr);
  // Lengths and all characters are compared, including those after a NUL. Against a plain literal
  // the lengths alone differ, 3 to 1.
  EXPECT_FALSE(CComBSTR(3, u"a\0b") == CComBSTR(3, u"a\0c"));
  EXPECT_FALSE(CComBSTR(3, u"a\0b") == u"a");
}

TEST(ComBstr, FailedCopyThrows) {
  ForgedHugeBstr huge;
  CComBSTR holder;
  holder.m_str = huge.get();
  EXPECT_THROW(CComBSTR copy(holder), std::bad_alloc);
  // Starting from a non-null pointer shows that a failed CopyTo overwrites the output with null.
  OLECHAR sentinel[1] = {u'?'};
  BSTR out = sentinel;
  EXPECT_EQ(holder.CopyTo(&out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  holder.m_str = nullptr;  // not ours to free
}
