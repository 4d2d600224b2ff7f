// Tests of the patch pass and the launch through a stand-in interpreter, a
// real child process that records what it was given.

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply/patch_pass.h"
#include "apply/shell.h"
#include "platform/text.h"
#include "tests/unit/host_test.h"
#include "tests/unit/registry_keys.h"

namespace {

using keys::kLumbrel;

using host::View;

// The stand-in interpreter's status for a patch file that does not exist.
constexpr int kNoSuchPatch = 90;

class PassTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    UseFakeInterpreter(tree_.Path("cmd.log"));
  }

  // A patch file that makes the stand-in interpreter exit with status.
  PatchEntry Patch(const std::string& relative, int status) {
    tree_.File(relative, std::to_string(status));
    const std::u16string fullPath = tree_.Windows(relative, false);
    const std::u16string name = fullPath.substr(fullPath.rfind(u'\\') + 1);
    return {fullPath, text::LowerAscii(name)};
  }

  // The lines the stand-in interpreter logged: argv0, /d, /v:off, /c, text,
  // cwd.
  std::vector<std::vector<std::string>> Logged() const {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(tree_.Path("cmd.log"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream s(line);
      for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
      lines.push_back(fields);
    }
    return lines;
  }

  std::vector<std::u16string> Launched() const {
    std::vector<std::u16string> texts;
    for (const host::InterpreterStart& s : host::InterpreterStarts()) {
      texts.push_back(s.commandText);
    }
    return texts;
  }

  TempTree tree_;
};

TEST_F(PassTest, ResultIsThatOfTheLastLaunchedPatch) {
  struct Case {
    const char* what;
    std::vector<int> statuses;  // -2: a gated name that the registry skips
    int result;
  } const kCases[] = {
      {"nothing in the list", {}, 0},
      {"every entry skipped", {-2, -2}, 0},
      {"one success", {0}, 1},
      {"last succeeds after failures", {3, 1, 0}, 1},
      {"last fails after successes", {0, 0, 2}, 0},
      {"skipped entries after the last launch", {0, -2, -2}, 1},
      {"skipped entries after a failed launch", {5, -2}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    PatchList patches;
    std::vector<std::u16string> expected;
    int n = 0;
    for (int status : c.statuses) {
      const std::string dir = "p" + std::to_string(n++) + "/";
      if (status == -2) {
        patches.push_back(Patch(dir + "lumbrel_fix.exe", 0));  // no record
      } else {
        patches.push_back(Patch(dir + "patch.exe", status));
        expected.push_back(u"\"\"" + patches.back().fullPath + u"\"\"");
      }
    }
    EXPECT_EQ(RunPatches(patches, 1), c.result);
    EXPECT_EQ(Launched(), expected);
  }
}

TEST_F(PassTest, APatchThatCannotStartDoesNotStopThePass) {
  PatchList patches = {Patch("a.exe", 0), Patch("b.exe", 0)};
  host::FailNthCall(host::Op::kRunInterpreter, 1);
  EXPECT_EQ(RunPatches(patches, 1), 1);
  EXPECT_EQ(host::InterpreterStarts().size(), 2u);
  EXPECT_EQ(Logged().size(), 1u);  // only the second really ran

  host::Reset();
  host::FailNthCall(host::Op::kRunInterpreter, 2);
  EXPECT_EQ(RunPatches(patches, 1), 0) << "a failed start counts as failure";
}

TEST_F(PassTest, TheInterpreterRunsTheWholePathWithNothingExpanded) {
  // The stand-in reads the text as cmd does: it drops the outer quotes and
  // expands %NAME% of a set variable, quotes or not.
  SetEnv("PATCH_VAR", "expanded");
  struct Case {
    const char* patch;
    const char* quoted;  // the patch's path in the command text, past the tree
  } const kCases[] = {
      {"Kesmar Patch (1)/a&b ^x é/setup.exe",
       "Kesmar Patch (1)\\a&b ^x é\\setup.exe"},
      {"Patch %PATCH_VAR% 100%/x.exe",
       "Patch \"%\"PATCH_VAR\"%\" 100\"%\"\\x.exe"},
      {"a%NOT_SET%b/%PATH%/(c)&%%d^.exe",
       "a\"%\"NOT_SET\"%\"b\\\"%\"PATH\"%\"\\(c)&\"%\"\"%\"d^.exe"},
      // Delayed expansion is off, so "!" goes out as it is.
      {"Pkg!PATCH_VAR!/one!.exe", "Pkg!PATCH_VAR!\\one!.exe"},
  };
  int status = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.patch);
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
    const PatchEntry patch = Patch(c.patch, ++status);
    EXPECT_EQ(LaunchPatch(patch.fullPath.c_str()), status) << "it ran";
    const std::vector<std::vector<std::string>> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_EQ(logged[0].size(), 6u);
    EXPECT_EQ(logged[0][0], std::getenv("COMSPEC"));
    EXPECT_EQ(logged[0][1], "/d") << "AutoRun commands are not run";
    EXPECT_EQ(logged[0][2], "/v:off") << "no !NAME! is expanded";
    EXPECT_EQ(logged[0][3], "/c");
    EXPECT_EQ(logged[0][4], "\"\"" + Show(tree_.Windows()) + c.quoted + "\"\"");
  }
}

TEST_F(PassTest, PathsUpToTheScanLimitAreLaunchedWhole) {
  // Made up, not on disk: the stand-in interpreter exits kNoSuchPatch for them.
  struct Case {
    std::u16string path;
    std::u16string commandText;
  } const kCases[] = {
      {u"Z:\\" + std::u16string(514, u'p'),
       u"\"\"Z:\\" + std::u16string(514, u'p') + u"\"\""},
      {u"Z:\\" + std::u16string(515, u'p'),
       u"\"\"Z:\\" + std::u16string(515, u'p') + u"\"\""},
      // Every "%" takes three units: the longest command text of all.
      {u"Z:\\" + std::u16string(515, u'%'),
       [] {
         std::u16string t = u"\"\"Z:\\";
         for (int i = 0; i < 515; ++i) t += u"\"%\"";
         return t + u"\"\"";
       }()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.size());
    host::Reset();
    EXPECT_EQ(LaunchPatch(c.path.c_str()), kNoSuchPatch);
    ASSERT_EQ(Launched().size(), 1u);
    EXPECT_EQ(Launched()[0], c.commandText);
  }
  host::Reset();
  const std::u16string tooLong = u"Z:\\" + std::u16string(516, u'p');
  EXPECT_EQ(LaunchPatch(tooLong.c_str()), -1);
  EXPECT_TRUE(Launched().empty()) << "a cut path was launched";
  char16_t small[8];
  EXPECT_FALSE(FormCommandText(u"Z:\\%", small, 8)) << "it would not fit";
}

TEST_F(PassTest, EachEntryIsGatedAtItsOwnTurn) {
  // The first copy of the add-on patch updates its record to the version
  // that the gate skips, so the second copy is not launched.
  host::SetRegistryString(View::k64, kLumbrel, u"Version", u"20.0");
  host::SetRegistryStringAfterStart(2, View::k64, kLumbrel, u"Version",
                                    u"21.0");
  PatchList patches = {Patch("x64/corefix.exe", 0),
                       Patch("x64/lumbrel_fix.exe", 0),
                       Patch("Common/lumbrel_fix.exe", 0)};
  EXPECT_EQ(RunPatches(patches, 1), 1);
  EXPECT_EQ(Launched(), (std::vector<std::u16string>{
                            u"\"\"" + patches[0].fullPath + u"\"\"",
                            u"\"\"" + patches[1].fullPath + u"\"\""}));
  EXPECT_EQ(host::RegistryReads().size(), 2u);
}

TEST_F(PassTest, InterpreterFromComspecOrCmdExeButNeverTheCurrentDirectory) {
  tree_.Dir("system");
  tree_.Dir("bin");
  tree_.Dir("cwd");
  std::filesystem::copy_file(FAKE_CMD, tree_.Path("bin/cmd.exe"));
  std::filesystem::copy_file(FAKE_CMD, tree_.Path("cwd/cmd.exe"));
  tree_.File("system/notes.txt");
  tree_.File("plain.exe");  // exists, but may not be run
  chmod(tree_.Path("plain.exe").c_str(), 0644);
  std::filesystem::current_path(tree_.Path("cwd"));
  const std::string bin = Show(tree_.Windows("bin", false));
  const std::string comspec = Show(host::ToWindowsPath(FAKE_CMD));
  const std::u16string systemDir = tree_.Windows("system", false);

  // A value of the user's own environment keys, which reaches the process's
  // environment as well: {key, name}.
  using UserValue = std::optional<std::pair<std::u16string, std::u16string>>;
  const UserValue none;
  struct Case {
    const char* what;
    std::optional<std::string> comspec;
    std::optional<std::string> path;
    UserValue user;
    std::string argv0;  // empty: nothing runs
  } const kCases[] = {
      {"COMSPEC names the interpreter", comspec, "", none, comspec},
      {"COMSPEC not set: cmd.exe from PATH", std::nullopt, bin, none,
       "cmd.exe"},
      {"COMSPEC empty", "", bin, none, "cmd.exe"},
      {"COMSPEC names a missing file", "Z:\\nowhere\\cmd.exe", bin, none,
       "cmd.exe"},
      {"COMSPEC names a file that may not be run",
       Show(tree_.Windows("plain.exe", false)), bin, none, "cmd.exe"},
      {"COMSPEC relative: resolved by the current directory", "cmd.exe", bin,
       none, "cmd.exe"},
      {"COMSPEC set by the user's Environment key", comspec, bin,
       UserValue({u"Environment", u"COMSPEC"}), "cmd.exe"},
      {"COMSPEC set by the user's Volatile Environment key", comspec, bin,
       UserValue({u"Volatile Environment", u"ComSpec"}), "cmd.exe"},
      {"another variable set by the user's key", comspec, bin,
       UserValue({u"Environment", u"TEMP"}), comspec},
      {"PATH quoted entries", std::nullopt, "\"" + bin + "\"", none, "cmd.exe"},
      {"PATH relative entries are passed over", std::nullopt,
       ".;cwd;" + bin + "\\", none, "cmd.exe"},
      {"no interpreter anywhere: the one in the current directory is not used",
       std::nullopt, ".;;cwd", none, ""},
      {"PATH not set", std::nullopt, std::nullopt, none, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetSystemDirectory(systemDir);
    if (c.user) host::SetUserEnvironmentValue(c.user->first, c.user->second);
    std::filesystem::remove(tree_.Path("cmd.log"));
    SetEnv("COMSPEC", c.comspec);
    SetEnv("PATH", c.path);

    const std::int32_t status = RunShellCommand(u"\"\"Z:\\none.exe\"\"");

    const std::vector<std::vector<std::string>> logged = Logged();
    if (c.argv0.empty()) {
      EXPECT_EQ(status, -1);
      EXPECT_TRUE(logged.empty());
    } else {
      EXPECT_EQ(status, kNoSuchPatch);
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0][0], c.argv0);
      EXPECT_EQ(logged[0][1], "/d");
      EXPECT_EQ(logged[0][5], tree_.Path("cwd").string()) << "its directory";
    }
    for (const host::InterpreterStart& s : host::InterpreterStarts()) {
      EXPECT_NE(s.application.find(u'\\'), std::u16string::npos)
          << "not an absolute path: " << Show(s.application);
      EXPECT_EQ(s.application.find(u"\\cwd\\"), std::u16string::npos)
          << "the current directory's cmd.exe was tried";
    }
  }
}

TEST_F(PassTest, TheSystemDirectoryComesBeforePath) {
  tree_.Dir("system");
  tree_.Dir("bin");
  std::filesystem::copy_file(FAKE_CMD, tree_.Path("system/cmd.exe"));
  std::filesystem::copy_file(FAKE_CMD, tree_.Path("bin/cmd.exe"));
  host::SetSystemDirectory(tree_.Windows("system", false));
  SetEnv("COMSPEC", std::nullopt);
  SetEnv("PATH", Show(tree_.Windows("bin", false)));

  EXPECT_EQ(RunShellCommand(u"x"), kNoSuchPatch);
  ASSERT_EQ(host::InterpreterStarts().size(), 1u);
  EXPECT_EQ(host::InterpreterStarts()[0].application,
            tree_.Windows("system") + u"cmd.exe");
  EXPECT_EQ(host::InterpreterStarts()[0].argv0, u"cmd.exe");
}

TEST_F(PassTest, AbsoluteFoldersOfPath) {
  EXPECT_EQ(AbsoluteFolders(u"C:\\Windows;;relative;\"D:\\Tools (x86)\";"
                            u"\\\\server\\share\\bin;C:rel;\\rooted;e:\\"),
            (std::vector<std::u16string>{u"C:\\Windows", u"D:\\Tools (x86)",
                                         u"\\\\server\\share\\bin", u"e:\\"}));
}

}  // namespace
