// Whether a package took on this machine: the plan of today's registry,
// read for what the launcher would still do.

#include "preview/verify.h"

Verification Verify(const Plan& plan) {
  Verification v;
  if (plan.mainRunning == Tristate::kYes) {
    v.failures.push_back(
        {"main_application_running",
         u"",
         plan.mainStoppable == Tristate::kNo
             ? u"NGKesmar.exe is running and cannot be stopped: the launcher "
               u"showed its warning and did nothing else"
             : u"NGKesmar.exe is running: the launcher did not stop it, or it "
               u"was started again since",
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
