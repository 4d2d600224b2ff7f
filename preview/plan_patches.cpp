// Each gated patch of the launcher's run as the plan shows it: whether it
// runs and why, in words, what makes it unknown, which earlier patch may
// change its record; and the findings of its reads and names.

#include "preview/plan_patches.h"

#include <algorithm>
#include <map>
#include <utility>

#include "apply/gate_table.h"
#include "collect/patch_list.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "preview/findings.h"
#include "preview/names.h"
#include "preview/words.h"
#include "probe/registry_reader.h"
#include "probe/suite.h"

namespace {

std::u16string Joined(const char16_t* const* texts) {
  std::u16string joined;
  for (int i = 0; i < 2 && texts[i] != nullptr; ++i) {
    joined += (i > 0 ? u" or " : u"") + std::u16string(texts[i]);
  }
  return joined;
}

// The reason in words, from the case that decided and the read that
// decided it, the last one made; the decision itself is the gate's.
std::u16string Reason(const GateVerdict& verdict, bool run) {
  const std::u16string ran = run ? u": runs" : u": skipped";
  const RegistryReadRecord* last =
      verdict.readCount > 0 ? &verdict.reads[verdict.readCount - 1] : nullptr;
  const std::u16string is =
      last == nullptr
          ? u""
          : std::u16string(last->query.valueName) + u" is " + last->text;
  switch (verdict.decidedBy) {
    case GateCase::kNoRule:
      return u"no rule names this file: it always runs";
    case GateCase::kNoRead:
      return text::Equal(verdict.rule, kMainPatchName)
                 ? u"the main patch always runs"
                 : u"its rule reads nothing: it always runs";
    case GateCase::kNameAbsent:
    case GateCase::kVersionAbsent:
      return std::u16string(last->query.valueName) + u" is absent" + ran;
    case GateCase::kNameDiffers:
      return is + u", not " + verdict.requiredName + ran;
    case GateCase::kVersionMatches:
      return is + u", the version this patch brings" + ran;
    case GateCase::kVersionDiffers:
      return is + u", not " + Joined(verdict.skipVersions) +
             u", the version this patch brings" + ran;
  }
  return u"";
}

// Why a read says nothing of what the launcher reads there, in words:
// denied to a preview that runs as the user, when the launcher runs as
// administrator, or of a key that the export does not hold; empty when it
// says what the launcher reads.
std::u16string UnknownRead(const PlanRead& read, Tristate elevated) {
  if (read.answer == ReadAnswer::kNotInExport) {
    return read.key + u" is not in the export (" + Decimal(read.view) +
           u"-bit view)";
  }
  if (read.answer == ReadAnswer::kDenied && elevated == Tristate::kNo) {
    return read.key +
           u" may not be read without elevation, and the launcher runs as "
           u"administrator";
  }
  return u"";
}

// What the launcher decides of the patch is not known, and why; run says
// what it would be here.
void MarkUnknown(PlanPatch* patch, const std::u16string& why) {
  patch->unknown = true;
  patch->reason = u"unknown: " + why + u" (here: " + patch->reason + u")";
}

// A patch decided by a read that says nothing.
void MarkUnknownReads(PlanPatch* patch, Tristate elevated) {
  const std::u16string why = FirstUnknownRead(patch->reads, elevated);
  if (!why.empty()) MarkUnknown(patch, why);
}

// A patch whose path holds a name that Windows cannot hold does not run as
// named once the package is unpacked there: what the launcher does with it
// is not known.
void MarkNotOnWindows(PlanPatch* patch, const std::u16string& listedName) {
  // Its name as listed first (a name that holds a backslash is one name, not
  // two segments), then each segment of its path.
  std::vector<std::pair<std::u16string, std::u16string>> names = {
      {listedName, patch->path.substr(patch->path.rfind(u'\\') + 1)}};
  for (std::size_t at = 0; at <= patch->path.size();) {
    const std::size_t end =
        std::min(patch->path.find(u'\\', at), patch->path.size());
    const std::u16string segment = patch->path.substr(at, end - at);
    names.push_back({segment, segment});
    at = end + 1;
  }
  for (const auto& [name, shown] : names) {
    const std::u16string trouble = WindowsNameTrouble(name);
    if (trouble.empty()) continue;
    MarkUnknown(patch, shown + u" " + trouble);
    return;
  }
}

// A patch of a run that stops at its warning, or may: the launcher runs none
// of them, whatever their gates say.
void MarkNotRunForTheStop(PlanPatch* patch, const Plan& plan) {
  const std::u16string main = kMainApplicationName;
  switch (plan.runsPatches) {
    case Tristate::kYes:
      return;
    case Tristate::kNo:
      patch->run = false;
      patch->reason = u"not run: " + main +
                      u" cannot be stopped, and the launcher " + plan.warning +
                      u" and runs no patch (its gate: " + patch->reason + u")";
      return;
    case Tristate::kUnknown:
      patch->run = false;
      MarkUnknown(patch, main +
                             u" may not be opened without elevation: the "
                             u"launcher, as administrator, may stop it and "
                             u"run its patches, or give its warning and run "
                             u"none");
      return;
  }
}

bool HasLoneSurrogate(const std::u16string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(s[i]) || IsLowSurrogate(s[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::u16string FirstUnknownRead(const std::vector<PlanRead>& reads,
                                Tristate elevated) {
  for (const PlanRead& read : reads) {
    const std::u16string why = UnknownRead(read, elevated);
    if (!why.empty()) return why;
  }
  return u"";
}

void PlanPatches(const std::vector<GatedPatch>& gated,
                 const RegistrySnapshot& snapshot, Plan* plan) {
  std::vector<std::u16string> lowerNames;
  const std::u16string package = plan->package;
  std::u16string firstRun;  // the path of the first to run
  // The last patch of each gate that runs: it writes the record that a
  // later one of the same gate reads.
  std::map<std::u16string, std::u16string> ranOfGate;
  for (const GatedPatch& gate : gated) {
    const GateVerdict& verdict = gate.verdict;
    PlanPatch patch{};
    patch.path = PatchPath(gate.entry, package);
    patch.run = gate.run;
    patch.reads = PlanReads(verdict.reads, verdict.readCount, snapshot);
    if (verdict.rule != nullptr) patch.rule = verdict.rule;
    patch.gated = IsGated(FindGateRule(gate.entry.lowerName.c_str()));
    patch.reason = Reason(verdict, patch.run);
    MarkUnknownReads(&patch, plan->elevated);
    MarkNotOnWindows(&patch, ListedName(gate.entry));
    patch.gate = {patch.run, patch.unknown, patch.reason};
    MarkNotRunForTheStop(&patch, *plan);
    if (patch.gated && !firstRun.empty()) {
      patch.mayChange = true;
      patch.changedBy = firstRun;
    }
    // An earlier patch of the same gate that runs changes the record, not
    // the first to run.
    const auto earlier = ranOfGate.find(patch.rule);
    if (patch.gated && earlier != ranOfGate.end()) {
      patch.mayChange = true;
      patch.changedBy = earlier->second;
    }
    if (patch.gated && patch.run) ranOfGate[patch.rule] = patch.path;
    if (patch.run && firstRun.empty()) firstRun = patch.path;
    plan->patches.push_back(patch);
    lowerNames.push_back(gate.entry.lowerName);
  }
  AddNameFindings(plan->patches, lowerNames, {}, &plan->findings);
}

void AddTextFindings(Plan* plan) {
  const Code code = Code::kUnpairedSurrogate;
  const std::u16string shown =
      u" holds half of a UTF-16 surrogate pair: the output shows U+FFFD in "
      u"its place";
  if (HasLoneSurrogate(plan->package)) {
    plan->findings.push_back({code, u"", u"the package's path" + shown});
  }
  auto reads = [&](const std::vector<PlanRead>& list,
                   const std::u16string& path) {
    for (const PlanRead& r : list) {
      if (HasLoneSurrogate(r.key) || HasLoneSurrogate(r.value) ||
          HasLoneSurrogate(r.data)) {
        plan->findings.push_back(
            {code, path,
             u"the registry value " + r.key + u"\\" + r.value + shown});
      }
    }
  };
  reads(plan->editionReads, u"");
  for (const PlanPatch& p : plan->patches) {
    if (HasLoneSurrogate(p.path)) {
      plan->findings.push_back({code, p.path, u"the file's name" + shown});
    }
    reads(p.reads, p.path);
  }
}

void AddTooLongFindings(Plan* plan) {
  const auto add = [plan](const std::vector<PlanRead>& reads,
                          const std::u16string& path) {
    for (const PlanRead& r : reads) {
      if (r.answer != ReadAnswer::kTooLong) continue;
      plan->findings.push_back(
          {Code::kValueTooLong, path,
           r.key + u"\\" + r.value + u" (" + Decimal(r.view) +
               u"-bit view) holds more than the " + Decimal(kValueReadBytes) +
               u" bytes that the launcher reads of a value, so it takes the "
               u"value for absent (a program that stores a whole fixed "
               u"buffer writes such a value)"});
    }
  };
  add(plan->editionReads, u"");
  for (const PlanPatch& p : plan->patches) add(p.reads, p.path);
}
