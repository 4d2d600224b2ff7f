// The launcher's own run over a registry snapshot, as the preview drives it
// (RunLauncher of launcher/run_sequence.h over the operations of
// preview/swapped_operations.cpp): what each of its steps saw, for the plan.
#ifndef PATCHLAUNCHER_PREVIEW_LAUNCHER_RUN_H_
#define PATCHLAUNCHER_PREVIEW_LAUNCHER_RUN_H_

#include <string>
#include <vector>

#include "apply/gates.h"
#include "collect/patch_list.h"
#include "launcher/run_sequence.h"
#include "launcher/stop_main_application.h"
#include "preview/findings.h"
#include "preview/plan.h"
#include "preview/registry_snapshot.h"
#include "preview/swapped_operations.h"
#include "probe/edition.h"

// One gate's decision in the run's order: the patch, whether it runs, and
// why.
struct GatedPatch {
  PatchEntry entry;
  bool run;
  GateVerdict verdict;
};

struct LauncherRun {
  // Live only: what the stop saw, and whether the run came to its patches
  // (false: it gave its warning instead, recorded in swapped).
  StopVerdict stop;
  bool runsPatches = false;
  SwappedRecord swapped;
  std::u16string launcherPath;  // as the run had its own path
  EditionVerdict edition;
  // The package folder the run formed (through Sysnative under WOW64);
  // empty, with noPackage saying why, where it formed none.
  std::u16string package;
  NoPackageFolder noPackage = NoPackageFolder::kOwnPathCut;
  ScanRecord scans;  // what the scans of the package folder saw
  std::vector<GatedPatch> gated;
};

// The launcher's run from folder (the package folder, ending in "\"), over
// snapshot: live, its whole run, the stop and its warning or the patch run;
// from an export, which holds no process, the patch run once the main
// application is stopped, by a 32-bit launcher, which is under WOW64
// exactly on 64-bit Windows. Where a live run stops at its warning, the
// same patch run follows, so that the plan says what the package holds and
// what its gates say today.
[[nodiscard]] LauncherRun RunTheLauncher(const RegistrySnapshot& snapshot,
                                         bool live,
                                         const std::u16string& folder);

// The reads of a decision, as the plan shows them: a read of a key that
// the snapshot's export does not cover is not in the export.
std::vector<PlanRead> PlanReads(const RegistryReadRecord* reads, int count,
                                const RegistrySnapshot& snapshot);

#endif  // PATCHLAUNCHER_PREVIEW_LAUNCHER_RUN_H_
