// The package as its maker ships it: each edition's tree and Common scanned
// once, as the launcher scans them, and their run lists judged, whatever the
// machine.

#include "preview/lint.h"

#include <map>
#include <optional>
#include <set>

#include "apply/gate_table.h"
#include "collect/scan.h"
#include "platform/platform.h"
#include "preview/findings.h"
#include "preview/names.h"
#include "preview/signature.h"
#include "preview/version_info.h"
#include "probe/edition.h"

namespace {

// Common's patches in the order its scan found them; none until it is
// scanned (a folder that cannot be formed is scanned, and holds none).
using CommonScan = std::optional<std::vector<PatchEntry>>;

// Common as the plan's run scanned it, where it did.
CommonScan CommonOf(const std::u16string& package,
                    const std::vector<TreeScan>& scanned) {
  char16_t folder[platform::kMaxPath];
  if (!FormPatchFolder(package.c_str(), kCommonFolder, folder)) return {};
  for (const TreeScan& tree : scanned) {
    if (tree.folder == folder) return tree.collected;
  }
  return {};
}

// An edition's run list as the launcher collects it: its folder, then
// Common, the main patches first. The edition's folder is scanned here, and
// Common too where it was not yet (its patches then kept in common), else
// its patches are added as its scan added them. The scans' findings go to
// findings; what a machine tells (the folder left current, the folders not
// searched) is not kept.
PatchList ScanEdition(const std::u16string& package, const char16_t* edition,
                      CommonScan* common, std::vector<Finding>* findings) {
  PatchList patches;
  FindingsTrace trace;
  trace.SetPackage(package);
  char16_t folder[platform::kMaxPath];
  if (FormPatchFolder(package.c_str(), edition, folder)) {
    scan::CollectPatches(patches, folder, kPatchPattern, trace);
  }
  bool commonScanned = false;
  if (common->has_value()) {
    for (const PatchEntry& entry : **common) scan::AddPatch(patches, entry);
  } else if (FormPatchFolder(package.c_str(), kCommonFolder, folder)) {
    scan::CollectPatches(patches, folder, kPatchPattern, trace);
    commonScanned = true;
  }
  ScanRecord record = trace.Take();
  if (!common->has_value()) {
    *common = commonScanned ? std::move(record.trees.back().collected)
                            : std::vector<PatchEntry>{};
  }
  findings->insert(findings->end(), record.findings.begin(),
                   record.findings.end());
  findings->insert(findings->end(), record.links.begin(), record.links.end());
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

void LintEditions(const std::u16string& planned,
                  const std::vector<TreeScan>& scanned,
                  const SignatureTrust& trust, SignatureSummary* signatures,
                  Plan* plan) {
  CommonScan common = CommonOf(plan->package, scanned);
  std::set<std::u16string> judged;  // the patches whose own findings are said
  for (const PlanPatch& p : plan->patches) judged.insert(p.path);
  for (const char16_t* edition : {kX64Folder, kX86Folder}) {
    const std::u16string name = FolderName(edition);
    if (name == planned) continue;
    const PatchList patches =
        ScanEdition(plan->package, edition, &common, &plan->findings);
    std::vector<std::u16string> lowerNames;
    const std::vector<PlanPatch> listed =
        Listed(plan->package, patches, &lowerNames);
    AddNameFindings(listed, lowerNames, judged, &plan->findings);
    AddRunListFindings(name, listed, plan);
    std::vector<PlanPatch> own;
    for (const PlanPatch& p : listed) {
      if (judged.insert(p.path).second) own.push_back(p);
    }
    AddSignatureFindings(plan->package, own, trust, &plan->findings,
                         signatures);
    AddLauncherCopyFindings(plan->package, own, &plan->findings);
  }
}
