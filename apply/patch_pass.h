// The patch pass: each collected patch gated, and the applicable ones run
// through the command interpreter one after another.
#ifndef PATCHLAUNCHER_APPLY_PATCH_PASS_H_
#define PATCHLAUNCHER_APPLY_PATCH_PASS_H_

#include <cstddef>
#include <cstdint>

#include "apply/gates.h"
#include "apply/waits.h"
#include "collect/patch_list.h"

// The longest fullPath that a launch takes whole: a folder path and a name
// of at most 259 units each, as the scan delivers them.
constexpr std::size_t kMaxPatchPath = 518;

// Runs the patch at fullPath through the command interpreter and returns
// the interpreter's exit status; -1 when it cannot be started or fullPath is
// longer than kMaxPatchPath.
std::int32_t LaunchPatch(const char16_t* fullPath);

// The pass's trace of the launcher: nothing is kept, and the gates are asked
// for no verdict.
struct NoPassTrace {
  // Where the gate of the next entry tells why it decided; null: nowhere.
  GateVerdict* Verdict() { return nullptr; }
  // The entry was gated: to run or not, the verdict as Verdict() gave it.
  void Gated(const PatchEntry&, bool, const GateVerdict*) {}
};

// Walks patches front to back, gating each at its own turn and launching the
// applicable ones, each waited for. Before each turn, another installation
// is waited for (WaitForInstaller, one budget for the run). 1 when the last
// launched patch ended with status 0, else 0 (also when nothing was
// launched). trace sees each gate's decision.
template <typename Trace>
int RunPatches(const PatchList& patches, int use64BitView, Trace& trace) {
  int lastLaunchOk = 0;
  std::uint32_t installerBudgetMs = kInstallerWaitMs;
  for (const PatchEntry& entry : patches) {
    // An installation that an earlier patch handed to Windows Installer's
    // service, outside the patch's job, may still write the record that
    // this gate reads; and a patch that starts meanwhile fails at once.
    WaitForInstaller(&installerBudgetMs);
    // Gated only now, after every earlier patch has ended: a record that the
    // main patch wrote decides the add-ons after it.
    GateVerdict* verdict = trace.Verdict();
    const bool run =
        ShouldRunPatch(entry.lowerName.c_str(), use64BitView, verdict);
    trace.Gated(entry, run, verdict);
    if (run) lastLaunchOk = LaunchPatch(entry.fullPath.c_str()) == 0 ? 1 : 0;
  }
  return lastLaunchOk;
}

inline int RunPatches(const PatchList& patches, int use64BitView) {
  NoPassTrace trace;
  return RunPatches(patches, use64BitView, trace);
}

// Fills command (capacity units) with the command text that runs fullPath
// through "cmd /d /v:off /c": the path between doubled quotes, each "%" in
// it as "\"%\"". False when fullPath is longer than kMaxPatchPath or the text
// does not fit; every path of kMaxPatchPath units fits 3 * kMaxPatchPath + 5.
bool FormCommandText(const char16_t* fullPath, char16_t* command,
                     std::size_t capacity);

#endif  // PATCHLAUNCHER_APPLY_PATCH_PASS_H_
