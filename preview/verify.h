// Whether a package took on this machine, after the launcher ran: for the
// deployment tools that read an exit status, since the launcher's is always
// 0. Answered from the plan of the same package on today's registry and the
// machine's state beside it.
#ifndef PATCHLAUNCHER_PREVIEW_VERIFY_H_
#define PATCHLAUNCHER_PREVIEW_VERIFY_H_

#include <string>
#include <vector>

#include "preview/finding_codes.h"
#include "preview/plan.h"

// One reason that the package did not take.
struct VerifyFailure {
  // One of the reasons of preview/finding_codes.cpp, each with its kind: in
  // progress, unknown, did not take, or cannot run (a fault of the package
  // itself, which no later run mends).
  Code code;
  std::u16string path;  // the patch, relative to the package; empty: none
  std::u16string reason;
  std::vector<PlanRead> reads;  // the reads that decided it
};

// The exit statuses a verification answers in: the preview's own (0 took,
// 1 did not), or those that deployment engines read for Windows Installer
// (0 took, 3010 took and a restart is pending, 1618 something in progress
// that passes, 1603 did not take or cannot be told, and a fault of the
// package whatever is in progress).
enum class ExitCodes { kPreview, kMsi };

struct Verification {
  bool took = true;
  std::vector<VerifyFailure> failures;
  // Patches that always run (the main patch, files that no rule names):
  // they leave no record that the launcher reads, so they decide nothing,
  // unless the records a successful run leaves were given (--expect).
  std::vector<std::u16string> notVerifiable;
  // What it saw that is no reason: the main application running where the
  // records say that the package took.
  std::vector<std::u16string> noted;
  // Whether a restart is pending: yes when a source says so, unknown when
  // none does and one cannot be read.
  Tristate restartPending = Tristate::kNo;
  int exitCode = 0;  // in the codes asked for
  // What it was answered from beside the plan, for the output.
  MachineState machine;
};

// The package took when the main application is known not to run now (the
// launcher stops it, or does nothing at all), or every record of the
// --expect file is as expected while it runs, no work that a patch left
// past the launcher's wait still runs, no gated patch would run on today's
// registry (one that failed, or that did not write the record its gate
// reads, runs again on every launch; where a run now would stop at its
// warning, its gates say so all the same), none is unknown, the launcher
// collects a patch at all, every patch of the package can start, and no
// folder that it does not search holds patches: nothing is taken for
// success that says nothing.
Verification Verify(const Plan& plan, const MachineState& machine,
                    ExitCodes codes = ExitCodes::kPreview);

// Whether a failure is of something in progress, which a later run of the
// verification may see ended.
bool InProgress(const VerifyFailure& failure);

#endif  // PATCHLAUNCHER_PREVIEW_VERIFY_H_
