// Test helpers for the coders: an input stream that hands out at most N bytes per read (and
// can refuse to seek), a stream that records write sizes, and one call that runs a coder from
// bytes to bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coders/CMIMECode.h"
#include "model/CISSHelper.h"

namespace codertest {

// Bytes to read, at most `perRead` per Read; Seek works unless `seekable` is false.
class ChunkedInput : public IStream {
 public:
  ChunkedInput(std::string bytes, size_t perRead, bool seekable = true)
      : bytes_(std::move(bytes)), perRead_(perRead ? perRead : 1), seekable_(seekable) {}

  // From `failAt` bytes on, Read fails and delivers nothing, while the end reported by Seek
  // still counts every byte.
  void FailAt(size_t position) { failAt_ = position; }

  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT Read(void* pv, ULONG cb, ULONG* got) override {
    if (pos_ >= failAt_) {
      if (got) *got = 0;
      ++reads;
      return E_FAIL;
    }
    size_t n = std::min<size_t>({cb, perRead_, bytes_.size() - pos_, failAt_ - pos_});
    std::memcpy(pv, bytes_.data() + pos_, n);
    pos_ += n;
    ++reads;
    if (got) *got = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* where) override {
    if (!seekable_) return E_NOTIMPL;
    LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? pos_ : bytes_.size();
    LONGLONG next = base + move.QuadPart;
    if (next < 0) return STG_E_INVALIDFUNCTION;
    pos_ = std::min<size_t>(static_cast<size_t>(next), bytes_.size());
    if (where) where->QuadPart = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  int reads = 0;

 private:
  std::string bytes_;
  size_t perRead_;
  bool seekable_;
  size_t pos_ = 0;
  size_t failAt_ = static_cast<size_t>(-1);
};

// A memory stream that also records the size of every write.
class RecordingOutput : public CISSHelper {
 public:
  HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
    writes.push_back(cb);
    return CISSHelper::Write(pv, cb, written);
  }
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(GetBuffer()), GetSize());
  }
  std::vector<ULONG> writes;
};

inline std::string Bytes(const CISSHelper& s) {
  return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize());
}

// Runs one direction of a coder over a fresh memory stream holding the input.
inline std::string Decode(CMIMECode& coder, const std::string& input) {
  CISSHelper in;
  CISSHelper out;
  in.Write(input.data(), static_cast<ULONG>(input.size()), nullptr);
  coder.Decode(&in, &out);
  return Bytes(out);
}
inline std::string Encode(CMIMECode& coder, const std::string& input) {
  CISSHelper in;
  CISSHelper out;
  in.Write(input.data(), static_cast<ULONG>(input.size()), nullptr);
  coder.Encode(&in, &out);
  return Bytes(out);
}

// The same through an input that delivers at most perRead bytes per read.
inline std::string DecodeChunked(CMIMECode& coder, const std::string& input, size_t perRead,
                                 bool seekable = true) {
  ChunkedInput in(input, perRead, seekable);
  CISSHelper out;
  coder.Decode(&in, &out);
  return Bytes(out);
}
inline std::string EncodeChunked(CMIMECode& coder, const std::string& input, size_t perRead,
                                 bool seekable = true) {
  ChunkedInput in(input, perRead, seekable);
  CISSHelper out;
  coder.Encode(&in, &out);
  return Bytes(out);
}

// Read sizes every chunked run should agree on.
inline const std::vector<size_t>& ReadSizes() {
  static const std::vector<size_t> sizes{1, 2, 3, 7, 75, 76, 77, 4095, 4096, 65536};
  return sizes;
}

}  // namespace codertest
