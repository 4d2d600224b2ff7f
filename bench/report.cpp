// The report of the collection benchmark: ratios as counters of the runs,
// and the summary table with the goals set for the collection.

#include "bench/report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace bench {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

enum class Kind { kBaseline, kFloor, kCollect, kOther };

Kind KindOf(const Run& run) {
  const std::string& name = run.run_name.function_name;
  if (name.rfind("baseline_walk", 0) == 0) return Kind::kBaseline;
  if (name.rfind("call_floor", 0) == 0) return Kind::kFloor;
  if (name.rfind("collect_patches", 0) == 0) return Kind::kCollect;
  return Kind::kOther;
}

bool Counts(const Run& run) {
  if (run.error_occurred) return false;
  return run.run_type == Run::RT_Iteration ? run.repetitions <= 1
                                           : run.aggregate_name == "median";
}

double Counter(const Run& run, const char* name) {
  const auto it = run.counters.find(name);
  return it == run.counters.end() ? 0 : static_cast<double>(it->second);
}

double Nanoseconds(const Run& run) {
  return run.GetAdjustedRealTime() *
         benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
         benchmark::GetTimeUnitMultiplier(run.time_unit);
}

std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

// Counters inline rather than in a table, which would repeat its header for
// every change of counters; colour only on a terminal.
Reporter::Reporter() : ConsoleReporter(isatty(1) ? OO_Color : OO_None) {}

void Reporter::ReportRuns(const std::vector<Run>& runs) {
  groups_.push_back(runs);
  if (!runs.empty()) std::cerr << "  ran " << runs[0].benchmark_name() << "\n";
}

void Reporter::Take(const Run& run) {
  if (!Counts(run)) return;
  Figures& f = figures_[static_cast<std::size_t>(Counter(run, "entries"))];
  f.entries = Counter(run, "entries");
  f.folders = Counter(run, "folders");
  switch (KindOf(run)) {
    case Kind::kBaseline:
      f.baselineNs = Nanoseconds(run);
      break;
    case Kind::kFloor:
      f.floorNs = Nanoseconds(run);
      break;
    case Kind::kCollect:
      f.collectNs = Nanoseconds(run);
      f.heapPerPatch = Counter(run, "heap_B_per_patch");
      f.allocsPerEntry = Counter(run, "allocs_per_entry");
      break;
    case Kind::kOther:
      break;
  }
}

void Reporter::AddRatios(Run* run) const {
  const Kind kind = KindOf(*run);
  if (!Counts(*run) || (kind != Kind::kCollect && kind != Kind::kFloor)) return;
  const auto it =
      figures_.find(static_cast<std::size_t>(Counter(*run, "entries")));
  if (it == figures_.end()) return;
  const double ns = Nanoseconds(*run);
  if (it->second.baselineNs > 0) {
    run->counters["x_baseline"] = ns / it->second.baselineNs;
  }
  if (kind == Kind::kCollect && it->second.floorNs > 0) {
    run->counters["x_floor"] = ns / it->second.floorNs;
  }
}

void Reporter::Finalize() {
  for (const auto& group : groups_) {
    for (const Run& run : group) Take(run);
  }
  std::stable_sort(groups_.begin(), groups_.end(),
                   [](const std::vector<Run>& a, const std::vector<Run>& b) {
                     return a.front().family_index < b.front().family_index;
                   });
  for (std::vector<Run>& group : groups_) {
    for (Run& run : group) AddRatios(&run);
    ConsoleReporter::ReportRuns(group);
  }
  PrintSummary();
}

void Reporter::PrintSummary() const {
  std::FILE* out = stdout;
  std::fflush(out);
  std::fprintf(out, "\n%8s %7s | %9s %9s %9s | %7s %7s %7s | %8s %8s\n",
               "entries", "folders", "walk", "floor", "collect", "c/walk",
               "c/floor", "f/walk", "heap B", "allocs");
  std::fprintf(out, "%8s %7s | %29s | %23s | %8s %8s\n", "", "",
               "ns per entry, one scan", "ratios", "/patch", "/entry");
  double low = 0, high = 0, largest = 0, ratioAtLargest = 0;
  for (const auto& [size, f] : figures_) {
    if (f.baselineNs <= 0 || f.floorNs <= 0 || f.collectNs <= 0) continue;
    const double perEntry = f.collectNs / f.entries;
    std::fprintf(out,
                 "%8zu %7.0f | %9.1f %9.1f %9.1f | %7.2f %7.2f %7.2f | %8.1f "
                 "%8.2f\n",
                 size, f.folders, f.baselineNs / f.entries,
                 f.floorNs / f.entries, perEntry, f.collectNs / f.baselineNs,
                 f.collectNs / f.floorNs, f.floorNs / f.baselineNs,
                 f.heapPerPatch, f.allocsPerEntry);
    low = low == 0 ? perEntry : std::min(low, perEntry);
    high = std::max(high, perEntry);
    if (f.entries > largest) {
      largest = f.entries;
      ratioAtLargest = f.collectNs / f.baselineNs;
    }
  }
  if (low <= 0) return;
  std::fprintf(out,
               "\ncollect at %.0f entries: %.2fx the walk (goal 1.5x): %s\n",
               largest, ratioAtLargest, Verdict(ratioAtLargest <= 1.5).c_str());
  std::fprintf(out,
               "collect ns per entry, largest over smallest: %.2f (goal 1.20): "
               "%s\n",
               high / low, Verdict(high / low <= 1.2).c_str());
  std::fflush(out);
}

}  // namespace bench
