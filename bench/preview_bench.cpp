// Speed of the preview over a package of 1,000 to 100,000 entries, side by
// side with the launcher's own collection of the same package: both scans
// (the edition folder, then Common) against the whole plan (the registry
// snapshot from an export, the same scans with their findings, every gate,
// and the JSON document).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/tree.h"
#include "collect/scan.h"
#include "platform/host/host_platform.h"
#include "preview/plan.h"
#include "preview/report.h"
#include "probe/edition.h"

namespace {

const std::size_t kSizes[] = {1000, 10000, 100000};

std::string Beside(const std::string& name) {
  if (const char* base = std::getenv("PATCHLAUNCHER_BENCH_TREES")) {
    return std::string(base) + "/" + name;
  }
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string path(exe, n > 0 ? n : 0);
  return path.substr(0, path.rfind('/')) + "/trees/" + name;
}

// A package whose x64 folder is the tree of that size (a link to the
// collection benchmark's tree), with an empty Common folder, and an export
// of a machine with the 64-bit edition.
struct Package {
  std::u16string folder;  // Windows form, ending in a backslash
  std::u16string registry;
  std::size_t entries = 0, patches = 0;
};

const Package& PackageOf(std::size_t entries) {
  static std::map<std::size_t, Package> packages;
  auto it = packages.find(entries);
  if (it != packages.end()) return it->second;
  const bench::Tree tree = bench::TreeOfSize(Beside(""), entries);
  const std::string root = Beside("package-" + std::to_string(entries));
  std::filesystem::create_directories(root + "/Common");
  // The launcher starts at the edition folder's path: a link there is
  // never listed, so it costs nothing more than the folder itself.
  if (!std::filesystem::exists(root + "/x64")) {
    std::filesystem::create_directory_symlink(tree.root, root + "/x64");
  }
  const std::string reg = root + ".reg";
  std::ofstream(reg) << "REGEDIT4\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"
                        "\"Install Version\"=\"21.0\"\r\n";
  Package package{host::ToWindowsPath(root) + u"\\", host::ToWindowsPath(reg),
                  tree.entries, tree.patches};
  return packages.emplace(entries, package).first->second;
}

void Counters(benchmark::State& state, const Package& package) {
  using benchmark::Counter;
  state.counters["entries"] = static_cast<double>(package.entries);
  state.counters["per_entry"] =
      Counter(static_cast<double>(package.entries),
              Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void BM_Collection(benchmark::State& state, std::size_t entries) {
  const Package& package = PackageOf(entries);
  host::Reset();
  char16_t folder[260];
  std::size_t found = 0;
  for (auto _ : state) {
    PatchList patches;
    for (const char16_t* name : {kX64Folder, kCommonFolder}) {
      if (FormPatchFolder(package.folder.c_str(), name, folder)) {
        scan::NoTrace trace;
        scan::CollectPatches(patches, folder, kPatchPattern, trace);
      }
    }
    found = patches.size();
    benchmark::DoNotOptimize(&patches);
  }
  if (found != package.patches) state.SkipWithError("patches were missed");
  Counters(state, package);
}

void BM_Preview(benchmark::State& state, std::size_t entries) {
  const Package& package = PackageOf(entries);
  host::Reset();
  std::size_t found = 0;
  for (auto _ : state) {
    Plan plan;
    std::u16string error;
    if (!MakePlan({package.folder, package.registry, 64}, &plan, &error)) {
      state.SkipWithError("no plan");
      break;
    }
    const std::u16string json = RenderJson(plan);
    found = plan.patches.size();
    benchmark::DoNotOptimize(json.data());
  }
  if (found != package.patches) state.SkipWithError("patches were missed");
  Counters(state, package);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (std::size_t size : kSizes) {
    const std::string n = "/" + std::to_string(size);
    benchmark::RegisterBenchmark(("launcher_collection" + n).c_str(),
                                 BM_Collection, size)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("preview" + n).c_str(), BM_Preview, size)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
