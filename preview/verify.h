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
  // "main_application_running", "main_application_unknown" (the list of
  // processes cannot be had), "patch_would_run", "patch_unknown" (its record
  // may not be read without elevation or is not in the export, or Windows
  // cannot hold its name), "edition_unknown" (the install record cannot be
  // read so), "nothing_collected" (the launcher would run no patch here),
  // "patches_not_searched" (a folder it does not search, or a top folder it
  // ignores, holds patches), or "patch_cannot_run" (a finding says that the
  // patch cannot start or never runs: its path, no Windows program, a file
  // link)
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

// The package took when the main application is known not to run now (the
// launcher stops it, or does nothing at all), no gated patch would run on
// today's registry (one that failed, or that did not write the record its
// gate reads, runs again on every launch), none is unknown, the launcher
// collects a patch at all, every patch of the package can start, and no
// folder that it does not search holds patches: nothing is taken for
// success that says nothing.
Verification Verify(const Plan& plan);

#endif  // PATCHLAUNCHER_PREVIEW_VERIFY_H_
