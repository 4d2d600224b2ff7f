// Tests of the launcher's spine: the context record, the main application
// shutdown and the order of the whole run, over the simulated platform.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

#include "launcher/patch_launcher.h"
#include "launcher/stop_main_application.h"
#include "probe/edition.h"
#include "tests/unit/host_test.h"
#include "tests/unit/recording.h"

namespace {

using host::ProcessCall;

class LauncherTest : public HostTest {};

TEST_F(LauncherTest, MainApplicationNameFoldsOnlyAsciiLetters) {
  struct Case {
    const char16_t* name;
    bool matches;
  } const kCases[] = {
      {u"NGKesmar.exe", true},       {u"ngkesmar.exe", true},
      {u"NGKESMAR.EXE", true},       {u"nGkEsMaR.ExE", true},
      {u"NGKesmar.exe.bak", false},  {u"NGKesmar.ex", false},
      {u"xNGKesmar.exe", false},     {u"NGKesmar.exe ", false},
      {u"NGKesmar", false},          {u"", false},
      {u"NGK\u0131smar.exe", false},  // dotless i is not folded to i
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.name));
    EXPECT_EQ(IsMainApplication(c.name), c.matches);
  }
}

struct StopCase {
  const char* what;
  std::vector<host::SimProcess> processes;
  host::Op failingOp;  // host::Op::kCount for none
  std::int32_t result;
  std::vector<ProcessCall> calls;
  std::vector<std::uint32_t> stillRunning;
  std::uint64_t waitedMs;  // how long the wait lasted, simulated
};

TEST_F(LauncherTest, StopMainApplication) {
  const host::SimProcess other{7, u"explorer.exe"};
  const host::SimProcess main{42, u"NGKesmar.exe"};
  host::SimProcess stubborn = main;
  stubborn.endsOnTerminate = false;
  host::SimProcess protectedMain = main;
  protectedMain.openFails = true;
  host::SimProcess quitting = stubborn;
  quitting.endsAfterMs = 1200;
  host::SimProcess late = stubborn;
  late.endsAfterMs = 5001;
  const host::SimProcess second{43, u"ngkesmar.EXE"};
  const host::SimProcess lookalike{44, u"NGKesmar.exe.old"};
  const ProcessCall open{ProcessCall::kOpen, 42, 0x00100001};
  const ProcessCall terminate{ProcessCall::kTerminate, 42, 0};
  const ProcessCall wait{ProcessCall::kWait, 42, 5000};
  const host::Op none = host::Op::kCount;

  const StopCase kCases[] = {
      {"no processes", {}, none, 1, {}, {}, 0},
      {"only other processes", {other, lookalike}, none, 1, {}, {7, 44}, 0},
      {"ends when terminated",
       {other, main},
       none,
       1,
       {open, terminate, wait},
       {7},
       0},
      {"does not end within the wait",
       {stubborn},
       none,
       0,
       {open, terminate, wait},
       {42},
       5000},
      {"ends by itself within the wait",
       {quitting},
       none,
       1,
       {open, terminate, wait},
       {},
       1200},
      {"ends just after the wait",
       {late},
       none,
       0,
       {open, terminate, wait},
       {42},
       5000},
      {"cannot be opened: no wait", {protectedMain}, none, 0, {open}, {42}, 0},
      {"only the first of two is stopped",
       {main, second},
       none,
       1,
       {open, terminate, wait},
       {43},
       0},
      {"the second stands first in the snapshot",
       {second, main},
       none,
       1,
       {{ProcessCall::kOpen, 43, 0x00100001},
        {ProcessCall::kTerminate, 43, 0},
        {ProcessCall::kWait, 43, 5000}},
       {42},
       0},
      {"wait fails",
       {main},
       host::Op::kWaitForHandle,
       0,
       {open, terminate, wait},
       {},
       0},
      {"snapshot cannot be taken",
       {main},
       host::Op::kCreateProcessSnapshot,
       1,
       {},
       {42},
       0},
      {"first entry cannot be read",
       {main},
       host::Op::kFirstProcess,
       1,
       {},
       {42},
       0},
  };
  for (const StopCase& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    for (const host::SimProcess& p : c.processes) host::AddProcess(p);
    if (c.failingOp != none) host::FailNthCall(c.failingOp, 1);

    EXPECT_EQ(StopMainApplication(), c.result);

    const std::vector<ProcessCall>& calls = host::ProcessCalls();
    ASSERT_EQ(calls.size(), c.calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, c.calls[i].kind) << "call " << i;
      EXPECT_EQ(calls[i].processId, c.calls[i].processId) << "call " << i;
      EXPECT_EQ(calls[i].argument, c.calls[i].argument) << "call " << i;
    }
    for (const host::SimProcess& p : c.processes) {
      const bool expected =
          std::find(c.stillRunning.begin(), c.stillRunning.end(),
                    p.processId) != c.stillRunning.end();
      EXPECT_EQ(host::ProcessRunning(p.processId), expected) << p.processId;
    }
    EXPECT_EQ(host::OpenProcessHandles(), 0) << "a handle was left open";
    EXPECT_EQ(host::WaitedMs(), c.waitedMs);
  }
}

// Windows is 64-bit when the machine it runs on natively is not the
// launcher's own, as IsWow64Process2 says, on ARM too. Where that is
// missing, IsWow64Process decides, which takes Windows on ARM for 32-bit.
TEST_F(LauncherTest, ContextHoldsFolderNamesAndTheWow64Answer) {
  struct Case {
    const char* what;
    std::uint16_t native;
    bool wow64Process2;
    host::Wow64Query query;  // IsWow64Process
    std::int32_t isWow64;
    std::uint16_t nativeMachine;  // as the preview says it
  } const kCases[] = {
      {"x64", platform::kMachineAmd64, true, host::Wow64Query::kFound, 1,
       platform::kMachineAmd64},
      {"ARM64", platform::kMachineArm64, true, host::Wow64Query::kFound, 1,
       platform::kMachineArm64},
      {"ARM64 with IsWow64Process2 alone", platform::kMachineArm64, true,
       host::Wow64Query::kNotFound, 1, platform::kMachineArm64},
      {"32-bit Windows", platform::kMachineI386, true, host::Wow64Query::kFound,
       0, platform::kMachineI386},
      {"x64 before IsWow64Process2", platform::kMachineAmd64, false,
       host::Wow64Query::kFound, 1, platform::kMachineAmd64},
      {"ARM64 without IsWow64Process2: taken for 32-bit",
       platform::kMachineArm64, false, host::Wow64Query::kFound, 0,
       platform::kMachineI386},
      {"neither query", platform::kMachineAmd64, false,
       host::Wow64Query::kNotFound, 0, platform::kMachineI386},
      {"IsWow64Process fails", platform::kMachineAmd64, false,
       host::Wow64Query::kCallFails, 0, platform::kMachineI386},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetNativeMachine(c.native);
    host::SetWow64Process2(c.wow64Process2);
    host::SetWow64Query(c.query);
    const PatchLauncher launcher;
    EXPECT_EQ(std::u16string(launcher.x64Folder), u"x64\\");
    EXPECT_EQ(std::u16string(launcher.x86Folder), u"x86\\");
    EXPECT_EQ(launcher.isWow64, c.isWow64);
    EXPECT_TRUE(launcher.patches.empty());
    EXPECT_EQ(NativeMachineOf(platform::QueryWow64()), c.nativeMachine);
  }
}

// The host answers the WOW64 questions as Wine was recorded to in a 64-bit
// prefix (x64) and a 32-bit one (tests/data/wow64_answers.txt).
TEST_F(LauncherTest, TheWow64AnswersAreAsWineRecorded) {
  const std::vector<std::string> lines = RecordedLines("wow64_answers.txt");
  for (const char* kind : {"win64", "win32"}) {
    SCOPED_TRACE(kind);
    host::Reset();
    host::SetWindows64(std::string(kind) == "win64");
    const platform::Wow64Answers a = platform::QueryWow64();
    char answered[64], isWow64[64];
    std::snprintf(answered, sizeof answered,
                  "%s IsWow64Process2 answered=%d process=0x%04x "
                  "native=0x%04x",
                  kind, a.process2Answered ? 1 : 0, a.processMachine,
                  a.nativeMachine);
    std::snprintf(isWow64, sizeof isWow64, "%s IsWow64Process isWow64=%d", kind,
                  a.isWow64Process);
    std::vector<std::string> recorded;
    for (const std::string& line : lines) {
      if (line.rfind(std::string(kind) + " ", 0) == 0) recorded.push_back(line);
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{
                            answered, isWow64, std::string(kind) + " done"}));
  }
}

TEST_F(LauncherTest, WarnsOnceAndDoesNothingElseWhenTheMainAppStaysUp) {
  host::SimProcess stubborn{42, u"NGKesmar.exe"};
  stubborn.endsOnTerminate = false;
  host::AddProcess(stubborn);

  EXPECT_EQ(RunLauncher(), 0);

  EXPECT_TRUE(host::ConsoleWindowHidden());
  EXPECT_TRUE(host::SessionMessages().empty());
  ASSERT_EQ(host::MessageBoxCalls().size(), 1u);
  const host::MessageBoxCall& box = host::MessageBoxCalls()[0];
  EXPECT_EQ(box.text,
            u"Veltrane is still running, please shutdown it manually and then "
            u"restart the patch.");
  EXPECT_EQ(box.caption, u"Veltrane Kesmar 21");
  EXPECT_EQ(box.style, 0x30u);  // MB_OK | MB_ICONWARNING
  // The context was built first, so WOW64 was asked; nothing after the box.
  EXPECT_EQ(host::CallCount(host::Op::kQueryWow64), 1);
  EXPECT_TRUE(host::RegistryReads().empty());
  EXPECT_EQ(host::CallCount(host::Op::kPathExists), 0);
  EXPECT_EQ(host::CallCount(host::Op::kFindFirstEntry), 0);
  EXPECT_TRUE(host::InterpreterStarts().empty());
}

// Where no user sees the window station a box would wait for ever: the
// user of the main application's session is told instead (on a terminal
// server seldom the one at the console), the console's user only when that
// session cannot be read, and the run ends as after the box.
TEST_F(LauncherTest, OnAnInvisibleWindowStationTheMainAppsUserIsTold) {
  constexpr std::uint32_t kNone = platform::kNoSession;
  constexpr std::uint32_t kBox = 0xB0B;  // the box, on a visible station
  struct Case {
    const char* what;
    bool visible;
    bool flagsFail;
    bool openFails;     // not stopped for want of rights, or in time
    bool sessionFails;  // ProcessIdToSessionId fails for it
    std::uint32_t consoleSession;
    std::uint32_t toldSession;  // kNone: nobody is told
  } const kCases[] = {
      {"visible: the box", true, false, false, false, 1, kBox},
      {"flags cannot be had: taken as visible", false, true, false, false, 1,
       kBox},
      {"not visible: the main application's session", false, false, false,
       false, 1, 3},
      {"its session is not the console's", false, false, false, false, 5, 3},
      {"its session cannot be read: the console's", false, false, false, true,
       5, 5},
      {"it may not be opened, nor its session read", false, false, true, false,
       2, 2},
      {"nobody at the console either", false, false, false, true, kNone, kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SimProcess stubborn{42, u"NGKesmar.exe"};
    stubborn.endsOnTerminate = false;
    stubborn.openFails = c.openFails;
    stubborn.sessionId = 3;
    host::AddProcess(stubborn);
    host::SetWindowStationVisible(c.visible);
    if (c.flagsFail) host::FailNthCall(host::Op::kIsWindowStationVisible, 1);
    if (c.sessionFails) host::FailNthCall(host::Op::kGetProcessSession, 1);
    host::SetActiveConsoleSession(c.consoleSession);

    EXPECT_EQ(RunLauncher(), 0);

    const std::vector<host::MessageBoxCall>& boxes = host::MessageBoxCalls();
    const std::vector<host::SessionMessage>& sent = host::SessionMessages();
    EXPECT_EQ(boxes.size(), c.toldSession == kBox ? 1u : 0u);
    if (c.toldSession == kBox || c.toldSession == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].session, c.toldSession);
      EXPECT_EQ(sent[0].message.text, kStillRunningText);
      EXPECT_EQ(sent[0].message.caption, u"Veltrane Kesmar 21");
      EXPECT_EQ(sent[0].message.style, 0x30u);
    }
    EXPECT_TRUE(host::RegistryReads().empty());
    EXPECT_EQ(host::CallCount(host::Op::kFindFirstEntry), 0);
    EXPECT_TRUE(host::InterpreterStarts().empty());
  }
}

TEST_F(LauncherTest, DllsComeFromTheSystemFolderWhateverTheRun) {
  for (bool mainStaysUp : {false, true}) {
    SCOPED_TRACE(mainStaysUp);
    host::Reset();
    host::SimProcess main{42, u"NGKesmar.exe"};
    main.openFails = mainStaysUp;
    host::AddProcess(main);
    EXPECT_FALSE(host::DllSearchLimitedToSystemFolder());
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_TRUE(host::DllSearchLimitedToSystemFolder());
  }
}

// Only a console of the launcher's own is hidden: one it shares with the
// prompt that started it stays as it was, since hiding it would hide the
// prompt's window for good.
TEST_F(LauncherTest, HidesOnlyAConsoleOfItsOwn) {
  using host::Console;
  struct Case {
    const char* what;
    Console console;
    bool countFails;
    bool mainRunning;
    bool hidden;
  } const kCases[] = {
      {"its own, through UAC", Console::kOwn, false, true, true},
      {"its own, the main application not running", Console::kOwn, false, false,
       true},
      {"shared with an open prompt", Console::kShared, false, true, false},
      {"its own without a window", Console::kWithoutWindow, false, true, false},
      {"no console at all", Console::kNone, false, true, false},
      {"the processes cannot be counted", Console::kOwn, true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetConsole(c.console);
    if (c.countFails) host::FailNthCall(host::Op::kCountConsoleProcesses, 1);
    if (c.mainRunning) host::AddProcess({42, u"NGKesmar.exe"});

    EXPECT_EQ(RunLauncher(), 0);

    EXPECT_EQ(host::ConsoleWindowHidden(), c.hidden);
    EXPECT_TRUE(host::MessageBoxCalls().empty());
    EXPECT_FALSE(host::ProcessRunning(42));
  }
}

}  // namespace
