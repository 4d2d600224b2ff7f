// Tests of the names a package may hold that its packager does not see as
// the launcher does: invisible characters, names that differ only in letter
// case, names that only Linux can hold, and entries that are no files, each
// in a package on disk as the Linux preview's --check meets it.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "apply/gate_table.h"
#include "platform/tools.h"
#include "preview/findings.h"
#include "preview/names.h"
#include "preview/plan.h"
#include "preview/preview_main.h"
#include "preview/verify.h"
#include "tests/unit/finding_codes.h"
#include "tests/unit/host_test.h"

namespace {

// The suite's install record, in the 64-bit view: the smallest export that
// makes a plan of a 64-bit machine, as REGEDIT4 writes it.
void WriteInstallRecord(const std::filesystem::path& file) {
  std::ofstream(file) << "REGEDIT4\n\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
                         "\"Install Version\"=\"21.0\"\n";
}

struct Outcome {
  int status;
  std::string out;  // standard output and error
};

// The preview program in a child process that must end within a deadline:
// an open that blocks (a named pipe's) fails the test instead of hanging it.
Outcome RunWithDeadline(const std::vector<std::u16string>& args,
                        const std::filesystem::path& outFile) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out =
        open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    _exit(PreviewMain(args));
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 400 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(50 * 1000);
  }
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the preview had not returned after 20 s";
    return {-1, ""};
  }
  std::ifstream in(outFile);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(in), {})};
}

class NamesTest : public HostTest {
 protected:
  // A package of files (below pkg/; a name ending in "|" is a named pipe
  // of the name before it), with an export that has the install record.
  void MakePackage(const std::vector<std::string>& files) {
    std::filesystem::remove_all(tree_.Path("pkg"));
    for (const std::string& f : files) {
      if (f.back() == '|') {
        const std::string name = "pkg/" + f.substr(0, f.size() - 1);
        tree_.Dir(std::filesystem::path(name).parent_path().string());
        ASSERT_EQ(mkfifo(tree_.Path(name).c_str(), 0644), 0) << name;
      } else {
        tree_.File("pkg/" + f);
      }
    }
    WriteInstallRecord(tree_.Path("e.reg"));
  }
  // --check with a 64-bit export, or of the package alone, with no
  // registry at all.
  Outcome Check(bool alone = false) {
    std::vector<std::u16string> args = {u"--check"};
    if (!alone) {
      args.insert(args.end(), {u"--registry", tree_.Windows("e.reg", false),
                               u"--windows", u"64"});
    }
    args.push_back(tree_.Windows("pkg"));
    return RunWithDeadline(args, tree_.Path("out.txt"));
  }
  Plan MakePlanOf(const std::vector<std::string>& files) {
    MakePackage(files);
    Plan plan;
    std::u16string error;
    EXPECT_TRUE(
        MakePlan({tree_.Windows("pkg"), tree_.Windows("e.reg", false), 64},
                 &plan, &error))
        << Show(error);
    return plan;
  }
  TempTree tree_;
};

std::vector<std::string> Paths(const std::vector<PlanPatch>& patches) {
  std::vector<std::string> paths;
  for (const PlanPatch& p : patches) paths.push_back(Show(p.path));
  return paths;
}

TEST_F(NamesTest, InvisibleCharactersAreFoundAndNamed) {
  struct Case {
    std::u16string name;
    std::u16string visible;
    const char* description;
  } const kCases[] = {
      {u"lumbrel_fix.exe", u"lumbrel_fix.exe", ""},
      {u"lum\u200Bbrel\u200B_fix.exe", u"lumbrel_fix.exe",
       "holds 2 invisible characters (U+200B)"},
      {u"orbisk\u2060\u2060_fix.exe", u"orbisk_fix.exe",
       "holds 2 invisible characters (U+2060)"},
      {u"\u00ADcore\u2060fix\u200B.exe", u"corefix.exe",
       "holds 3 invisible characters (U+00AD, U+2060, U+200B)"},
      // A tag character is a pair of surrogates: one character, taken whole.
      {u"tool\U000E0041.exe", u"tool.exe",
       "holds 1 invisible character (U+E0041)"},
      // A lone half of a pair is no invisible character.
      {std::u16string(u"a") + u"\xDB40" + u".exe",
       std::u16string(u"a") + u"\xDB40" + u".exe", ""},
      // Visible neighbours of the table's ranges.
      {u"a\u200A\u2010\u2070\uFFF9.exe", u"a\u200A\u2010\u2070\uFFF9.exe", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.name));
    const InvisibleCharacters found = FindInvisibleCharacters(c.name);
    EXPECT_EQ(Show(found.visible), Show(c.visible));
    EXPECT_EQ(Show(DescribeInvisible(found)), c.description);
  }
}

// Skeletons, from the table of Unicode's data: look-alikes share one, other
// names keep theirs apart.
TEST_F(NamesTest, LookAlikesShareTheirSkeleton) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool alike;
  } kCases[] = {
      {u"fix", u"\uFB01x", true},                 // a ligature
      {u"fix", u"f\u0456x", true},                // Cyrillic i
      {u"fix", u"f\u0131x", true},                // dotless i
      {u"fix", u"F\uFF29X", true},                // case and full width
      {u"lumbrel", u"\u1E37umbrel", true},        // a mark below
      {u"lumbrel", u"lurnbrel", true},            // rn for m
      {u"orbisk", u"orbis\u212A", true},          // the Kelvin sign
      {u"gildmere", u"g\U0001D422ldmere", true},  // a mathematical i
      {u"fix", u"fox", false},
      {u"corefix", u"corefax", false},
      {u"a\xD800b", u"a\xD800b", true},  // a lone half stays as it is
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Show(c.b));
    EXPECT_EQ(Skeleton(c.a) == Skeleton(c.b), c.alike);
  }
}

// No real gated name reads like another: no two rules' skeletons are within
// one edit, and a package of every rule's own name, in an edition and in
// Common, has no name finding.
TEST_F(NamesTest, NoGatedNameIsALookAlike) {
  std::vector<std::string> files;
  for (std::size_t r = 0; r < kGateRuleCount; ++r) {
    files.push_back("x64/" + Show(kGateRules[r].name));
    files.push_back("Common/sub/" + Show(kGateRules[r].name));
    for (std::size_t o = 0; o < kGateRuleCount; ++o) {
      if (o == r) continue;
      SCOPED_TRACE(Show(kGateRules[r].name) + " and " +
                   Show(kGateRules[o].name));
      const std::u16string a = Skeleton(kGateRules[r].name);
      const std::u16string b = Skeleton(kGateRules[o].name);
      EXPECT_FALSE(a == b || WithinOneEdit(a, b));
    }
  }
  const Plan plan = MakePlanOf(files);
  for (const Finding& f : plan.findings) {
    EXPECT_EQ(Name(f.code).find("lookalike"), std::string::npos)
        << Show(f.path);
    EXPECT_EQ(Name(f.code).find("gated_name"), std::string::npos)
        << Show(f.path);
  }
}

TEST_F(NamesTest, TheInvisibleCodePointsAreUnicodesDefaultIgnorables) {
  struct Case {
    char32_t c;
    bool invisible;
  } const kCases[] = {
      {u'a', false},   {0x00AD, true},   {0x00AE, false},  {0x200A, false},
      {0x200B, true},  {0x200F, true},   {0x2010, false},  {0x2060, true},
      {0x206F, true},  {0x2070, false},  {0xFEFF, true},   {0xFFF8, true},
      {0xFFF9, false}, {0x1BCA3, true},  {0xDFFFF, false}, {0xE0000, true},
      {0xE0FFF, true}, {0xE1000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(IsInvisible(c.c), c.invisible);
  }
}

// Each mistake in a package of its own: --check gives status 1 and names
// the file or folder, and the same package without it has no such finding.
TEST_F(NamesTest, CheckNamesEachMistakeInAPackageOfItsOwn) {
  const std::vector<std::string> base = {"x64/corefix.exe", "x86/corefix.exe",
                                         "Common/tool.exe"};
  struct Case {
    const char* what;
    std::vector<std::string> files;  // besides the base
    std::string finding;             // its line: code and path
    std::string message;             // a part of what it says
  } const kCases[] = {
      {"two zero-width spaces in a gated patch's name",
       {"x64/lum\u200Bbrel\u200B_fix.exe"},
       "gated_name_lookalike  x64\\lum\u200Bbrel\u200B_fix.exe",
       "holds 2 invisible characters (U+200B) and reads like lumbrel_fix.exe"},
      {"two word joiners",
       {"Common/orbisk\u2060\u2060_fix.exe"},
       "gated_name_lookalike  Common\\orbisk\u2060\u2060_fix.exe",
       "holds 2 invisible characters (U+2060)"},
      {"the main patch's name with invisible characters",
       {"x64/core\u200Bfix\u200B.exe"},
       "main_patch_lookalike  x64\\core\u200Bfix\u200B.exe",
       "reads like the main patch corefix.exe"},
      {"a tag character and one edit",
       {"x64/saffrel-effects_fix\U000E0020.exe"},
       "gated_name_lookalike  x64\\saffrel-effects_fix\U000E0020.exe",
       "holds 1 invisible character (U+E0020)"},
      // The look-alikes of gated names that their skeletons tell: each
      // runs ungated under the launcher.
      {"the ligature fi",
       {"x64/lumbrel_\uFB01x.exe"},
       "gated_name_lookalike  x64\\lumbrel_\uFB01x.exe",
       "reads like lumbrel_fix.exe (characters that look like its letters"},
      {"Cyrillic i",
       {"x64/qu\u0456ntelv1_f\u0456x.exe"},
       "gated_name_lookalike  x64\\qu\u0456ntelv1_f\u0456x.exe",
       "reads like quintelv1_fix.exe"},
      {"the main patch with the ligature fi",
       {"x64/core\uFB01x.exe"},
       "main_patch_lookalike  x64\\core\uFB01x.exe",
       "reads like the main patch corefix.exe"},
      {"the ligatures ff and fi",
       {"Common/saffrel_e\uFB00ects_\uFB01x.exe"},
       "gated_name_lookalike  Common\\saffrel_e\uFB00ects_\uFB01x.exe",
       "reads like saffrel_effects_fix.exe"},
      {"Cyrillic o and i",
       {"x64/\u043Erb\u0456sk_fix.exe"},
       "gated_name_lookalike  x64\\\u043Erb\u0456sk_fix.exe",
       "reads like orbisk_fix.exe"},
      {"Cyrillic i and e",
       {"x64/g\u0456ldm\u0435re_fix.exe"},
       "gated_name_lookalike  x64\\g\u0456ldm\u0435re_fix.exe",
       "reads like gildmere_fix.exe"},
      {"full-width letters",
       {"x64/\uFF4C\uFF55\uFF4D\uFF42\uFF52\uFF45\uFF4C_fix.exe"},
       "gated_name_lookalike  "
       "x64\\\uFF4C\uFF55\uFF4D\uFF42\uFF52\uFF45\uFF4C_fix.exe",
       "reads like lumbrel_fix.exe"},
      {"dotless i",
       {"x64/qu\u0131ntelv1_f\u0131x.exe"},
       "gated_name_lookalike  x64\\qu\u0131ntelv1_f\u0131x.exe",
       "reads like quintelv1_fix.exe"},
      {"combining marks",
       {"x64/\u1E37umbrel_f\u1ECBx.exe"},
       "gated_name_lookalike  x64\\\u1E37umbrel_f\u1ECBx.exe",
       "reads like lumbrel_fix.exe"},
      {"a Kelvin sign and one edit",
       {"x64/orbis\u212A-fix.exe"},
       "gated_name_lookalike  x64\\orbis\u212A-fix.exe",
       "reads like orbisk_fix.exe"},
      {"r and n for m",
       {"x64/lurnbrel_fix.exe"},
       "gated_name_lookalike  x64\\lurnbrel_fix.exe",
       "reads like lumbrel_fix.exe"},
      {"edition folders in two letter cases",
       {"X64/quintelv1_fix.exe"},
       "name_case_twin  X64",
       "the launcher searches only x64, so nothing in X64 runs"},
      {"Common in two letter cases",
       {"COMMON/redist.exe"},
       "name_case_twin  COMMON",
       "the launcher searches only Common, so nothing in COMMON runs"},
      {"sub-folders in two letter cases",
       {"Common/sub/a.exe", "Common/SUB/b.exe"},
       "name_case_twin  Common\\sub",
       "SUB and sub differ only in letter case"},
      {"files in two letter cases",
       {"x64/lumbrel_fix.exe", "x64/LUMBREL_FIX.exe"},
       "name_case_twin  x64\\lumbrel_fix.exe",
       "unpacked there one overwrites the other"},
      {"a backslash in a Linux name beside the folder it reads as",
       {"Common/x\\lumbrel_fix.exe", "Common/x/lumbrel_fix.exe"},
       "name_not_on_windows  Common\\x\uF05Clumbrel_fix.exe",
       "holds \\, which Windows takes in no name"},
      {"a console's input device",
       {"Common/CONIN$.exe"},
       "name_not_on_windows  Common\\CONIN$.exe",
       "is the name of a device"},
      {"a console's output device with a blank",
       {"x64/conout$ .txt"},
       "name_not_on_windows  x64\\conout$ .txt",
       "is the name of a device"},
      {"a named pipe",
       {"Common/pipe.exe|"},
       "not_a_file  Common\\pipe.exe",
       "a named pipe, not a file"},
  };
  for (bool alone : {false, true}) {
    MakePackage(base);
    const Outcome control = Check(alone);
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (alone ? ", the package alone" : ""));
      std::vector<std::string> files = base;
      files.insert(files.end(), c.files.begin(), c.files.end());
      MakePackage(files);
      const Outcome run = Check(alone);
      EXPECT_EQ(run.status, 1) << run.out;
      const std::string line = "  " + c.finding + "\n      ";
      const std::size_t at = run.out.find(line);
      ASSERT_NE(at, std::string::npos) << run.out;
      const std::size_t end = run.out.find('\n', at + line.size());
      EXPECT_NE(run.out.substr(at, end - at).find(c.message), std::string::npos)
          << run.out;
      EXPECT_EQ(control.out.find(line), std::string::npos) << control.out;
    }
  }
}

// A twin of a top folder in another letter case is never entered: the
// launcher names its folders itself, and a path's segment finds the entry
// of exactly that name first. Its patches are said never to run; the
// twins of a sub-folder and of a file are both searched and run.
TEST_F(NamesTest, TwinsInAnotherLetterCase) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> patches;    // in run order
    std::vector<std::string> unreached;  // as the plan has them
  } const kCases[] = {
      {"twins of every kind",
       {"x64/corefix.exe", "X64/corefix.exe", "X64/quintelv1_fix.exe",
        "Common/redist.exe", "COMMON/redist.exe", "Common/sub/a.exe",
        "Common/SUB/b.exe", "x64/lumbrel_fix.exe", "x64/LUMBREL_FIX.exe"},
       {"x64\\corefix.exe", "x64\\LUMBREL_FIX.exe", "x64\\lumbrel_fix.exe",
        "Common\\redist.exe", "Common\\SUB\\b.exe", "Common\\sub\\a.exe"},
       {"X64", "COMMON"}},
      {"a twin without patches is said, not unreached",
       {"x64/corefix.exe", "X64/readme.txt"},
       {"x64\\corefix.exe"},
       {}},
      {"a folder in another case alone is the one entered",
       {"X64/corefix.exe"},
       {"x64\\corefix.exe"},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Plan plan = MakePlanOf(c.files);
    EXPECT_EQ(Paths(plan.patches), c.patches);
    std::vector<std::string> unreached;
    for (const std::u16string& u : plan.unreached) unreached.push_back(Show(u));
    EXPECT_EQ(unreached, c.unreached);
    std::vector<std::string> notSearched;
    for (const VerifyFailure& f : Verify(plan, MachineState{}).failures) {
      if (f.code == Code::kPatchesNotSearched)
        notSearched.push_back(Show(f.path));
    }
    EXPECT_EQ(notSearched, c.unreached);
  }
}

// Twins of the launcher's own folder name where neither is its exact name:
// its name finds one of them, and the finding says the file system decides.
TEST_F(NamesTest, TwinsWithoutTheLaunchersOwnName) {
  const Plan plan =
      MakePlanOf({"x64/corefix.exe", "COMMON/a.exe", "common/b.exe"});
  const std::vector<std::string> codes = Codes(plan.findings);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "name_case_twin common"), 1);
  for (const Finding& f : plan.findings) {
    if (f.code != Code::kNameCaseTwin) continue;
    EXPECT_NE(Show(f.message).find("the launcher's Common finds one of them"),
              std::string::npos)
        << Show(f.message);
  }
  EXPECT_TRUE(plan.unreached.empty());
}

// A backslash can only be part of a name on Linux: the finding names that
// entry, not the folder's file that the launcher's path to it names.
TEST_F(NamesTest, ABackslashInANameIsShownApartFromAFolder) {
  const Plan plan = MakePlanOf({"x64/corefix.exe", "Common/x\\lumbrel_fix.exe",
                                "Common/x/lumbrel_fix.exe"});
  std::vector<std::string> notOnWindows;
  for (const Finding& f : plan.findings) {
    if (f.code == Code::kNameNotOnWindows) notOnWindows.push_back(Show(f.path));
  }
  EXPECT_EQ(notOnWindows,
            std::vector<std::string>{"Common\\x\uF05Clumbrel_fix.exe"});
  // Two patches, two paths: the one with the backslash in its name is
  // unknown, as any name Windows cannot hold.
  std::vector<std::string> unknown;
  for (const PlanPatch& p : plan.patches) {
    if (p.unknown && p.reason.find(u"holds \\") != std::u16string::npos) {
      unknown.push_back(Show(p.path));
    }
  }
  EXPECT_EQ(Paths(plan.patches),
            (std::vector<std::string>{"x64\\corefix.exe",
                                      "Common\\x\uF05Clumbrel_fix.exe",
                                      "Common\\x\\lumbrel_fix.exe"}));
  EXPECT_EQ(unknown,
            std::vector<std::string>{"Common\\x\uF05Clumbrel_fix.exe"});
  EXPECT_EQ(Show(EntryPath(u"Common\\", u"a\\b\\c")),
            "Common\\a\uF05Cb\uF05Cc");
  EXPECT_EQ(Show(EntryPath(u"", u"x64")), "x64");
}

// What opening meets: only a regular file is opened, and nothing waits.
TEST_F(NamesTest, OnlyRegularFilesAreOpenedAndEachKindIsTold) {
  tree_.File("file.exe", "MZ");
  tree_.Dir("folder.exe");
  ASSERT_EQ(mkfifo(tree_.Path("pipe.exe").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = tree_.Path("socket.exe").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  std::filesystem::create_symlink("pipe.exe", tree_.Path("to_pipe.exe"));
  struct Case {
    std::u16string path;
    bool opens;
    platform::EntryKind kind;
  } const kCases[] = {
      {tree_.Windows("file.exe", false), true, platform::EntryKind::kFile},
      // A folder opens as it did, and no read of it gives anything.
      {tree_.Windows("folder.exe", false), true, platform::EntryKind::kFile},
      {tree_.Windows("pipe.exe", false), false, platform::EntryKind::kPipe},
      {tree_.Windows("to_pipe.exe", false), false, platform::EntryKind::kPipe},
      {tree_.Windows("socket.exe", false), false, platform::EntryKind::kSocket},
      {u"Z:\\dev\\null", false, platform::EntryKind::kDevice},
      {tree_.Windows("missing.exe", false), false, platform::EntryKind::kFile},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.path));
    const platform::Handle file = platform::OpenFileForReading(c.path.c_str());
    EXPECT_EQ(file != platform::kNoHandle, c.opens);
    if (file != platform::kNoHandle) platform::CloseFile(file);
    EXPECT_EQ(platform::KindOfEntry(c.path.c_str()), c.kind);
  }
  close(sock);
}

// A named pipe in a package, where the Linux preview once waited for a
// writer for ever: --check and --verify return, and say what it is.
TEST_F(NamesTest, ANamedPipeInAPackageDoesNotStopThePreview) {
  MakePackage({"x64/corefix.exe", "Common/pipe.exe|", "x64/sub/pipe2.exe|"});
  // A pipe named as a patch is collected and can never run: the verify
  // step fails for it, by its finding.
  struct Case {
    const char16_t* mode;
    int status;
    const char* says;
  } const kCases[] = {
      {u"--check", 1, "not_a_file  Common\\pipe.exe"},
      {u"--verify", 1, "Common\\pipe.exe  cannot run (not_a_file)"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.mode));
    const Outcome run =
        RunWithDeadline({c.mode, u"--registry", tree_.Windows("e.reg", false),
                         u"--windows", u"64", tree_.Windows("pkg")},
                        tree_.Path("out.txt"));
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  const Plan plan =
      MakePlanOf({"x64/corefix.exe", "Common/pipe.exe|", "x64/sub/pipe2.exe|"});
  const std::vector<std::string> codes = Codes(plan.findings);
  for (const char* expected :
       {"not_a_file Common\\pipe.exe", "not_a_file x64\\sub\\pipe2.exe"}) {
    EXPECT_EQ(std::count(codes.begin(), codes.end(), expected), 1) << expected;
  }
}

}  // namespace
