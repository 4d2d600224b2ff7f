// Speed of the patch collection over real folder trees of 1,000 to 100,000
// entries, side by side with the least a scan of the same tree can cost (one
// plain walk that lists each folder once) and with the least the
// collection's own platform calls can cost.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "bench/report.h"
#include "bench/tree.h"
#include "bench/walks.h"
#include "collect/scan.h"
#include "platform/host/host_platform.h"

namespace {

const std::size_t kSizes[] = {1000, 10000, 100000};

// The trees live beside the binary unless PATCHLAUNCHER_BENCH_TREES names
// another folder; they are made on first use and kept for later runs.
std::string TreeBase() {
  if (const char* base = std::getenv("PATCHLAUNCHER_BENCH_TREES")) return base;
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string path(exe, n > 0 ? n : 0);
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

void TreeCounters(benchmark::State& state, const bench::Tree& tree) {
  using benchmark::Counter;
  state.counters["entries"] = static_cast<double>(tree.entries);
  state.counters["folders"] = static_cast<double>(tree.folders);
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
    bench::BaselineWalk(tree.root, &paths);
    found = paths.size();
    benchmark::DoNotOptimize(paths.data());
  }
  if (found != tree.patches) state.SkipWithError("the walk missed patches");
  TreeCounters(state, tree);
}

void BM_CallFloor(benchmark::State& state, std::size_t entries) {
  const bench::Tree& tree = TreeFor(entries);
  std::size_t folders = 0;
  for (auto _ : state) {
    folders = bench::CallFloorWalk(tree.root);
    benchmark::DoNotOptimize(folders);
  }
  if (folders != tree.folders + 1) state.SkipWithError("folders were missed");
  TreeCounters(state, tree);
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
  scan::NoTrace trace;
  scan::CollectPatches(patches, folder.c_str(), kPatchPattern, trace);
  const double n = std::max<double>(1, patches.size());
  state.counters["heap_B_per_patch"] = heap.LiveBytes() / n;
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
    scan::NoTrace trace;
    scan::CollectPatches(patches, folder.c_str(), kPatchPattern, trace);
    found = patches.size();
    benchmark::DoNotOptimize(&patches);
  }
  if (found != tree.patches) state.SkipWithError("the scan missed patches");
  TreeCounters(state, tree);
  HeapCounters(state, tree);
}

void Register() {
  for (std::size_t size : kSizes) {
    const std::string n = "/" + std::to_string(size);
    for (auto* b : {
             benchmark::RegisterBenchmark(("baseline_walk" + n).c_str(),
                                          BM_Baseline, size),
             benchmark::RegisterBenchmark(("call_floor" + n).c_str(),
                                          BM_CallFloor, size),
             benchmark::RegisterBenchmark(("collect_patches" + n).c_str(),
                                          BM_Collect, size),
         }) {
      b->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
