// PatchDeploy's answer, in the codes that deployment engines read for
// Windows Installer, from the run's outcome and the verification after it,
// with each reason that decided it.
#ifndef PATCHLAUNCHER_DEPLOY_VERDICT_H_
#define PATCHLAUNCHER_DEPLOY_VERDICT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "deploy/outcome.h"
#include "deploy/record.h"
#include "preview/verify.h"

// The answers (Windows' error codes, as msiexec gives them).
constexpr int kTook = 0;
constexpr int kTookRestartPending = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr int kInProgress = 1618;          // ERROR_INSTALL_ALREADY_RUNNING
constexpr int kDidNotTake = 1603;          // ERROR_INSTALL_FAILURE
constexpr int kBadCommandLine = 1639;      // ERROR_INVALID_COMMAND_LINE

// The levels of a log line, as CMTrace reads them.
enum class Severity { kInformation = 1, kWarning = 2, kError = 3 };

struct DeployReason {
  // "launcher_not_started", "launcher_failed", "patch_failed",
  // "patch_exit_unknown", "main_application_not_stopped",
  // "restart_requested", "outside_job", "processes_left_running",
  // "interpreter_unmatched", or a verification's code (verify.h)
  std::string code;
  std::u16string path;  // the patch, relative to the package; empty: none
  std::u16string message;
  Severity severity;
};

struct DeployVerdict {
  int exitCode = kTook;
  std::vector<DeployReason> reasons;  // the run's first, then the check's
};

// Whether a patch's exit code says it did its work: 0 and 1707 succeeded,
// 3010 and 1641 succeeded and ask for a restart (1641: one has begun).
bool PatchSucceeded(std::uint32_t exitCode);
bool PatchAsksForRestart(std::uint32_t exitCode);

// The answer. 1603 when the launcher could not be started or did not end as
// it does, or a patch ended with a code that says it failed, or with none
// that could be read, named with it even if its record is in place; else
// 1618 when the launcher showed its warning; else the verification's
// 1603, 1618 or 3010; else 3010 when a patch asked for a restart; else 0.
DeployVerdict Decide(const RunRecord& record, const RunOutcome& outcome,
                     const Verification& verification);

#endif  // PATCHLAUNCHER_DEPLOY_VERDICT_H_
