// Each gated patch of the launcher's run as the plan shows it: whether it
// runs and why, in words, what makes it unknown, which earlier patch may
// change its record; and the findings of its reads and names.
#ifndef PATCHLAUNCHER_PREVIEW_PLAN_PATCHES_H_
#define PATCHLAUNCHER_PREVIEW_PLAN_PATCHES_H_

#include <string>
#include <vector>

#include "preview/launcher_run.h"
#include "preview/plan.h"
#include "preview/registry_snapshot.h"

// Why the first read of reads that says nothing of what the launcher reads
// there says nothing, in words: denied to a preview that runs as the user,
// when the launcher runs as administrator, or of a key that the export does
// not hold; empty when each says what the launcher reads.
std::u16string FirstUnknownRead(const std::vector<PlanRead>& reads,
                                Tristate elevated);

// The plan's patches from the gates' verdicts, in the run's order, with the
// findings of their names: each as its gate decided, unknown where a read
// says nothing or Windows cannot hold its name, not run where the run stops
// at its warning (plan->runsPatches and warning say so), and marked where an
// earlier patch that runs may change its record.
void PlanPatches(const std::vector<GatedPatch>& gated,
                 const RegistrySnapshot& snapshot, Plan* plan);

// Texts that hold half of a UTF-16 pair (possible in registry data and in
// NTFS names) have no UTF-8 form: the output shows U+FFFD in their place,
// and this says where (the package's path, the reads, the patches' names).
void AddTextFindings(Plan* plan);

// Each read that failed for its size: the launcher takes the value for
// absent, which a packager would not guess from the value's text.
void AddTooLongFindings(Plan* plan);

#endif  // PATCHLAUNCHER_PREVIEW_PLAN_PATCHES_H_
