// Tests of PatchDeploy's record of a run over the host platform: the
// record from the job's messages in any order, what each interpreter ran
// and what the launcher waited for, from runs that the host's job double
// plays in simulated time, and the answer in the engines' codes.

#include <string>
#include <vector>

#include "apply/waits.h"
#include "deploy/outcome.h"
#include "deploy/record.h"
#include "deploy/verdict.h"
#include "platform/host/host_deploy.h"
#include "preview/plan.h"
#include "preview/verify.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/job_script.h"
#include "tests/unit/pe_image.h"
#include "tests/unit/registry_keys.h"

namespace {

using host::ScriptedProcess;
using platform::JobEvent;
using platform::JobEventKind;

// A message as the port gives it, at ms.
JobEvent Message(JobEventKind kind, std::uint32_t id, std::uint64_t ms,
                 std::uint32_t parent = 0, const char16_t* image = u"") {
  JobEvent e{};
  e.kind = kind;
  e.processId = id;
  e.atMs = ms;
  e.parentKnown = parent != 0;
  e.parentId = parent;
  e.image = image;
  return e;
}
JobEvent New(std::uint32_t id, std::uint64_t ms, std::uint32_t parent,
             const char16_t* image = u"") {
  return Message(JobEventKind::kNewProcess, id, ms, parent, image);
}
JobEvent Exit(std::uint32_t id, std::uint64_t ms, std::uint32_t code,
              const char16_t* image = u"") {
  JobEvent e = Message(JobEventKind::kExitProcess, id, ms, 0, image);
  e.exitCodeKnown = true;
  e.exitCode = code;
  return e;
}

// A process of the record in a line: "200<100 a.exe 10-20 =0", with "?"
// for what is not known and "superseded" for one whose end was not heard.
std::string Line(const RunRecord& record, const RunProcess& p) {
  auto ms = [](bool seen, std::uint64_t v) {
    return seen ? std::to_string(v) : std::string("?");
  };
  std::string line = std::to_string(p.processId);
  if (p.parent >= 0) {
    line += "<" + std::to_string(record.processes[p.parent].processId) + "@" +
            std::to_string(record.processes[p.parent].startMs);
  }
  line += " " + (p.image.empty() ? std::string("?") : Show(p.image)) + " " +
          ms(p.startSeen, p.startMs) + "-" + ms(p.endSeen, p.endMs) + " =" +
          (p.exitCodeKnown ? std::to_string(p.exitCode) : std::string("?"));
  return line + (p.superseded ? " superseded" : "");
}

std::vector<std::string> Lines(const RunRecord& record) {
  std::vector<std::string> lines;
  for (const RunProcess& p : record.processes) lines.push_back(Line(record, p));
  return lines;
}

TEST(DeployRecordTest, TheRecordTakesTheMessagesInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<JobEvent> events;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"in order",
       {New(100, 0, 1, u"l.exe"), New(200, 5, 100), Exit(200, 9, 3, u"p.exe"),
        Exit(100, 12, 0)},
       {"100 l.exe 0-12 =0", "200<100@0 p.exe 5-9 =3"}},
      {"an exit before its process's new-process message: one process, whose "
       "start is taken as its end",
       {New(100, 0, 1), Exit(200, 9, 3), New(200, 10, 100), Exit(100, 12, 0)},
       {"100 ? 0-12 =0", "200<100@0 ? 9-9 =3"}},
      {"an exit alone: a process whose start is not known",
       {New(100, 0, 1), Exit(200, 9, 3), Exit(100, 12, 0)},
       {"100 ? 0-12 =0", "200 ? ?-9 =3"}},
      {"an identifier used again after its exit: two processes, each child "
       "with the parent that ran when it started",
       {New(100, 0, 1), New(200, 1, 100), New(300, 2, 200), Exit(300, 3, 0),
        Exit(200, 4, 0), New(200, 5, 100), New(301, 6, 200), Exit(301, 7, 1),
        Exit(200, 8, 1), Exit(100, 9, 0)},
       {"100 ? 0-9 =0", "200<100@0 ? 1-4 =0", "300<200@1 ? 2-3 =0",
        "200<100@0 ? 5-8 =1", "301<200@5 ? 6-7 =1"}},
      {"used again before its exit came: the first one's end is not heard",
       {New(100, 0, 1), New(200, 1, 100), New(200, 5, 100), Exit(200, 8, 1),
        Exit(100, 9, 0)},
       {"100 ? 0-9 =0", "200<100@0 ? 1-? =? superseded", "200<100@0 ? 5-8 =1"}},
      {"a process that ended before it was opened: no parent, no code",
       {New(100, 0, 1), New(200, 5, 0),
        Message(JobEventKind::kExitProcess, 200, 6), Exit(100, 9, 0)},
       {"100 ? 0-9 =0", "200 ? 5-6 =?"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RunRecord record;
    for (const JobEvent& e : c.events) RecordEvent(e, &record);
    LinkParents(&record);
    EXPECT_EQ(Lines(record), c.lines);
  }
}

TEST(DeployRecordTest, TheLastMessageSaysNoneIsLeft) {
  RunRecord record;
  RecordEvent(New(100, 0, 1), &record);
  RecordEvent(Exit(100, 1, 0), &record);
  EXPECT_FALSE(record.noneLeft);
  RecordEvent(Message(JobEventKind::kActiveProcessZero, 0, 2), &record);
  EXPECT_TRUE(record.noneLeft);
}

TEST(DeployVerdictTest, AnExitCodeSaysWhetherThePatchDidItsWork) {
  struct Case {
    std::uint32_t code;
    bool succeeded;
    bool restart;
  } const kCases[] = {
      {0, true, false},   {1707, true, false},  {3010, true, true},
      {1641, true, true}, {1603, false, false}, {1618, false, false},
      {5, false, false},  {1, false, false},    {0xC0000005u, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PatchSucceeded(c.code), c.succeeded);
    EXPECT_EQ(PatchAsksForRestart(c.code), c.restart);
  }
}

// --- Runs played by the host's job double -----------------------------------

constexpr std::uint32_t kLauncher = 100;

// A run played, and what PatchDeploy made of it.
struct Played {
  RunRecord record;
  RunOutcome outcome;
  Plan before, after;
  Verification verification;
  DeployVerdict verdict;
};

class DeployRunTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    tree_.File("pkg/PatchLauncher.exe");
    host::SetModuleFileName(Package() + u"PatchDeploy.exe");
    host::SetRegistryString(host::View::k64, keys::kInstall, u"Install Version",
                            u"21.0");
  }
  std::u16string Package() const { return tree_.Windows("pkg"); }
  std::u16string Path(const std::string& relative) const {
    return tree_.Windows("pkg/" + relative, false);
  }
  void Patch(const std::string& relative) const {
    WriteProgram(tree_.Path("pkg/" + relative));
  }
  std::u16string Launcher() const { return Path("PatchLauncher.exe"); }
  std::u16string Cmd() const { return u"C:\\windows\\syswow64\\cmd.exe"; }

  // The launcher from 0 to end, and each patch's interpreter (id 200 + k),
  // its console host (id 250 + k) and the patch (300 + k) with its code,
  // one after another, 100 ms each.
  std::vector<ScriptedProcess> Run(
      const std::vector<std::pair<std::string, std::uint32_t>>& patches) const {
    std::vector<ScriptedProcess> script;
    std::uint64_t t = 10;
    for (std::uint32_t k = 0; k < patches.size(); ++k) {
      script.push_back(
          Process(200 + k, kLauncher, Cmd(), t, t + 100, patches[k].second));
      script.push_back(Process(250 + k, 200 + k,
                               u"C:\\windows\\system32\\conhost.exe", t + 1,
                               t + 100));
      script.push_back(Process(300 + k, 200 + k, Path(patches[k].first), t + 2,
                               t + 99, patches[k].second));
      t += 110;
    }
    script.insert(script.begin(), Process(kLauncher, 1, Launcher(), 0, t + 5));
    return script;
  }

  Played Play(const std::vector<ScriptedProcess>& script,
              bool inJob = true) const {
    Played p;
    std::u16string error;
    EXPECT_TRUE(MakePlan({}, &p.before, &error)) << Show(error);
    host::ScriptJobRun(script, inJob);
    RecordRun(Launcher(), &p.record);
    MachineState machine;
    EXPECT_TRUE(MakePlan({}, &p.after, &machine, &error)) << Show(error);
    p.verification = Verify(p.after, machine, ExitCodes::kMsi);
    p.outcome = ReadOutcome(p.record, p.before, p.after);
    p.verdict = Decide(p.record, p.outcome, p.verification);
    return p;
  }

  TempTree tree_;
};

// Each patch of the outcome in a line: "x64\corefix.exe ran =3010 by path",
// "... not run: why".
std::vector<std::string> Patches(const Played& p) {
  std::vector<std::string> lines;
  for (const PatchOutcome& patch : p.outcome.patches) {
    if (!patch.ran) {
      lines.push_back(Show(patch.path) + " not run: " + Show(patch.reason));
      continue;
    }
    const RunProcess& interpreter = p.record.processes[patch.interpreter];
    const char* told = patch.told == Told::kImagePath   ? "path"
                       : patch.told == Told::kImageName ? "name"
                                                        : "order";
    lines.push_back(Show(patch.path) + " ran =" +
                    (interpreter.exitCodeKnown
                         ? std::to_string(interpreter.exitCode)
                         : std::string("?")) +
                    " by " + told);
  }
  return lines;
}

std::vector<std::string> ReasonCodes(const DeployVerdict& verdict) {
  std::vector<std::string> codes;
  for (const DeployReason& r : verdict.reasons) codes.push_back(r.code);
  return codes;
}

TEST_F(DeployRunTest, EachInterpreterIsToldItsPatchAndTheAnswerFollows) {
  Patch("x64/corefix.exe");
  Patch("Common/other.exe");
  Patch("Common/more.exe");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint32_t>> codes;
    std::vector<std::string> patches;
    int answer;
    std::vector<std::string> reasons;
  } const kCases[] = {
      {"all end with 0",
       {{"x64/corefix.exe", 0},
        {"Common/more.exe", 0},
        {"Common/other.exe", 0}},
       {"x64\\corefix.exe ran =0 by path", "Common\\more.exe ran =0 by path",
        "Common\\other.exe ran =0 by path"},
       0,
       {}},
      {"0 and 3010: it took, and asks for a restart",
       {{"x64/corefix.exe", 0},
        {"Common/more.exe", 3010},
        {"Common/other.exe", 1707}},
       {"x64\\corefix.exe ran =0 by path", "Common\\more.exe ran =3010 by path",
        "Common\\other.exe ran =1707 by path"},
       3010,
       {"restart_requested"}},
      {"0, 3010 and 5: it did not take, each named",
       {{"x64/corefix.exe", 0},
        {"Common/more.exe", 3010},
        {"Common/other.exe", 5}},
       {"x64\\corefix.exe ran =0 by path", "Common\\more.exe ran =3010 by path",
        "Common\\other.exe ran =5 by path"},
       1603,
       {"restart_requested", "patch_failed"}},
      {"1641: a restart has begun",
       {{"x64/corefix.exe", 1641},
        {"Common/more.exe", 0},
        {"Common/other.exe", 0}},
       {"x64\\corefix.exe ran =1641 by path", "Common\\more.exe ran =0 by path",
        "Common\\other.exe ran =0 by path"},
       3010,
       {"restart_requested"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Played p = Play(Run(c.codes));
    EXPECT_EQ(Patches(p), c.patches);
    EXPECT_EQ(p.verdict.exitCode, c.answer);
    EXPECT_EQ(ReasonCodes(p.verdict), c.reasons);
    EXPECT_TRUE(p.outcome.unmatched.empty());
    EXPECT_EQ(p.outcome.main, MainOutcome::kNotRunning);
  }
  EXPECT_EQ(host::OpenJobRuns(), 0);
  ASSERT_EQ(host::LaunchCalls().size(), 4u);
  EXPECT_EQ(host::LaunchCalls()[0].application, Launcher());
}

// What Windows can read of a process when its message is taken off the port:
// under Wine an image only a moment after its start, nothing of one that has
// ended before, and messages out of their order.
TEST_F(DeployRunTest, PatchesAreToldApartWhateverCouldBeReadOfThem) {
  Patch("x64/corefix.exe");
  Patch("Common/other.exe");
  const auto run = [&] {
    return Run({{"x64/corefix.exe", 0}, {"Common/other.exe", 5}});
  };
  struct Case {
    const char* what;
    void (*change)(std::vector<ScriptedProcess>*);
    std::vector<std::string> patches;
  } const kCases[] = {
      {"images read only at the exit messages, as under Wine",
       [](std::vector<ScriptedProcess>* s) {
         for (ScriptedProcess& p : *s) p.imageAfterMs = 5;
       },
       {"x64\\corefix.exe ran =0 by path", "Common\\other.exe ran =5 by path"}},
      {"a patch that ended before its new-process message came, its name "
       "never read: told by the launcher's order, its code the interpreter's",
       [](std::vector<ScriptedProcess>* s) { (*s)[3].newMessageDelayMs = 200; },
       {"x64\\corefix.exe ran =0 by order",
        "Common\\other.exe ran =5 by path"}},
      {"an exit that came before its new-process message",
       [](std::vector<ScriptedProcess>* s) { (*s)[6].newMessageDelayMs = 150; },
       {"x64\\corefix.exe ran =0 by path",
        "Common\\other.exe ran =5 by order"}},
      {"the second interpreter and patch with the first ones' identifiers",
       [](std::vector<ScriptedProcess>* s) {
         (*s)[4].processId = 200;
         (*s)[5].parentId = 200;
         (*s)[6].processId = 300;
         (*s)[6].parentId = 200;
       },
       {"x64\\corefix.exe ran =0 by path", "Common\\other.exe ran =5 by path"}},
      {"an image of another path form: told by its name",
       [](std::vector<ScriptedProcess>* s) {
         (*s)[3].image = u"\\\\?\\" + (*s)[3].image;
       },
       {"x64\\corefix.exe ran =0 by name", "Common\\other.exe ran =5 by path"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<ScriptedProcess> script = run();
    c.change(&script);
    const Played p = Play(script);
    EXPECT_EQ(Patches(p), c.patches);
    EXPECT_EQ(p.verdict.exitCode, 1603);
    EXPECT_EQ(ReasonCodes(p.verdict), std::vector<std::string>{"patch_failed"});
  }
}

TEST_F(DeployRunTest, TheLauncherWaitsForWhatAPatchLeftRunning) {
  Patch("x64/corefix.exe");
  std::vector<ScriptedProcess> script = Run({{"x64/corefix.exe", 0}});
  // The patch hands its work to a child that ends 2 s after it, and starts
  // the main application again, which the launcher leaves running.
  script.push_back(Process(400, 300, Path("x64/setup.exe"), 50, 2109, 7));
  script.push_back(
      Process(401, 300, u"C:\\Suite\\NGKesmar.exe", 60, host::kStillRunning));
  script[0].endMs = 2120;
  const Played p = Play(script);
  const PatchOutcome& patch = p.outcome.patches[0];
  EXPECT_EQ(Patches(p),
            std::vector<std::string>{"x64\\corefix.exe ran =0 by path"});
  ASSERT_EQ(patch.waitedFor.size(), 1u);
  EXPECT_EQ(p.record.processes[patch.waitedFor[0]].processId, 400u);
  EXPECT_EQ(patch.waitedAfterMs, 2109u - 110u);
  EXPECT_TRUE(patch.stillRunning.empty());
  EXPECT_EQ(patch.processes.size(), 4u);  // console host, patch, two children
  EXPECT_EQ(p.verdict.exitCode, 0);

  // A child that never ends holds the launcher 10 minutes, and then runs on.
  script[2 + 2].endMs = host::kStillRunning;
  script[0].endMs = 110 + 600000 + 5;
  const Played held = Play(script);
  const PatchOutcome& heldPatch = held.outcome.patches[0];
  EXPECT_EQ(heldPatch.waitedAfterMs, 600000u);
  ASSERT_EQ(heldPatch.stillRunning.size(), 1u);
  EXPECT_EQ(held.record.processes[heldPatch.stillRunning[0]].processId, 400u);
  EXPECT_EQ(ReasonCodes(held.verdict),
            std::vector<std::string>{"processes_left_running"});
  EXPECT_EQ(Show(held.verdict.reasons[0].message),
            "1 of its processes still ran when the launcher ended (it waits "
            "for them at most 10 minutes)");
  EXPECT_EQ(held.verdict.exitCode, 0);
}

// The limits of the waits as the log and the reasons name them.
TEST(DeployWordsTest, AWaitsLimitInWords) {
  const struct {
    std::uint32_t ms;
    const char* words;
  } kCases[] = {{kPatchProcessesWaitMs, "10 minutes"},
                {60000, "1 minute"},
                {kStopWaitMs, "5 s"},
                {kJobPollMs, "100 ms"},
                {1500, "1500 ms"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Show(WaitLimit(c.ms)), c.words) << c.ms;
  }
}

TEST_F(DeployRunTest, ALauncherThatCrashesReachesNoLaterPatch) {
  Patch("x64/corefix.exe");
  Patch("Common/other.exe");
  std::vector<ScriptedProcess> script =
      Run({{"x64/corefix.exe", 0}, {"Common/other.exe", 0}});
  script.resize(4);  // the second patch never starts
  script[0].endMs = 130;
  script[0].exitCode = 0xC0000005u;
  script[0].abnormal = true;
  const Played p = Play(script);
  EXPECT_EQ(Patches(p),
            (std::vector<std::string>{
                "x64\\corefix.exe ran =0 by path",
                "Common\\other.exe not run: the launcher ended before its "
                "turn"}));
  EXPECT_EQ(p.verdict.exitCode, 1603);
  EXPECT_EQ(ReasonCodes(p.verdict),
            std::vector<std::string>{"launcher_failed"});
  EXPECT_NE(Show(p.verdict.reasons[0].message).find("0xC0000005"),
            std::string::npos);
}

TEST_F(DeployRunTest, AMainApplicationThatCannotBeStoppedIsInProgress) {
  Patch("x64/corefix.exe");
  host::SimProcess main;
  main.processId = 77;
  main.exeFile = u"NGKesmar.exe";
  main.openFails = true;
  host::AddProcess(main);
  const Played p = Play({Process(kLauncher, 1, Launcher(), 0, 40)});
  EXPECT_EQ(p.outcome.main, MainOutcome::kWarningShown);
  EXPECT_EQ(p.verdict.exitCode, 1618);
  EXPECT_EQ(ReasonCodes(p.verdict),
            (std::vector<std::string>{"main_application_not_stopped",
                                      "main_application_running"}));
  EXPECT_EQ(Patches(p),
            std::vector<std::string>{
                "x64\\corefix.exe not run: NGKesmar.exe could not be stopped: "
                "the launcher showed its warning and ran nothing"});
}

TEST_F(DeployRunTest, RecordsDecideWhereTheRunIsNotHeard) {
  Patch("x64/corefix.exe");
  Patch("x64/lumbrel_fix.exe");
  const std::u16string brings = facts::SkipVersion(u"lumbrel_fix.exe");
  struct Case {
    const char* what;
    std::u16string record;  // the add-on's version before and after the run
    bool inJob;
    int answer;
    std::vector<std::string> reasons;
  } const kCases[] = {
      {"outside a job, every record in place",
       brings,
       false,
       0,
       {"outside_job"}},
      {"outside a job, a record not in place",
       u"20.0",
       false,
       1603,
       {"outside_job", "patch_would_run"}},
      {"in a job, a record not in place after its patch ended with 0",
       u"20.0",
       true,
       1603,
       {"patch_would_run"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::SetRegistryString(host::View::k64, keys::kLumbrel, u"Version",
                            c.record);
    const bool runs = c.record != brings;
    std::vector<std::pair<std::string, std::uint32_t>> ran = {
        {"x64/corefix.exe", 0}};
    if (runs) ran.push_back({"x64/lumbrel_fix.exe", 0});
    const Played p = Play(Run(ran), c.inJob);
    EXPECT_EQ(p.verdict.exitCode, c.answer);
    EXPECT_EQ(ReasonCodes(p.verdict), c.reasons);
  }
}

TEST_F(DeployRunTest, ALauncherThatIsNotThereDidNotTake) {
  Patch("x64/corefix.exe");
  std::filesystem::remove(tree_.Path("pkg/PatchLauncher.exe"));
  const Played p = Play(Run({{"x64/corefix.exe", 0}}));
  EXPECT_EQ(p.record.launch, platform::LaunchResult::kNotFound);
  EXPECT_EQ(p.outcome.launcher, -1);
  EXPECT_EQ(p.verdict.exitCode, 1603);
  EXPECT_EQ(ReasonCodes(p.verdict),
            std::vector<std::string>{"launcher_not_started"});
  EXPECT_EQ(Patches(p),
            std::vector<std::string>{
                "x64\\corefix.exe not run: the launcher did not start"});
  EXPECT_EQ(host::OpenJobRuns(), 0);
}

}  // namespace
