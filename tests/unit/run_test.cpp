// Tests of whole runs on the host: a package on the real file system, the
// registry and processes simulated, patches run by the stand-in interpreter.

#include <fstream>
#include <string>
#include <vector>

#include "launcher/patch_launcher.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/registry_keys.h"

namespace {

using keys::kInstall;
using keys::kLumbrel;

using host::View;

class RunTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    UseFakeInterpreter(tree_.Path("cmd.log"));
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchLauncher.exe");
  }

  // A module path whose folder, in the tree, is length units long (a
  // folder of length units, ending in a backslash, then name).
  std::u16string InFolderOf(std::size_t length, const char16_t* name) const {
    const std::u16string root = tree_.Windows();
    return root + std::u16string(length - root.size() - 1, u'l') + u"\\" + name;
  }

  // Each patch run: its path relative to the package, and the directory it
  // started in, relative to the package.
  std::vector<std::string> Ran() const {
    const std::string root = tree_.Path("pkg").string() + "/";
    std::vector<std::string> ran;
    std::ifstream in(tree_.Path("cmd.log"));
    for (std::string line; std::getline(in, line);) {
      // The interpreter's name, the rest of its line, its directory.
      const std::string text = line.substr(line.find(" /c ") + 4);
      std::string path = text.substr(0, text.find('\t'));
      path = path.substr(2, path.size() - 4);  // ""...""
      const std::string pkg = Show(tree_.Windows("pkg"));
      path = path.rfind(pkg, 0) == 0 ? path.substr(pkg.size()) : path;
      std::string cwd = line.substr(line.rfind('\t') + 1);
      cwd = cwd.rfind(root, 0) == 0 ? cwd.substr(root.size()) : cwd;
      ran.push_back(path + " @ " + cwd);
    }
    return ran;
  }

  TempTree tree_;
};

TEST_F(RunTest, RunsTheEditionTreeThenCommonFromTheLastFolderEntered) {
  tree_.File("pkg/x64/lumbrel_fix.exe", "0");
  tree_.File("pkg/x64/corefix.exe", "0");
  tree_.File("pkg/x64/tools/extra.exe", "4");
  tree_.File("pkg/x86/other_edition.exe", "0");
  tree_.File("pkg/Common/shared.exe", "0");
  tree_.File("pkg/Common/z/last/deep.exe", "0");
  tree_.File("pkg/not_in_a_patch_folder.exe", "0");
  host::SetRegistryString(View::k64, kInstall, u"Install Version", u"21");
  // The main patch brings lumbrel_fix.exe's add-on to the version that the
  // patch brings: that patch is skipped.
  host::SetRegistryString(View::k64, kLumbrel, u"Version", u"20.0");
  host::SetRegistryStringAfterStart(1, View::k64, kLumbrel, u"Version",
                                    facts::SkipVersion(u"lumbrel_fix.exe"));

  PatchLauncher launcher;
  RunPatchPackage(launcher);

  EXPECT_EQ(Ran(), (std::vector<std::string>{
                       "x64\\corefix.exe @ Common/z/last",
                       "x64\\tools\\extra.exe @ Common/z/last",
                       "Common\\shared.exe @ Common/z/last",
                       "Common\\z\\last\\deep.exe @ Common/z/last"}));
  EXPECT_EQ(launcher.patches.size(), 5u) << "collected, skipped or not";
}

TEST_F(RunTest, TheEditionChoosesTheFolder) {
  tree_.File("pkg/x64/sixty_four.exe", "0");
  tree_.File("pkg/x86/thirty_two.exe", "3");
  struct Case {
    const char* what;
    bool windows64;
    std::optional<View> record;
    std::string ran;
  } const kCases[] = {
      {"64-bit Windows, 64-bit record", true, View::k64,
       "x64\\sixty_four.exe @ x64"},
      {"64-bit Windows, 32-bit record", true, View::k32,
       "x86\\thirty_two.exe @ x86"},
      {"64-bit Windows, no record", true, std::nullopt,
       "x64\\sixty_four.exe @ x64"},
      {"32-bit Windows", false, View::k64, "x86\\thirty_two.exe @ x86"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchLauncher.exe");
    std::filesystem::remove(tree_.Path("cmd.log"));
    host::SetWindows64(c.windows64);
    if (c.record)
      host::SetRegistryString(*c.record, kInstall, u"Install Version", u"21");
    PatchLauncher launcher;
    RunPatchPackage(launcher);
    EXPECT_EQ(Ran(), std::vector<std::string>{c.ran});
  }
}

TEST_F(RunTest, APackageFolderNamedLikeAParentStaysThePackage) {
  // Read as "one level up", "..pkg" would make the folder above it the
  // package, and its x64 and Common folders would run as administrator.
  tree_.File("x64/planted.exe", "0");
  tree_.File("outer/x64/planted.exe", "0");
  tree_.File("outer/Common/planted.exe", "0");
  for (const char* package : {"..pkg", "outer/..pkg", "outer/..."}) {
    SCOPED_TRACE(package);
    const std::string pkg = std::string(package) + "/";
    tree_.File(pkg + "x64/real.exe", "0");
    tree_.File(pkg + "Common/shared.exe", "0");
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
    host::SetModuleFileName(tree_.Windows(pkg) + u"PatchLauncher.exe");
    PatchLauncher launcher;
    RunPatchPackage(launcher);
    std::vector<std::string> ran;
    for (const host::InterpreterStart& s : host::InterpreterStarts()) {
      ran.push_back(Show(CommandText(s)));
    }
    const std::string root = Show(tree_.Windows(pkg));
    EXPECT_EQ(ran, (std::vector<std::string>{
                       "\"\"" + root + "x64\\real.exe\"\"",
                       "\"\"" + root + "Common\\shared.exe\"\""}));
  }
}

// A 32-bit program under WOW64 that names the system folder sees SysWOW64:
// here the system folder holds what that view would show, and Sysnative,
// the real system folder's other name, holds the package.
TEST_F(RunTest, APackageInTheSystemFolderIsSearchedThroughSysnative) {
  tree_.File("windows/System32/pkg/Common/seen_as_syswow64.exe", "0");
  tree_.File("windows/Sysnative/pkg/Common/shared.exe", "0");
  const std::u16string windows = tree_.Windows("windows", false);
  struct Case {
    bool windows64;
    const char* ran;
  } const kCases[] = {
      {true, "windows\\Sysnative\\pkg\\Common\\shared.exe"},
      {false, "windows\\system32\\pkg\\Common\\seen_as_syswow64.exe"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.windows64);
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
    host::SetWindows64(c.windows64);
    host::SetSystemDirectory(windows + u"\\System32");
    host::SetWindowsDirectory(windows);
    host::SetModuleFileName(windows + u"\\system32\\pkg\\PatchLauncher.exe");
    PatchLauncher launcher;
    RunPatchPackage(launcher);
    ASSERT_EQ(host::InterpreterStarts().size(), 1u);
    const std::u16string text = CommandText(host::InterpreterStarts()[0]);
    EXPECT_EQ(Show(text), "\"\"" + Show(tree_.Windows()) + c.ran + "\"\"");
  }
}

// Through Sysnative the package's name is one unit longer; the limit is
// that of the launcher's own path, which a folder of 242 units keeps to.
TEST_F(RunTest, TheLimitInTheSystemFolderIsThatOfTheLaunchersOwnPath) {
  for (std::size_t folderUnits : {242u, 243u}) {  // the launcher's: 259, 260
    SCOPED_TRACE(folderUnits);
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
    const std::u16string package =
        PackageInSystemFolder(tree_, folderUnits, "x64/corefix.exe", "0");
    host::SetModuleFileName(package + u"PatchLauncher.exe");
    PatchLauncher launcher;
    RunPatchPackage(launcher);
    EXPECT_EQ(host::InterpreterStarts().size(), folderUnits == 242 ? 1u : 0u);
  }
}

TEST_F(RunTest, EndsEarlyWithoutAFolderOrWithoutPatches) {
  struct Case {
    const char* what;
    std::u16string module;
    host::Op failing;
    int nth;
    int searched;  // existence tests made
  } const kCases[] = {
      {"no patches in either folder", u"", host::Op::kCount, 0, 2},
      {"the module path cannot be had", u"", host::Op::kGetExecutablePath, 1,
       0},
      // A path that fills the buffer was cut: it names no folder.
      {"the module path fills the buffer", InFolderOf(260, u"P.exe"),
       host::Op::kCount, 0, 0},
      // "Common\" no longer fits 259 units, "x64\" still does.
      {"only the edition folder fits", InFolderOf(253, u"P.exe"),
       host::Op::kCount, 0, 1},
      {"neither folder fits", InFolderOf(256, u"P"), host::Op::kCount, 0, 0},
  };
  tree_.Dir("pkg/x64");
  tree_.File("cwd/Common/planted.exe", "0");
  tree_.File("Common/planted.exe", "0");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetModuleFileName(c.module.empty()
                                ? tree_.Windows("pkg") + u"PatchLauncher.exe"
                                : c.module);
    if (c.failing != host::Op::kCount) host::FailNthCall(c.failing, c.nth);
    std::filesystem::current_path(tree_.Path("cwd"));

    PatchLauncher launcher;
    RunPatchPackage(launcher);

    EXPECT_FALSE(host::RegistryReads().empty()) << "the probe runs first";
    EXPECT_EQ(host::CallCount(host::Op::kPathExists), c.searched);
    EXPECT_TRUE(host::InterpreterStarts().empty());
  }
}

TEST_F(RunTest, AWholeRunHidesTheConsoleStopsTheMainAppAndExitsZero) {
  tree_.File("pkg/x64/corefix.exe", "1");
  host::AddProcess({42, u"NGKesmar.exe"});
  EXPECT_EQ(RunLauncher(), 0) << "a failed patch does not change the status";
  EXPECT_TRUE(host::ConsoleWindowHidden());
  EXPECT_FALSE(host::ProcessRunning(42));
  EXPECT_EQ(Ran(), std::vector<std::string>{"x64\\corefix.exe @ x64"});
}

}  // namespace
