// A read-only test stream that hands out at most a set number of bytes a read, as a socket or
// a pipe does, and can fail from a given offset on: loads and scans through it must not depend
// on where the reads end.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Stream.h"

namespace testsupport {

// Bytes to read, at most `perRead` per Read. From `failAt` on, Read delivers what lies before
// that offset and fails.
class ChunkedStream : public IStream {
 public:
  ChunkedStream(std::string bytes, size_t perRead)
      : bytes_(std::move(bytes)), perRead_(perRead ? perRead : 1) {}

  void FailAt(size_t offset, HRESULT hr = E_FAIL) {
    failAt_ = offset;
    failure_ = hr;
  }

  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
    ++reads;
    largestRequest = std::max<size_t>(largestRequest, cb);
    const size_t end = std::min(bytes_.size(), failAt_);
    const size_t n = std::min<size_t>({cb, perRead_, end - std::min(pos_, end)});
    std::memcpy(pv, bytes_.data() + pos_, n);
    pos_ += n;
    if (got) *got = static_cast<ULONG>(n);
    if (pos_ >= failAt_ && n < cb) return failure_;
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  size_t Position() const { return pos_; }
  int reads = 0;
  size_t largestRequest = 0;

 private:
  std::string bytes_;
  size_t perRead_;
  size_t pos_ = 0;
  size_t failAt_ = static_cast<size_t>(-1);
  HRESULT failure_ = E_FAIL;
};

}  // namespace testsupport
