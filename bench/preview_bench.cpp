// Speed of the preview over a package of 1,000 to 100,000 entries, side by
// side with the launcher's own collection of the same package: both scans
// (the edition folder, then Common) against the whole plan (the registry
// snapshot from an export, the same scans with their findings, every gate,
// and the JSON document), with the tree as the x64 folder and as Common,
// which both editions' runs collect; and the package alone (--check
// without a registry), whose three trees are each scanned once.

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

// A package whose x64 folder, or Common, holds the tree of that size one
// folder down (a tree of its own: the launcher searches no top folder that
// is a link, nor a link below one), the other one empty, and an export of a
// machine with the 64-bit edition.
struct Package {
  std::u16string folder;  // Windows form, ending in a backslash
  std::u16string registry;
  std::size_t entries = 0, patches = 0;
};

enum class TreeIn { kX64, kCommon };

const Package& PackageOf(std::size_t entries, TreeIn where = TreeIn::kX64) {
  static std::map<std::pair<std::size_t, TreeIn>, Package> packages;
  auto it = packages.find({entries, where});
  if (it != packages.end()) return it->second;
  const bool inCommon = where == TreeIn::kCommon;
  const std::string root =
      Beside((inCommon ? "common-" : "package-") + std::to_string(entries));
  const bench::Tree tree =
      bench::TreeOfSize(root + (inCommon ? "/Common" : "/x64"), entries);
  std::filesystem::create_directories(root + (inCommon ? "/x64" : "/Common"));
  const std::string reg = root + ".reg";
  std::ofstream(reg) << "REGEDIT4\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\r\n"
                        "\"Install Version\"=\"21.0\"\r\n";
  Package package{host::ToWindowsPath(root) + u"\\", host::ToWindowsPath(reg),
                  tree.entries, tree.patches};
  return packages.emplace(std::make_pair(entries, where), package)
      .first->second;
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

void BM_Preview(benchmark::State& state, std::size_t entries, TreeIn where) {
  const Package& package = PackageOf(entries, where);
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

// The package alone, as --check lints it without a registry: every
// edition's run and Common, with the findings and the JSON document.
void BM_PackageAlone(benchmark::State& state, std::size_t entries) {
  const Package& package = PackageOf(entries, TreeIn::kCommon);
  host::Reset();
  for (auto _ : state) {
    Plan plan;
    std::u16string error;
    PlanRequest request{package.folder, u"", 0};
    request.packageOnly = true;
    if (!MakePlan(request, &plan, &error)) {
      state.SkipWithError("no plan");
      break;
    }
    const std::u16string json = RenderJson(plan);
    benchmark::DoNotOptimize(json.data());
  }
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
    benchmark::RegisterBenchmark(("preview" + n).c_str(), BM_Preview, size,
                                 TreeIn::kX64)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("preview_common" + n).c_str(), BM_Preview,
                                 size, TreeIn::kCommon)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("package_alone" + n).c_str(), BM_PackageAlone,
                                 size)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
