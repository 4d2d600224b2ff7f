// What one run of the launcher did, patch by patch, read from the record of
// its processes and the plans of the package before and after it: which
// patch each interpreter ran, with its exit code and times, what the
// launcher waited for, and whether it stopped the main application.
#ifndef PATCHLAUNCHER_DEPLOY_OUTCOME_H_
#define PATCHLAUNCHER_DEPLOY_OUTCOME_H_

#include <cstdint>
#include <string>
#include <vector>

#include "deploy/record.h"
#include "preview/plan.h"

enum class MainOutcome {
  kNotRunning,    // it did not run when the launcher started
  kStopped,       // it ran, and the launcher got past it
  kWarningShown,  // it could not be stopped: the warning, and nothing else
  kUnknown,       // whether it ran cannot be told
};

// How an interpreter's patch was told from the others.
enum class Told {
  kImagePath,  // its process's image is the patch's path in the package
  kImageName,  // its image has the patch's file name (another path form)
  kOrder,      // its image could not be read: the next patch the plan runs
};

struct PatchOutcome {
  std::u16string path;  // relative to the package, as the plan names it
  bool ran = false;
  // Ran: its interpreter and its own process (-1: not told apart from the
  // others its interpreter started) in the record, and how it was told.
  int interpreter = -1;
  int process = -1;
  Told told = Told::kOrder;
  // Every process its interpreter started, at any depth, in the record's
  // order; those started while it ran whose parent is not known too.
  std::vector<int> processes;
  // The time from the launcher's start, or from the end of the previous
  // patch's wait, to its interpreter's start: its gate and, before it, the
  // wait for Windows Installer (the first also the run lock and stopping
  // the main application).
  std::uint64_t waitedBeforeMs = 0;
  // Once its interpreter ended, the time until the last of its processes
  // that the launcher waits for ended, at most the launcher's limit, and
  // which those were; those still running when the launcher ended.
  std::uint64_t waitedAfterMs = 0;
  std::vector<int> waitedFor;
  std::vector<int> stillRunning;
  // Not run: why, as the plan says it (or why the launcher never came to
  // it).
  std::u16string reason;
};

struct RunOutcome {
  MainOutcome main = MainOutcome::kUnknown;
  int launcher = -1;  // in the record; -1: it has none
  // The collected patches in the launcher's order.
  std::vector<PatchOutcome> patches;
  // Interpreters that no patch of the plan accounts for.
  std::vector<int> unmatched;
};

// Reads the run from its record (parents linked) and from the plans of the
// live machine made before the run and after it.
RunOutcome ReadOutcome(const RunRecord& record, const Plan& before,
                       const Plan& after);

// Whether the launcher ended as it always does, with status 0: false when
// it crashed, was ended, or its end is not known.
bool LauncherEndedWell(const RunRecord& record, const RunOutcome& outcome);

// A limit of the launcher's waits (apply/waits.h) in the words of the log
// and the reasons: "10 minutes", "5 s"; whole minutes or seconds, else ms.
std::u16string WaitLimit(std::uint32_t ms);

#endif  // PATCHLAUNCHER_DEPLOY_OUTCOME_H_
