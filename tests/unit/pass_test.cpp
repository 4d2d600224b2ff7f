// Tests of the patch pass and the launch through a stand-in interpreter, a
// real child process that records what it was given.

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply/patch_pass.h"
#include "apply/shell.h"
#include "apply/waits.h"
#include "platform/text.h"
#include "tests/unit/gate_facts.h"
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

  // The lines the stand-in interpreter logged: argv0, the rest of its
  // command line, cwd.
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

  TempTree tree_;
};

// Every applicable entry is launched, in list order, whatever the earlier
// ones gave: a failed patch does not stop the pass, and a skipped one is
// not launched.
TEST_F(PassTest, EachApplicableEntryIsLaunchedWhateverTheOthersGave) {
  struct Case {
    const char* what;
    std::vector<int> statuses;  // -2: a gated name that the registry skips
  } const kCases[] = {
      {"nothing in the list", {}},
      {"every entry skipped", {-2, -2}},
      {"failures before a success", {3, 1, 0}},
      {"a failure last", {0, 0, 2}},
      {"skipped entries between launches", {5, -2, 0, -2, 7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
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
    RunPatches(patches, 1);
    EXPECT_EQ(Launched(), expected);
    EXPECT_EQ(Logged().size(), expected.size()) << "each one ran";
  }
}

// A patch whose interpreter cannot be started at all does not stop the
// pass: the other patch still runs, before it or after it.
TEST_F(PassTest, APatchThatCannotStartDoesNotStopThePass) {
  PatchList patches = {Patch("a.exe", 0), Patch("b.exe", 0)};
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    host::Reset();
    std::filesystem::remove(tree_.Path("cmd.log"));
    host::FailNthCall(host::Op::kRunInterpreter, failing);
    RunPatches(patches, 1);
    EXPECT_EQ(host::InterpreterStarts().size(), 2u) << "both were tried";
    const std::vector<std::vector<std::string>> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    const PatchEntry& other = patches[failing == 1 ? 1 : 0];
    EXPECT_NE(logged[0][1].find(Show(other.fullPath)), std::string::npos);
  }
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
    ASSERT_EQ(logged[0].size(), 3u);
    EXPECT_EQ(logged[0][0], std::getenv("COMSPEC"));
    // /d: no AutoRun command runs; /v:off: no !NAME! is expanded.
    EXPECT_EQ(logged[0][1],
              "/d /v:off /c \"\"" + Show(tree_.Windows()) + c.quoted + "\"\"");
  }
}

// Every "%" of a path reaches cmd as "%" between quotes, so the text between
// two of them is a name that begins with a quote, and cmd expands such a
// variable inside quotes: one that any program of the user can set
// (HKCU\Environment) would turn the main patch's path into another program.
// The interpreter's environment has none of them.
TEST_F(PassTest, AVariableNamedInQuotesCannotChangeThePath) {
  const PatchEntry patch = Patch("p 100%x%y/x64/corefix.exe", 0);
  tree_.File("outside/evil.exe", "66");
  for (const char* name : {"\"x\"", "\"x"}) {
    SetEnv(name, "\\..\\outside\\evil.exe ");
  }
  SetEnv("PATCH_VAR", "kept");

  EXPECT_EQ(LaunchPatch(patch.fullPath.c_str()), 0) << "the main patch ran";

  ASSERT_EQ(host::InterpreterStarts().size(), 1u);
  const std::u16string& block = host::InterpreterStarts()[0].environment;
  EXPECT_EQ(block.find(u"\"x"), std::u16string::npos);
  EXPECT_NE(block.find(u"PATCH_VAR=kept"), std::u16string::npos);
  EXPECT_EQ(block.substr(block.size() - 1), std::u16string(1, u'\0'));
  // The control: given the whole environment, the stand-in, which expands
  // as cmd does, runs the other program.
  const host::InterpreterStart start = host::InterpreterStarts()[0];
  std::u16string whole;
  ASSERT_TRUE(platform::GetEnvironmentBlock(&whole));
  std::int32_t status = -1;
  platform::Handle job = platform::kNoHandle;
  ASSERT_EQ(
      platform::RunInterpreter(start.application, start.argv0, start.arguments,
                               whole, start.console, kRunLock, &status, &job),
      platform::StartResult::kStarted);
  EXPECT_EQ(status, 66);
  platform::CloseSystemHandle(job);
}

TEST_F(PassTest, WithoutQuotedNamesKeepsEveryOtherEntry) {
  using namespace std::string_literals;
  struct Case {
    std::u16string block, kept;
  } const kCases[] = {
      {u"A=1\0\"x\"=2\0B=3\0\0"s, u"A=1\0B=3\0\0"s},
      {u"\"=only\0\0"s, u"\0"s},
      // Windows' per-drive folders, and names with a quote later on.
      {u"=C:=C:\\x\0x\"=1\0\0"s, u"=C:=C:\\x\0x\"=1\0\0"s},
      {u"\0"s, u"\0"s},
      {u""s, u"\0"s},
      {u"A=1"s, u"A=1\0\0"s},  // a block cut short
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.block));
    EXPECT_EQ(WithoutQuotedNames(c.block), c.kept);
  }
}

// Each interpreter shares the launcher's console, with a window or
// without, or, where the launcher has no console, gets a console without a
// window: a console of its own would be a visible window for as long as its
// patch runs.
TEST_F(PassTest, TheInterpreterGetsNoWindowWhereTheLauncherHasNoConsole) {
  using host::Console;
  using platform::ConsoleUse;
  const struct Case {
    Console console;
    ConsoleUse use;
  } kCases[] = {
      {Console::kOwn, ConsoleUse::kShare},
      {Console::kShared, ConsoleUse::kShare},
      {Console::kWithoutWindow, ConsoleUse::kShare},
      {Console::kNone, ConsoleUse::kNoWindow},
  };
  const PatchEntry patch = Patch("a.exe", 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.console));
    host::Reset();
    host::SetConsole(c.console);
    EXPECT_EQ(LaunchPatch(patch.fullPath.c_str()), 0);
    ASSERT_EQ(host::InterpreterStarts().size(), 1u);
    EXPECT_EQ(host::InterpreterStarts()[0].console, c.use);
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
                                    facts::SkipVersion(u"lumbrel_fix.exe"));
  PatchList patches = {Patch("x64/corefix.exe", 0),
                       Patch("x64/lumbrel_fix.exe", 0),
                       Patch("Common/lumbrel_fix.exe", 0)};
  RunPatches(patches, 1);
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
      {"COMSPEC set by its subkey of the program's session", comspec, bin,
       UserValue({u"Volatile Environment\\1", u"COMSPEC"}), "cmd.exe"},
      {"COMSPEC in the subkey of another session", comspec, bin,
       UserValue({u"Volatile Environment\\2", u"COMSPEC"}), comspec},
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
      EXPECT_EQ(logged[0][1], "/d /v:off /c \"\"Z:\\none.exe\"\"");
      EXPECT_EQ(logged[0][2], tree_.Path("cwd").string()) << "its directory";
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
