// Whether a package took on this machine: the plan of today's registry,
// read for what the launcher would still do.

#include "preview/verify.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "apply/waits.h"
#include "platform/platform.h"
#include "preview/records.h"
#include "preview/registry_snapshot.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// The findings that say that a patch of the package cannot start, or never
// runs, are those of the kind kCannotRun. Those that may also name a folder,
// or a file that is no patch (a path past what cmd starts, a name that
// Windows cannot hold, an entry that is no file, a folder not searched, the
// launcher), count only where they name a patch of the plan: of a folder,
// the patches in it are unknown or never searched, and said so. These two
// name a patch wherever they are found, of either edition: no Windows
// program, a file link (which the scan never collects).
bool NamesAPatch(Code code) {
  return code == Code::kPatchNotAnImage || code == Code::kFileLink;
}

// Windows Installer installing something, or a launcher running: what the
// package's records say may change before they end. A mutex that is there
// but cannot be opened here says neither yes nor no: named, as unknown.
void AddBusy(const Plan& plan, const MachineState& machine, Verification* v) {
  if (plan.registry != u"live") return;  // not asked
  const std::u16string installer = kInstallerMutex;
  if (machine.installerBusy == Tristate::kYes) {
    v->failures.push_back(
        {Code::kInstallerBusy,
         u"",
         u"Windows Installer is installing something (it holds " + installer +
             u"): the records may change before it ends",
         {}});
  } else if (machine.installerBusy == Tristate::kUnknown) {
    v->failures.push_back(
        {Code::kInstallerUnknown,
         u"",
         u"whether Windows Installer is installing something cannot be told: "
         u"its mutex " +
             installer + u" is there but cannot be opened here",
         {}});
  }
  if (machine.launcherRunning == Tristate::kYes) {
    v->failures.push_back({Code::kLauncherRunning,
                           u"",
                           u"a launcher is running on this machine: its "
                           u"patches may not have run yet",
                           {}});
  } else if (machine.launcherRunning == Tristate::kUnknown) {
    v->failures.push_back(
        {Code::kLauncherUnknown,
         u"",
         u"whether a launcher is running cannot be told: the launchers' run "
         u"lock is there but cannot be opened here (only SYSTEM and the "
         u"administrators may)",
         {}});
  }
}

// Work that a patch of a run left running past the launcher's wait, and that
// still runs: it may yet write what the gates and records read, so the
// answer is "in progress" until it ends. Where it cannot be told, unknown
// and named.
void AddPatchWork(const Plan& plan, const MachineState& machine,
                  Verification* v) {
  if (plan.registry != u"live") return;  // not asked
  if (!machine.patchWork.empty()) {
    std::u16string processes;
    for (const LeftProcess& p : machine.patchWork) {
      processes += (processes.empty() ? u"" : u", ") + p.exeFile +
                   u" (process " + Decimal(p.processId) + u")";
    }
    v->failures.push_back(
        {Code::kPatchWorkRunning,
         u"",
         u"work that a patch left running past the launcher's wait still "
         u"runs in its job: " +
             processes + u"; the records may change before it ends",
         {}});
  }
  if (machine.patchWorkUnknown) {
    v->failures.push_back(
        {Code::kPatchWorkUnknown,
         u"",
         u"whether work that a patch left running past the launcher's wait "
         u"still runs cannot be told: the jobs of the launchers' patches are "
         u"there but cannot be opened here (only SYSTEM and the "
         u"administrators may), or their processes cannot be named",
         {}});
  }
}

// Each record of the --expect file that the machine does not hold so.
void AddExpected(const MachineState& machine, Verification* v) {
  for (const ExpectedRecord& r : machine.expected) {
    const Tristate holds = HoldsAsExpected(r);
    if (holds == Tristate::kYes) continue;
    const std::u16string name =
        r.key + u"\\" + (r.value.empty() ? u"@" : r.value);
    const bool found = r.found.answer == ReadAnswer::kRead;
    if (holds == Tristate::kUnknown) {
      v->failures.push_back({Code::kRecordUnknown,
                             u"",
                             name + u": cannot be told (" +
                                 (r.found.answer == ReadAnswer::kNotInExport
                                      ? std::u16string(u"not in the export")
                                      : u"status " + Decimal(r.found.status)) +
                                 u"), expected " +
                                 DataText(!r.absent, r.type, r.data),
                             {r.found}});
      continue;
    }
    v->failures.push_back(
        {Code::kRecordNotAsExpected,
         u"",
         name + u": found " +
             DataText(found, r.foundType, r.foundData, r.foundSize) +
             u", expected " + DataText(!r.absent, r.type, r.data),
         {r.found}});
  }
}

Tristate RestartPending(const MachineState& machine) {
  Tristate pending = Tristate::kNo;
  for (const RestartSource& s : machine.restart) {
    if (s.pending == Tristate::kYes) return Tristate::kYes;
    if (s.pending == Tristate::kUnknown) pending = Tristate::kUnknown;
  }
  return pending;
}

int ExitCode(const Verification& v, ExitCodes codes) {
  if (codes == ExitCodes::kPreview) return v.took ? 0 : 1;
  if (v.took) return v.restartPending == Tristate::kYes ? 3010 : 0;
  // A fault of the package itself (its kind kCannotRun) says that it did not
  // take, whatever is in progress: no retry mends the package.
  for (const VerifyFailure& f : v.failures) {
    if (KindOf(f.code) == FindingKind::kCannotRun) return 1603;
  }
  for (const VerifyFailure& f : v.failures) {
    if (InProgress(f)) return 1618;  // ERROR_INSTALL_ALREADY_RUNNING: retry
  }
  return 1603;  // ERROR_INSTALL_FAILURE
}

// Whether the records say that the package took, whatever runs: every
// record of the --expect file is as expected, and no gated patch would run
// again or is unknown.
bool RecordsSayItTook(const Plan& plan, const MachineState& machine) {
  if (machine.expectFile.empty()) return false;
  for (const ExpectedRecord& r : machine.expected) {
    if (HoldsAsExpected(r) != Tristate::kYes) return false;
  }
  for (const PlanPatch& p : plan.patches) {
    if (p.gate.unknown || (p.gated && p.gate.run)) return false;
  }
  return true;
}

// The main application running says that the launcher may have done
// nothing (it could not stop it, or a patch started it again at its end)
// only where nothing else tells: where the records say that the package
// took, it is shown and is no reason, so that a retry does not run the
// package again for ever.
void AddMainApplication(const Plan& plan, const MachineState& machine,
                        Verification* v) {
  const std::u16string main = kMainApplicationName;
  if (plan.mainRunning == Tristate::kYes && RecordsSayItTook(plan, machine)) {
    v->noted.push_back(
        main +
        u" is running, but every record of the --expect file is as "
        u"expected and no gated patch would run again: the package "
        u"took (" +
        main +
        (plan.mainStoppable == Tristate::kNo
             ? u" cannot be stopped, so a run now would do nothing)"
             : u" was started again since, or ran on)"));
  } else if (plan.mainRunning == Tristate::kYes) {
    v->failures.push_back(
        {Code::kMainApplicationRunning,
         u"",
         main + (plan.mainStoppable == Tristate::kNo
                     ? u" is running and cannot be stopped: the launcher "
                       u"showed its warning and did nothing else"
                     : u" is running: the launcher did not stop it, or it was "
                       u"started again since"),
         {}});
  } else if (plan.mainRunning == Tristate::kUnknown &&
             plan.registry == u"live") {
    v->failures.push_back(
        {Code::kMainApplicationUnknown,
         u"",
         u"whether " + main +
             u" runs cannot be told: the list of processes cannot be had",
         {}});
  }
}

// Each patch of the package that a finding says cannot start or never
// runs, named with the finding, once.
void AddPatchesThatCannotRun(const Plan& plan, Verification* v) {
  std::set<std::u16string> planned, failed;
  for (const PlanPatch& p : plan.patches) planned.insert(p.path);
  for (const VerifyFailure& f : v->failures) failed.insert(f.path);
  for (const Finding& f : plan.findings) {
    if (KindOf(f.code) != FindingKind::kCannotRun ||
        (!NamesAPatch(f.code) && !planned.count(f.path)) ||
        !failed.insert(f.path).second) {
      continue;
    }
    v->failures.push_back(
        {Code::kPatchCannotRun,
         f.path,
         u"cannot run (" + Widened(NameOf(f.code)) + u"): " + f.message,
         {}});
  }
}

}  // namespace

bool InProgress(const VerifyFailure& failure) {
  return KindOf(failure.code) == FindingKind::kInProgress;
}

Verification Verify(const Plan& plan, const MachineState& machine,
                    ExitCodes codes) {
  Verification v;
  AddMainApplication(plan, machine, &v);
  AddBusy(plan, machine, &v);
  AddPatchWork(plan, machine, &v);
  if (EditionUnknown(plan)) {
    v.failures.push_back({Code::kEditionUnknown, u"",
                          u"which edition the launcher chose is unknown: " +
                              EditionUnknownReason(plan),
                          plan.editionReads});
  }
  if (plan.patches.empty()) {
    v.failures.push_back(
        {Code::kNothingCollected,
         u"",
         u"the launcher collects no patch here: it ran nothing, whatever the "
         u"registry says (the findings below say why)",
         {}});
  }
  for (const std::u16string& folder : plan.unreached) {
    v.failures.push_back(
        {Code::kPatchesNotSearched,
         folder,
         u"holds patches, but the launcher does not search this folder: "
         u"they never ran",
         {}});
  }
  // What the gates say on today's registry tells whether an earlier run
  // took, also where a run now would stop at its warning.
  for (const PlanPatch& p : plan.patches) {
    if (p.gate.unknown) {
      // Nothing is told of a record that could not be read, nor of a patch
      // whose name Windows cannot hold.
      v.failures.push_back(
          {Code::kPatchUnknown, p.path, p.gate.reason, p.reads});
    } else if (!p.gated) {
      v.notVerifiable.push_back(p.path);
    } else if (p.gate.run) {
      // A gated patch that did its work wrote the record that skips it.
      v.failures.push_back({Code::kPatchWouldRun, p.path,
                            u"would run again: " + p.gate.reason, p.reads});
    }
  }
  AddPatchesThatCannotRun(plan, &v);
  AddExpected(machine, &v);
  v.took = v.failures.empty();
  v.restartPending = RestartPending(machine);
  v.exitCode = ExitCode(v, codes);
  v.machine = machine;
  return v;
}
