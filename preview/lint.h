// The package as its maker ships it: the findings of each edition's patches
// and of Common, whatever the machine, beside (or without) the plan of one
// machine.
#ifndef PATCHLAUNCHER_PREVIEW_LINT_H_
#define PATCHLAUNCHER_PREVIEW_LINT_H_

#include <string>
#include <vector>

#include "collect/patch_list.h"
#include "preview/findings.h"
#include "preview/plan.h"
#include "preview/signature.h"

// Adds the findings of the editions that the plan did not run: both when
// planned is empty (no machine), else the other one. Each folder is scanned
// once, as the launcher scans it: scanned holds the trees that the plan's run
// scanned (Common among them where it came to its scans), and Common is
// scanned with the first edition here only where the run did not. Each
// edition's run list (its folder's patches, then Common's, the main patches
// first) is judged as the plan's is (names, the main patch, a gate twice),
// and each patch once, whatever the lists it is in (its name, its
// signature, a copy of the launcher): the plan's own patches are judged
// already. What only a machine tells (reads, where patches start, folders it
// does not search) is the plan's alone.
void LintEditions(const std::u16string& planned,
                  const std::vector<TreeScan>& scanned,
                  const SignatureTrust& trust, SignatureSummary* signatures,
                  Plan* plan);

// The findings of one edition's run list (patches, in run order): a main
// patch missing from it, and a gated patch that comes again after one of
// its gate (whose record the first one writes).
void AddRunListFindings(const std::u16string& edition,
                        const std::vector<PlanPatch>& patches, Plan* plan);

#endif  // PATCHLAUNCHER_PREVIEW_LINT_H_
