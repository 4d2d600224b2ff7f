// Fuzzes PatchDeploy's record of a run with job messages in any order,
// identifiers used again and reads missing: the record ties no process to
// a parent that did not run when it started, so none is its own ancestor;
// what each interpreter ran is one patch, each once, and the launcher's
// waits keep to its limit; and a log line of any text is one CMTrace line
// whose message cannot end its field.
// Input: a fuzz_support.h text (a log message), then messages of 4 bytes:
// the kind and identifier, the time step, the parent, the image and code.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "apply/waits.h"
#include "deploy/cmtrace.h"
#include "deploy/outcome.h"
#include "deploy/record.h"
#include "fuzz/fuzz_support.h"

namespace {

const char16_t* const kImages[] = {
    u"",
    u"Z:\\pkg\\PatchLauncher.exe",
    u"C:\\windows\\syswow64\\cmd.exe",
    u"C:\\windows\\system32\\conhost.exe",
    u"Z:\\pkg\\x64\\corefix.exe",
    u"Z:\\pkg\\Common\\a.exe",
    u"Z:\\other\\a.exe",
    u"setup.exe",
};

platform::JobEvent NextEvent(fuzz::Reader* input, std::uint64_t* now) {
  const std::uint8_t head = input->Byte();
  const std::uint8_t step = input->Byte();
  const std::uint8_t parent = input->Byte();
  const std::uint8_t detail = input->Byte();
  platform::JobEvent e{};
  const int kind = head & 3;
  e.kind = kind == 0   ? platform::JobEventKind::kNewProcess
           : kind == 1 ? platform::JobEventKind::kExitProcess
           : kind == 2 ? platform::JobEventKind::kAbnormalExit
                       : platform::JobEventKind::kActiveProcessZero;
  // Few identifiers, so that they are used again.
  e.processId = 100 + (head >> 2) % 8;
  *now += step;
  e.atMs = *now;
  e.parentKnown = (parent & 0x80) != 0;
  e.parentId = 100 + parent % 8;
  e.image = kImages[detail % (sizeof kImages / sizeof kImages[0])];
  e.exitCodeKnown = (detail & 0x80) != 0;
  e.exitCode = detail & 0x10 ? 3010 : detail & 0x20 ? 5 : 0;
  return e;
}

Plan PackagePlan() {
  Plan plan;
  plan.package = u"Z:\\pkg\\";
  PlanPatch patch{};
  patch.run = true;
  for (const char16_t* path :
       {u"x64\\corefix.exe", u"Common\\a.exe", u"Common\\b\\a.exe"}) {
    patch.path = path;
    plan.patches.push_back(patch);
  }
  return plan;
}

void CheckRecord(const RunRecord& record) {
  const std::vector<RunProcess>& all = record.processes;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const RunProcess& p = all[i];
    if (p.parent < 0) continue;
    FUZZ_CHECK(static_cast<std::size_t>(p.parent) < all.size());
    const RunProcess& q = all[p.parent];
    FUZZ_CHECK(q.processId == p.parentId);
    FUZZ_CHECK(!q.startSeen || q.startMs <= p.startMs);
    int at = static_cast<int>(i);
    for (std::size_t steps = 0; at >= 0; ++steps) {
      FUZZ_CHECK(steps <= all.size());  // no process is its own ancestor
      at = all[at].parent;
    }
  }
}

void CheckOutcome(const RunRecord& record, const RunOutcome& outcome) {
  std::set<int> interpreters;
  for (const PatchOutcome& patch : outcome.patches) {
    if (!patch.ran) {
      FUZZ_CHECK(!patch.reason.empty());
      continue;
    }
    FUZZ_CHECK(interpreters.insert(patch.interpreter).second);
    FUZZ_CHECK(record.processes[patch.interpreter].parent == outcome.launcher);
    FUZZ_CHECK(patch.waitedAfterMs <= kPatchProcessesWaitMs);
    for (int i : patch.stillRunning) {
      FUZZ_CHECK(!record.processes[i].endSeen);
    }
  }
}

void CheckLine(const std::u16string& message) {
  const std::u16string line =
      CmTraceLine({0, Severity::kError, message}, -60, 1);
  const std::u16string end = u"]LOG]!>";
  FUZZ_CHECK(line.find(end) == line.rfind(end));
  FUZZ_CHECK(line.size() > 2 && line.substr(line.size() - 2) == u"\r\n");
  FUZZ_CHECK(line.find_first_of(u"\r\n") == line.size() - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::Reader input(data, size);
  CheckLine(input.Text());
  RunRecord record;
  record.inJob = true;
  record.launch = platform::LaunchResult::kInJob;
  record.launcherId = 100;
  std::uint64_t now = 0;
  while (!input.Empty()) RecordEvent(NextEvent(&input, &now), &record);
  LinkParents(&record);
  CheckRecord(record);
  const Plan plan = PackagePlan();
  CheckOutcome(record, ReadOutcome(record, plan, plan));
  return 0;
}
