// The in-memory structured storage: elements made, opened and read back by name through
// nested storages, enumerations in name order, the modes and their refusals, elements that
// are open, names, commits, and its streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/Storage.h"

namespace {

// Drives the in-memory storage through IStorage and IStream as a client would. Each test makes its
// own root with NewStorage and reaches elements by name; WriteText, ReadText and Elements do the
// common transfers. Content belongs to the storage and not to the interface pointers, so a test
// can release an element, open it again and find its bytes. An open stream is refused to others
// until its last pointer is released, so the places where pointers are released are part of what
// is tested.
constexpr DWORD kCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// Without STGM_CREATE a name already in use is refused with STG_E_FILEALREADYEXISTS; with it the
// old element is replaced.
constexpr DWORD kCreateNew = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kRead = STGM_SHARE_EXCLUSIVE | STGM_READ;
// The same bits as kCreateNew, named apart for opening and for the mode that Stat reports.
constexpr DWORD kReadWrite = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

CComPtr<IStorage> NewStorage() {
  CComPtr<IStorage> storage;
  EXPECT_EQ(StgCreateMemoryStorage(&storage), S_OK);
  return storage;
}

// Writes at the stream's current position, without a terminator. ASSERT_EQ needs a void function,
// and a failure leaves only this helper, not the calling test.
void WriteText(IStream* stream, const std::string& text) {
  ULONG written = 0;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  ASSERT_EQ(written, text.size());
}

std::string ReadText(IStream* stream) {
  std::string text;
  // The small block makes most texts here take several reads: the 11 bytes of "saved value" come
  // as 7, then 4, then 0, which ends the loop. Reading starts at the current position, so callers
  // seek first where that matters.
  char block[7];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got != 0) text.append(block, got);
  return text;
}

struct Element {
  std::u16string name;
  DWORD type;
  ULONGLONG size;
  // Lets whole vectors of elements be compared, with order, type and size checked at once.
  bool operator==(const Element&) const = default;
};

std::vector<Element> Elements(IStorage* storage) {
  std::vector<Element> out;
  CComPtr<IEnumSTATSTG> elements;
  EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
  STATSTG stat;
  // A null count is accepted because a single element is asked for at a time.
  while (elements->Next(1, &stat, nullptr) == S_OK) {
    out.push_back({stat.pwcsName, stat.type, stat.cbSize.QuadPart});
    // The name was allocated for the caller; it is freed once the copy is in the vector.
    CoTaskMemFree(stat.pwcsName);
  }
  return out;
}

TEST(PlatformStorage, NestedElementsKeepTheirContentAcrossOpens) {
  CComPtr<IStorage> root = NewStorage();
  {
    // These pointers are released at the end of the block. The stream could not be opened again
    // below while item still held it.
    CComPtr<IStorage> values, subject;
    ASSERT_EQ(root->CreateStorage(u"OptionValues", kCreate, 0, 0, &values), S_OK);
    ASSERT_EQ(values->CreateStorage(u"Subject", kCreate, 0, 0, &subject), S_OK);
    CComPtr<IStream> item;
    ASSERT_EQ(subject->CreateStream(u"0000000000", kCreate, 0, 0, &item), S_OK);
    WriteText(item, "saved value");
    EXPECT_EQ(subject->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(values->Commit(STGC_DEFAULT), S_OK);
    CComPtr<IStorage> groups;
    ASSERT_EQ(root->CreateStorage(u"OptionGroups", kCreate, 0, 0, &groups), S_OK);
  }
  CComPtr<IStorage> values, subject;
  // Read access to each storage on the way is enough to reach and read the stream.
  ASSERT_EQ(root->OpenStorage(u"OptionValues", nullptr, kRead, nullptr, 0, &values), S_OK);
  ASSERT_EQ(values->OpenStorage(u"Subject", nullptr, kRead, nullptr, 0, &subject), S_OK);
  CComPtr<IStream> item;
  ASSERT_EQ(subject->OpenStream(u"0000000000", nullptr, kRead, 0, &item), S_OK);
  EXPECT_EQ(ReadText(item), "saved value");
  // OptionValues was made first but comes second, since the order is by name. Storages report size
  // 0, and the stream below reports the 11 bytes of its text.
  EXPECT_EQ(Elements(root), (std::vector<Element>{{u"OptionGroups", STGTY_STORAGE, 0},
                                                  {u"OptionValues", STGTY_STORAGE, 0}}));
  EXPECT_EQ(Elements(subject), (std::vector<Element>{{u"0000000000", STGTY_STREAM, 11}}));
}

TEST(PlatformStorage, EnumerationGoesInNameOrderOverASnapshot) {
  CComPtr<IStorage> root = NewStorage();
  // Made out of order on purpose. Names sort by character code, so digits come before "B" and "B"
  // before "a"; the zero padding makes text order agree with number order.
  for (const char16_t* name : {u"0000000002", u"B", u"0000000010", u"a", u"0000000001"}) {
    CComPtr<IStream> stream;
    ASSERT_EQ(root->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
  }
  CComPtr<IEnumSTATSTG> elements;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &elements), S_OK);
  CComPtr<IStream> later;
  // "0" would sort before all the others, so it would be the first name returned if the
  // enumeration saw later changes.
  ASSERT_EQ(root->CreateStream(u"0", kCreate, 0, 0, &later), S_OK);  // after the snapshot

  STATSTG stats[3];
  ULONG fetched = 0;
  ASSERT_EQ(elements->Next(3, stats, &fetched), S_OK);
  ASSERT_EQ(fetched, 3u);
  std::vector<std::u16string> names;
  for (STATSTG& stat : stats) {
    names.push_back(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"0000000001", u"0000000002", u"0000000010"}));
  CComPtr<IEnumSTATSTG> clone;
  // The clone is taken after three elements, in front of "B". What follows on the original must
  // not move it.
  ASSERT_EQ(elements->Clone(&clone), S_OK);
  EXPECT_EQ(elements->Skip(1), S_OK);
  // "B" was skipped, so only "a" is left: S_FALSE comes with a count of 1, and only stats[0] has a
  // name to free.
  ASSERT_EQ(elements->Next(3, stats, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"a");
  CoTaskMemFree(stats[0].pwcsName);
  EXPECT_EQ(elements->Next(1, stats, &fetched), S_FALSE);
  EXPECT_EQ(elements->Skip(1), S_FALSE);
  // Without a count the caller could not know how many entries were filled, so null is refused for
  // more than one.
  EXPECT_EQ(elements->Next(2, stats, nullptr), STG_E_INVALIDPOINTER);
  // The clone stands where the original stood when it was made.
  ASSERT_EQ(clone->Next(1, stats, nullptr), S_OK);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"B");
  CoTaskMemFree(stats[0].pwcsName);
  // Reset returns to the start of the same snapshot, so "0" is still not seen. A new enumeration
  // at the end counts it: 5 + 1 = 6.
  ASSERT_EQ(elements->Reset(), S_OK);
  ASSERT_EQ(elements->Next(1, stats, nullptr), S_OK);
  EXPECT_EQ(std::u16string(stats[0].pwcsName), u"0000000001");
  CoTaskMemFree(stats[0].pwcsName);
  EXPECT_EQ(Elements(root).size(), 6u);
}

TEST(PlatformStorage, ModesAndTheirRefusals) {
  CComPtr<IStorage> root = NewStorage();
  CComPtr<IStream> kept;
  ASSERT_EQ(root->CreateStream(u"s", kCreate, 0, 0, &kept), S_OK);
  WriteText(kept, "old");
  // Both elements are closed before the rows run; the refusal for an open element would otherwise
  // hide the codes expected there.
  kept.Release();
  CComPtr<IStorage> folder;
  ASSERT_EQ(root->CreateStorage(u"d", kCreate, 0, 0, &folder), S_OK);
  folder.Release();

  // The flags stream and create choose one of four calls. In kCreate | 3 the access bits change
  // from 2, read and write, to 3, which is none of the three access modes.
  struct Row {
    const char* note;
    bool stream;
    bool create;
    const char16_t* name;
    DWORD mode;
    HRESULT hr;
  } rows[] = {
      {"create without exclusive sharing", true, true, u"n", STGM_READWRITE | STGM_CREATE,
       STG_E_INVALIDFLAG},
      {"create with no access mode", true, true, u"n", kCreate | 3, STG_E_INVALIDFLAG},
      {"transacted is not offered", false, true, u"n", kCreate | 0x10000, STG_E_INVALIDFLAG},
      {"create over an element", true, true, u"s", kCreateNew, STG_E_FILEALREADYEXISTS},
      {"create over a storage", false, true, u"d", kCreateNew, STG_E_FILEALREADYEXISTS},
      {"open with STGM_CREATE", true, false, u"s", kCreate, STG_E_INVALIDFLAG},
      {"open without exclusive sharing", true, false, u"s", STGM_READ, STG_E_INVALIDFLAG},
      {"open a missing stream", true, false, u"missing", kRead, STG_E_FILENOTFOUND},
      {"open a storage as a stream", true, false, u"d", kRead, STG_E_FILENOTFOUND},
      {"open a stream as a storage", false, false, u"s", kRead, STG_E_FILENOTFOUND},
      {"open a stream", true, false, u"s", kReadWrite, S_OK},
      {"open a storage", false, false, u"d", kRead, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    // One holder serves both kinds of element. It releases whatever a row opened at the end of the
    // pass, so the next row finds the element closed.
    CComPtr<IUnknown> out;
    HRESULT hr;
    if (row.stream) {
      IStream* stream = nullptr;
      hr = row.create ? root->CreateStream(row.name, row.mode, 0, 0, &stream)
                      : root->OpenStream(row.name, nullptr, row.mode, 0, &stream);
      // Attach takes over the reference the call already gave; assigning the pointer would add a
      // second one, and the element would stay open.
      out.Attach(stream);
    } else {
      IStorage* storage = nullptr;
      hr = row.create ? root->CreateStorage(row.name, row.mode, 0, 0, &storage)
                      : root->OpenStorage(row.name, nullptr, row.mode, nullptr, 0, &storage);
      out.Attach(storage);
    }
    EXPECT_EQ(hr, row.hr);
    // A refused call must also leave the pointer null.
    EXPECT_EQ(out != nullptr, SUCCEEDED(row.hr));
  }
  // A refused call changed nothing.
  ASSERT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, &kept), S_OK);
  EXPECT_EQ(ReadText(kept), "old");
  // Released because the next create replaces this element, which an open stream would prevent.
  kept.Release();
  // STGM_CREATE replaces the element, also by one of the other kind.
  CComPtr<IStream> replaced;
  ASSERT_EQ(root->CreateStream(u"s", kCreate, 0, 0, &replaced), S_OK);
  EXPECT_EQ(ReadText(replaced), "");
  replaced.Release();
  // Here a stream takes the place of a storage, so the listing below shows "d" as a stream of size
  // 0.
  ASSERT_EQ(root->CreateStream(u"d", kCreate, 0, 0, &replaced), S_OK);
  EXPECT_EQ(Elements(root), (std::vector<Element>{{u"d", STGTY_STREAM, 0}, {u"s", STGTY_STREAM, 0}}));
}

TEST(PlatformStorage, AnOpenElementIsTheOpenersAlone) {
  CComPtr<IStorage> root = NewStorage();
  CComPtr<IStorage> folder;
  ASSERT_EQ(root->CreateStorage(u"d", kCreate, 0, 0, &folder), S_OK);
  CComPtr<IStream> inner;
  ASSERT_EQ(folder->CreateStream(u"x", kCreate, 0, 0, &inner), S_OK);
  folder.Release();  // only the stream inside stays open

  CComPtr<IStorage> again;
  ASSERT_EQ(root->OpenStorage(u"d", nullptr, kReadWrite, nullptr, 0, &again), S_OK);
  CComPtr<IStream> second;
  // The storage itself can be opened again, but inner still holds "x". Opening, destroying,
  // replacing and renaming it are all refused, even with STGM_CREATE.
  EXPECT_EQ(again->OpenStream(u"x", nullptr, kRead, 0, &second), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->DestroyElement(u"x"), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->CreateStream(u"x", kCreate, 0, 0, &second), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->RenameElement(u"x", u"y"), STG_E_ACCESSDENIED);
  // Closing this storage leaves the stream inside as the one thing still open, so it alone
  // accounts for the next refusal.
  again.Release();
  EXPECT_EQ(root->DestroyElement(u"d"), STG_E_ACCESSDENIED);  // it holds an open stream
  // The refused calls have not harmed the stream, which still takes writes although the storage
  // pointer it came from is gone.
  WriteText(inner, "still there");
  inner.Release();
  // With the last pointer released the rename goes through, and the content is then found under
  // the new name.
  EXPECT_EQ(root->RenameElement(u"d", u"e"), S_OK);
  ASSERT_EQ(root->OpenStorage(u"e", nullptr, kRead, nullptr, 0, &again), S_OK);
  ASSERT_EQ(again->OpenStream(u"x", nullptr, kRead, 0, &second), S_OK);
  EXPECT_EQ(ReadText(second), "still there");
  // The stream and its storage must both be closed before the element can be destroyed.
  second.Release();
  again.Release();
  EXPECT_EQ(root->DestroyElement(u"e"), S_OK);
  EXPECT_EQ(root->DestroyElement(u"e"), STG_E_FILENOTFOUND);
  EXPECT_TRUE(Elements(root).empty());
}

TEST(PlatformStorage, AReadOnlyStorageRefusesChanges) {
  CComPtr<IStorage> root = NewStorage();
  {
    // The block closes the storage and the stream again, so that they can be opened for reading.
    CComPtr<IStorage> folder;
    ASSERT_EQ(root->CreateStorage(u"d", kCreate, 0, 0, &folder), S_OK);
    CComPtr<IStream> stream;
    ASSERT_EQ(folder->CreateStream(u"x", kCreate, 0, 0, &stream), S_OK);
    WriteText(stream, "data");
  }
  CComPtr<IStorage> folder;
  ASSERT_EQ(root->OpenStorage(u"d", nullptr, kRead, nullptr, 0, &folder), S_OK);
  CComPtr<IStream> stream;
  EXPECT_EQ(folder->CreateStream(u"y", kCreate, 0, 0, &stream), STG_E_ACCESSDENIED);
  // A stream cannot be opened with more access than its storage has.
  EXPECT_EQ(folder->OpenStream(u"x", nullptr, kReadWrite, 0, &stream), STG_E_ACCESSDENIED);
  EXPECT_EQ(folder->DestroyElement(u"x"), STG_E_ACCESSDENIED);
  EXPECT_EQ(folder->RenameElement(u"x", u"y"), STG_E_ACCESSDENIED);
  EXPECT_EQ(folder->SetClass(IID_IStorage), STG_E_ACCESSDENIED);
  ASSERT_EQ(folder->OpenStream(u"x", nullptr, kRead, 0, &stream), S_OK);
  // The stream enforces its own read mode too, for writes as well as for size changes.
  EXPECT_EQ(stream->Write("z", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(0)), STG_E_ACCESSDENIED);
  // Reading the whole text shows that the refused calls neither changed the bytes nor moved the
  // position.
  EXPECT_EQ(ReadText(stream), "data");
}

TEST(PlatformStorage, ElementNames) {
  CComPtr<IStorage> root = NewStorage();
  struct Row {
    std::u16string name;
    HRESULT hr;
  } rows[] = {
      {u"", STG_E_INVALIDNAME},
      {std::u16string(31, u'n'), S_OK},
      {std::u16string(32, u'n'), STG_E_INVALIDNAME},
      {u"a/b", STG_E_INVALIDNAME},
      {u"a\\b", STG_E_INVALIDNAME},
      {u"a:b", STG_E_INVALIDNAME},
      {u"a!b", STG_E_INVALIDNAME},
      {u"Ünïcode name", S_OK},
  };
  for (const Row& row : rows) {
    // Narrowing each character to a char may garble the text, which matters only for the trace.
    SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
    CComPtr<IStream> stream;
    EXPECT_EQ(root->CreateStream(row.name.c_str(), kCreate, 0, 0, &stream), row.hr);
    CComPtr<IStorage> storage;
    // A good name gets as far as the lookup, which finds a stream and no storage. A bad name is
    // refused for itself, with the same code as on create.
    EXPECT_EQ(root->OpenStorage(row.name.c_str(), nullptr, kRead, nullptr, 0, &storage),
              row.hr == S_OK ? STG_E_FILENOTFOUND : row.hr);
  }
  CComPtr<IStream> stream;
  // A null name is a pointer error, unlike the empty name, which is an invalid name.
  EXPECT_EQ(root->CreateStream(nullptr, kCreate, 0, 0, &stream), STG_E_INVALIDPOINTER);
  EXPECT_EQ(root->DestroyElement(u"a/b"), STG_E_INVALIDNAME);
  // Names match exactly: a name in other case is another element.
  ASSERT_EQ(root->CreateStream(u"Case", kCreateNew, 0, 0, &stream), S_OK);
  // Released so that the variable can receive the next stream without losing a reference.
  stream.Release();
  EXPECT_EQ(root->CreateStream(u"case", kCreateNew, 0, 0, &stream), S_OK);
}

TEST(PlatformStorage, CommitsRevertsAndRecords) {
  CComPtr<IStorage> root = NewStorage();
  for (DWORD flags : {DWORD{STGC_DEFAULT}, DWORD{STGC_CONSOLIDATE}, DWORD{STGC_OVERWRITE}})
    EXPECT_EQ(root->Commit(flags), S_OK);
  // A flag outside the accepted ones is refused and not ignored.
  EXPECT_EQ(root->Commit(0x10), STG_E_INVALIDFLAG);
  EXPECT_EQ(root->Revert(), S_OK);
  EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, root), STG_E_UNIMPLEMENTEDFUNCTION);

  CComPtr<IStorage> folder;
  ASSERT_EQ(root->CreateStorage(u"d", kCreate, 0, 0, &folder), S_OK);
  ASSERT_EQ(folder->SetClass(IID_IPersistStorage), S_OK);
  // Only the bits in the mask are taken over: 0xF0 under the mask 0x30 leaves 0x30.
  ASSERT_EQ(folder->SetStateBits(0xF0, 0x30), S_OK);
  FILETIME when{1, 2};
  // The time is set through the parent, by name, while the folder is open; Stat on the open folder
  // must show it.
  ASSERT_EQ(root->SetElementTimes(u"d", nullptr, nullptr, &when), S_OK);
  STATSTG stat;
  ASSERT_EQ(folder->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), u"d");
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(stat.type, DWORD{STGTY_STORAGE});
  EXPECT_EQ(stat.clsid, IID_IPersistStorage);
  EXPECT_EQ(stat.grfStateBits, 0x30u);
  // The folder was made with kCreate, but STGM_CREATE is not part of the reported mode.
  EXPECT_EQ(stat.grfMode, kReadWrite);
  EXPECT_EQ(stat.mtime.dwLowDateTime, 1u);
  // With STATFLAG_NONAME no name is allocated, so there is nothing to free.
  ASSERT_EQ(folder->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
}

TEST(PlatformStorage, StreamElements) {
  CComPtr<IStorage> root = NewStorage();
  CComPtr<IStream> stream;
  ASSERT_EQ(root->CreateStream(u"s", kCreate, 0, 0, &stream), S_OK);
  WriteText(stream, "abc");
  ULARGE_INTEGER position{};
  // The position is 3 after the write, so going back 4 would end before the start. The next call
  // fails because 7 is not one of the three origins.
  EXPECT_EQ(stream->Seek(MakeLargeInteger(-4), STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(0), 7, &position), STG_E_INVALIDFUNCTION);
  // A write past the end fills the gap with zero bytes.
  ASSERT_EQ(stream->Seek(MakeLargeInteger(2), STREAM_SEEK_END, &position), S_OK);
  // Two past the end of 3 bytes gives 5; seeking alone writes nothing.
  EXPECT_EQ(position.QuadPart, 5u);
  WriteText(stream, "z");
  ASSERT_EQ(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr), S_OK);
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(ReadText(stream), std::string("abc\0\0z", 6));
  // A clone shares the bytes and starts at the same position.
  ASSERT_EQ(stream->Seek(MakeLargeInteger(1), STREAM_SEEK_SET, nullptr), S_OK);
  CComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  // From position 1 the clone reads the other 5 of the 6 bytes. Its position is its own from here
  // on.
  EXPECT_EQ(ReadText(clone), std::string("bc\0\0z", 5));
  // Cutting through one pointer shows in the other, as both stand for the same bytes.
  ASSERT_EQ(stream->SetSize(MakeULargeInteger(2)), S_OK);
  ASSERT_EQ(clone->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadText(clone), "ab");
  // Copying into another stream of the same storage.
  CComPtr<IStream> target;
  ASSERT_EQ(root->CreateStream(u"t", kCreate, 0, 0, &target), S_OK);
  // CopyTo starts at the current position, so the source goes back to its start first.
  ASSERT_EQ(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER read{}, written{};
  // Asking for 100 bytes is no error: the copy stops at the end, and both counts say 2.
  ASSERT_EQ(stream->CopyTo(target, MakeULargeInteger(100), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 2u);
  EXPECT_EQ(written.QuadPart, 2u);
  STATSTG stat;
  ASSERT_EQ(target->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), u"t");
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(stat.cbSize.QuadPart, 2u);
  EXPECT_EQ(stat.type, DWORD{STGTY_STREAM});
  // Region locks are not offered.
  EXPECT_EQ(stream->LockRegion(MakeULargeInteger(0), MakeULargeInteger(1), 0),
            STG_E_INVALIDFUNCTION);
  // The element stays open while a clone lives.
  stream.Release();
  CComPtr<IStream> reopened;
  EXPECT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, &reopened), STG_E_ACCESSDENIED);
  // The clone was the last holder, so the stream can be opened again.
  clone.Release();
  EXPECT_EQ(root->OpenStream(u"s", nullptr, kRead, 0, &reopened), S_OK);
}

}  // namespace
