// CMIMECode: the base buffer operations (through two memory streams) and the stream loop that
// drives the coders' incremental cores.
#include "coders/CMIMECode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "coders/CodersInternal.h"
#include "model/CISSHelper.h"

namespace coders {

namespace {
constexpr ULONG kChunk = 65536;
}

// Measures by seeking to the end and back, so the count covers only what lies after the current
// read position. A position at or beyond the end gives 0, and a failed seek gives no value, which
// makes the read loop run until a read delivers nothing.
std::optional<ULONGLONG> InputLength(IStream* input) {
  ULARGE_INTEGER position{};
  ULARGE_INTEGER end{};
  if (FAILED(input->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &position))) return std::nullopt;
  if (FAILED(input->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &end))) return std::nullopt;
  input->Seek(MakeLargeInteger(static_cast<LONGLONG>(position.QuadPart)), STREAM_SEEK_SET, nullptr);
  return end.QuadPart > position.QuadPart ? end.QuadPart - position.QuadPart : 0;
}

void WriteAll(IStream* output, const std::string& bytes) {
  // A null output is accepted: the conversion still runs, and its result is discarded.
  if (bytes.empty() || !output) return;
  output->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
}

namespace {

// Reads the input chunk by chunk and hands each chunk to the sink.
template <typename Sink>
void ReadChunks(IStream* input, bool learnLength, Sink&& sink) {
  if (!input) return;
  std::optional<ULONGLONG> left;
  if (learnLength) left = InputLength(input);
  std::unique_ptr<BYTE[]> chunk(new BYTE[kChunk]);
  while (!left || *left > 0) {
    // With a known length of 100000 the loop asks for 65536 bytes and then 34464, and stops
    // without a further read.
    ULONG want = left ? static_cast<ULONG>(std::min<ULONGLONG>(*left, kChunk)) : kChunk;
    ULONG got = 0;
    HRESULT hr = input->Read(chunk.get(), want, &got);
    // Keeps a stream that reports more than was asked for from sending the sink past the buffer or
    // wrapping the remaining count below zero.
    got = std::min(got, want);
    if (got == 0) break;
    sink(chunk.get(), got);
    if (left) *left -= got;
    // Checked after the sink, so bytes delivered together with a failure code are still processed.
    if (FAILED(hr)) break;
  }
}

}  // namespace

// Resetting first lets a core be used again. Finish runs even when the input is null or empty, so
// whatever a core holds back or adds at the end is still written.
void RunCore(CoderCore& core, IStream* input, IStream* output, bool learnLength) {
  core.Reset();
  std::string out;
  ReadChunks(input, learnLength, [&](const BYTE* data, ULONG length) {
    core.Step(data, length, out);
    WriteAll(output, out);
    out.clear();
  });
  core.Finish(out);
  WriteAll(output, out);
}

std::string ReadAll(IStream* input) {
  std::string all;
  ReadChunks(input, true, [&](const BYTE* data, ULONG length) {
    all.append(reinterpret_cast<const char*>(data), length);
  });
  return all;
}

}  // namespace coders

CMIMECode::~CMIMECode() = default;

LONG CMIMECode::DecodeBuffer(const char* source, char* destination, LONG srcLen) {
  if (!source) srcLen = 0;
  if (srcLen == -1) srcLen = static_cast<LONG>(std::strlen(source));
  if (srcLen < 0) srcLen = 0;
  CISSHelper input;
  CISSHelper output;
  output.growFactor = 1;  // doubling: large buffers must not copy themselves at every step
  input.Write(source ? source : "", static_cast<ULONG>(srcLen), nullptr);
  Decode(&input, &output);
  ULONG length = output.GetSize();
  if (destination && length) std::memcpy(destination, output.GetBuffer(), length);
  return static_cast<LONG>(length);
}

void CMIMECode::EncodeBuffer(const char* source, LONG srcLen, std::string& output) {
  if (!source || srcLen < 0) srcLen = 0;
  CISSHelper input;
  CISSHelper result;
  result.growFactor = 1;
  input.Write(source ? source : "", static_cast<ULONG>(srcLen), nullptr);
  Encode(&input, &result);
  const char* bytes = reinterpret_cast<const char*>(result.GetBuffer());
  size_t length = result.GetSize();
  const void* nul = bytes ? std::memchr(bytes, 0, length) : nullptr;
  if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  output.assign(bytes ? bytes : "", bytes ? length : 0);
}

bool CMIMECode::IsWideOutput() { return false; }
