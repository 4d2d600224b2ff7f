// Speed and memory of the preview's registry export reader, side by side
// with a plain read of the same file (the same chunks, line ends counted
// with memchr): generated exports shaped like a whole HKLM\SOFTWARE (9 MB and
// 200 MB in UTF-16LE, 9 MB as REGEDIT4) and a real export when
// PATCHLAUNCHER_BENCH_EXPORT names one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/export_file.h"
#include "bench/heap_count.h"
#include "regexport/registry_export.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr double kGoal = 3.0;

// Keys that a fresh Wine prefix has in both views, so that the real export's
// reading finds something as well.
const char16_t* const kRealKeys[] = {
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion"};

struct Source {
  std::string name;
  bench::ExportFile file;
  bool real = false;
  // A hostile shape, read as the preview reads: only the values it wants,
  // 261 bytes of each. It must end in a reading or a fault, in bounded
  // memory.
  bool hostile = false;
};

// How much the preview keeps of each value that the launcher reads.
constexpr std::size_t kPreviewValueBytes = 261;
constexpr double kHeapGoal = 16e6;

// Beside the binary unless PATCHLAUNCHER_BENCH_EXPORTS names another folder.
std::string ExportBase() {
  if (const char* base = std::getenv("PATCHLAUNCHER_BENCH_EXPORTS")) {
    return base;
  }
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string path(exe, n > 0 ? n : 0);
  return path.substr(0, path.rfind('/')) + "/exports";
}

std::vector<std::u16string> WantedFor(const Source& source) {
  std::vector<std::u16string> wanted = bench::ExportWantedKeys();
  if (source.real) {
    wanted.insert(wanted.end(), std::begin(kRealKeys), std::end(kRealKeys));
  }
  return wanted;
}

// Reads the file in chunks of the buffer's size, giving each to take.
template <class Take>
bool ReadChunks(const std::string& path, std::vector<std::uint8_t>& buffer,
                Take take) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ssize_t n = 0;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
    take(buffer.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return n == 0;
}

std::size_t CountLineEnds(const std::uint8_t* at, std::size_t count) {
  std::size_t lines = 0;
  const std::uint8_t* end = at + count;
  while (const void* hit = std::memchr(at, '\n', end - at)) {
    ++lines;
    at = static_cast<const std::uint8_t*>(hit) + 1;
  }
  return lines;
}

void FileCounters(benchmark::State& state, const Source& source) {
  const double bytes = static_cast<double>(source.file.bytes);
  state.counters["MB"] = bytes / 1e6;
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PlainRead(benchmark::State& state, const Source* source) {
  std::vector<std::uint8_t> buffer(kChunk);
  std::size_t lines = 0;
  bool read = true;
  for (auto _ : state) {
    lines = 0;
    read = ReadChunks(source->file.path, buffer,
                      [&lines](const std::uint8_t* at, std::size_t n) {
                        lines += CountLineEnds(at, n);
                      });
    benchmark::DoNotOptimize(lines);
  }
  if (!read) state.SkipWithError("cannot read the file");
  FileCounters(state, *source);
  state.counters["lines"] = static_cast<double>(lines);
}

struct Reading {
  bool ok = false;
  std::string fault;
  std::size_t keys = 0, values = 0;
  bool wow = false;
};

Reading ReadExport(const Source& source, std::vector<std::uint8_t>& buffer) {
  RegistryExportReader reader =
      source.hostile
          ? RegistryExportReader(WantedFor(source), bench::ExportWantedValues(),
                                 kPreviewValueBytes)
          : RegistryExportReader(WantedFor(source));
  ReadChunks(
      source.file.path, buffer,
      [&reader](const std::uint8_t* at, std::size_t n) { reader.Feed(at, n); });
  Reading r;
  r.ok = reader.Finish();
  if (!r.ok) {
    r.fault = "line " + std::to_string(reader.errorLine()) + ": " +
              reader.errorMessage();
  }
  r.keys = reader.contents().keys.size();
  for (const auto& [folded, key] : reader.contents().keys) {
    r.values += key.values.size();
  }
  r.wow = reader.contents().hasWow6432Node;
  return r;
}

// One reading more, untimed, with the heap counted; the chunk buffer is the
// caller's, so what is counted is the reader's own.
void HeapCounters(benchmark::State& state, const Source& source,
                  std::vector<std::uint8_t>& buffer) {
  bench::HeapCount heap;
  ReadExport(source, buffer);
  state.counters["peak_heap_B"] = static_cast<double>(heap.PeakBytes());
  state.counters["allocs"] = static_cast<double>(heap.Allocations());
}

// A generated file holds every wanted key with its values; a real one must
// at least read, and a 64-bit prefix's has its 32-bit view.
std::string Check(const Source& source, const Reading& r) {
  if (source.hostile) return "";  // a reading or a fault: either is an answer
  if (!r.ok) return r.fault;
  if (!source.real && (r.keys != bench::ExportWantedKeys().size() ||
                       r.values != bench::ExportWantedValueCount() || !r.wow)) {
    return "the reader missed wanted keys or values";
  }
  if (source.real && r.keys == 0) return "no wanted key found";
  return "";
}

void BM_Reader(benchmark::State& state, const Source* source) {
  std::vector<std::uint8_t> buffer(kChunk);
  Reading r;
  for (auto _ : state) {
    r = ReadExport(*source, buffer);
    benchmark::DoNotOptimize(r.keys);
  }
  const std::string fault = Check(*source, r);
  if (!fault.empty()) state.SkipWithError(fault.c_str());
  FileCounters(state, *source);
  state.counters["keys"] = static_cast<double>(r.keys);
  state.counters["values"] = static_cast<double>(r.values);
  state.counters["wow6432node"] = r.wow ? 1 : 0;
  state.counters["fault"] = r.ok ? 0 : 1;
  HeapCounters(state, *source, buffer);
}

// The console report with a closing table of the reader's time over the
// plain read's, medians when there are repetitions.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(1) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) Take(run);
  }

  void Finalize() override;

 private:
  struct Figures {
    double mb = 0, plainMs = 0, readerMs = 0, peakHeap = 0;
  };

  void Take(const Run& run) {
    const bool counts = run.run_type == Run::RT_Iteration
                            ? run.repetitions <= 1
                            : run.aggregate_name == "median";
    if (!counts || run.error_occurred) return;
    const std::string& name = run.run_name.function_name;
    const std::size_t slash = name.find('/');
    Figures& f = figures_[name.substr(slash + 1)];
    const double ms =
        run.GetAdjustedRealTime() *
        benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
        benchmark::GetTimeUnitMultiplier(run.time_unit);
    f.mb = run.counters.at("MB");
    if (name.rfind("plain_read", 0) == 0) {
      f.plainMs = ms;
    } else {
      f.readerMs = ms;
      f.peakHeap = run.counters.at("peak_heap_B");
    }
  }

  std::map<std::string, Figures> figures_;
};

void Reporter::Finalize() {
  std::FILE* out = stdout;
  std::fflush(out);
  std::fprintf(out, "\n%-22s %8s %10s %10s %7s %10s\n", "file", "MB",
               "plain ms", "reader ms", "ratio", "peak heap");
  double worst = 0, heap = 0;
  for (const auto& [name, f] : figures_) {
    if (f.plainMs <= 0 || f.readerMs <= 0) continue;
    const double ratio = f.readerMs / f.plainMs;
    if (name.rfind("hostile_", 0) != 0) worst = std::max(worst, ratio);
    heap = std::max(heap, f.peakHeap);
    std::fprintf(out, "%-22s %8.1f %10.2f %10.2f %7.2f %8.0f B\n", name.c_str(),
                 f.mb, f.plainMs, f.readerMs, ratio, f.peakHeap);
  }
  if (worst > 0) {
    std::fprintf(out, "\nreader at most %.1fx the plain read: %.2fx, %s\n",
                 kGoal, worst, worst <= kGoal ? "met" : "MISSED");
    std::fprintf(out, "peak heap at most %.0f MB for any file: %.2f MB, %s\n",
                 kHeapGoal / 1e6, heap / 1e6,
                 heap <= kHeapGoal ? "met" : "MISSED");
  }
  std::fflush(out);
}

std::vector<Source> Sources() {
  const std::string base = ExportBase();
  std::cerr << "exports in " << base << " (made once)\n";
  using bench::ExportEncoding;
  std::vector<Source> sources = {
      {"software_9MB_utf16",
       bench::ExportOfSize(base, "software_9MB_utf16", 9400000,
                           ExportEncoding::kUtf16)},
      {"software_200MB_utf16",
       bench::ExportOfSize(base, "software_200MB_utf16", 200000000,
                           ExportEncoding::kUtf16)},
      {"software_9MB_regedit4",
       bench::ExportOfSize(base, "software_9MB_regedit4", 9400000,
                           ExportEncoding::kAnsi)}};
  for (const auto& [name, shape] :
       {std::pair{"hostile_value_line_150MB", bench::Hostile::kLongValueLine},
        std::pair{"hostile_key_line_300MB", bench::Hostile::kLongKeyLine},
        std::pair{"hostile_3M_values_regedit4", bench::Hostile::kManyValues}}) {
    Source source{name, bench::HostileExport(base, name, shape)};
    source.hostile = true;
    sources.push_back(source);
  }
  if (const char* real = std::getenv("PATCHLAUNCHER_BENCH_EXPORT")) {
    Source source{"real_export", {real}, true};
    std::vector<std::uint8_t> buffer(kChunk);
    ReadChunks(real, buffer, [&source](const std::uint8_t*, std::size_t n) {
      source.file.bytes += n;
    });
    sources.push_back(source);
  }
  return sources;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static const std::vector<Source> sources = Sources();
  for (const Source& source : sources) {
    for (auto* b :
         {benchmark::RegisterBenchmark(("plain_read/" + source.name).c_str(),
                                       BM_PlainRead, &source),
          benchmark::RegisterBenchmark(("export_reader/" + source.name).c_str(),
                                       BM_Reader, &source)}) {
      b->UseRealTime()->Unit(benchmark::kMillisecond);
    }
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
