// Whether a package took on this machine: the plan of today's registry,
// read for what the launcher would still do.

#include "preview/verify.h"

#include "probe/suite.h"

Verification Verify(const Plan& plan) {
  Verification v;
  if (plan.mainRunning == Tristate::kYes) {
    v.failures.push_back(
        {"main_application_running",
         u"",
         std::u16string(kMainApplicationName) +
             (plan.mainStoppable == Tristate::kNo
                  ? u" is running and cannot be stopped: the launcher showed "
                    u"its warning and did nothing else"
                  : u" is running: the launcher did not stop it, or it was "
                    u"started again since"),
         {}});
  }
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
         u"registry says (see the findings for why)",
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
    if (!p.gated) {
      v.notVerifiable.push_back(p.path);
    } else if (p.unknown) {
      // Nothing is told of a record that could not be read: run elevated.
      v.failures.push_back({"patch_unknown", p.path, p.reason, p.reads});
    } else if (p.run) {
      // A gated patch that did its work wrote the record that skips it.
      v.failures.push_back({"patch_would_run", p.path,
                            u"would run again: " + p.reason, p.reads});
    }
  }
  v.took = v.failures.empty();
  return v;
}
