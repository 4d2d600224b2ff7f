// Whether a package took on this machine: the plan of today's registry,
// read for what the launcher would still do.

#include "preview/verify.h"

#include <set>

#include "platform/platform.h"
#include "preview/records.h"
#include "preview/registry_snapshot.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// The findings that say that a patch of the package cannot start, or never
// runs: a path past what cmd starts, a name that Windows cannot hold, an
// entry that is no file (a pipe, a device; these three only where they name
// a patch of the plan: of a folder, the patches in it are unknown or never
// searched, and said so), no Windows program, a file link.
struct CannotRun {
  const char* code;
  bool ofPlannedPatch;
};
const CannotRun kCannotRun[] = {
    {"path_too_long", true},       {"name_not_on_windows", true},
    {"patch_not_an_image", false}, {"file_link", false},
    {"not_a_file", true},
};

const char* const kInProgress[] = {"main_application_running", "installer_busy",
                                   "launcher_running"};

// Windows Installer installing something, or a launcher running: what the
// package's records say may change before they end.
void AddBusy(const Plan& plan, Verification* v) {
  if (plan.installerBusy == Tristate::kYes) {
    v->failures.push_back(
        {"installer_busy",
         u"",
         u"Windows Installer is installing something (it holds "
         u"Global\\_MSIExecute): the records may change before it ends",
         {}});
  }
  if (plan.launcherRunning == Tristate::kYes) {
    v->failures.push_back({"launcher_running",
                           u"",
                           u"a launcher is running on this machine: its "
                           u"patches may not have run yet",
                           {}});
  }
}

// Each record of the --expect file that the machine does not hold so.
void AddExpected(const Plan& plan, Verification* v) {
  for (const ExpectedRecord& r : plan.expected) {
    const Tristate holds = HoldsAsExpected(r);
    if (holds == Tristate::kYes) continue;
    const std::u16string name =
        r.key + u"\\" + (r.value.empty() ? u"@" : r.value);
    const bool found = r.found.status == platform::kErrorSuccess;
    if (holds == Tristate::kUnknown) {
      v->failures.push_back({"record_unknown",
                             u"",
                             name + u": cannot be told (" +
                                 (r.found.status == kNotInExport
                                      ? std::u16string(u"not in the export")
                                      : u"status " + Decimal(r.found.status)) +
                                 u"), expected " +
                                 DataText(!r.absent, r.type, r.data),
                             {r.found}});
      continue;
    }
    v->failures.push_back(
        {"record_not_as_expected",
         u"",
         name + u": found " +
             DataText(found, r.foundType, r.foundData, r.foundSize) +
             u", expected " + DataText(!r.absent, r.type, r.data),
         {r.found}});
  }
}

Tristate RestartPending(const Plan& plan) {
  Tristate pending = Tristate::kNo;
  for (const RestartSource& s : plan.restart) {
    if (s.pending == Tristate::kYes) return Tristate::kYes;
    if (s.pending == Tristate::kUnknown) pending = Tristate::kUnknown;
  }
  return pending;
}

int ExitCode(const Verification& v, ExitCodes codes) {
  if (codes == ExitCodes::kPreview) return v.took ? 0 : 1;
  if (v.took) return v.restartPending == Tristate::kYes ? 3010 : 0;
  for (const VerifyFailure& f : v.failures) {
    if (InProgress(f)) return 1618;  // ERROR_INSTALL_ALREADY_RUNNING: retry
  }
  return 1603;  // ERROR_INSTALL_FAILURE
}

void AddMainApplication(const Plan& plan, Verification* v) {
  const std::u16string main = kMainApplicationName;
  if (plan.mainRunning == Tristate::kYes) {
    v->failures.push_back(
        {"main_application_running",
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
        {"main_application_unknown",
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
    for (const CannotRun& c : kCannotRun) {
      if (f.code != c.code || (c.ofPlannedPatch && !planned.count(f.path)) ||
          !failed.insert(f.path).second) {
        continue;
      }
      v->failures.push_back(
          {"patch_cannot_run",
           f.path,
           u"cannot run (" + Widened(f.code) + u"): " + f.message,
           {}});
    }
  }
}

}  // namespace

bool InProgress(const VerifyFailure& failure) {
  for (const char* code : kInProgress) {
    if (failure.code == code) return true;
  }
  return false;
}

Verification Verify(const Plan& plan, ExitCodes codes) {
  Verification v;
  AddMainApplication(plan, &v);
  AddBusy(plan, &v);
  if (EditionUnknown(plan)) {
    v.failures.push_back({"edition_unknown", u"",
                          u"which edition the launcher chose is unknown: " +
                              EditionUnknownReason(plan),
                          plan.editionReads});
  }
  if (plan.patches.empty()) {
    v.failures.push_back(
        {"nothing_collected",
         u"",
         u"the launcher collects no patch here: it ran nothing, whatever the "
         u"registry says (the findings below say why)",
         {}});
  }
  for (const std::u16string& folder : plan.unreached) {
    v.failures.push_back(
        {"patches_not_searched",
         folder,
         u"holds patches, but the launcher does not search this folder: "
         u"they never ran",
         {}});
  }
  for (const PlanPatch& p : plan.patches) {
    if (p.unknown) {
      // Nothing is told of a record that could not be read, nor of a patch
      // whose name Windows cannot hold.
      v.failures.push_back({"patch_unknown", p.path, p.reason, p.reads});
    } else if (!p.gated) {
      v.notVerifiable.push_back(p.path);
    } else if (p.run) {
      // A gated patch that did its work wrote the record that skips it.
      v.failures.push_back({"patch_would_run", p.path,
                            u"would run again: " + p.reason, p.reads});
    }
  }
  AddPatchesThatCannotRun(plan, &v);
  AddExpected(plan, &v);
  v.took = v.failures.empty();
  v.restartPending = RestartPending(plan);
  v.exitCode = ExitCode(v, codes);
  return v;
}
