// Throughput of the transfer coders (base64 and quoted-printable, both ways) over the
// attachment-sized inputs of the large workload, and of DecodeHeaderText over header values
// with encoded words and quoted strings.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Workloads.h"
#include "coders/CoderFactory.h"
#include "coders/EncodedWords.h"
#include "model/CISSHelper.h"

namespace {

// Each benchmark builds its input once, then times the same call over it again and again, copying
// the input inside the loop so that every pass starts afresh. The four coder benchmarks share
// RunCoder, which picks the coder by the type constants here and the call by Direction; the two
// header benchmarks call DecodeHeaderText directly. Throughput is reported in input bytes.
constexpr LONG kQuotedPrintable = 1;
constexpr LONG kBase64 = 2;
constexpr size_t kPartBytes = 1100000;

enum class Direction { kDecode, kEncode };

// The coder is made once, outside the timed loop, while both streams are new in each pass, so the
// copy into the input stream and the filling of the output stream are part of the measured time.
void RunCoder(benchmark::State& state, LONG type, Direction direction, const std::string& input) {
  std::unique_ptr<CMIMECode> coder = MakeTransferCoder(type);
  for (auto _ : state) {
    CISSHelper in;
    CISSHelper out;
    in.Write(input.data(), static_cast<ULONG>(input.size()), nullptr);
    if (direction == Direction::kDecode)
      coder->Decode(&in, &out);
    else
      coder->Encode(&in, &out);
    benchmark::DoNotOptimize(out.GetBuffer());
  }
  // Counts the bytes going in: decoding base64 reports about 1.5 MB per pass and encoding only 1.1
  // MB for the same data, so the two rates are not directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_Base64Decode(benchmark::State& state) {
  static const std::string input = bench::Base64Lines(bench::PseudoRandomBytes(kPartBytes, 1));
  RunCoder(state, kBase64, Direction::kDecode, input);
}
void BM_Base64Encode(benchmark::State& state) {
  static const std::string input = bench::PseudoRandomBytes(kPartBytes, 1);
  RunCoder(state, kBase64, Direction::kEncode, input);
}
void BM_QuotedPrintableDecode(benchmark::State& state) {
  static const std::string input = bench::QuotedPrintableText(kPartBytes);
  RunCoder(state, kQuotedPrintable, Direction::kDecode, input);
}
void BM_QuotedPrintableEncode(benchmark::State& state) {
  // Latin-1 text with long lines: most bytes stay, the rest become escapes and soft breaks.
  static const std::string input = [] {
    // The literal below is split after \xdf because a hex escape takes in every hex digit that
    // follows, and the e would join it.
    std::string text;
    while (text.size() < kPartBytes) text += "Gr\xfc\xdf" "e aus der Stadt, caf\xe9 = Ma\xdf und mehr. ";
    return text;
  }();
  RunCoder(state, kQuotedPrintable, Direction::kEncode, input);
}

void BM_DecodeHeaderText(benchmark::State& state) {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back(bench::EncodedWordLine(i));
    return lines;
  }();
  size_t bytes = 0;
  for (const std::string& v : values) bytes += v.size();
  for (auto _ : state) {
    for (const std::string& v : values) {
      // DecodeHeaderText gets a copy, so each pass starts from the undecoded value whatever the
      // call does to the string.
      std::string text = v;
      std::u16string wide;
      DecodeHeaderText(text, &wide);
      benchmark::DoNotOptimize(wide.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The To field of the large address-list workload, undecoded text of about 700 KB.
void BM_DecodeHeaderTextLongField(benchmark::State& state) {
  static const std::string input = bench::HugeAddressList(20000);
  for (auto _ : state) {
    std::string text = input;
    DecodeHeaderText(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHeaderText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeHeaderTextLongField)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
