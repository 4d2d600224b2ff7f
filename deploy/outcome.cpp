// What one run of the launcher did, read from its record and the plans.
// The launcher starts nothing but interpreters, one at a time, each for one
// patch in its order: its children are the interpreters, and an
// interpreter's child is its patch.

#include "deploy/outcome.h"

#include <algorithm>

#include "apply/waits.h"
#include "platform/tools.h"
#include "preview/words.h"
#include "probe/suite.h"

namespace {

// A console host or crash reporter, which the launcher leaves running.
bool IsHelper(const RunProcess& p) {
  return !p.image.empty() && IsLeftRunning(ImageName(p.image).c_str());
}

std::vector<int> ChildrenOf(const RunRecord& record, int parent) {
  std::vector<int> children;
  for (std::size_t i = 0; i < record.processes.size(); ++i) {
    if (record.processes[i].parent == parent) {
      children.push_back(static_cast<int>(i));
    }
  }
  return children;
}

bool DescendsFrom(const RunRecord& record, int i, int ancestor) {
  // Parents start before their children, so the walk ends; the bound keeps
  // it so whatever the record holds.
  for (std::size_t steps = 0; i >= 0 && steps <= record.processes.size();
       ++steps) {
    i = record.processes[i].parent;
    if (i == ancestor) return true;
  }
  return false;
}

// The launcher's interpreters, in the order they started.
std::vector<int> Interpreters(const RunRecord& record, int launcher) {
  std::vector<int> found;
  for (int i : ChildrenOf(record, launcher)) {
    if (!IsHelper(record.processes[i])) found.push_back(i);
  }
  std::stable_sort(found.begin(), found.end(), [&](int a, int b) {
    return record.processes[a].startMs < record.processes[b].startMs;
  });
  return found;
}

// The interpreter's patch: its first child whose image is read and is no
// helper; -1 when none is.
int PatchProcess(const RunRecord& record, int interpreter) {
  for (int i : ChildrenOf(record, interpreter)) {
    const RunProcess& p = record.processes[i];
    if (!p.image.empty() && !IsHelper(p)) return i;
  }
  return -1;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return platform::UpcaseFileName(a) == platform::UpcaseFileName(b);
}

// The plan's patch that an interpreter ran, at or after from; -1 when none
// accounts for it.
int MatchPatch(const std::u16string& image, const Plan& plan, std::size_t from,
               Told* told) {
  const std::vector<PlanPatch>& patches = plan.patches;
  for (std::size_t j = from; !image.empty() && j < patches.size(); ++j) {
    if (SameName(image, plan.package + patches[j].path)) {
      *told = Told::kImagePath;
      return static_cast<int>(j);
    }
  }
  for (std::size_t j = from; !image.empty() && j < patches.size(); ++j) {
    if (SameName(ImageName(image), ImageName(patches[j].path))) {
      *told = Told::kImageName;
      return static_cast<int>(j);
    }
  }
  for (std::size_t j = from; j < patches.size(); ++j) {
    if (patches[j].run || patches[j].unknown) {
      *told = Told::kOrder;
      return static_cast<int>(j);
    }
  }
  return -1;
}

// The processes of the patch that interpreter k ran: those it started, and
// those of no known parent that started while it was the one running.
std::vector<int> PatchProcesses(const RunRecord& record,
                                const std::vector<int>& interpreters,
                                std::size_t k, int launcher) {
  const RunProcess& own = record.processes[interpreters[k]];
  const bool last = k + 1 == interpreters.size();
  const std::uint64_t until =
      last ? ~std::uint64_t{0} : record.processes[interpreters[k + 1]].startMs;
  std::vector<int> found;
  for (std::size_t i = 0; i < record.processes.size(); ++i) {
    const int index = static_cast<int>(i);
    const RunProcess& p = record.processes[i];
    const bool orphan = p.parent < 0 && index != launcher &&
                        p.startMs >= own.startMs && p.startMs < until;
    if (index != interpreters[k] &&
        (DescendsFrom(record, index, interpreters[k]) || orphan)) {
      found.push_back(index);
    }
  }
  return found;
}

// What the launcher waited for once the interpreter had ended, as its wait
// does: every process of the patch but the main application, console hosts
// and crash reporters, at most kPatchProcessesWaitMs.
void ReadWaitAfter(const RunRecord& record, const RunProcess& interpreter,
                   std::uint64_t launcherEndMs, PatchOutcome* patch) {
  if (!interpreter.endSeen) return;
  std::uint64_t lastEnd = interpreter.endMs;
  for (int i : patch->processes) {
    const RunProcess& p = record.processes[i];
    if (IsHelper(p) ||
        (!p.image.empty() && IsMainApplication(ImageName(p.image).c_str()))) {
      continue;
    }
    if (p.endSeen && p.endMs <= interpreter.endMs) continue;
    patch->waitedFor.push_back(i);
    if (!p.endSeen) patch->stillRunning.push_back(i);
    lastEnd = std::max(lastEnd, p.endSeen ? p.endMs : launcherEndMs);
  }
  patch->waitedAfterMs = std::min<std::uint64_t>(lastEnd - interpreter.endMs,
                                                 kPatchProcessesWaitMs);
}

MainOutcome ReadMain(const Plan& before, const Plan& after,
                     bool anyInterpreter) {
  if (before.mainRunning == Tristate::kNo) return MainOutcome::kNotRunning;
  if (before.mainRunning == Tristate::kUnknown) return MainOutcome::kUnknown;
  if (anyInterpreter) return MainOutcome::kStopped;
  bool firstStillRuns = false;
  for (const MainProcess& p : after.mainProcesses) {
    firstStillRuns =
        firstStillRuns || (!before.mainProcesses.empty() &&
                           p.processId == before.mainProcesses[0].processId);
  }
  if (before.mainStoppable == Tristate::kNo || firstStillRuns) {
    return MainOutcome::kWarningShown;
  }
  return after.mainRunning == Tristate::kNo ? MainOutcome::kStopped
                                            : MainOutcome::kUnknown;
}

const PlanPatch* FindPatch(const Plan& plan, const std::u16string& path) {
  for (const PlanPatch& p : plan.patches) {
    if (p.path == path) return &p;
  }
  return nullptr;
}

// Why a patch did not run: the warning, a launcher that ended before its
// turn, or its gate, in the words of the plan that agrees with what
// happened (today's first: its records are the ones the launcher read
// last).
std::u16string NotRunReason(const RunOutcome& outcome, bool reached,
                            const PlanPatch& planned, const Plan& after) {
  if (outcome.main == MainOutcome::kWarningShown) {
    return std::u16string(kMainApplicationName) +
           u" could not be stopped: the launcher showed its warning and ran "
           u"nothing";
  }
  if (outcome.launcher < 0) return u"the launcher did not start";
  if (!reached) return u"the launcher ended before its turn";
  const PlanPatch* now = FindPatch(after, planned.path);
  if (now != nullptr && !now->run && !now->unknown) return now->reason;
  if (!planned.run && !planned.unknown) return planned.reason;
  return u"skipped at its turn, by what its gate read then; today it reads: " +
         (now != nullptr ? now->reason : planned.reason);
}

}  // namespace

bool LauncherEndedWell(const RunRecord& record, const RunOutcome& outcome) {
  if (outcome.launcher < 0) return false;
  const RunProcess& p = record.processes[outcome.launcher];
  return p.endSeen && p.exitCodeKnown && p.exitCode == 0 && !p.abnormal;
}

RunOutcome ReadOutcome(const RunRecord& record, const Plan& before,
                       const Plan& after) {
  RunOutcome outcome;
  outcome.launcher = LauncherIndex(record);
  const std::vector<int> interpreters =
      outcome.launcher < 0 ? std::vector<int>{}
                           : Interpreters(record, outcome.launcher);
  outcome.main = ReadMain(before, after, !interpreters.empty());
  for (const PlanPatch& p : before.patches) {
    outcome.patches.push_back(PatchOutcome{});
    outcome.patches.back().path = p.path;
  }
  const RunProcess* launcher =
      outcome.launcher < 0 ? nullptr : &record.processes[outcome.launcher];
  const std::uint64_t launcherEnd =
      launcher != nullptr && launcher->endSeen ? launcher->endMs : 0;
  std::uint64_t wentOn = launcher != nullptr ? launcher->startMs : 0;
  std::size_t next = 0;  // the first plan patch not yet accounted for
  for (std::size_t k = 0; k < interpreters.size(); ++k) {
    const RunProcess& interpreter = record.processes[interpreters[k]];
    const int process = PatchProcess(record, interpreters[k]);
    Told told = Told::kOrder;
    const int j =
        MatchPatch(process < 0 ? u"" : record.processes[process].image, before,
                   next, &told);
    if (j < 0) {
      outcome.unmatched.push_back(interpreters[k]);
      continue;
    }
    next = static_cast<std::size_t>(j) + 1;
    PatchOutcome& patch = outcome.patches[j];
    patch.ran = true;
    patch.interpreter = interpreters[k];
    patch.process = process;
    patch.told = told;
    patch.processes = PatchProcesses(record, interpreters, k, outcome.launcher);
    patch.waitedBeforeMs =
        interpreter.startMs > wentOn ? interpreter.startMs - wentOn : 0;
    ReadWaitAfter(record, interpreter, launcherEnd, &patch);
    wentOn = interpreter.endSeen ? interpreter.endMs + patch.waitedAfterMs
                                 : interpreter.startMs;
  }
  const bool endedWell = LauncherEndedWell(record, outcome);
  for (std::size_t j = 0; j < outcome.patches.size(); ++j) {
    if (outcome.patches[j].ran) continue;
    outcome.patches[j].reason =
        NotRunReason(outcome, endedWell || j < next, before.patches[j], after);
  }
  return outcome;
}

std::u16string WaitLimit(std::uint32_t ms) {
  if (ms % 60000 == 0) {
    return Decimal(ms / 60000) + (ms == 60000 ? u" minute" : u" minutes");
  }
  if (ms % 1000 == 0) return Decimal(ms / 1000) + u" s";
  return Decimal(ms) + u" ms";
}
