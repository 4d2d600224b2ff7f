// Tests of the waits around a patch, in simulated time: for what a patch
// left running in its job, for Windows Installer, and for another run of
// the launcher.

#include <string>
#include <vector>

#include "apply/patch_pass.h"
#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "platform/text.h"
#include "tests/unit/host_test.h"

namespace {

using host::kNever;
using host::SimProcess;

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

// Before each patch starts, another installation that holds Windows
// Installer's mutex is waited for, at most ten minutes each time; a patch
// that its gate skips starts nothing and waits for nothing.
TEST_F(WaitsTest, APatchStartsWhenWindowsInstallerIsFree) {
  struct Case {
    const char* what;
    std::uint32_t heldForMs;  // 0: nobody holds it
    std::vector<std::uint64_t> starts;
  } const kCases[] = {
      {"free", 0, {0, 0}},
      {"held for 3 s", 3000, {3000, 3000}},
      {"held for good: ten minutes before each patch",
       kNever,
       {kTenMinutes, 2 * kTenMinutes}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    if (c.heldForMs != 0) host::HoldMutex(kInstallerMutex, c.heldForMs);
    // The content add-on's patch, without its record: skipped.
    const PatchList patches = {Patch("lumbrel_fix.exe"), Patch("a.exe"),
                               Patch("b.exe")};

    RunPatches(patches, 1);

    EXPECT_EQ(StartTimes(), c.starts);
    const std::vector<host::MutexCall>& calls = host::MutexCalls();
    ASSERT_EQ(calls.size(), 2u) << "one wait before each patch that starts";
    for (const host::MutexCall& call : calls) {
      EXPECT_EQ(call.kind, host::MutexCall::kWaitFree);
      EXPECT_EQ(call.name, kInstallerMutex);
      EXPECT_EQ(call.timeoutMs, kTenMinutes);
    }
  }
}

// A second launcher waits for the run before it, before it stops the main
// application, and holds the mutex itself until its own run has ended, the
// warning's too. One that someone else made stops nobody.
TEST_F(WaitsTest, ASecondRunWaitsForTheFirst) {
  struct Case {
    const char* what;
    std::uint32_t heldForMs;  // by another run; 0: none
    bool byAdministrators;
    bool stoppable;  // the main application ends when terminated
    std::uint64_t stopAt;
  } const kCases[] = {
      {"alone", 0, true, true, 0},
      {"after a run that takes 4 s", 4000, true, true, 4000},
      {"after a run that takes 4 s, then the warning", 4000, true, false, 4000},
      {"one that a user made, held for good: not waited for", kNever, false,
       true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchLauncher.exe");
    tree_.File("pkg/x64/corefix.exe", "0");
    SimProcess main{42, u"NGKesmar.exe"};
    main.endsOnTerminate = c.stoppable;
    host::AddProcess(main);
    if (c.heldForMs != 0) {
      host::HoldMutex(kOneRunMutex, c.heldForMs, c.byAdministrators);
    }

    EXPECT_EQ(RunLauncher(), 0);

    ASSERT_FALSE(host::ProcessCalls().empty());
    EXPECT_EQ(host::ProcessCalls()[0].kind, host::ProcessCall::kOpen);
    EXPECT_EQ(host::ProcessCalls()[0].atMs, c.stopAt);
    EXPECT_EQ(host::InterpreterStarts().size(), c.stoppable ? 1u : 0u);
    EXPECT_EQ(host::MessageBoxCalls().size(), c.stoppable ? 0u : 1u);
    std::vector<host::MutexCall::Kind> taken;
    for (const host::MutexCall& call : host::MutexCalls()) {
      if (call.name == kOneRunMutex) taken.push_back(call.kind);
    }
    const std::vector<host::MutexCall::Kind> kTakenAndReleased = {
        host::MutexCall::kTake, host::MutexCall::kRelease};
    const std::vector<host::MutexCall::Kind> kRefused = {
        host::MutexCall::kTake};
    EXPECT_EQ(taken, c.byAdministrators ? kTakenAndReleased : kRefused);
    EXPECT_FALSE(host::HoldsMutex(kOneRunMutex)) << "still held after the run";
  }
}

}  // namespace
