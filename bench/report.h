// The console report of the collection benchmark: every run in the order the
// benchmarks were registered, the ratios of the collection to its two
// reference scans, and a summary of the figures at the end.
#ifndef PATCHLAUNCHER_BENCH_REPORT_H_
#define PATCHLAUNCHER_BENCH_REPORT_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <vector>

namespace bench {

// The figures of one tree size; times are of one scan of the whole tree.
struct Figures {
  double entries = 0, folders = 0;
  double baselineNs = 0, floorNs = 0, collectNs = 0;
  double heapPerPatch = 0, allocsPerEntry = 0;
};

// Runs may come in any order (random interleaving, repetitions), so they are
// held until the end. With repetitions only the medians make the figures.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  void Take(const Run& run);
  void AddRatios(Run* run) const;
  void PrintSummary() const;

  std::vector<std::vector<Run>> groups_;
  std::map<std::size_t, Figures> figures_;
};

}  // namespace bench

#endif  // PATCHLAUNCHER_BENCH_REPORT_H_
