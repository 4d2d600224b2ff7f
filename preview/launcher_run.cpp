// The launcher's own run over a registry snapshot, as the preview drives
// it: a trace that keeps what each step saw.

#include "preview/launcher_run.h"

#include <utility>

#include "launcher/patch_launcher.h"
#include "platform/platform.h"

namespace {

// The trace the preview gives the launcher's run: the scans' events go to
// the findings' trace; the stop, the edition's reads, the package folder and
// each gate's verdict are kept as the run gives them.
class PreviewTrace {
 public:
  explicit PreviewTrace(LauncherRun* run) : run_(run) {}

  void TreeBegan(const char16_t* folder) { findings_.TreeBegan(folder); }
  void ListingBegan(const char16_t* folder) { findings_.ListingBegan(folder); }
  void ListingEnded(const char16_t* folder) { findings_.ListingEnded(folder); }
  void Listed(const char16_t* folder, const platform::FindEntry& entry) {
    findings_.Listed(folder, entry);
  }
  void Collected(const PatchEntry& entry) { findings_.Collected(entry); }
  void Skipped(const char16_t* folder, const char16_t* name, scan::Skip why) {
    findings_.Skipped(folder, name, why);
  }
  void Entered(const char16_t* folder) { findings_.Entered(folder); }

  void Stopped(const StopVerdict& stop, bool runsPatches) {
    run_->stop = stop;
    run_->runsPatches = runsPatches;
  }
  EditionVerdict* Edition() { return &run_->edition; }
  void Package(const char16_t* folder) {
    run_->package = folder;
    findings_.SetPackage(run_->package);
  }
  void NoPackage(NoPackageFolder why) { run_->noPackage = why; }

  GateVerdict* Verdict() { return &verdict_; }
  void Gated(const PatchEntry& entry, bool run, const GateVerdict* verdict) {
    run_->gated.push_back({entry, run, *verdict});
  }

  // What the scans saw, once the run is over.
  ScanRecord TakeScans() { return findings_.Take(); }

 private:
  LauncherRun* run_;
  FindingsTrace findings_;
  GateVerdict verdict_;
};

}  // namespace

LauncherRun RunTheLauncher(const RegistrySnapshot& snapshot, bool live,
                           const std::u16string& folder) {
  LauncherRun run;
  run.launcherPath = folder + kLauncherFileName;
  // The launcher as it would run from the package's top.
  const DrivenRun driven(snapshot, run.launcherPath);
  PreviewTrace trace(&run);
  // The launcher's whole run over the preview's operations: the stop, then
  // its warning or the patch run, as the launcher would go.
  if (live) RunLauncher(trace);
  if (!run.runsPatches) {
    PatchLauncher launcher;
    launcher.isWow64 = snapshot.windows64() ? 1 : 0;
    RunPatchPackage(launcher, trace);
  }
  run.swapped = driven.record();
  run.scans = trace.TakeScans();
  return run;
}

std::vector<PlanRead> PlanReads(const RegistryReadRecord* reads, int count,
                                const RegistrySnapshot& snapshot) {
  std::vector<PlanRead> out;
  for (int i = 0; i < count; ++i) {
    const RegistryReadRecord& r = reads[i];
    const bool covered = snapshot.Covers(r.query.access, r.query.key);
    const ReadAnswer answer =
        covered ? AnswerOf(r.status) : ReadAnswer::kNotInExport;
    out.push_back({platform::Reads64BitView(r.query.access) ? 64 : 32,
                   r.query.key, r.query.valueName, answer,
                   covered ? r.status : 0,
                   answer == ReadAnswer::kRead ? r.text : u""});
  }
  return out;
}
