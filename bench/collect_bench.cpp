// Speed of the patch collection over real folder trees of 1,000 to 100,000
// entries, side by side with the least a scan of the same tree can cost: one
// plain recursive walk that lists each folder once and matches the names.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "bench/tree.h"
#include "collect/collect_patches.h"
#include "platform/host/host_platform.h"

namespace {

const std::size_t kSizes[] = {1000, 10000, 100000};

// --- The baseline walk -----------------------------------------------------

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// "*.exe" with ASCII case folded: what the pattern asks of these names.
bool EndsWithExe(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 4 || name[n - 4] != '.') return false;
  const char* e = name + n - 3;
  return (e[0] | 0x20) == 'e' && (e[1] | 0x20) == 'x' && (e[2] | 0x20) == 'e';
}

// The directory bit from the listing, and from stat only where the listing
// cannot tell (a link, or a file system without types).
bool IsFolder(const std::string& folder, const dirent* d) {
  if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) {
    return d->d_type == DT_DIR;
  }
  struct stat st {};
  const std::string path = folder + "/" + d->d_name;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Lists folder once, keeps the paths of the matching files and walks into
// each sub-folder. No order, no path limit: nothing a real scan could skip.
void Walk(const std::string& folder, std::vector<std::string>* found) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* d = readdir(dir)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    if (IsFolder(folder, d)) {
      Walk(folder + "/" + d->d_name, found);
    } else if (EndsWithExe(d->d_name)) {
      found->push_back(folder + "/" + d->d_name);
    }
  }
  closedir(dir);
}

// --- The benchmarks --------------------------------------------------------

std::string TreeBase() {
  if (const char* base = std::getenv("PATCHLAUNCHER_BENCH_TREES")) return base;
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path(exe, n > 0 ? n : 0);
  return path.substr(0, path.rfind('/')) + "/trees";
}

const bench::Tree& TreeFor(std::size_t entries) {
  static std::map<std::size_t, bench::Tree> trees;
  auto it = trees.find(entries);
  if (it == trees.end()) {
    it = trees.emplace(entries, bench::TreeOfSize(TreeBase(), entries)).first;
  }
  return it->second;
}

void PerEntry(benchmark::State& state, const bench::Tree& tree,
              std::size_t found) {
  using benchmark::Counter;
  state.counters["entries"] = static_cast<double>(tree.entries);
  state.counters["found"] = static_cast<double>(found);
  // Seconds per entry, shown in ns.
  state.counters["per_entry"] =
      Counter(static_cast<double>(tree.entries),
              Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void BM_Baseline(benchmark::State& state, std::size_t entries) {
  const bench::Tree& tree = TreeFor(entries);
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<std::string> paths;
    Walk(tree.root, &paths);
    found = paths.size();
    benchmark::DoNotOptimize(paths.data());
  }
  if (found != tree.patches) state.SkipWithError("the walk missed patches");
  PerEntry(state, tree, found);
}

std::u16string StartFolder(const bench::Tree& tree) {
  return host::ToWindowsPath(tree.root) + u"\\";
}

// One scan more, untimed, with the heap counted: what the list holds once the
// scan is over, and what the scan allocated on its way.
void HeapCounters(benchmark::State& state, const bench::Tree& tree) {
  const std::u16string folder = StartFolder(tree);
  PatchList patches;
  bench::HeapCount heap;
  CollectPatches(patches, folder.c_str(), u"*.exe");
  const double held = static_cast<double>(heap.LiveBytes());
  const double n = std::max<double>(1, patches.size());
  state.counters["heap_B_per_patch"] = held / n;
  state.counters["peak_heap_B"] = static_cast<double>(heap.PeakBytes());
  state.counters["allocs_per_entry"] =
      static_cast<double>(heap.Allocations()) / tree.entries;
}

void BM_Collect(benchmark::State& state, std::size_t entries) {
  const bench::Tree& tree = TreeFor(entries);
  const std::u16string folder = StartFolder(tree);
  host::Reset();
  std::size_t found = 0;
  for (auto _ : state) {
    PatchList patches;
    CollectPatches(patches, folder.c_str(), u"*.exe");
    found = patches.size();
    benchmark::DoNotOptimize(&patches);
  }
  if (found != tree.patches) state.SkipWithError("the scan missed patches");
  PerEntry(state, tree, found);
  HeapCounters(state, tree);
}

// --- Ratio and summary -----------------------------------------------------

struct Figures {
  double baselineNs = 0, collectNs = 0;  // per scan of the whole tree
  double entries = 0, heapPerPatch = 0;
};

// Adds "x_baseline" to each collection run (the baseline of its size runs
// just before it) and keeps the figures for the summary. With repetitions
// only the medians count.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void PrintSummary() const;

 private:
  void Take(Run* run);
  std::map<std::size_t, Figures> figures_;
};

std::size_t SizeOf(const benchmark::BenchmarkReporter::Run& run) {
  const auto it = run.counters.find("entries");
  return it == run.counters.end() ? 0 : static_cast<std::size_t>(it->second);
}

void Reporter::Take(Run* run) {
  const bool counts = run->run_type == Run::RT_Iteration
                          ? run->repetitions <= 1
                          : run->aggregate_name == "median";
  if (run->error_occurred || !counts) return;
  Figures& f = figures_[SizeOf(*run)];
  const double ns = run->GetAdjustedRealTime() *
                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run->time_unit);
  f.entries = static_cast<double>(SizeOf(*run));
  if (run->run_name.function_name.find("baseline") != std::string::npos) {
    f.baselineNs = ns;
    return;
  }
  f.collectNs = ns;
  f.heapPerPatch = run->counters["heap_B_per_patch"];
  if (f.baselineNs > 0) run->counters["x_baseline"] = ns / f.baselineNs;
}

void Reporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown = runs;
  for (Run& run : shown) Take(&run);
  ConsoleReporter::ReportRuns(shown);
}

void Reporter::PrintSummary() const {
  std::printf("\n%9s %14s %14s %8s %14s\n", "entries", "baseline ns/e",
              "collect ns/e", "ratio", "heap B/patch");
  double low = 0, high = 0;
  for (const auto& [size, f] : figures_) {
    if (f.baselineNs <= 0 || f.collectNs <= 0) continue;
    const double perEntry = f.collectNs / f.entries;
    std::printf("%9zu %14.1f %14.1f %8.2f %14.1f\n", size,
                f.baselineNs / f.entries, perEntry, f.collectNs / f.baselineNs,
                f.heapPerPatch);
    low = low == 0 ? perEntry : std::min(low, perEntry);
    high = std::max(high, perEntry);
  }
  if (low > 0) {
    std::printf("collect ns/entry, largest over smallest: %.2f\n", high / low);
  }
}

void Register() {
  for (std::size_t size : kSizes) {
    const std::string n = std::to_string(size);
    benchmark::RegisterBenchmark(("baseline_walk/" + n).c_str(), BM_Baseline,
                                 size)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("collect_patches/" + n).c_str(), BM_Collect,
                                 size)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
