// The value-stream layout: each type's bytes and its way back, the Subject example, streams
// that are refused (odd, short, oversized or unbacked counts, a missing NUL, unknown types)
// without reading past the data, and object payloads that create only allowed classes.
#include <gtest/gtest.h>

#include <cstring>

#include "host/HostTestSupport.h"
#include "host/VariantStream.h"
#include "model/CISSHelper.h"
#include "support/RegisteredComponent.h"

using namespace hosttest;

namespace {

// Checks WriteVariantToStream and ReadVariantFromStream against byte vectors written out by hand,
// so a mistake made the same way in writer and reader still shows. Written captures what a write
// produces, StreamOf turns bytes into a memory stream to read from, and ReadPosition tells how far
// a read went. StreamOf does not rewind after filling the stream: the tests depend on CISSHelper
// reading from the start after a write.
CComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
  CComPtr<IStream> stream(new CISSHelper(true));
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  return stream;
}

// Seeking by zero from the current position moves nothing and reports where the next read would
// start.
ULONG ReadPosition(IStream* stream) {
  ULARGE_INTEGER at{};
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_CUR, &at);
  return static_cast<ULONG>(at.QuadPart);
}

// A failed write is recorded without stopping, and the bytes written up to then are still returned
// for comparison.
std::vector<BYTE> Written(const VARIANT& value) {
  CComPtr<IStream> stream(new CISSHelper(true));
  EXPECT_EQ(WriteVariantToStream(stream, value), S_OK);
  return BytesOf(stream);
}

// Sets the type by hand and fills the union through its widest integer; on a little-endian machine
// narrower members see the low bytes, so 7 reads back as intVal 7. Use it only for types that own
// nothing, since clearing a BSTR or object type would free these bits as a pointer.
CComVariant Typed(VARTYPE vt, LONGLONG bits) {
  CComVariant v;
  v.vt = vt;
  v.llVal = bits;
  return v;
}

}  // namespace

TEST(HostVariantStream, EachTypeHasItsBytesAndComesBack) {
  CComVariant r4(1.5f), r8(-2.25), date(45000.5, VT_DATE);
  // Each row is a two-byte little-endian type followed by the value. Text carries a four-byte
  // count in bytes that includes the NUL: "Hi" is (2 + 1) * 2 = 6. A count of 0 is null text and 2
  // is empty text, which keeps the two apart. An empty variant is type 0 followed by the same
  // payload as empty text.
  struct Case {
    const char* note;
    CComVariant value;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"I1", CComVariant(static_cast<char>(-2)), {16, 0, 0xFE}},
      {"UI1", CComVariant(static_cast<BYTE>(0xAB)), {17, 0, 0xAB}},
      {"I2", CComVariant(static_cast<short>(-3)), {2, 0, 0xFD, 0xFF}},
      {"UI2", CComVariant(static_cast<USHORT>(0x1234)), {18, 0, 0x34, 0x12}},
      {"BOOL", CComVariant(true), {11, 0, 0xFF, 0xFF}},
      {"I4", CComVariant(static_cast<LONG>(0x01020304)), {3, 0, 4, 3, 2, 1}},
      {"UI4", CComVariant(static_cast<ULONG>(0xA0B0C0D0u)), {19, 0, 0xD0, 0xC0, 0xB0, 0xA0}},
      {"INT", Typed(VT_INT, 7), {22, 0, 7, 0, 0, 0}},
      {"UINT", Typed(VT_UINT, 8), {23, 0, 8, 0, 0, 0}},
      {"ERROR", CComVariant(static_cast<LONG>(E_FAIL), VT_ERROR), {10, 0, 0x05, 0x40, 0x00, 0x80}},
      {"R4", r4, {4, 0, 0, 0, 0xC0, 0x3F}},
      {"R8", r8, {5, 0, 0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
      {"CY", Typed(VT_CY, 15000), {6, 0, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}},
      {"DATE", date, {7, 0, 0, 0, 0, 0, 0x10, 0xF9, 0xE5, 0x40}},
      {"I8",
       CComVariant(static_cast<LONGLONG>(-1)),
       {20, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UI8", CComVariant(static_cast<ULONGLONG>(9)), {21, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
      {"two characters", CComVariant(u"Hi"), {8, 0, 6, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}},
      {"empty text", CComVariant(u""), {8, 0, 2, 0, 0, 0, 0, 0}},
      {"null text", CComVariant(static_cast<const OLECHAR*>(nullptr)), {8, 0, 0, 0, 0, 0}},
      {"empty", CComVariant(), {0, 0, 2, 0, 0, 0, 0, 0}},
      {"non-ASCII text",
       CComVariant(u"\u00e9\u4e2d"),
       {8, 0, 6, 0, 0, 0, 0xE9, 0, 0x2D, 0x4E, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Written(c.value), c.bytes);
    std::vector<BYTE> withTrailer = c.bytes;
    withTrailer.push_back(0x5A);  // a value read stops at its own end
    CComPtr<IStream> stream = StreamOf(withTrailer);
    // Starts with a string so that the read has to replace an earlier value.
    CComVariant back(u"old");
    ASSERT_EQ(ReadVariantFromStream(stream, &back), S_OK);
    EXPECT_EQ(ReadPosition(stream), c.bytes.size());
    EXPECT_TRUE(back == c.value);
  }
}

TEST(HostVariantStream, ByReferenceValuesAreWrittenAsTheirValue) {
  LONG number = 42;
  CComVariant ref;
  // The written type is plain 3: the by-reference flag is dropped and the number is fetched
  // through the pointer.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &number;
  EXPECT_EQ(Written(ref), (std::vector<BYTE>{3, 0, 42, 0, 0, 0}));
  ref.vt = VT_EMPTY;  // the reference is not ours to free
}

TEST(HostVariantStream, BadStreamsAreRefusedWithoutReadingPastTheData) {
  const HRESULT kEnd = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  const HRESULT kBad = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  // kEnd means the data ran out, kBad that the content itself is wrong. The count is judged before
  // the text is read: 0x10000002 gives kBad although the data is short too, while 0x00400000 is
  // within the limit and gives kEnd.
  struct Case {
    const char* note;
    std::vector<BYTE> bytes;
    HRESULT hr;
  } cases[] = {
      {"nothing", {}, kEnd},
      {"half a type", {8}, kEnd},
      {"no count", {8, 0, 6, 0}, kEnd},
      {"odd count", {8, 0, 3, 0, 0, 0, 'H', 0, 0}, kBad},
      {"count of one byte", {8, 0, 1, 0, 0, 0, 0}, kBad},
      {"oversized count", {8, 0, 0x02, 0x00, 0x00, 0x10, 0, 0}, kBad},
      {"count of the largest", {8, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0}, kBad},
      {"count past the end", {8, 0, 0x10, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}, kEnd},
      {"count past the end by a large step", {8, 0, 0x00, 0x00, 0x40, 0x00, 'H', 0, 0, 0}, kEnd},
      {"missing NUL", {8, 0, 4, 0, 0, 0, 'H', 0, 'i', 0}, kBad},
      {"short number", {3, 0, 1, 2}, kEnd},
      {"short class identifier", {13, 0, 1, 2, 3}, kEnd},
      {"variant type", {12, 0, 0, 0, 0, 0}, DISP_E_BADVARTYPE},
      {"by-reference type", {3, 0x40, 1, 0, 0, 0}, DISP_E_BADVARTYPE},
      {"array type", {3, 0x20, 1, 0, 0, 0}, DISP_E_BADVARTYPE},
      {"type past the known", {0xFF, 0x0F, 1, 0, 0, 0}, DISP_E_BADVARTYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CComPtr<IStream> stream = StreamOf(c.bytes);
    CComVariant out(u"old");
    EXPECT_EQ(ReadVariantFromStream(stream, &out), c.hr);
    // A failed read also clears the output, so the old string must be gone.
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_LE(ReadPosition(stream), c.bytes.size());
  }
  CComVariant out;
  EXPECT_EQ(ReadVariantFromStream(nullptr, &out), E_POINTER);
}

// A payload names its class; without the reader's leave it creates nothing, even a class
// that is registered and would load.
TEST(HostVariantStream, ObjectsOfClassesTheReaderAllows) {
  // Declared first so that it is destroyed last, after the objects created below.
  testsupport::RegisteredComponent registered;
  ASSERT_EQ(registered.RegisterResult(), S_OK);
  CComPtr<IMimeDecoder> payload = NewDecoder();
  ASSERT_EQ(payload->put_SubjectRaw(CComVariant(u"Inside")), S_OK);
  std::vector<BYTE> bytes = Written(CComVariant(static_cast<IDispatch*>(payload.p)));
  // Two type bytes and a 16-byte class identifier make 18; anything beyond is the object's own
  // data.
  ASSERT_GT(bytes.size(), 18u);
  EXPECT_EQ(bytes[0], VT_DISPATCH);

  CComVariant refused;
  EXPECT_EQ(ReadVariantFromStream(StreamOf(bytes), &refused), E_ACCESSDENIED);
  EXPECT_EQ(refused.vt, VT_EMPTY);
  // Allows every class but the one in the payload, which shows that the answer for that class
  // decides, not merely the presence of a callback.
  auto onlyOthers = [](REFCLSID clsid) { return clsid != CLSID_MimeDecoder; };
  EXPECT_EQ(ReadVariantFromStream(StreamOf(bytes), &refused, onlyOthers), E_ACCESSDENIED);

  CComVariant back;
  auto decoders = [](REFCLSID clsid) { return clsid == CLSID_MimeDecoder; };
  ASSERT_EQ(ReadVariantFromStream(StreamOf(bytes), &back, decoders), S_OK);
  ASSERT_EQ(back.vt, VT_DISPATCH);
  CComQIPtr<IMimeDecoder> loaded(back.pdispVal);
  ASSERT_TRUE(loaded);
  CComVariant subject;
  // Reading the subject back proves that the object's state was loaded, not just that an object
  // was created.
  EXPECT_EQ(loaded->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"Inside");

  // A null object is its null class identifier and needs no leave.
  std::vector<BYTE> null = Written(CComVariant(static_cast<IUnknown*>(nullptr)));
  EXPECT_EQ(null, (std::vector<BYTE>{13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Starts as a number, so the null object must overwrite both type and value.
  CComVariant none(5);
  ASSERT_EQ(ReadVariantFromStream(StreamOf(null), &none), S_OK);
  EXPECT_EQ(none.vt, VT_UNKNOWN);
  EXPECT_EQ(none.punkVal, nullptr);

  // An object that cannot persist writes nothing at all.
  CComPtr<IStream> target(new CISSHelper(true));
  CComPtr<IStream> plain(new CISSHelper(true));
  EXPECT_EQ(WriteVariantToStream(target, CComVariant(static_cast<IUnknown*>(plain.p))),
            E_NOINTERFACE);
  // The type bytes must not go out before the object is known to persist, or the stream would be
  // left holding half a value.
  EXPECT_TRUE(BytesOf(target).empty());
}
