// Whether a package took on this machine, after the launcher ran: for the
// deployment tools that read an exit status, since the launcher's is always
// 0. Answered from the plan of the same package on today's registry.
#ifndef PATCHLAUNCHER_PREVIEW_VERIFY_H_
#define PATCHLAUNCHER_PREVIEW_VERIFY_H_

#include <string>
#include <vector>

#include "preview/plan.h"

// One reason that the package did not take.
struct VerifyFailure {
  // "main_application_running", "patch_would_run", "patch_unknown" (its
  // record may not be read without elevation), "edition_unknown" (the
  // install record may not be), "nothing_collected" (the launcher would run
  // no patch here), or "patches_not_searched" (a folder it does not search
  // holds patches)
  std::string code;
  std::u16string path;  // the patch, relative to the package; empty: none
  std::u16string reason;
  std::vector<PlanRead> reads;  // the reads that decided it
};

struct Verification {
  bool took = true;
  std::vector<VerifyFailure> failures;
  // Patches that always run (the main patch, files that no rule names):
  // they leave no record that the launcher reads, so they decide nothing.
  std::vector<std::u16string> notVerifiable;
};

// The package took when the main application does not run now (the
// launcher stops it, or does nothing at all), no gated patch would run on
// today's registry (one that failed, or that did not write the record its
// gate reads, runs again on every launch), the launcher collects a patch at
// all, and no folder that it does not search holds patches: nothing is
// taken for success that says nothing.
Verification Verify(const Plan& plan);

#endif  // PATCHLAUNCHER_PREVIEW_VERIFY_H_
