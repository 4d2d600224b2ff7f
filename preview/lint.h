// The package as its maker ships it: the findings of each edition's patches
// and of Common, whatever the machine, beside (or without) the plan of one
// machine.
#ifndef PATCHLAUNCHER_PREVIEW_LINT_H_
#define PATCHLAUNCHER_PREVIEW_LINT_H_

#include <string>
#include <vector>

#include "collect/patch_list.h"
#include "preview/plan.h"
#include "preview/signature.h"

// Adds the findings of the editions that the plan did not run: both when
// planned is empty (no machine), else the other one. Each is scanned as
// the launcher scans it, its folder and then Common, and its run list
// judged as the plan's is (names, the main patch, a gate twice,
// signatures, each patch's once whatever its lists); what only a machine
// tells (reads, where patches start, folders it does not search) is the
// plan's alone.
void LintEditions(const std::u16string& planned, const SignatureTrust& trust,
                  SignatureSummary* signatures, Plan* plan);

// The findings of one edition's run list (patches, in run order): a main
// patch missing from it, and a gated patch that comes again after one of
// its gate (whose record the first one writes).
void AddRunListFindings(const std::u16string& edition,
                        const std::vector<PlanPatch>& patches, Plan* plan);

// Findings said more than once (an edition's and another's of Common) are
// said once, where they first came.
void DropRepeatedFindings(std::vector<Finding>* findings);

#endif  // PATCHLAUNCHER_PREVIEW_LINT_H_
