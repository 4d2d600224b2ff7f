// Fault injection over whole runs: every platform call of a run is made to
// fail in turn, one run per call, and each run must end with status 0,
// launch only whole paths of the package, never launch a patch that the
// rules skip, and take the fallback that the failing call calls for.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/patch_launcher.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/registry_keys.h"

namespace {

using keys::kGildmere;
using keys::kInstall;
using keys::kLumbrel;
using keys::kOrbisk1;

using host::Op;
using host::View;

using Starts = std::vector<std::string>;

// Every launch of the fault-free run, in order.
const Starts kBaseline = {"x64/corefix.exe", "x64/sub/tool.exe",
                          "Common/late.exe", "Common/orbisk_fix.exe"};

const char* OpName(Op op) {
  static const char* const kNames[] = {"QueryWow64",
                                       "CountConsoleProcesses",
                                       "IsWindowStationVisible",
                                       "GetActiveConsoleSession",
                                       "CreateProcessSnapshot",
                                       "FirstProcess",
                                       "NextProcess",
                                       "OpenProcessById",
                                       "WaitForHandle",
                                       "GetProcessSession",
                                       "ListJobProcesses",
                                       "GetProcessCreationTime",
                                       "WaitForMutex",
                                       "TakeRunLock",
                                       "LookAtMutex",
                                       "LookAtRunLockMark",
                                       "LookAtPatchJobs",
                                       "ReadMachineValue",
                                       "GetExecutablePath",
                                       "PathExists",
                                       "ChangeCurrentDirectory",
                                       "FindFirstEntry",
                                       "FindNextEntry",
                                       "GetEnvironmentValue",
                                       "GetEnvironmentBlock",
                                       "IsSetByUserEnvironment",
                                       "GetSystemFolder",
                                       "GetWindowsFolder",
                                       "RunInterpreter"};
  static_assert(sizeof kNames / sizeof kNames[0] ==
                static_cast<int>(Op::kCount));
  return kNames[static_cast<int>(op)];
}

class FaultTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (const char* f : {"pkg/x64/corefix.exe", "pkg/x64/lumbrel_fix.exe",
                          "pkg/x64/sub/tool.exe", "pkg/Common/gildmere_fix.exe",
                          "pkg/Common/late.exe", "pkg/Common/orbisk_fix.exe"}) {
      tree_.File(f, "0");
      patches_.insert(tree_.Windows(f, false));
    }
    tree_.Dir("system");
    std::filesystem::copy_file(FAKE_CMD, tree_.Path("system/cmd.exe"));
    UseFakeInterpreter(tree_.Path("cmd.log"));
    SetEnv("PATH", std::nullopt);
  }

  // The package and the machine of every run: the 64-bit edition, the main
  // application running second in the snapshot, and records that skip
  // lumbrel_fix.exe and gildmere_fix.exe but launch orbisk_fix.exe.
  void Prepare(Op op, int nth) {
    host::Reset();
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchLauncher.exe");
    host::SetSystemDirectory(tree_.Windows("system", false));
    host::AddProcess({7, u"explorer.exe"});
    host::AddProcess({42, u"NGKesmar.exe"});
    // Started by Explorer, which holds no run lock: the launcher asks.
    host::SetOwnProcess(7, 100);
    host::SetRegistryString(View::k64, kInstall, u"Install Version", u"21.0");
    host::SetRegistryString(View::k64, kLumbrel, u"Version",
                            facts::SkipVersion(u"lumbrel_fix.exe"));
    host::SetRegistryString(View::k32, kGildmere, u"DisplayName",
                            facts::RequiredName(u"gildmere_fix.exe"));
    host::SetRegistryString(View::k32, kGildmere, u"DisplayVersion",
                            facts::SkipVersion(u"gildmere_fix.exe"));
    host::SetRegistryString(View::k32, kOrbisk1, u"DisplayVersion", u"2.0.100");
    if (op != Op::kCount) host::FailNthCall(op, nth);
    std::filesystem::current_path(tree_.Path());
  }

  // The launches of the run, relative to the package; a launch that is not
  // a whole path of one of its patches fails the test.
  Starts LaunchedPatches() const {
    Starts starts;
    const std::u16string root = tree_.Windows("pkg");
    for (const std::u16string& text : Launched()) {
      const bool quoted = text.size() > 4 && text.rfind(u"\"\"", 0) == 0 &&
                          text.compare(text.size() - 2, 2, u"\"\"") == 0;
      const std::u16string path =
          quoted ? text.substr(2, text.size() - 4) : u"";
      EXPECT_TRUE(patches_.count(path)) << "launched " << Show(text);
      std::string rel = Show(path.substr(std::min(path.size(), root.size())));
      std::replace(rel.begin(), rel.end(), '\\', '/');
      starts.push_back(rel);
    }
    return starts;
  }

  // What each registry read of the fault-free run decides when it fails:
  // the record counts as absent.
  Starts WithoutRead(const host::RegistryRead& read) const {
    if (read.key == kGildmere && read.value == u"DisplayVersion") {
      // gildmere_fix.exe's name matches and no version is known: it
      // launches.
      return {"x64/corefix.exe", "x64/sub/tool.exe", "Common/gildmere_fix.exe",
              "Common/late.exe", "Common/orbisk_fix.exe"};
    }
    if (read.key == kOrbisk1) {  // the second key holds nothing either
      return {"x64/corefix.exe", "x64/sub/tool.exe", "Common/late.exe"};
    }
    // The install record (the 32-bit view then has none: still 64-bit),
    // lumbrel_fix.exe's record and gildmere_fix.exe's name: absent means
    // what they held.
    return kBaseline;
  }

  TempTree tree_;
  std::set<std::u16string> patches_;
};

bool IsSubsequence(const Starts& part, const Starts& whole) {
  auto at = whole.begin();
  for (const std::string& s : part) {
    at = std::find(at, whole.end(), s);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

TEST_F(FaultTest, EveryFailingCallEndsWellWithItsFallback) {
  // The snapshot calls of the launcher's look at its parents, before it
  // stops the main application: failing one of those changes nothing.
  Prepare(Op::kCount, 0);
  ASSERT_FALSE(InsideARun());
  std::map<Op, int> beforeTheStop;
  for (Op op :
       {Op::kCreateProcessSnapshot, Op::kFirstProcess, Op::kNextProcess}) {
    beforeTheStop[op] = host::CallCount(op);
  }
  Prepare(Op::kCount, 0);
  ASSERT_EQ(RunLauncher(), 0);
  ASSERT_EQ(LaunchedPatches(), kBaseline);
  std::map<Op, int> calls;
  for (int i = 0; i < static_cast<int>(Op::kCount); ++i) {
    calls[static_cast<Op>(i)] = host::CallCount(static_cast<Op>(i));
  }
  const std::vector<host::RegistryRead> reads = host::RegistryReads();
  ASSERT_EQ(reads.size(), 5u);

  // Calls whose failure gives another run than the fault-free one.
  const Starts kNoCommon = {"x64/corefix.exe", "x64/sub/tool.exe"};
  const Starts kNoEdition = {"Common/late.exe", "Common/orbisk_fix.exe"};
  const std::map<std::pair<Op, int>, Starts> kFallbacks = {
      // No WOW64 answer: the 32-bit edition, whose folder is missing.
      {{Op::kQueryWow64, 1}, kNoEdition},
      // The main application cannot be stopped: the warning, nothing more.
      {{Op::kOpenProcessById, 1}, {}},
      {{Op::kWaitForHandle, 1}, {}},
      // No launcher folder: nothing is searched.
      {{Op::kGetExecutablePath, 1}, {}},
      {{Op::kPathExists, 1}, kNoEdition},
      // A patch that cannot be started counts as failed; the pass goes on.
      {{Op::kRunInterpreter, 1}, kBaseline},
  };
  // Calls whose failure only hides entries of a listing: the run launches
  // fewer patches, in the same order.
  const std::set<Op> kListing = {Op::kPathExists, Op::kChangeCurrentDirectory,
                                 Op::kFindFirstEntry, Op::kFindNextEntry};

  int runs = 0;
  for (const auto& [op, count] : calls) {
    for (int nth = 1; nth <= count; ++nth, ++runs) {
      SCOPED_TRACE(testing::Message() << OpName(op) << " call " << nth);
      Prepare(op, nth);
      EXPECT_EQ(RunLauncher(), 0);
      const Starts starts = LaunchedPatches();
      EXPECT_EQ(std::count(starts.begin(), starts.end(), "x64/lumbrel_fix.exe"),
                0)
          << "a patch that the rules skip was launched";
      const bool warned = !host::MessageBoxCalls().empty();
      const auto fallback = kFallbacks.find({op, nth});
      if (fallback != kFallbacks.end()) {
        EXPECT_EQ(starts, fallback->second);
      } else if (op == Op::kGetEnvironmentBlock) {
        // Without the block that patch does not start; the pass goes on.
        Starts without = kBaseline;
        without.erase(without.begin() + (nth - 1));
        EXPECT_EQ(starts, without);
      } else if (op == Op::kReadMachineValue) {
        EXPECT_EQ(starts, WithoutRead(reads[nth - 1]));
      } else if (kListing.count(op)) {
        EXPECT_TRUE(IsSubsequence(starts, kBaseline));
      } else {
        EXPECT_EQ(starts, kBaseline);
      }
      EXPECT_EQ(warned, op == Op::kOpenProcessById || op == Op::kWaitForHandle);
      // A snapshot of the stop that cannot be walked hides the main
      // application, and one that cannot be opened is not ended: both keep
      // running. Every other run has ended it (a failed wait comes after
      // the termination).
      const auto before = beforeTheStop.find(op);
      const bool running =
          (before != beforeTheStop.end() && nth > before->second) ||
          op == Op::kOpenProcessById;
      EXPECT_EQ(host::ProcessRunning(42), running);
      EXPECT_EQ(host::OpenProcessHandles(), 0);
      EXPECT_EQ(host::OpenSearches(), 0);
    }
  }
  // Every kind of call that a run makes was made to fail at least once.
  for (Op op : {Op::kQueryWow64,
                Op::kCreateProcessSnapshot,
                Op::kFirstProcess,
                Op::kNextProcess,
                Op::kOpenProcessById,
                Op::kWaitForHandle,
                Op::kReadMachineValue,
                Op::kGetExecutablePath,
                Op::kPathExists,
                Op::kChangeCurrentDirectory,
                Op::kFindFirstEntry,
                Op::kFindNextEntry,
                Op::kGetEnvironmentValue,
                Op::kGetEnvironmentBlock,
                Op::kIsSetByUserEnvironment,
                Op::kRunInterpreter,
                Op::kCountConsoleProcesses,
                Op::kListJobProcesses,
                Op::kWaitForMutex,
                Op::kTakeRunLock,
                Op::kGetProcessCreationTime,
                Op::kLookAtRunLockMark}) {
    EXPECT_GT(calls[op], 0) << OpName(op) << " is never called";
  }
  EXPECT_GT(runs, 40);
}

TEST_F(FaultTest, WithoutComspecTheSystemInterpreterRunsEveryPatch) {
  // The first environment read is COMSPEC: failing it sends every launch of
  // that patch to cmd.exe of the system directory, named "cmd.exe".
  Prepare(Op::kGetEnvironmentValue, 1);
  EXPECT_EQ(RunLauncher(), 0);
  EXPECT_EQ(LaunchedPatches(), kBaseline);
  ASSERT_FALSE(host::InterpreterStarts().empty());
  EXPECT_EQ(host::InterpreterStarts()[0].application,
            tree_.Windows("system") + u"cmd.exe");
  EXPECT_EQ(host::InterpreterStarts()[0].argv0, u"cmd.exe");
}

}  // namespace
