// PatchDeploy's answer from the run and the verification after it.

#include "deploy/verdict.h"

#include <cstdio>

#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// The run's reasons that make the answer 1603 whatever the records say.
const char* const kFailures[] = {"launcher_not_started", "launcher_failed",
                                 "patch_failed", "patch_exit_unknown"};

// An exit code as people look it up: a status of Windows' (a crash, say) in
// hexadecimal too.
std::u16string CodeText(std::uint32_t code) {
  std::u16string text = Decimal(code);
  if (code >= 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    text += u" (" + Widened(hex) + u")";
  }
  return text;
}

std::u16string StartFailure(const RunRecord& record) {
  switch (record.launch) {
    case platform::LaunchResult::kNotFound:
      return u"it is not there";
    case platform::LaunchResult::kNotAllowed:
      return u"it may not be started so (status " +
             Decimal(record.launchError) +
             u"; it needs administrator rights, as PatchDeploy.exe's own)";
    default:
      return u"status " + Decimal(record.launchError);
  }
}

void AddLauncherReasons(const RunRecord& record, const RunOutcome& outcome,
                        std::vector<DeployReason>* reasons) {
  const std::u16string name = kLauncherFileName;
  if (record.launch != platform::LaunchResult::kInJob &&
      record.launch != platform::LaunchResult::kOutsideJob) {
    reasons->push_back(
        {"launcher_not_started", u"",
         name + u" could not be started: " + StartFailure(record),
         Severity::kError});
    return;
  }
  if (!record.inJob) {
    reasons->push_back(
        {"outside_job", u"",
         name + u" could not be put in a job of its own (a job of the "
                u"deployment's that takes no nested one, before Windows 8): "
                u"which patches ran, with what exit code, is not known here",
         Severity::kWarning});
  }
  if (LauncherEndedWell(record, outcome)) return;
  const RunProcess* p =
      outcome.launcher < 0 ? nullptr : &record.processes[outcome.launcher];
  std::u16string how = u"its end was not heard";
  if (p != nullptr && p->endSeen && p->exitCodeKnown) {
    how = (p->abnormal || p->exitCode >= 0xC0000000u ? u"it crashed, ending "
                                                       u"with "
                                                     : u"it ended with ") +
          CodeText(p->exitCode) +
          u", where it always ends with 0: it did not run to its end";
  }
  reasons->push_back(
      {"launcher_failed", u"", name + u": " + how, Severity::kError});
}

void AddPatchReasons(const RunRecord& record, const RunOutcome& outcome,
                     std::vector<DeployReason>* reasons) {
  for (const PatchOutcome& patch : outcome.patches) {
    if (!patch.ran) continue;
    const RunProcess& interpreter = record.processes[patch.interpreter];
    if (!interpreter.exitCodeKnown) {
      reasons->push_back({"patch_exit_unknown", patch.path,
                          u"its exit code could not be read: whether it did "
                          u"its work is not known",
                          Severity::kError});
    } else if (!PatchSucceeded(interpreter.exitCode)) {
      reasons->push_back(
          {"patch_failed", patch.path,
           u"ended with " + CodeText(interpreter.exitCode) +
               u": the installer says it failed, whatever its record says",
           Severity::kError});
    } else if (PatchAsksForRestart(interpreter.exitCode)) {
      reasons->push_back({"restart_requested", patch.path,
                          u"ended with " + CodeText(interpreter.exitCode) +
                              (interpreter.exitCode == 1641
                                   ? u": it has begun a restart of Windows"
                                   : u": it took once Windows restarts"),
                          Severity::kWarning});
    }
    if (!patch.stillRunning.empty()) {
      reasons->push_back(
          {"processes_left_running", patch.path,
           Decimal(static_cast<long long>(patch.stillRunning.size())) +
               u" of its processes still ran when the launcher ended (it "
               u"waits for them at most " +
               WaitLimit(kPatchProcessesWaitMs) + u")",
           Severity::kWarning});
    }
  }
  for (int i : outcome.unmatched) {
    const RunProcess& p = record.processes[i];
    reasons->push_back({"interpreter_unmatched", u"",
                        u"an interpreter (process " + Decimal(p.processId) +
                            u") ran no patch that the plan accounts for",
                        Severity::kWarning});
  }
}

void AddVerificationReasons(const Verification& v,
                            std::vector<DeployReason>* reasons) {
  for (const VerifyFailure& f : v.failures) {
    reasons->push_back({NameOf(f.code), f.path, f.reason,
                        InProgress(f) ? Severity::kWarning : Severity::kError});
  }
  if (v.restartPending != Tristate::kYes) return;
  std::u16string sources;
  for (const RestartSource& s : v.machine.restart) {
    if (s.pending != Tristate::kYes) continue;
    sources += (sources.empty() ? u"" : u", ") + s.name;
  }
  reasons->push_back({"restart_pending", u"",
                      u"Windows has a restart pending (" + sources + u")",
                      Severity::kWarning});
}

bool Has(const std::vector<DeployReason>& reasons, const char* code) {
  for (const DeployReason& r : reasons) {
    if (r.code == code) return true;
  }
  return false;
}

}  // namespace

bool PatchSucceeded(std::uint32_t exitCode) {
  return exitCode == 0 || exitCode == 1707 || PatchAsksForRestart(exitCode);
}

bool PatchAsksForRestart(std::uint32_t exitCode) {
  return exitCode == 3010 || exitCode == 1641;
}

DeployVerdict Decide(const RunRecord& record, const RunOutcome& outcome,
                     const Verification& verification) {
  DeployVerdict verdict;
  std::vector<DeployReason>& reasons = verdict.reasons;
  AddLauncherReasons(record, outcome, &reasons);
  if (outcome.main == MainOutcome::kWarningShown) {
    reasons.push_back({"main_application_not_stopped", u"",
                       std::u16string(kMainApplicationName) +
                           u" could not be stopped: the launcher showed its "
                           u"warning and ran no patch",
                       Severity::kWarning});
  }
  AddPatchReasons(record, outcome, &reasons);
  AddVerificationReasons(verification, &reasons);
  bool failed = false;
  for (const char* code : kFailures) failed = failed || Has(reasons, code);
  if (failed) {
    verdict.exitCode = kDidNotTake;
  } else if (outcome.main == MainOutcome::kWarningShown) {
    verdict.exitCode = kInProgress;
  } else if (verification.exitCode != kTook) {
    verdict.exitCode = verification.exitCode;
  } else if (Has(reasons, "restart_requested")) {
    verdict.exitCode = kTookRestartPending;
  }
  return verdict;
}
