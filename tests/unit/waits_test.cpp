// Tests of the waits around a patch, in simulated time: for what a patch
// left running in its job, for Windows Installer, and for another run of
// the launcher.

#include <string>
#include <vector>

#include "apply/patch_pass.h"
#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "platform/text.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/registry_keys.h"

namespace {

using host::kNever;
using host::SimProcess;
using host::View;

constexpr std::uint64_t kTenMinutes = 10 * 60 * 1000;

SimProcess Child(std::uint32_t id, const char16_t* name,
                 std::uint32_t endsAfterMs) {
  SimProcess p{id, name};
  p.endsAfterMs = endsAfterMs;
  return p;
}

class WaitsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    UseFakeInterpreter(tree_.Path("cmd.log"));
  }

  PatchEntry Patch(const std::string& relative) {
    tree_.File(relative, "0");
    const std::u16string fullPath = tree_.Windows(relative, false);
    const std::u16string name = fullPath.substr(fullPath.rfind(u'\\') + 1);
    return {fullPath, text::LowerAscii(name)};
  }

  // When each interpreter start was asked for, in simulated time.
  static std::vector<std::uint64_t> StartTimes() {
    std::vector<std::uint64_t> times;
    for (const host::InterpreterStart& s : host::InterpreterStarts()) {
      times.push_back(s.atMs);
    }
    return times;
  }

  TempTree tree_;
};

// After the interpreter has ended, the next patch waits until what the
// patch left in its job has ended too, at most ten minutes; the main
// application and console hosts are left running, and nothing is ended.
TEST_F(WaitsTest, TheNextPatchWaitsForWhatThePatchLeftRunning) {
  struct Case {
    const char* what;
    std::vector<SimProcess> left;  // in the first patch's job
    bool jobs;                     // a job can be made and taken
    host::Op failing;              // host::Op::kCount: none
    std::uint64_t secondStartsAt;
    std::vector<std::uint32_t> stillRunning;
  } const kCases[] = {
      {"nothing left", {}, true, host::Op::kCount, 0, {}},
      {"a child that ends after 3 s",
       {Child(100, u"setup.exe", 3000)},
       true,
       host::Op::kCount,
       3000,
       {}},
      {"two children: the later one decides",
       {Child(100, u"setup.exe", 4000), Child(101, u"msiexec.exe", 1000)},
       true,
       host::Op::kCount,
       4000,
       {}},
      {"a child that never ends: ten minutes, then the pass goes on",
       {Child(100, u"setup.exe", kNever)},
       true,
       host::Op::kCount,
       kTenMinutes,
       {100}},
      {"the main application, started again, and a console host",
       {Child(100, u"ngkesmar.EXE", kNever), Child(101, u"ConHost.exe", kNever),
        Child(102, u"setup.exe", 2000)},
       true,
       host::Op::kCount,
       2000,
       {100, 101}},
      {"a crash reporter that waits for its user",
       {Child(100, u"werfault.exe", kNever),
        Child(101, u"winedbg.exe", kNever)},
       true,
       host::Op::kCount,
       0,
       {100, 101}},
      {"no job: the interpreter alone is waited for",
       {Child(100, u"setup.exe", 3000)},
       false,
       host::Op::kCount,
       0,
       {100}},
      {"the job's processes cannot be had",
       {Child(100, u"setup.exe", 3000)},
       true,
       host::Op::kListJobProcesses,
       0,
       {100}},
      {"their names cannot be had: a console host would keep the wait",
       {Child(100, u"setup.exe", 3000)},
       true,
       host::Op::kCreateProcessSnapshot,
       0,
       {100}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetJobProcesses(1, c.left);
    host::SetJobsAvailable(c.jobs);
    if (c.failing != host::Op::kCount) host::FailNthCall(c.failing, 1);
    const PatchList patches = {Patch("first.exe"), Patch("second.exe")};

    RunPatches(patches, 1);

    EXPECT_EQ(StartTimes(), (std::vector<std::uint64_t>{0, c.secondStartsAt}));
    for (const SimProcess& p : c.left) {
      const bool running =
          std::find(c.stillRunning.begin(), c.stillRunning.end(),
                    p.processId) != c.stillRunning.end();
      EXPECT_EQ(host::ProcessRunning(p.processId), running) << p.processId;
    }
    for (const host::ProcessCall& call : host::ProcessCalls()) {
      EXPECT_NE(call.kind, host::ProcessCall::kTerminate) << "ended a process";
      EXPECT_EQ(call.argument == platform::kWaitAccess ||
                    call.kind != host::ProcessCall::kOpen,
                true)
          << "opened with more than the right to wait";
    }
    EXPECT_EQ(host::OpenProcessHandles(), 0) << "a job or process left open";
  }
}

// A process of the job that may not be opened is still waited for: the job
// is asked again until it has gone.
TEST_F(WaitsTest, AChildThatMayNotBeOpenedIsWaitedForByAskingTheJob) {
  SimProcess guarded = Child(100, u"setup.exe", 250);
  guarded.openFails = true;
  host::SetJobProcesses(1, {guarded});
  const PatchList patches = {Patch("first.exe"), Patch("second.exe")};

  RunPatches(patches, 1);

  const std::vector<std::uint64_t> starts = StartTimes();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_GE(starts[1], 250u);
  EXPECT_LT(starts[1], 250u + 200u) << "asked too seldom";
  EXPECT_FALSE(host::ProcessRunning(100));
}

// Each patch's job takes the first of the run's names that nothing holds,
// never a squatter's. Where the wait runs out with work left, the name
// stays with that work, as long as it runs, though the launcher has closed
// its handle (Windows drops a name with its last handle); the main
// application and console hosts, left running, keep it not.
TEST_F(WaitsTest, WorkLeftPastTheWaitKeepsItsJobsName) {
  const std::u16string lock = kRunLock;
  const std::u16string inSpace = lock + u"\\Job.";
  const std::u16string global = u"Global\\" + lock + u".Job.";
  struct Case {
    const char* what;
    bool namespaces;
    int held;  // the run's first names, held by others before the run
    host::Maker heldBy;
    std::vector<SimProcess> left;  // in the patch's job
    std::u16string name;           // the job's name after the run
    std::uint64_t keptUntil;       // until when it keeps it
  } const kCases[] = {
      {"nothing left", true, 0, host::Maker::kAdministrators, {}, u"", 0},
      {"a child for 3 s: waited for, and the name goes with the run",
       true,
       0,
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 3000)},
       u"",
       0},
      {"a child for 15 minutes: kept until it ends",
       true,
       0,
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 15 * 60 * 1000)},
       inSpace + u"1",
       15 * 60 * 1000},
      {"the later of two children keeps it",
       true,
       0,
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 12 * 60 * 1000),
        Child(101, u"msiexec.exe", 20 * 60 * 1000)},
       inSpace + u"1",
       20 * 60 * 1000},
      {"the main application and a console host keep it not",
       true,
       0,
       host::Maker::kAdministrators,
       {Child(100, u"NGKesmar.exe", kNever), Child(101, u"conhost.exe", kNever),
        Child(102, u"setup.exe", 11 * 60 * 1000)},
       inSpace + u"1",
       11 * 60 * 1000},
      {"without a namespace, as under Wine: Global",
       false,
       0,
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 15 * 60 * 1000)},
       global + u"1",
       15 * 60 * 1000},
      {"a squatter's job holds the first name: the second",
       false,
       1,
       host::Maker::kUser,
       {Child(100, u"setup.exe", 15 * 60 * 1000)},
       global + u"2",
       15 * 60 * 1000},
      {"an earlier run's work holds three",
       true,
       3,
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 15 * 60 * 1000)},
       inSpace + u"4",
       15 * 60 * 1000},
      {"every name held: none",
       true,
       static_cast<int>(platform::kPatchJobNames),
       host::Maker::kAdministrators,
       {Child(100, u"setup.exe", 15 * 60 * 1000)},
       u"",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetPrivateNamespaces(c.namespaces);
    for (int n = 1; n <= c.held; ++n) {
      const std::u16string name =
          (c.namespaces ? inSpace : global) + host::FromUtf8(std::to_string(n));
      host::HoldJob(name, {Child(900 + n, u"other.exe", kNever)}, c.heldBy,
                    false);
    }
    host::SetJobProcesses(1, c.left);
    const PatchList patches = {Patch("corefix.exe")};

    RunPatches(patches, 1);

    EXPECT_EQ(host::OpenProcessHandles(), 0) << "a job left open";
    // The last child is the one that lasts longest.
    if (c.left.empty()) continue;
    const std::uint32_t last = c.left.back().processId;
    EXPECT_EQ(host::JobNameOf(last), c.name);
    // Gone once the work has ended, whatever else of the job runs on.
    host::AdvanceClock(c.keptUntil + 1 -
                       std::min<std::uint64_t>(c.keptUntil, host::WaitedMs()));
    for (const SimProcess& p : c.left) {
      EXPECT_EQ(host::JobNameOf(p.processId), u"") << p.processId;
    }
  }
}

// Before each patch's turn, its gate read or its start, another
// installation that holds Windows Installer's mutex is waited for: the run
// has one budget of ten minutes for all of these waits, and once a wait has
// run out it waits no more. A mutex that a user's program made is not
// waited for; one with no owner at all (as Wine makes them) is.
TEST_F(WaitsTest, EachTurnComesOnceWindowsInstallerIsFree) {
  constexpr std::uint32_t kMinute = 60 * 1000;
  struct Hold {
    std::uint32_t afterMs, forMs;
  };
  struct Case {
    const char* what;
    std::vector<Hold> holds;
    host::Maker maker;
    std::vector<std::uint64_t> starts;  // of a.exe and b.exe
    std::vector<std::uint32_t> waits;   // each wait's limit
  } const kCases[] = {
      {"free",
       {},
       host::Maker::kAdministrators,
       {0, 0},
       {kTenMinutes, kTenMinutes, kTenMinutes}},
      {"held for 3 s: the first turn waits, the others not",
       {{0, 3000}},
       host::Maker::kAdministrators,
       {3000, 3000},
       {kTenMinutes, kTenMinutes - 3000, kTenMinutes - 3000}},
      {"held for good: ten minutes once, then no more waits",
       {{0, host::kNever}},
       host::Maker::kAdministrators,
       {kTenMinutes, kTenMinutes},
       {kTenMinutes}},
      {"6 minutes, then again after a.exe's child: the 4 minutes left",
       {{0, 6 * kMinute}, {8 * kMinute, 12 * kMinute}},
       host::Maker::kAdministrators,
       {6 * kMinute, 12 * kMinute},
       {kTenMinutes, 4 * kMinute, 4 * kMinute}},
      {"no owner, as Wine makes it: waited for",
       {{0, 3000}},
       host::Maker::kNobody,
       {3000, 3000},
       {kTenMinutes, kTenMinutes - 3000, kTenMinutes - 3000}},
      {"made by a user's program, held for good: never waited for",
       {{0, host::kNever}},
       host::Maker::kUser,
       {0, 0},
       {kTenMinutes, kTenMinutes, kTenMinutes}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    for (const Hold& h : c.holds) {
      host::HoldMutex(kInstallerMutex, h.forMs, c.maker, h.afterMs);
    }
    // a.exe leaves a child for 2 minutes: b.exe's turn comes after it.
    host::SetJobProcesses(1, {Child(100, u"setup.exe", 2 * kMinute)});
    // lumbrel_fix.exe, without its record: skipped.
    const PatchList patches = {Patch("lumbrel_fix.exe"), Patch("a.exe"),
                               Patch("b.exe")};

    RunPatches(patches, 1);

    std::vector<std::uint64_t> expected = c.starts;
    expected[1] = std::max(expected[1], expected[0] + 2 * kMinute);
    EXPECT_EQ(StartTimes(), expected);
    std::vector<std::uint32_t> waits;
    for (const host::MutexCall& call : host::MutexCalls()) {
      EXPECT_EQ(call.kind, host::MutexCall::kWait);
      EXPECT_EQ(call.name, kInstallerMutex);
      waits.push_back(call.timeoutMs);
    }
    EXPECT_EQ(waits, c.waits);
  }
}

// An installation that the main patch handed to Windows Installer's
// service, outside the patch's job, holds the mutex and writes the content
// add-on's record when it is done: the add-on's gate is read only then,
// and skips it.
TEST_F(WaitsTest, TheGateIsReadOnceTheInstallationOutsideTheJobHasEnded) {
  host::SetRegistryString(View::k64, keys::kLumbrel, u"Version", u"20.0");
  // The main patch's own child ends after 100 ms; the service takes the
  // mutex at 50 ms and writes the record as it lets it go, at 2,550 ms.
  host::SetJobProcesses(1, {Child(100, u"setup.exe", 100)});
  host::HoldMutex(kInstallerMutex, 2500, host::Maker::kAdministrators, 50);
  host::SetRegistryStringAt(2550, View::k64, keys::kLumbrel, u"Version",
                            facts::SkipVersion(u"lumbrel_fix.exe"));
  const PatchList patches = {Patch("corefix.exe"), Patch("lumbrel_fix.exe")};

  RunPatches(patches, 1);

  EXPECT_EQ(StartTimes(), (std::vector<std::uint64_t>{0}))
      << "the add-on ran against a record that said it was not needed";
  ASSERT_EQ(host::RegistryReads().size(), 1u);
  EXPECT_EQ(host::RegistryReads()[0].atMs, 2550u);
}

// A second launcher waits for the run before it, before it stops the main
// application, and holds the run lock itself until its own run has ended,
// the warning's too. The lock lies in a namespace that only an
// administrator can make, so a mutex of its old name that anyone made is
// in nobody's way; where Windows makes no such namespace (Wine), one of
// that name that someone else made is not waited for.
TEST_F(WaitsTest, ASecondRunWaitsForTheFirst) {
  const std::u16string inSpace = std::u16string(kRunLock) + u"\\Lock";
  const std::u16string global = u"Global\\" + std::u16string(kRunLock);
  struct Case {
    const char* what;
    bool namespaces;
    bool elevated;
    std::uint32_t otherRunMs;  // another launcher's run; 0: none
    bool squatter;             // a user's program holds Global\ for good
    host::Maker squatterMaker;
    bool stoppable;  // the main application ends when terminated
    std::uint64_t stopAt;
    const std::u16string* takenAt;  // null: refused
  } const kCases[] = {
      {"alone", true, true, 0, false, host::Maker::kUser, true, 0, &inSpace},
      {"after a run that takes 4 s", true, true, 4000, false,
       host::Maker::kUser, true, 4000, &inSpace},
      {"after a run that takes 4 s, then the warning", true, true, 4000, false,
       host::Maker::kUser, false, 4000, &inSpace},
      {"a user's program holds the old global name for good", true, true, 0,
       true, host::Maker::kUser, true, 0, &inSpace},
      {"unelevated: no namespace, the global name", true, false, 0, false,
       host::Maker::kUser, true, 0, &global},
      {"Wine: the global name", false, true, 4000, false, host::Maker::kUser,
       true, 4000, &global},
      {"Wine: a user's program made it first: not waited for", false, true, 0,
       true, host::Maker::kUser, true, 0, nullptr},
      {"Wine: one with no owner is not the launcher's either", false, true, 0,
       true, host::Maker::kNobody, true, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetPrivateNamespaces(c.namespaces);
    host::SetElevated(c.elevated);
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchLauncher.exe");
    tree_.File("pkg/x64/corefix.exe", "0");
    SimProcess main{42, u"NGKesmar.exe"};
    main.endsOnTerminate = c.stoppable;
    host::AddProcess(main);
    if (c.otherRunMs != 0) host::HoldRunLock(kRunLock, 900, c.otherRunMs);
    if (c.squatter) host::HoldMutex(global, kNever, c.squatterMaker);

    EXPECT_EQ(RunLauncher(), 0);

    ASSERT_FALSE(host::ProcessCalls().empty());
    EXPECT_EQ(host::ProcessCalls()[0].kind, host::ProcessCall::kOpen);
    EXPECT_EQ(host::ProcessCalls()[0].atMs, c.stopAt);
    EXPECT_EQ(host::InterpreterStarts().size(), c.stoppable ? 1u : 0u);
    EXPECT_EQ(host::MessageBoxCalls().size(), c.stoppable ? 0u : 1u);
    std::vector<std::pair<host::MutexCall::Kind, std::u16string>> taken;
    for (const host::MutexCall& call : host::MutexCalls()) {
      if (call.kind != host::MutexCall::kWait) {
        taken.push_back({call.kind, call.result ? call.name : u"refused"});
      }
    }
    using Calls = std::vector<std::pair<host::MutexCall::Kind, std::u16string>>;
    const Calls expected = c.takenAt != nullptr
                               ? Calls{{host::MutexCall::kTake, *c.takenAt},
                                       {host::MutexCall::kRelease, *c.takenAt}}
                               : Calls{{host::MutexCall::kTake, u"refused"}};
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(host::HoldsMutex(inSpace) || host::HoldsMutex(global))
        << "still held after the run";
  }
}

// A launcher that a patch of a run starts, directly or not (an add-on's
// own copy with its own package), runs inside that run at once: it would
// otherwise wait for ever for the lock that the run holds while the run
// waits for the patch. It knows the run by its mark and by its parents,
// each created no later than its child; nothing else makes it skip the
// lock.
TEST_F(WaitsTest, ALauncherThatAPatchOfARunStartsRunsInsideIt) {
  const std::u16string global = u"Global\\" + std::u16string(kRunLock);
  struct Case {
    const char* what;
    bool namespaces;
    std::uint32_t holder;   // the launcher that holds the run lock
    std::uint64_t cmdTime;  // when the interpreter between was created
    bool fakeMark;          // a user's program's mark for the patch
    bool inside;
  } const kCases[] = {
      {"started by a patch of the run", true, 500, 10, false, true},
      {"the same under Wine's global names", false, 500, 10, false, true},
      {"a run that is not an ancestor's", true, 900, 10, false, false},
      {"the interpreter's id went to a later process", true, 500, 40, false,
       false},
      {"a user's program made a mark for the patch", false, 900, 10, true,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetPrivateNamespaces(c.namespaces);
    host::SetModuleFileName(tree_.Windows("add-on") + u"setup.exe");
    tree_.File("add-on/Common/content.exe", "0");
    // The outer launcher 500, its interpreter 501, the patch 502, and this
    // launcher, created at 30.
    SimProcess outer{500, u"PatchLauncher.exe"};
    SimProcess cmd{501, u"cmd.exe"};
    cmd.parentProcessId = 500;
    cmd.createdAt = c.cmdTime;
    SimProcess patch{502, u"gildmere_fix.exe"};
    patch.parentProcessId = 501;
    patch.createdAt = 20;
    for (const SimProcess& p : {outer, cmd, patch}) host::AddProcess(p);
    host::SetOwnProcess(502, 30);
    // The run ends after 5 minutes, as its patch's wait would.
    host::HoldRunLock(kRunLock, c.holder, 5 * 60 * 1000);
    if (c.fakeMark)
      host::HoldMutex(global + u".502", kNever, host::Maker::kUser);

    EXPECT_EQ(RunLauncher(), 0);

    const std::vector<std::uint64_t> starts = StartTimes();
    EXPECT_EQ(starts,
              (std::vector<std::uint64_t>{c.inside ? 0u : 5u * 60 * 1000}));
    bool took = false;
    for (const host::MutexCall& call : host::MutexCalls()) {
      took = took || call.kind == host::MutexCall::kTake;
    }
    EXPECT_EQ(took, !c.inside) << "the lock, inside the run";
  }
}

}  // namespace
