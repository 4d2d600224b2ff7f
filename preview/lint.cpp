// The package as its maker ships it: each edition's tree and Common scanned
// as the launcher scans them, and their run lists judged, whatever the
// machine.

#include "preview/lint.h"

#include <map>
#include <set>
#include <tuple>

#include "apply/gate_table.h"
#include "collect/scan.h"
#include "platform/platform.h"
#include "preview/findings.h"
#include "preview/names.h"
#include "preview/signature.h"
#include "preview/version_info.h"
#include "probe/edition.h"

namespace {

// An edition's run list as the launcher collects it: its folder, then
// Common, the main patches first. The scans' findings go to findings;
// what a machine tells (the folder left current, the folders not
// searched) is not kept.
PatchList ScanEdition(const std::u16string& package, const char16_t* edition,
                      std::vector<Finding>* findings) {
  PatchList patches;
  FindingsTrace trace(findings);
  trace.SetPackage(package);
  char16_t folder[platform::kMaxPath];
  for (const char16_t* name : {edition, kCommonFolder}) {
    if (FormPatchFolder(package.c_str(), name, folder)) {
      scan::CollectPatches(patches, folder, kPatchPattern, trace);
    }
  }
  trace.AddLinkFindings();
  return patches;
}

// The run list as plan patches that are named only: their paths and rules.
std::vector<PlanPatch> Listed(const std::u16string& package,
                              const PatchList& patches,
                              std::vector<std::u16string>* lowerNames) {
  std::vector<PlanPatch> listed;
  for (const PatchEntry& entry : patches) {
    PlanPatch patch{};
    patch.path = PatchPath(entry, package);
    const GateRule* rule = FindGateRule(entry.lowerName.c_str());
    if (rule != nullptr) patch.rule = rule->name;
    patch.gated = IsGated(rule);
    listed.push_back(patch);
    lowerNames->push_back(entry.lowerName);
  }
  return listed;
}

}  // namespace

void AddRunListFindings(const std::u16string& edition,
                        const std::vector<PlanPatch>& patches, Plan* plan) {
  bool hasMain = false;
  std::map<std::u16string, const PlanPatch*> firstOfGate;  // by rule
  for (const PlanPatch& p : patches) {
    hasMain = hasMain || p.rule == kMainPatchName;
    if (!p.gated) continue;
    const auto [first, added] = firstOfGate.emplace(p.rule, &p);
    if (added) continue;
    plan->findings.push_back(
        {Code::kGatedPatchTwice, p.path,
         u"a second patch of the gate " + p.rule + u" in the " + edition +
             u" edition's run, after " + first->second->path +
             u": once that one has written its record, this one is "
             u"skipped"});
  }
  const std::u16string folder = plan->package + edition;
  if (hasMain || !platform::PathExists(folder.c_str())) return;  // or missing
  plan->findings.push_back(
      {Code::kMainPatchMissing, edition,
       u"no " + std::u16string(kMainPatchName) + u" in " + edition +
           u" or Common: nothing runs before the add-on patches"});
}

void LintEditions(const std::u16string& planned, const SignatureTrust& trust,
                  SignatureSummary* signatures, Plan* plan) {
  for (const char16_t* edition : {kX64Folder, kX86Folder}) {
    const std::u16string name = FolderName(edition);
    if (name == planned) continue;
    const PatchList patches =
        ScanEdition(plan->package, edition, &plan->findings);
    std::vector<std::u16string> lowerNames;
    const std::vector<PlanPatch> listed =
        Listed(plan->package, patches, &lowerNames);
    AddNameFindings(listed, lowerNames, &plan->findings);
    AddRunListFindings(name, listed, plan);
    AddSignatureFindings(plan->package, listed, trust, &plan->findings,
                         signatures);
    AddLauncherCopyFindings(plan->package, listed, &plan->findings);
  }
}

void DropRepeatedFindings(std::vector<Finding>* findings) {
  std::set<std::tuple<Code, std::u16string, std::u16string>> seen;
  std::vector<Finding> kept;
  for (Finding& f : *findings) {
    if (seen.insert({f.code, f.path, f.message}).second) {
      kept.push_back(std::move(f));
    }
  }
  *findings = std::move(kept);
}
