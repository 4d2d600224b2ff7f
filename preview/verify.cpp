// Whether a package took on this machine: the plan of today's registry,
// read for what the launcher would still do.

#include "preview/verify.h"

#include <set>

#include "probe/suite.h"

namespace {

// The findings that say that a patch of the package cannot start, or never
// runs: a path past what cmd starts, a name that Windows cannot hold (these
// two only where they name a patch of the plan: of a folder, the patches in
// it are unknown or never searched, and said so), no Windows program, a
// file link.
struct CannotRun {
  const char* code;
  bool ofPlannedPatch;
};
const CannotRun kCannotRun[] = {
    {"path_too_long", true},
    {"name_not_on_windows", true},
    {"patch_not_an_image", false},
    {"file_link", false},
};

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
      v->failures.push_back({"patch_cannot_run",
                             f.path,
                             u"cannot run (" +
                                 std::u16string(f.code.begin(), f.code.end()) +
                                 u"): " + f.message,
                             {}});
    }
  }
}

}  // namespace

Verification Verify(const Plan& plan) {
  Verification v;
  AddMainApplication(plan, &v);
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
  v.took = v.failures.empty();
  return v;
}
