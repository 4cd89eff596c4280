// libFuzzer target: the coders' Decode and DecodeBuffer on arbitrary bytes. The first byte
// chooses the coder (transfer coders, the uuencode coder, charset coders narrow and wide);
// the rest is the input, given through the component's memory stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coders/CUUCoder.h"
#include "coders/CoderFactory.h"
#include "model/CISSHelper.h"

namespace {

const char* const kCharsets[] = {
    "utf-8",     "utf-fss",     "iso-8859-1",  "windows-1252", "iso-2022-jp", "shift-jis",
    "euc-jp",    "gb2312",      "big5",        "koi8-r",       "hz-gb-2312",  "utf-16",
    "ks_c_5601-1987", "x-no-such-charset"};
constexpr size_t kCharsetCount = sizeof(kCharsets) / sizeof(kCharsets[0]);
// Transfer types 0..4, the copying coder (-1), the uuencode coder, then every charset twice.
constexpr size_t kCoderCount = 7 + 2 * kCharsetCount;

std::unique_ptr<CMIMECode> MakeCoder(size_t choice) {
  if (choice < 5) return MakeTransferCoder(static_cast<LONG>(choice));
  if (choice == 5) return MakeTransferCoder(-1);
  if (choice == 6) return std::make_unique<CUUCoder>();
  choice -= 7;
  return MakeCharsetCoder(kCharsets[choice / 2], choice % 2 == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::unique_ptr<CMIMECode> coder = MakeCoder(data[0] % kCoderCount);
  if (!coder) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  ULONG length = static_cast<ULONG>(size - 1);

  CISSHelper input;
  CISSHelper output;
  input.Write(bytes, length, nullptr);
  coder->Decode(&input, &output);

  // The buffer form: the size first, then the copy into exactly that room.
  LONG need = coder->DecodeBuffer(bytes, nullptr, static_cast<LONG>(length));
  if (need > 0) {
    std::vector<char> room(static_cast<size_t>(need));
    coder->DecodeBuffer(bytes, room.data(), static_cast<LONG>(length));
  }
  return 0;
}
