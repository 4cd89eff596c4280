// The message benchmarks over the five generated workloads: load only; load and read the main
// header fields; load, walk every part and Export it; load, change the Subject and save; ten
// threads loading at once against one; and, when GMime is there, its parse, parse-and-decode
// and subject-and-write of the same bytes in the same run. After the timed runs it prints our
// figure against GMime's with their ratio, the thread scaling, and the peak heap of each
// workload against its input size.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/HeapMeter.h"
#include "bench/Workloads.h"
#include "interface/Tessaravine.h"
#include "model/CISSHelper.h"
#include "model/CMimeDecoder.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"
#include "platform/ErrorInfo.h"

#if TV_BENCH_GMIME
#include "bench/GMimeRunner.h"
#endif

namespace {

struct Workload {
  const char* name;
  std::string bytes;
  bool withGMime = true;  // false: GMime is not run on it (one parse nested 10,000 deep)
};

const std::vector<Workload>& Workloads() {
  static const std::vector<Workload> all = {
      {"LargeMultipart", bench::LargeMultipart()},
      {"HeaderHeavy", bench::HeaderHeavy()},
      {"HugeAddressList", bench::HugeAddressList()},
      {"ManySmallFields", bench::ManySmallFields()},
      {"BareLfText", bench::BareLfText()},
      {"DeepEmbedded", bench::DeepEmbedded(), false},
  };
  return all;
}

// ---- Our side

CComPtr<IMimeDecoder> Load(CISSHelper& input) {
  CComObject<CMimeDecoder>* object = nullptr;
  if (FAILED(CComObject<CMimeDecoder>::CreateInstance(&object))) return nullptr;
  // From here the CComPtr holds the object, so the early return below releases it when the query
  // or the load fails.
  CComPtr<IMimeDecoder> decoder(object);
  // The same stream is loaded on every pass, and writing or reading it moves its position past the
  // bytes; without the rewind the next load would not start at the beginning.
  input.Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  CComQIPtr<IPersistStream> persist(decoder);
  if (!persist || FAILED(persist->Load(&input))) return nullptr;
  return decoder;
}

// Exports every leaf part; the exported bytes in total.
size_t ExportParts(IMimeBody* body) {
  LONG count = 0;
  body->get_Count(&count);
  // A body that counts no children is treated as a leaf, the root included; one with children adds
  // nothing of its own, only their totals.
  if (count == 0) {
    CISSHelper out;
    out.growFactor = 1;  // doubling, as GMime's memory stream grows
    VARIANT_BOOL ok = VARIANT_FALSE;
    body->Export(static_cast<IStream*>(&out), &ok);
    return out.GetSize();
  }
  size_t total = 0;
  for (LONG i = 0; i < count; ++i) {
    CComVariant part;
    if (FAILED(body->get_Item(i, &part)) || part.vt != VT_DISPATCH) continue;
    CComQIPtr<IMimeBody> child(part.pdispVal);
    if (child) total += ExportParts(child);
  }
  return total;
}

size_t LoadWalkExport(CISSHelper& input) {
  CComPtr<IMimeDecoder> decoder = Load(input);
  if (!decoder) return 0;
  CComVariant body;
  if (FAILED(decoder->get_Body(&body)) || body.vt != VT_DISPATCH) return 0;
  CComQIPtr<IMimeBody> root(body.pdispVal);
  return root ? ExportParts(root) : 0;
}

// Our load leaves most header fields as raw text until they are read; this reads the address
// fields, Subject and Date, so that the parse GMime does at once is done here too.
size_t LoadReadHeaders(CISSHelper& input) {
  CComPtr<IMimeDecoder> decoder = Load(input);
  if (!decoder) return 0;
  using Getter = HRESULT (IMimeDecoder::*)(VARIANT*);
  const Getter fields[] = {&IMimeDecoder::get_From, &IMimeDecoder::get_To, &IMimeDecoder::get_CC,
                           &IMimeDecoder::get_Subject, &IMimeDecoder::get_Date};
  size_t set = 0;
  for (Getter get : fields) {
    CComVariant value;
    if (SUCCEEDED((decoder->*get)(&value)) && value.vt != VT_EMPTY) ++set;
  }
  return set;
}

size_t LoadChangeSubjectSave(CISSHelper& input) {
  CComPtr<IMimeDecoder> decoder = Load(input);
  if (!decoder) return 0;
  decoder->put_Subject(CComVariant(u"Changed subject"));
  CISSHelper out;
  out.growFactor = 1;
  CComQIPtr<IPersistStream> persist(decoder);
  persist->Save(&out, TRUE);
  return out.GetSize();
}

// Saves a loaded message whose Subject changed (so that the writer writes it, rather than a
// verbatim copy going out) to a file; the file's size.
size_t SaveToFile(IMimeDecoder* decoder, const std::u16string& path) {
  decoder->put_Subject(CComVariant(u"Changed subject"));
  VARIANT_BOOL saved = VARIANT_FALSE;
  CComBSTR name(path.c_str());
  if (FAILED(decoder->SaveToFile(name, &saved)) || !saved) return 0;
  return 1;
}

std::u16string TempFile(const char* stem) {
  std::string path = "/tmp/tv-bench-" + std::string(stem) + "-" + std::to_string(::getpid()) + ".eml";
  return std::u16string(path.begin(), path.end());
}

// The calling thread's CPU time in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the step and reports, besides the time, the CPU time per item each thread spent, as
// the average over the threads: with perfect scaling it stays the same at 10 threads.
void RunCounted(benchmark::State& state, const std::function<size_t()>& step, size_t inputBytes) {
  double start = ThreadCpuMs();
  for (auto _ : state) benchmark::DoNotOptimize(step());
  double used = ThreadCpuMs() - start;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
  state.SetItemsProcessed(state.iterations());
  state.counters["cpu_ms_per_item"] = benchmark::Counter(
      state.iterations() ? used / static_cast<double>(state.iterations()) : 0.0,
      benchmark::Counter::kAvgThreads);
}

// Holds the bytes in a stream filled before timing starts. A stream has a single read position
// that Load moves, so it must not be shared between threads.
struct OurInput {
  explicit OurInput(const std::string& bytes) {
    stream.Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  }
  CISSHelper stream;
};

// ---- The benchmarks

using Step = std::function<size_t()>;

// One pass is one message, which is what makes items per second mean messages per second in
// PrintScaling. Bytes are counted by input size for both libraries, so their throughput figures
// compare directly.
void Run(benchmark::State& state, const Step& step, size_t inputBytes) {
  for (auto _ : state) benchmark::DoNotOptimize(step());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputBytes));
  state.SetItemsProcessed(state.iterations());
}

void RegisterOurs(const Workload& w) {
  size_t n = w.bytes.size();
  benchmark::RegisterBenchmark((std::string("Load/") + w.name).c_str(),
                               [&w, n](benchmark::State& state) {
                                 OurInput in(w.bytes);
                                 Run(state, [&] { return Load(in.stream) ? size_t{1} : 0; }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("LoadWalkExport/") + w.name).c_str(),
                               [&w, n](benchmark::State& state) {
                                 OurInput in(w.bytes);
                                 Run(state, [&] { return LoadWalkExport(in.stream); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("LoadReadHeaders/") + w.name).c_str(),
                               [&w, n](benchmark::State& state) {
                                 OurInput in(w.bytes);
                                 Run(state, [&] { return LoadReadHeaders(in.stream); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("LoadSubjectSave/") + w.name).c_str(),
                               [&w, n](benchmark::State& state) {
                                 OurInput in(w.bytes);
                                 Run(state, [&] { return LoadChangeSubjectSave(in.stream); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  // Every thread loads its own copy; items per second summed over the threads, and the CPU
  // time per load of each thread.
  benchmark::RegisterBenchmark((std::string("LoadThreads/") + w.name).c_str(),
                               [&w, n](benchmark::State& state) {
                                 OurInput in(w.bytes);
                                 RunCounted(state, [&] { return Load(in.stream) ? size_t{1} : 0; }, n);
                               })
      ->Threads(1)
      ->Threads(10)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

#if TV_BENCH_GMIME
void RegisterGMime(const Workload& w) {
  size_t n = w.bytes.size();
  auto input = std::make_shared<bench::GMimeInput>(w.bytes);
  benchmark::RegisterBenchmark((std::string("GMimeParse/") + w.name).c_str(),
                               [input, n](benchmark::State& state) {
                                 Run(state, [&] { return input->Parse(); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("GMimeParseDecode/") + w.name).c_str(),
                               [input, n](benchmark::State& state) {
                                 Run(state, [&] { return input->ParseAndDecode(); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("GMimeSubjectWrite/") + w.name).c_str(),
                               [input, n](benchmark::State& state) {
                                 Run(state, [&] { return input->ParseChangeSubjectWrite(); }, n);
                               })
      ->Unit(benchmark::kMillisecond);
  // The control of our thread scaling: GMime's parse at 1 and 10 threads.
  benchmark::RegisterBenchmark((std::string("GMimeParseThreads/") + w.name).c_str(),
                               [input, n](benchmark::State& state) {
                                 RunCounted(state, [&] { return input->Parse(); }, n);
                               })
      ->Threads(1)
      ->Threads(10)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}
#endif

// A whole message saved to a file at 1, 10 and 100 MB: ours through SaveToFile, GMime's
// through its file stream; each message loaded once outside the timing.
void RegisterSaves() {
  for (size_t megabytes : {1, 10, 100}) {
    std::string name = std::to_string(megabytes) + "MB";
    auto bytes = std::make_shared<std::string>(bench::MultipartOfSize(megabytes << 20));
    benchmark::RegisterBenchmark(("SaveToFile/" + name).c_str(),
                                 [bytes](benchmark::State& state) {
                                   OurInput in(*bytes);
                                   CComPtr<IMimeDecoder> decoder = Load(in.stream);
                                   std::u16string path = TempFile("save");
                                   Run(state, [&] { return SaveToFile(decoder, path); }, bytes->size());
                                   std::remove(std::string(path.begin(), path.end()).c_str());
                                 })
        ->Unit(benchmark::kMillisecond);
#if TV_BENCH_GMIME
    benchmark::RegisterBenchmark(("GMimeWriteFile/" + name).c_str(),
                                 [bytes](benchmark::State& state) {
                                   bench::GMimeInput input(*bytes);
                                   std::u16string wide = TempFile("gmime");
                                   std::string path(wide.begin(), wide.end());
                                   Run(state, [&] { return input.WriteToFile(path); }, bytes->size());
                                   std::remove(path.c_str());
                                 })
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

// ---- The summary after the timed runs

// Keeps each run's real time per iteration (ms) and items per second, by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      milliseconds[name] = run.GetAdjustedRealTime() *
                           benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) itemsPerSecond[name] = rate->second;
      auto cpu = run.counters.find("cpu_ms_per_item");
      if (cpu != run.counters.end()) cpuPerItem[name] = cpu->second;
    }
  }
  std::map<std::string, double> milliseconds;
  std::map<std::string, double> itemsPerSecond;
  std::map<std::string, double> cpuPerItem;
};

double Find(const std::map<std::string, double>& table, const std::string& name) {
  auto it = table.find(name);
  return it == table.end() ? 0.0 : it->second;
}

void PrintComparison(const CollectingReporter& r) {
  std::printf("\n%-16s %-28s %12s %12s %8s\n", "workload", "ours / GMime", "ours ms",
              "GMime ms", "ratio");
  // Each row holds our name prefix, GMime's and the label. GMimeParse serves two rows because our
  // plain load does less of the header work than the load that also reads fields.
  const char* pairs[][3] = {{"Load", "GMimeParse", "load / parse"},
                            {"LoadReadHeaders", "GMimeParse", "load+headers / parse"},
                            {"LoadWalkExport", "GMimeParseDecode", "load+export / parse+decode"},
                            {"LoadSubjectSave", "GMimeSubjectWrite", "subject+save / +write"}};
  for (const Workload& w : Workloads()) {
    for (const auto& pair : pairs) {
      double ours = Find(r.milliseconds, std::string(pair[0]) + "/" + w.name);
      double theirs = Find(r.milliseconds, std::string(pair[1]) + "/" + w.name);
      if (ours == 0.0) continue;
      // Without a GMime time there is no ratio, so ours is printed alone. With both, 12 ms against
      // 8 ms prints 1.50x: above 1 means ours is slower.
      if (theirs == 0.0)
        std::printf("%-16s %-28s %12.3f %12s %8s\n", w.name, pair[2], ours, "-", "-");
      else
        std::printf("%-16s %-28s %12.3f %12.3f %7.2fx\n", w.name, pair[2], ours, theirs,
                    ours / theirs);
    }
  }
}

void PrintScaling(const CollectingReporter& r) {
  std::printf("\n%-16s %14s %14s %9s\n", "workload", "1 thread /s", "10 threads /s", "scaling");
  for (const Workload& w : Workloads()) {
    std::string base = std::string("LoadThreads/") + w.name + "/real_time";
    double one = Find(r.itemsPerSecond, base + "/threads:1");
    double ten = Find(r.itemsPerSecond, base + "/threads:10");
    if (one == 0.0 || ten == 0.0) continue;
    std::printf("%-16s %14.1f %14.1f %8.2fx\n", w.name, one, ten, ten / one);
  }
  // CPU time per load at 1 and 10 threads; scaling = 10 x (CPU at 1) / (CPU at 10).
  std::printf("\n%-16s %-8s %14s %14s %9s\n", "workload", "side", "cpu ms @1", "cpu ms @10",
              "scaling");
  for (const Workload& w : Workloads()) {
    for (const char* side : {"LoadThreads", "GMimeParseThreads"}) {
      std::string base = std::string(side) + "/" + w.name + "/real_time";
      double one = Find(r.cpuPerItem, base + "/threads:1");
      double ten = Find(r.cpuPerItem, base + "/threads:10");
      if (one == 0.0 || ten == 0.0) continue;
      std::printf("%-16s %-8s %14.3f %14.3f %8.2fx\n", w.name,
                  side[0] == 'G' ? "GMime" : "ours", one, ten, 10.0 * one / ten);
    }
  }
}

void PrintSaves(const CollectingReporter& r) {
  std::printf("\n%-10s %12s %12s %8s\n", "save", "ours ms", "GMime ms", "ratio");
  for (const char* size : {"1MB", "10MB", "100MB"}) {
    double ours = Find(r.milliseconds, std::string("SaveToFile/") + size);
    double theirs = Find(r.milliseconds, std::string("GMimeWriteFile/") + size);
    if (ours == 0.0) continue;
    if (theirs == 0.0)
      std::printf("%-10s %12.2f %12s %8s\n", size, ours, "-", "-");
    else
      std::printf("%-10s %12.2f %12.2f %7.2fx\n", size, ours, theirs, ours / theirs);
  }
}

size_t PeakOf(const std::function<void()>& step) {
  step();  // once unmetered, so that first-use caches do not count
  bench::HeapMeter meter;
  step();
  return meter.Peak();
}

// Also the bytes each side's export or decode gives, so that the two can be seen doing the
// same work.
void PrintPeakMemory() {
  std::printf("\n%-16s %10s %14s %14s %14s %14s %11s %11s\n", "peak heap", "input MB", "load",
              "load+export", "GMime parse", "GMime decode", "export KB", "decode KB");
  for (const Workload& w : Workloads()) {
    double mb = static_cast<double>(w.bytes.size()) / (1 << 20);
    // Filled before any metering, so our copy of the input is not part of the peak.
    OurInput in(w.bytes);
    size_t load = PeakOf([&] { Load(in.stream); });
    size_t exported = 0;
    size_t walk = PeakOf([&] { exported = LoadWalkExport(in.stream); });
    // One printf takes up to four cells, so each call writes to the next of eight static buffers;
    // with a single one all columns would show the text written last. A 15 MB peak for a 10 MB
    // input reads 15.0 MB and 1.5x.
    auto cell = [&](size_t peak) {
      static char text[8][32];
      static int next = 0;
      char* out = text[next++ % 8];
      std::snprintf(out, 32, "%.1f MB %4.1fx", static_cast<double>(peak) / (1 << 20),
                    static_cast<double>(peak) / static_cast<double>(w.bytes.size()));
      return out;
    };
#if TV_BENCH_GMIME
    bench::GMimeInput gin(w.bytes);
    size_t parse = PeakOf([&] { gin.Parse(); });
    size_t decoded = 0;
    size_t decode = PeakOf([&] { decoded = gin.ParseAndDecode(); });
    std::printf("%-16s %10.2f %14s %14s %14s %14s %11zu %11zu\n", w.name, mb, cell(load),
                cell(walk), cell(parse), cell(decode), exported >> 10, decoded >> 10);
#else
    std::printf("%-16s %10.2f %14s %14s %14s %14s %11zu %11s\n", w.name, mb, cell(load),
                cell(walk), "-", "-", exported >> 10, "-");
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // --no_peak skips the peak-heap table, for profiling one benchmark alone.
  bool peak = true;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--no_peak") peak = false;
  for (const Workload& w : Workloads()) {
    RegisterOurs(w);
#if TV_BENCH_GMIME
    if (w.withGMime) RegisterGMime(w);
#endif
  }
  RegisterSaves();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparison(reporter);
  PrintScaling(reporter);
  PrintSaves(reporter);
  if (peak) PrintPeakMemory();
  SetErrorInfo(0, nullptr);
  benchmark::Shutdown();
  return 0;
}
