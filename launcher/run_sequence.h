// The launcher's whole run, written once for the launcher and for the
// preview: the run lock, the stop of the main application and its warning,
// then the edition from the install record, the package folder from the
// launcher's own path, the patches of the edition's folder and of Common,
// and the gated pass. The preview passes a trace that sees each step, and
// links operations that record where the launcher's act
// (preview/swapped_operations.cpp); the launcher's trace does nothing and
// costs nothing.
#ifndef PATCHLAUNCHER_LAUNCHER_RUN_SEQUENCE_H_
#define PATCHLAUNCHER_LAUNCHER_RUN_SEQUENCE_H_

#include <cstdint>

#include "apply/patch_pass.h"
#include "apply/waits.h"
#include "collect/patch_list.h"
#include "collect/scan.h"
#include "launcher/patch_launcher.h"
#include "launcher/stop_main_application.h"
#include "platform/platform.h"
#include "probe/edition.h"

// Why no package folder was formed, so that nothing was searched.
enum class NoPackageFolder {
  kOwnPathCut,  // the launcher's own path filled its 260 units, or none
  kSysnative,   // under WOW64, its name through Sysnative passes 259 units
};

// The run's trace of the launcher: nothing is kept.
struct RunTrace : scan::NoTrace, NoPassTrace {
  // What the stop saw, and whether the run goes on to its patches (false:
  // the main application was not stopped, and the warning follows).
  void Stopped(const StopVerdict&, bool) {}
  // Where the edition choice puts its reads; null: nowhere.
  EditionVerdict* Edition() { return nullptr; }
  // The package folder formed (ending in "\"), before its scans.
  void Package(const char16_t*) {}
  void NoPackage(NoPackageFolder) {}
};

struct PackageScan {
  int use64BitView;  // the edition chosen
  bool searched;     // false: no package folder, so nothing was searched
};

// The edition, then the package folder, formed once the edition is chosen:
// the registry is read even when the folder cannot be formed. Under WOW64 a
// launcher in the system folder forms it through Sysnative. Each patch
// folder is the package folder and the edition's name from the context, or
// Common, never a path resolved from either; one that does not fit 259
// units is not searched.
template <typename Trace>
PackageScan CollectPackage(PatchLauncher& launcher, Trace& trace) {
  PackageScan scan{SelectEdition(launcher.isWow64, trace.Edition()), false};
  char16_t package[platform::kMaxPath];
  if (!FormLauncherFolder(package)) {
    trace.NoPackage(NoPackageFolder::kOwnPathCut);
    return scan;
  }
  if (launcher.isWow64 != 0 && !NameThroughSysnative(package)) {
    trace.NoPackage(NoPackageFolder::kSysnative);
    return scan;
  }
  trace.Package(package);
  scan.searched = true;
  const char16_t* folders[] = {
      scan.use64BitView == 1 ? launcher.x64Folder : launcher.x86Folder,
      kCommonFolder};
  char16_t folder[platform::kMaxPath];
  for (const char16_t* name : folders) {
    if (FormPatchFolder(package, name, folder)) {
      scan::CollectPatches(launcher.patches, folder, kPatchPattern, trace);
    }
  }
  return scan;
}

// The whole patch run: 0 when it ends early (no package folder, no patch),
// else whether the last launched patch succeeded.
template <typename Trace>
int RunPatchPackage(PatchLauncher& launcher, Trace& trace) {
  const PackageScan scan = CollectPackage(launcher, trace);
  if (!scan.searched || launcher.patches.empty()) return 0;
  return RunPatches(launcher.patches, scan.use64BitView, trace);
}

// The whole run behind wmain, as RunLauncher() says
// (launcher/patch_launcher.h).
template <typename Trace>
int RunLauncher(Trace& trace) {
  // First of all: the launcher runs elevated from wherever the package was
  // unpacked, and a DLL left in that folder must never be loaded, by the
  // launcher or by system code on its behalf.
  platform::LoadDllsFromSystemFolderOnly();
  HideOwnConsoleWindow();
  PatchLauncher launcher;
  // A second start (a second double-click, a deployment while a technician's
  // run goes on) waits for the run before it: its gates then see what that
  // run left, and no two patches run side by side. The wait has no limit of
  // its own, as the other run's wait for its patches has none. A launcher
  // that a patch of that run started (an add-on's own copy, with its own
  // package) is part of it: it runs at once, and the lock stays the run's.
  const platform::Handle oneRun =
      InsideARun() ? platform::kNoHandle
                   : platform::TakeRunLock(kRunLock, kRunLockMakers);
  StopVerdict stop;
  const bool stopped = StopMainApplication(&stop) != 0;
  trace.Stopped(stop, stopped);
  if (!stopped) {
    // Nothing else happens in this run: no registry read, search or launch.
    ShowStillRunningWarning(stop.processId);
  } else {
    RunPatchPackage(launcher, trace);
  }
  if (oneRun != platform::kNoHandle) platform::ReleaseRunLock(oneRun);
  return 0;
}

#endif  // PATCHLAUNCHER_LAUNCHER_RUN_SEQUENCE_H_
