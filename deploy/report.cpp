// PatchDeploy's account of a run: its lines and its JSON document.

#include "deploy/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "preview/report.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// A wait shorter than this is the launcher's own work (gates, scans), not
// a wait worth a line.
constexpr std::uint64_t kWaitWorthSayingMs = 1000;

std::u16string Duration(std::uint64_t ms) {
  char text[32];
  if (ms < 1000) {
    std::snprintf(text, sizeof text, "%u ms", static_cast<unsigned>(ms));
  } else if (ms < 60000) {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%u min %u s",
                  static_cast<unsigned>(ms / 60000),
                  static_cast<unsigned>(ms / 1000 % 60));
  }
  return Widened(text);
}

std::u16string Named(const RunProcess& p) {
  return (p.image.empty()
              ? std::u16string(u"a process whose image was not read")
              : ImageName(p.image)) +
         u" (process " + Decimal(p.processId) + u")";
}

bool IsHelper(const RunProcess& p) {
  return !p.image.empty() && IsLeftRunning(ImageName(p.image).c_str());
}

Severity SeverityOf(std::uint32_t code) {
  if (!PatchSucceeded(code)) return Severity::kError;
  return PatchAsksForRestart(code) ? Severity::kWarning
                                   : Severity::kInformation;
}

struct Lines {
  std::vector<LogLine> all;
  void Add(std::uint64_t at, Severity severity, const std::u16string& text) {
    all.push_back({at, severity, text});
  }
};

std::u16string HowTold(const RunRecord& record, const PatchOutcome& patch) {
  const RunProcess& interpreter = record.processes[patch.interpreter];
  std::u16string text =
      patch.process < 0
          ? u", through the interpreter " + Named(interpreter) +
                u" (its own process could not be told apart)"
          : u": " + Named(record.processes[patch.process]) +
                u", through the interpreter " + Named(interpreter);
  if (patch.told == Told::kImageName) {
    text += u" (told by its image's name)";
  } else if (patch.told == Told::kOrder) {
    text += u" (its image could not be read: told by the launcher's order)";
  }
  return text;
}

// The lines of a patch that ran; the time the launcher went on from it.
std::uint64_t AddRanPatch(const DeployRun& run, const PatchOutcome& patch,
                          bool first, Lines* lines) {
  const RunRecord& record = run.record;
  const RunProcess& interpreter = record.processes[patch.interpreter];
  const std::u16string& path = patch.path;
  if (patch.waitedBeforeMs >= kWaitWorthSayingMs) {
    lines->Add(interpreter.startMs, Severity::kInformation,
               first ? u"the launcher took " + Duration(patch.waitedBeforeMs) +
                           u" before its first patch: it waits there for "
                           u"another run (its run lock), for " +
                           kMainApplicationName + u" to end (" +
                           WaitLimit(kStopWaitMs) +
                           u" at most) and for Windows Installer"
                     : u"the launcher waited " +
                           Duration(patch.waitedBeforeMs) + u" before " + path +
                           u": for Windows Installer to end what it was "
                           u"installing (" +
                           WaitLimit(kInstallerWaitMs) + u" at most)");
  }
  lines->Add(interpreter.startMs, Severity::kInformation,
             path + u" started" + HowTold(record, patch));
  if (interpreter.endSeen) {
    const std::u16string took =
        u" after " + Duration(interpreter.endMs - interpreter.startMs);
    if (interpreter.exitCodeKnown) {
      lines->Add(interpreter.endMs, SeverityOf(interpreter.exitCode),
                 path + u" ended with " + Decimal(interpreter.exitCode) + took);
    } else {
      lines->Add(
          interpreter.endMs, Severity::kError,
          path + u" ended" + took + u"; its exit code could not be read");
    }
  }
  const std::uint64_t launcherEnd =
      run.outcome.launcher < 0 ? run.endMs
                               : record.processes[run.outcome.launcher].endMs;
  for (int i : patch.processes) {
    const RunProcess& p = record.processes[i];
    if (i == patch.process || IsHelper(p)) continue;
    const std::u16string by =
        p.parent >= 0 ? u", started by " + Named(record.processes[p.parent])
                      : u"";
    if (!p.endSeen) {
      lines->Add(
          launcherEnd, Severity::kWarning,
          path + u": " + Named(p) + by + u" still ran when the launcher ended");
    } else {
      lines->Add(p.endMs, Severity::kInformation,
                 path + u": " + Named(p) + by + u" ended" +
                     (p.exitCodeKnown ? u" with " + Decimal(p.exitCode)
                                      : u"; its exit code could not be read"));
    }
  }
  const std::uint64_t wentOn = interpreter.endMs + patch.waitedAfterMs;
  if (!patch.waitedFor.empty() && interpreter.endSeen) {
    std::u16string names;
    for (int i : patch.waitedFor) {
      names += (names.empty() ? u"" : u", ") + Named(record.processes[i]);
    }
    lines->Add(wentOn, Severity::kInformation,
               u"the launcher waited " + Duration(patch.waitedAfterMs) +
                   u" after " + path + u" for what it left running: " + names);
  }
  return interpreter.endSeen ? wentOn : interpreter.startMs;
}

void AddLauncherStart(const DeployRun& run, Lines* lines) {
  const RunRecord& record = run.record;
  if (run.outcome.launcher < 0) return;
  const RunProcess& launcher = record.processes[run.outcome.launcher];
  const std::uint64_t at =
      launcher.startSeen ? launcher.startMs : record.launchMs;
  const std::u16string name = kLauncherFileName;
  lines->Add(at, record.inJob ? Severity::kInformation : Severity::kWarning,
             name + u" started (process " + Decimal(launcher.processId) + u")" +
                 (record.inJob ? u" in a job of its own, which every process "
                                 u"it starts joins"
                               : u" outside a job of its own: only its end "
                                 u"is heard"));
  if (run.outcome.main == MainOutcome::kStopped) {
    lines->Add(at, Severity::kInformation,
               u"the launcher stopped " + std::u16string(kMainApplicationName));
  } else if (run.outcome.main == MainOutcome::kWarningShown) {
    lines->Add(at, Severity::kWarning,
               std::u16string(kMainApplicationName) +
                   u" could not be stopped: the launcher showed its warning "
                   u"and ran no patch");
  }
}

void AddLauncherEnd(const DeployRun& run, Lines* lines) {
  if (run.outcome.launcher < 0) return;
  const RunProcess& p = run.record.processes[run.outcome.launcher];
  if (!p.endSeen) return;
  const bool well = LauncherEndedWell(run.record, run.outcome);
  lines->Add(
      p.endMs, well ? Severity::kInformation : Severity::kError,
      std::u16string(kLauncherFileName) + u" ended with " +
          (p.exitCodeKnown ? Decimal(p.exitCode) : u"a code not read") +
          (p.startSeen ? u" after " + Duration(p.endMs - p.startMs) : u""));
}

std::u16string AnswerText(int code) {
  switch (code) {
    case kTook:
      return u"the package took";
    case kTookRestartPending:
      return u"the package took, and Windows must restart";
    case kInProgress:
      return u"it cannot tell yet, as something in progress passes: the "
             u"deployment may try again";
    default:
      return u"the package did not take";
  }
}

Severity AnswerSeverity(int code) {
  return code == kTook         ? Severity::kInformation
         : code == kDidNotTake ? Severity::kError
                               : Severity::kWarning;
}

// --- JSON ---------------------------------------------------------------

std::u16string Json(const std::u16string& s) { return JsonString(s); }
std::u16string Json(bool b) { return b ? u"true" : u"false"; }

std::u16string TimeJson(const DeployRun& run, bool known, std::uint64_t ms) {
  if (!known) return u"null";
  const CivilTime t = LocalTime(ms, run.biasMinutes);
  const int offset = -run.biasMinutes;
  char text[48];
  std::snprintf(
      text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d\"",
      t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms,
      offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
  return Widened(text);
}

std::u16string Ids(const RunRecord& record, const std::vector<int>& list) {
  std::u16string out = u"[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += (i > 0 ? u", " : u"") + Decimal(record.processes[list[i]].processId);
  }
  return out + u"]";
}

std::u16string CodeJson(const RunProcess& p) {
  return p.endSeen && p.exitCodeKnown ? Decimal(p.exitCode) : u"null";
}

std::u16string ProcessJson(const DeployRun& run, const RunProcess& p) {
  return u"{\"process_id\": " + Decimal(p.processId) + u", \"parent_id\": " +
         (p.parentKnown ? Decimal(p.parentId) : u"null") + u", \"image\": " +
         (p.image.empty() ? u"null" : Json(p.image)) + u", \"started_at\": " +
         TimeJson(run, p.startSeen, p.startMs) + u", \"ended_at\": " +
         TimeJson(run, p.endSeen, p.endMs) + u", \"exit_code\": " +
         CodeJson(p) + u", \"abnormal\": " + Json(p.abnormal) + u"}";
}

const char16_t* ToldJson(Told told) {
  switch (told) {
    case Told::kImagePath:
      return u"\"image_path\"";
    case Told::kImageName:
      return u"\"image_name\"";
    default:
      return u"\"order\"";
  }
}

std::u16string PatchJson(const DeployRun& run, const PatchOutcome& patch) {
  std::u16string out = u"{\"path\": " + Json(patch.path) + u", \"ran\": " +
                       Json(patch.ran) + u", \"reason\": " +
                       (patch.ran ? u"null" : Json(patch.reason));
  if (!patch.ran) return out + u"}";
  const RunRecord& record = run.record;
  const RunProcess& interpreter = record.processes[patch.interpreter];
  return out + u", \"told_by\": " + ToldJson(patch.told) +
         u", \"process_id\": " +
         (patch.process < 0
              ? u"null"
              : Decimal(record.processes[patch.process].processId)) +
         u", \"interpreter_id\": " + Decimal(interpreter.processId) +
         u", \"exit_code\": " + CodeJson(interpreter) + u", \"started_at\": " +
         TimeJson(run, interpreter.startSeen, interpreter.startMs) +
         u", \"ended_at\": " +
         TimeJson(run, interpreter.endSeen, interpreter.endMs) +
         u", \"duration_ms\": " +
         (interpreter.endSeen ? Decimal(static_cast<long long>(
                                    interpreter.endMs - interpreter.startMs))
                              : u"null") +
         u", \"waited_before_ms\": " +
         Decimal(static_cast<long long>(patch.waitedBeforeMs)) +
         u", \"waited_after_ms\": " +
         Decimal(static_cast<long long>(patch.waitedAfterMs)) +
         u", \"waited_for\": " + Ids(record, patch.waitedFor) +
         u", \"still_running\": " + Ids(record, patch.stillRunning) +
         u", \"processes\": " + Ids(record, patch.processes) + u"}";
}

std::u16string LauncherJson(const DeployRun& run) {
  const RunRecord& record = run.record;
  const bool started = record.launch == platform::LaunchResult::kInJob ||
                       record.launch == platform::LaunchResult::kOutsideJob;
  std::u16string out = u"{\"path\": " + Json(record.launcherPath) +
                       u", \"started\": " + Json(started) + u", \"in_job\": " +
                       Json(record.inJob);
  if (run.outcome.launcher < 0) {
    return out +
           u", \"process_id\": null, \"exit_code\": null, \"ended_well\": "
           u"false}";
  }
  const RunProcess& p = record.processes[run.outcome.launcher];
  return out + u", \"process_id\": " + Decimal(p.processId) +
         u", \"exit_code\": " + CodeJson(p) + u", \"ended_well\": " +
         Json(LauncherEndedWell(record, run.outcome)) + u", \"started_at\": " +
         TimeJson(run, p.startSeen, p.startMs) + u", \"ended_at\": " +
         TimeJson(run, p.endSeen, p.endMs) + u"}";
}

const char16_t* MainJson(MainOutcome main) {
  switch (main) {
    case MainOutcome::kNotRunning:
      return u"\"not_running\"";
    case MainOutcome::kStopped:
      return u"\"stopped\"";
    case MainOutcome::kWarningShown:
      return u"\"warning_shown\"";
    default:
      return u"null";
  }
}

}  // namespace

std::vector<LogLine> StartLines(const DeployRun& run) {
  const Plan& plan = run.before;
  const MachineState& machine = run.beforeMachine;
  const std::u16string main = kMainApplicationName;
  Lines lines;
  lines.Add(run.startMs, Severity::kInformation,
            u"PatchDeploy runs the package's launcher " + plan.package +
                kLauncherFileName +
                (machine.expectFile.empty()
                     ? u""
                     : u", and verifies it with the records of " +
                           machine.expectFile));
  if (plan.mainRunning == Tristate::kYes) {
    lines.Add(run.startMs,
              plan.mainStoppable == Tristate::kNo ? Severity::kWarning
                                                  : Severity::kInformation,
              plan.mainStoppable == Tristate::kNo
                  ? main +
                        u" runs and cannot be stopped with the launcher's "
                        u"rights: the launcher will show its warning and "
                        u"run no patch"
                  : main + u" runs: the launcher stops it first");
  }
  if (machine.launcherRunning == Tristate::kYes) {
    lines.Add(run.startMs, Severity::kWarning,
              u"another launcher's run holds the run lock (" +
                  std::u16string(kRunLock) +
                  u"): this one waits for it to end first");
  }
  if (machine.installerBusy == Tristate::kYes) {
    lines.Add(run.startMs, Severity::kWarning,
              u"Windows Installer is installing something (" +
                  std::u16string(kInstallerMutex) +
                  u"): the launcher waits for it before each patch's turn, 10 "
                  u"minutes at most in all");
  }
  return lines.all;
}

std::vector<LogLine> RunLines(const DeployRun& run) {
  Lines lines;
  AddLauncherStart(run, &lines);
  std::uint64_t wentOn = run.record.launchMs;
  if (run.outcome.launcher >= 0) {
    wentOn = run.record.processes[run.outcome.launcher].startMs;
  }
  bool first = true;
  for (const PatchOutcome& patch : run.outcome.patches) {
    if (patch.ran) {
      wentOn = AddRanPatch(run, patch, first, &lines);
      first = false;
    } else {
      lines.Add(wentOn, Severity::kInformation,
                patch.path + u" not run: " + patch.reason);
    }
  }
  AddLauncherEnd(run, &lines);
  std::stable_sort(
      lines.all.begin(), lines.all.end(),
      [](const LogLine& a, const LogLine& b) { return a.utcMs < b.utcMs; });
  for (const DeployReason& r : run.verdict.reasons) {
    lines.Add(run.endMs, r.severity,
              (r.path.empty() ? u"" : r.path + u": ") + r.message);
  }
  if (!run.verification.notVerifiable.empty() &&
      run.verification.machine.expectFile.empty()) {
    const std::size_t n = run.verification.notVerifiable.size();
    lines.Add(run.endMs, Severity::kInformation,
              Decimal(static_cast<long long>(n)) +
                  (n == 1 ? u" patch that always runs leaves"
                          : u" patches that always run leave") +
                  u" no record that the launcher reads, and no --expect file "
                  u"says what they leave: only their exit codes tell");
  }
  const int code = run.verdict.exitCode;
  lines.Add(run.endMs, AnswerSeverity(code),
            u"PatchDeploy answers " + Decimal(code) + u": " + AnswerText(code));
  return lines.all;
}

std::u16string RenderLines(const std::vector<LogLine>& lines,
                           std::int32_t biasMinutes) {
  std::u16string out;
  for (const LogLine& line : lines) {
    const CivilTime t = LocalTime(line.utcMs, biasMinutes);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d  ", t.hour,
                  t.minute, t.second, t.ms);
    const char16_t* level = line.severity == Severity::kError     ? u"error: "
                            : line.severity == Severity::kWarning ? u"warning: "
                                                                  : u"";
    out += Widened(stamp) + level + Shown(line.message) + u"\n";
  }
  return out;
}

std::u16string RenderDeployJson(const DeployRun& run) {
  const RunRecord& record = run.record;
  std::u16string patches = u"[", processes = u"[", reasons = u"[";
  for (std::size_t i = 0; i < run.outcome.patches.size(); ++i) {
    patches += (i > 0 ? u", " : u"") + PatchJson(run, run.outcome.patches[i]);
  }
  for (std::size_t i = 0; i < record.processes.size(); ++i) {
    processes += (i > 0 ? u", " : u"") + ProcessJson(run, record.processes[i]);
  }
  for (std::size_t i = 0; i < run.verdict.reasons.size(); ++i) {
    const DeployReason& r = run.verdict.reasons[i];
    reasons += std::u16string(i > 0 ? u", " : u"") + u"{\"code\": " +
               Json(Widened(r.code)) + u", \"path\": " +
               (r.path.empty() ? u"null" : Json(r.path)) + u", \"message\": " +
               Json(r.message) + u", \"type\": " +
               Decimal(static_cast<int>(r.severity)) + u"}";
  }
  std::u16string preview = RenderJson(run.after, &run.verification);
  if (!preview.empty() && preview.back() == u'\n') preview.pop_back();
  return u"{\"schema_version\": 1, \"package\": " + Json(run.before.package) +
         u", \"launcher\": " + LauncherJson(run) + u", \"main_application\": " +
         MainJson(run.outcome.main) + u", \"patches\": " + patches +
         u"], \"processes\": " + processes + u"], \"log\": " +
         (run.logPath.empty() ? u"null" : Json(run.logPath)) +
         u", \"reasons\": " + reasons + u"], \"exit_code\": " +
         Decimal(run.verdict.exitCode) + u", \"preview\": " + preview + u"}\n";
}
