// Thread error information: the error object's fields, the one slot per thread that hands
// its object over once, and the references the slot takes and gives back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ErrorInfo.h"

namespace {

// These tests write fields into an error object through one interface, read them back through
// another, and pass objects through the calling thread's slot with SetErrorInfo and GetErrorInfo.
// CountedErrorInfo shows the slot's reference taking as plain numbers, while the objects from
// CreateErrorInfo show it by what their last Release returns. The slot outlives a test that runs
// on the same thread, so the fixture empties it after each one.
constexpr GUID kSomeInterface = TV_GUID(0x0BADC0DE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);

// Takes ownership of the text: it is copied first and then freed, so the caller must not touch the
// BSTR again.
std::u16string TakeText(BSTR text) {
  std::u16string out = BstrToU16(text);
  SysFreeString(text);
  return out;
}

// An error object of the test's own that counts its references.
class CountedErrorInfo final : public IErrorInfo {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts down and never deletes, because the tests keep these objects on the stack.
  ULONG Release() override { return --refs; }
  HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT GetSource(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetHelpContext(DWORD*) override { return E_NOTIMPL; }
  // Starts at 1 for the test's own reference, so 2 means that the slot holds one as well. It is
  // atomic because another thread can release the object.
  std::atomic<ULONG> refs{1};
};

// Leaves no error object behind for the next test on this thread.
class ErrorInfoTest : public testing::Test {
 protected:
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, CreatedObjectKeepsWhatItIsGiven) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);

  // Nothing set yet: null texts, a null GUID, context 0.
  BSTR text = reinterpret_cast<BSTR>(&text);
  // The variable starts out non-null, so reading null afterwards proves that the getter wrote it.
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  GUID guid = kSomeInterface;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);

  OLECHAR source[] = u"Tessaravine.Decoder";
  OLECHAR description[] = u"Cannot open file";
  OLECHAR helpFile[] = u"help.chm";
  EXPECT_EQ(create->SetGUID(kSomeInterface), S_OK);
  EXPECT_EQ(create->SetSource(source), S_OK);
  EXPECT_EQ(create->SetDescription(description), S_OK);
  EXPECT_EQ(create->SetHelpFile(helpFile), S_OK);
  EXPECT_EQ(create->SetHelpContext(17), S_OK);
  // Changes the caller's buffer after the call; the getter below must still return the text with
  // its C.
  description[0] = u'X';  // the object holds copies

  ASSERT_EQ(info->GetSource(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"Tessaravine.Decoder");
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"Cannot open file");
  ASSERT_EQ(info->GetHelpFile(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"help.chm");
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 17u);
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSomeInterface);
  // A null text clears the field, and the getter goes back to S_OK with a null BSTR.
  EXPECT_EQ(create->SetDescription(nullptr), S_OK);
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);

  // One identity through either interface; nothing else answered.
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  // COM requires the IUnknown pointer of an object to be the same whichever interface is asked for
  // it.
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  void* other = &other;
  EXPECT_EQ(info->QueryInterface(IID_ISupportErrorInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(info->GetSource(nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);

  info->Release();
  // Two references were left, one for each interface pointer, so this last one reaches 0 only if
  // the queries and releases above balance.
  EXPECT_EQ(create->Release(), 0u);
}

TEST_F(ErrorInfoTest, SlotHandsItsObjectOverOnce) {
  CountedErrorInfo first, second;
  ASSERT_EQ(SetErrorInfo(0, &first), S_OK);
  EXPECT_EQ(first.refs, 2u);
  ASSERT_EQ(SetErrorInfo(0, &second), S_OK);  // replaces and releases the first
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 2u);

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(got, &second);
  // The count stays at 2 because GetErrorInfo empties the slot without adding or dropping a
  // reference.
  EXPECT_EQ(second.refs, 2u);  // the slot's reference is now the caller's
  got->Release();

  got = &first;
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
  EXPECT_EQ(got, nullptr);

  ASSERT_EQ(SetErrorInfo(0, &first), S_OK);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);  // clears
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);

  // The first argument must be 0. A refused call takes no reference, as the unchanged count shows.
  EXPECT_EQ(SetErrorInfo(1, &first), E_INVALIDARG);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(GetErrorInfo(1, &got), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlotReleasedWhenItEnds) {
  CountedErrorInfo mine, theirs;
  ASSERT_EQ(SetErrorInfo(0, &mine), S_OK);
  HRESULT seenThere = E_FAIL;
  // Joining first makes it valid to read seenThere and the count, which by then must show the
  // ended thread's slot released.
  std::thread([&] {
    IErrorInfo* got = nullptr;
    seenThere = GetErrorInfo(0, &got);
    SetErrorInfo(0, &theirs);  // left behind when the thread ends
  }).join();
  EXPECT_EQ(seenThere, S_FALSE);
  EXPECT_EQ(theirs.refs, 1u);

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(got, &mine);
  got->Release();
  EXPECT_EQ(mine.refs, 1u);
}

TEST_F(ErrorInfoTest, CreatedObjectTravelsThroughTheSlot) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  OLECHAR description[] = u"Parse error";
  create->SetDescription(description);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  create->Release();
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  // From here on the slot holds the only reference to the object.
  info->Release();

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(got->GetDescription(&text), S_OK);
  EXPECT_EQ(TakeText(text), u"Parse error");
  // Reaching 0 shows that the slot kept nothing back when it handed the object over.
  EXPECT_EQ(got->Release(), 0u);
}

}  // namespace
