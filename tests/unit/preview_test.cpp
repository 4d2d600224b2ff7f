// Tests of the preview over the host platform: the snapshot answers as the
// registry operations do, a plan from an export or from the machine says
// what the launcher's own code decides and why, the findings name what the
// package holds, and the program's output and exit status.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "apply/waits.h"
#include "launcher/patch_launcher.h"
#include "platform/platform.h"
#include "preview/findings.h"
#include "preview/plan.h"
#include "preview/preview_main.h"
#include "preview/records.h"
#include "preview/registry_snapshot.h"
#include "preview/report.h"
#include "preview/verify.h"
#include "probe/registry_reader.h"
#include "tests/unit/finding_codes.h"
#include "tests/unit/gate_facts.h"
#include "tests/unit/host_test.h"
#include "tests/unit/pe_image.h"
#include "tests/unit/registry_keys.h"

namespace {

using host::View;

// A version 5 export, UTF-16LE with its byte-order mark and CRLF, of the
// keys in body alone.
void WritePartialExport(const std::filesystem::path& file,
                        const std::string& body) {
  std::u16string text =
      host::FromUtf8("Windows Registry Editor Version 5.00\n\n" + body);
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    if (c == u'\n') bytes += std::string("\r\0", 2);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  std::ofstream(file, std::ios::binary) << bytes;
}

// An export of all of HKLM\\SOFTWARE of a 64-bit machine, both views, with
// the keys of body: every key the launcher reads that body does not hold is
// absent.
void WriteExport(const std::filesystem::path& file, const std::string& body) {
  WritePartialExport(file,
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node]\n\n" +
                         body);
}

// One patch of a plan: "run x64\corefix.exe" and its reason.
std::vector<std::string> Decisions(const Plan& plan) {
  std::vector<std::string> lines;
  for (const PlanPatch& p : plan.patches) {
    lines.push_back(std::string(p.run ? "run " : "skip ") + Show(p.path) +
                    " | " + Show(p.reason) +
                    (p.mayChange ? " | may change" : ""));
  }
  return lines;
}

// The findings of a plan, but that its patches are no programs and that
// its package has no launcher: these tests' patches are empty stand-ins, or
// images whose signatures are no real ones (signature_test.cpp has the
// images and the launcher's findings).
std::vector<std::string> Codes(const Plan& plan) {
  return Codes(plan.findings, {Code::kPatchNotAnImage, Code::kLauncherMissing,
                               Code::kSignatureNotCheckable});
}

// The suite's install record, in the 64-bit view of a 64-bit machine.
const char kInstalled[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
    "\"Install Version\"=\"21.0\"\n\n";

class PreviewTest : public HostTest {
 protected:
  // A patch that is a Windows program, for the tests that verify a run: a
  // file that is none cannot run.
  void Program(const std::string& relative) const {
    WriteProgram(tree_.Path(relative));
  }
  std::u16string Package() const { return tree_.Windows("pkg"); }
  std::u16string File(const std::string& relative) const {
    return tree_.Windows(relative, false);
  }
  TempTree tree_;
};

// A value of a snapshot read whole.
platform::RegistryValue Whole(const std::u16string& name, std::uint32_t type,
                              const std::vector<std::uint8_t>& data) {
  return {name, platform::kErrorSuccess, type, data, data.size()};
}

TEST_F(PreviewTest, TheSnapshotAnswersAsTheRegistryOperations) {
  RegistrySnapshot s;
  // An export's reader keeps the first 261 bytes of a longer value; a query
  // that failed keeps its status.
  s.SetKey(kAccess64BitView, u"SOFTWARE\\A", platform::kErrorSuccess,
           {Whole(u"Version", 1, {'2', 0, '1', 0, 0, 0}),
            Whole(u"Big", 3, std::vector<std::uint8_t>(300, 7)),
            {u"Part", 0, 7, std::vector<std::uint8_t>(261, 7), 440},
            {u"Failed", platform::kErrorMoreData, 7, {}, 0},
            {u"Odd", 31, 7, {}, 0}});
  s.SetKey(kAccess64BitView, u"SOFTWARE\\Locked", platform::kErrorAccessDenied,
           {});
  s.SetKeyNotInExport(kAccess64BitView, u"SOFTWARE\\Unsaid");
  using A = ReadAnswer;
  struct Case {
    const char* what;
    const char16_t* key;
    std::uint32_t access;
    const char16_t* value;
    long status;  // as the registry read answers
    A answer;     // its kind, as the plan tells it
  } const kCases[] = {
      {"read", u"software\\a", kAccess64BitView, u"VERSION", 0, A::kRead},
      {"the other view", u"SOFTWARE\\A", kAccess32BitView, u"Version", 2,
       A::kAbsent},
      {"no such key", u"SOFTWARE\\B", kAccess64BitView, u"Version", 2,
       A::kAbsent},
      {"no such value", u"SOFTWARE\\A", kAccess64BitView, u"Other", 2,
       A::kAbsent},
      // The snapshot's kind for a value kept in part is its reader's; the
      // registry read says, for the bytes it offers, that it is too long.
      {"more than offered", u"SOFTWARE\\A", kAccess64BitView, u"Big", 234,
       A::kRead},
      {"kept in part", u"SOFTWARE\\A", kAccess64BitView, u"Part", 234,
       A::kRead},
      {"not read", u"SOFTWARE\\A", kAccess64BitView, u"Failed", 234,
       A::kTooLong},
      {"another status", u"SOFTWARE\\A", kAccess64BitView, u"Odd", 31,
       A::kFailed},
      {"denied", u"SOFTWARE\\Locked", kAccess64BitView, u"Version", 5,
       A::kDenied},
      // No answer of Windows': to the launcher as an absent key.
      {"not in the export", u"SOFTWARE\\Unsaid", kAccess64BitView, u"Version",
       2, A::kNotInExport},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::uint8_t data[260] = {};
    std::uint32_t count = 260;
    EXPECT_EQ(s.Read(c.key, c.value, c.access, data, &count), c.status);
    if (c.status == platform::kErrorSuccess) {
      EXPECT_EQ(count, 6u);
      EXPECT_EQ(data[0], '2');
    }
    if (std::u16string(c.value) == u"Part") {
      EXPECT_EQ(count, 440u) << "the whole size, as Windows gives it";
      EXPECT_EQ(data[0], 0) << "nothing written, as Windows writes nothing";
    }
    platform::RegistryValue value;
    EXPECT_TRUE(s.Value(c.access, c.key, c.value, &value).answer == c.answer);
    EXPECT_EQ(s.Covers(c.access, c.key), c.answer != A::kNotInExport);
  }
  // 32-bit Windows: one registry, the view bits ignored.
  s.SetWindows64(false);
  std::uint8_t data[260] = {};
  std::uint32_t count = 260;
  EXPECT_EQ(s.Read(u"SOFTWARE\\A", u"Version", kAccess32BitView, data, &count),
            0);
}

// As the registry compares names (recorded under Wine): a long s is no s,
// so "Ver\u017Fion" beside "Version" is a value of its own.
TEST_F(PreviewTest, TheSnapshotKeepsNamesApartAsTheRegistryDoes) {
  RegistrySnapshot s;
  s.SetKey(kAccess64BitView, u"SOFTWARE\\A", platform::kErrorSuccess,
           {Whole(u"Version", 1, {'1', 0, 0, 0}),
            Whole(u"Ver\u017Fion", 1, {'2', 0, 0, 0})});
  s.SetKey(kAccess64BitView, u"SOFTWARE\\Dorv\u0131k", platform::kErrorSuccess,
           {});
  std::uint8_t data[8] = {};
  std::uint32_t count = sizeof data;
  EXPECT_EQ(s.Read(u"software\\a", u"VERSION", kAccess64BitView, data, &count),
            0);
  EXPECT_EQ(data[0], '1');
  count = sizeof data;
  EXPECT_EQ(
      s.Read(u"SOFTWARE\\Dorvik", u"Version", kAccess64BitView, data, &count),
      platform::kErrorFileNotFound);
}

TEST_F(PreviewTest, APlanFromAnExportSaysWhatEachGateDecidesAndWhy) {
  for (const char* f :
       {"pkg/x64/corefix.exe", "pkg/x64/lumbrel_fix.exe",
        "pkg/x64/quintelv1_fix.exe", "pkg/Common/orbisk_fix.exe",
        "pkg/Common/gildmere_fix.exe", "pkg/Common/tool.exe",
        "pkg/x86/never.exe"}) {
    tree_.File(f);
  }
  const std::string lumbrel = Show(facts::SkipVersion(u"lumbrel_fix.exe"));
  const std::string orbisk = Show(facts::SkipVersion(u"orbisk_fix.exe"));
  // A 64-bit machine: the 32-bit view under WOW6432Node, in another case.
  WriteExport(tree_.Path("m.reg"),
              R"([HKEY_LOCAL_MACHINE\SOFTWARE\Dorvik\Kesmar 21]
"Install Version"="21.0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Veltrane\KesmarVersions\Lumbrel\v21.0]
"Version"=")" + lumbrel +
                  R"("

[HKEY_LOCAL_MACHINE\SOFTWARE\Veltrane\KesmarVersions\QuintelV1\v6.0]
"Version"="5.2"

[HKEY_LOCAL_MACHINE\SOFTWARE\wow6432node\Microsoft\Windows\CurrentVersion\Uninstall\{B14C7A02-95E3-4F6B-A8D0-3E9F62C1754B}]
"DisplayVersion"=")" +
                  orbisk + R"("

[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\{39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}]
"DisplayName"="Other Volumes"
)");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("m.reg"), 0}, &plan, &error))
      << Show(error);
  EXPECT_TRUE(plan.windows64);
  EXPECT_EQ(plan.edition, u"x64");
  EXPECT_EQ(plan.mainRunning, Tristate::kUnknown);
  ASSERT_EQ(plan.editionReads.size(), 1u);
  EXPECT_EQ(plan.editionReads[0].view, 64);
  EXPECT_EQ(plan.editionReads[0].data, u"21.0");
  EXPECT_EQ(
      Decisions(plan),
      (std::vector<std::string>{
          "run x64\\corefix.exe | the main patch always runs",
          "skip x64\\lumbrel_fix.exe | Version is " + lumbrel +
              ", the version this patch brings: skipped | may change",
          "run x64\\quintelv1_fix.exe | Version is 5.2, not " +
              Show(facts::SkipVersion(u"quintelv1_fix.exe")) +
              ", the version this patch brings: runs | may change",
          "run Common\\gildmere_fix.exe | DisplayName is Other Volumes, not " +
              Show(facts::RequiredName(u"gildmere_fix.exe")) +
              ": runs | may change",
          "skip Common\\orbisk_fix.exe | DisplayVersion is " + orbisk +
              ", the version this patch brings: skipped | may change",
          "run Common\\tool.exe | no rule names this file: it always runs"}));
  // Both uninstall keys were read, the first one absent, in the 32-bit view.
  const PlanPatch& second = plan.patches[4];
  ASSERT_EQ(second.reads.size(), 2u);
  EXPECT_EQ(second.reads[0].status, platform::kErrorFileNotFound);
  EXPECT_EQ(second.reads[0].value, u"DisplayVersion");
  EXPECT_EQ(second.reads[1].view, 32);
  EXPECT_EQ(second.reads[1].data, facts::SkipVersion(u"orbisk_fix.exe"));
  EXPECT_EQ(plan.patches[1].changedBy, u"x64\\corefix.exe");

  // The same export read as a 32-bit machine's: one view, the record found,
  // so the 32-bit edition.
  Plan as32;
  ASSERT_TRUE(MakePlan({Package(), File("m.reg"), 32}, &as32, &error));
  EXPECT_FALSE(as32.windows64);
  EXPECT_EQ(as32.edition, u"x86");
  EXPECT_EQ(Decisions(as32), (std::vector<std::string>{
                                 "run x86\\never.exe | no rule names this "
                                 "file: it always runs",
                                 "skip Common\\gildmere_fix.exe | DisplayName "
                                 "is absent: skipped | may change",
                                 "skip Common\\orbisk_fix.exe | DisplayVersion "
                                 "is absent: skipped | may change",
                                 "run Common\\tool.exe | no rule names this "
                                 "file: it always runs"}));
}

TEST_F(PreviewTest, NoPlanFromAFileThatCannotBeReadOrAFolderThatIsNotThere) {
  tree_.Dir("pkg/x64");
  tree_.File("pkg/PatchLauncher.exe");
  WritePartialExport(tree_.Path("bad.reg"),
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\n");
  // What the 32-bit reg.exe of a 64-bit Windows exports: the 32-bit view
  // alone, its ProgramFilesDir that of 32-bit programs (as Wine's is,
  // tests/data/export_view.txt).
  WritePartialExport(
      tree_.Path("view32.reg"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n" + std::string(kInstalled) +
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
          "CurrentVersion]\n"
          "\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"\n"
          "\"ProgramFilesDir (x86)\"=\"C:\\\\Program Files (x86)\"\n");
  struct Case {
    const char* what;
    PlanRequest request;
    std::string error;  // the start of the message, past the tree
  } const kCases[] = {
      {"a malformed export",
       {Package(), File("bad.reg"), 0},
       "bad.reg: line 3: "},
      {"no such file",
       {Package(), File("none.reg"), 0},
       "none.reg: cannot be opened"},
      {"no such folder",
       {File("nowhere"), File("bad.reg"), 0},
       "nowhere: no such folder"},
      {"the 32-bit view of a 64-bit Windows alone",
       {Package(), File("view32.reg"), 0},
       "view32.reg: the export holds only the 32-bit view of a 64-bit "
       "Windows"},
      {"a file given as the package",
       {File("pkg/PatchLauncher.exe"), File("bad.reg"), 0},
       "pkg/PatchLauncher.exe: is a file, not a package folder"},
      {"a patch folder given as the package",
       {File("pkg/x64"), File("bad.reg"), 0},
       "pkg/x64: is the package's x64 folder, not a package: its package "
       "is "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    std::u16string error;
    EXPECT_FALSE(MakePlan(c.request, &plan, &error));
    const std::string root = Show(tree_.Windows());
    ASSERT_EQ(Show(error).rfind(root, 0), 0u) << Show(error);
    std::string rest = Show(error).substr(root.size(), c.error.size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    EXPECT_EQ(rest, c.error);
  }
  // Told which Windows it is from, the export is read as it is: its
  // SOFTWARE is the 32-bit view, where the install record is found, and
  // the 64-bit view is not in it.
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("view32.reg"), 64}, &plan, &error))
      << Show(error);
  EXPECT_TRUE(plan.windows64);
  ASSERT_EQ(plan.editionReads.size(), 2u);
  EXPECT_EQ(plan.editionReads[0].view, 64);
  EXPECT_EQ(plan.editionReads[0].answer, ReadAnswer::kNotInExport);
  EXPECT_EQ(plan.editionReads[1].view, 32);
  EXPECT_EQ(plan.editionReads[1].answer, ReadAnswer::kRead);
  EXPECT_EQ(plan.editionReads[1].data, u"21.0");
}

// The launcher's own path decides whether it can tell its folder: 260
// units or more fill its buffer, and it searches nothing. The preview's own
// path, one unit shorter, does not decide.
TEST_F(PreviewTest, TheLaunchersOwnPathDecidesWhetherItSearches) {
  const std::string root = Show(tree_.Windows());
  for (std::size_t launcher : {259u, 260u}) {
    SCOPED_TRACE(launcher);
    const std::size_t folder = launcher - 17 - root.size() - 1;  // its "\"
    const std::string pkg = std::string(folder, launcher == 259 ? 'a' : 'b');
    Program(pkg + "/x64/corefix.exe");
    Program(pkg + "/Common/other.exe");
    WriteExport(tree_.Path("i.reg"), kInstalled);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({tree_.Windows(pkg), File("i.reg"), 64}, &plan,
                         &machine, &error))
        << Show(error);
    ASSERT_EQ(plan.package.size() + 17, launcher);
    EXPECT_EQ(plan.patches.size(), launcher == 259 ? 2u : 0u);
    const std::vector<std::string> codes = Codes(plan);
    EXPECT_EQ(std::count(codes.begin(), codes.end(),
                         "launcher_path_too_long PatchLauncher.exe"),
              launcher == 259 ? 0 : 1);
    EXPECT_EQ(plan.editionReads.size(), 1u) << "the registry is read first";
    const Verification v = Verify(plan, machine);
    EXPECT_EQ(v.took, launcher == 259);
  }
}

// --verify takes nothing for success: a launcher that collects nothing,
// and patches in a folder it does not search, fail it.
TEST_F(PreviewTest, VerifyTakesNothingForSuccess) {
  Program("outside/x64/corefix.exe");
  Program("linked/Common/deep/tool.exe");
  Program("linked/x64/corefix.exe");
  tree_.Link("linked/Common/link", "../../outside");
  Program("linked/Common/dot./hidden.exe");
  tree_.Link("onlylink/x64", "../outside/x64");
  tree_.Dir("empty/x64");
  WriteExport(tree_.Path("i.reg"), kInstalled);
  struct Case {
    const char* package;
    std::vector<std::string> failures;
  } const kCases[] = {
      {"empty", {"nothing_collected "}},
      {"onlylink", {"nothing_collected ", "patches_not_searched x64"}},
      {"linked",
       {"patches_not_searched Common\\dot.",
        "patches_not_searched Common\\link"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.package);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({tree_.Windows(c.package), File("i.reg"), 64}, &plan,
                         &machine, &error))
        << Show(error);
    const Verification v = Verify(plan, machine);
    EXPECT_FALSE(v.took);
    std::vector<std::string> failures;
    for (const VerifyFailure& f : v.failures) {
      failures.push_back(Name(f.code) + " " + Show(f.path));
    }
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, c.failures);
  }
}

// A patch of the package that cannot start, or never runs, fails --verify
// by its finding, whatever its gate: past cmd's limit, no Windows program,
// a file link, its name one that Windows cannot hold, in a top folder that
// the launcher ignores, or in a folder it does not enter. A process list
// that cannot be had tells nothing of the main application.
TEST_F(PreviewTest, VerifyFailsForEachPatchThatCannotRun) {
  // A folder that the scan enters (255 units with its backslash), and in
  // it a patch whose path passes the 258 units that cmd starts.
  const std::string sub(255 - Package().size() - 7 - 1, 'd');
  const std::string deep = "pkg/Common/" + sub;
  struct Case {
    const char* what;
    std::string program;  // a patch that can run, or empty
    std::string file;     // one that is no program, or empty
    std::string failure;  // code and path
    host::Op failing = host::Op::kCount;
  } const kCases[] = {
      {"past what cmd starts", deep + "/redist.exe", "",
       "patch_cannot_run Common\\" + sub + "\\redist.exe"},
      {"no Windows program", "", "pkg/Common/tool.exe",
       "patch_cannot_run Common\\tool.exe"},
      {"a name Windows keeps for a device", "pkg/Common/aux.exe", "",
       "patch_unknown Common\\aux.exe"},
      {"a top folder that is ignored", "pkg/Patches/tool.exe", "",
       "patches_not_searched Patches"},
      {"a folder that is not entered", "pkg/Common/old./tool.exe", "",
       "patches_not_searched Common\\old."},
      {"the process list", "", "", "main_application_unknown ",
       host::Op::kCreateProcessSnapshot},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("pkg"));
    host::Reset();
    Program("pkg/x64/corefix.exe");
    if (!c.program.empty()) Program(c.program);
    if (!c.file.empty()) tree_.File(c.file);
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21");
    // The stop's process list is the run's second: the first is its look
    // for a run that it is part of.
    if (c.failing != host::Op::kCount) host::FailNthCall(c.failing, 2);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error))
        << Show(error);
    const Verification v = Verify(plan, machine);
    EXPECT_FALSE(v.took);
    std::vector<std::string> failures;
    for (const VerifyFailure& f : v.failures) {
      failures.push_back(Name(f.code) + " " + Show(f.path));
    }
    EXPECT_EQ(failures, std::vector<std::string>{c.failure});
  }
  // A file link, as Windows lists one, never runs either.
  std::filesystem::remove_all(tree_.Path("pkg"));
  host::Reset();
  Program("pkg/x64/corefix.exe");
  Program("pkg/Common/tool.exe");
  host::SetReparsePoint(File("pkg/Common/tool.exe"), 0xA000000C);
  Plan plan;
  MachineState machine;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error));
  const Verification v = Verify(plan, machine);
  ASSERT_EQ(v.failures.size(), 1u);
  EXPECT_EQ(v.failures[0].code, Code::kPatchCannotRun);
  EXPECT_EQ(v.failures[0].path, u"Common\\tool.exe");
}

// Live, a value the launcher reads is asked with one byte more than the
// launcher offers, however large it is: one that holds more keeps its size
// and no data. A value the preview reads for itself is read whole, sized by
// the registry, again while it grows, and given up (ERROR_MORE_DATA) when it
// keeps growing.
TEST_F(PreviewTest, LiveReadsAreBoundedOrWhole) {
  tree_.File("pkg/x64/corefix.exe");
  const std::vector<std::uint8_t> big(1 << 20, 0x41);
  const std::vector<std::uint8_t> rename(440, 0x42);
  const std::vector<std::uint8_t> grown(600, 0x43);
  struct Case {
    const char* what;
    std::uint32_t maxBytes;
    int growsAfter;  // the questions after which the value grows; 0: none
    long status;
    std::uint64_t size;
    std::size_t kept;
  } const kCases[] = {
      {"bounded", 261, 0, 0, big.size(), 0},
      {"whole", platform::kWholeValue, 0, 0, big.size(), big.size()},
      {"whole, grown once", platform::kWholeValue, 1, 0, grown.size(),
       grown.size()},
      // Its size, then four reads each finding it grown: the size of the
      // last answer.
      {"whole, growing", platform::kWholeValue, 5, platform::kErrorMoreData,
       rename.size() + 2 * 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetRegistryValue(View::k64, keys::kInstall, u"Install Version",
                           host::kRegBinary, c.growsAfter == 0 ? big : rename);
    host::SetRegistryValue(View::k64, keys::kInstall, u"Junk", host::kRegBinary,
                           big);
    for (int n = 1; n <= c.growsAfter; ++n) {
      std::vector<std::uint8_t> data = c.growsAfter == 1 ? grown : rename;
      if (c.growsAfter > 1) data.resize(rename.size() + 2 * n, 0x42);
      host::ChangeRegistryValueAfterQuery(n, View::k64, keys::kInstall,
                                          u"Install Version", host::kRegBinary,
                                          data);
    }
    std::vector<platform::RegistryValue> values;
    ASSERT_EQ(platform::ReadRegistryValues(keys::kInstall, kAccess64BitView,
                                           {u"install version", u"Other"},
                                           c.maxBytes, &values),
              platform::kErrorSuccess);
    ASSERT_EQ(values.size(), 1u) << "only the asked names that exist";
    EXPECT_EQ(values[0].status, c.status);
    EXPECT_EQ(values[0].size, c.size);
    EXPECT_EQ(values[0].data.size(), c.kept);
  }
  host::DenyRegistryKey(View::k64, keys::kInstall);
  std::vector<platform::RegistryValue> values;
  EXPECT_EQ(
      platform::ReadRegistryValues(keys::kInstall, kAccess64BitView, {u"Junk"},
                                   platform::kWholeValue, &values),
      platform::kErrorAccessDenied);

  host::Reset();
  host::SetRegistryValue(View::k64, keys::kInstall, u"Install Version",
                         host::kRegBinary, big);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &error)) << Show(error);
  ASSERT_EQ(plan.editionReads.size(), 2u);
  EXPECT_EQ(plan.editionReads[0].status, platform::kErrorMoreData);
  EXPECT_NE(
      host::ToUtf8(RenderTable(plan)).find("absent (more than 260 bytes)"),
      std::string::npos);
}

// The launcher's whole run, over the preview's operations: where it cannot
// stop the main application it gives its warning and runs no patch, and the
// plan says so of each, with what its gate says today.
TEST_F(PreviewTest, LiveItReadsTheMachineAndOnlyLooksAtTheMainApplication) {
  tree_.File("pkg/x86/corefix.exe");
  tree_.File("pkg/x86/lumbrel_fix.exe");
  const std::string lumbrel = "Version is 20.0, not " +
                              Show(facts::SkipVersion(u"lumbrel_fix.exe", 0)) +
                              ", the version this patch brings: runs";
  const std::vector<std::string> runs = {
      "run x86\\corefix.exe | the main patch always runs",
      "run x86\\lumbrel_fix.exe | " + lumbrel + " | may change"};
  const std::string warned =
      "not run: NGKesmar.exe cannot be stopped, and the launcher shows its "
      "warning in a box and runs no patch (its gate: ";
  const std::vector<std::string> none = {
      "skip x86\\corefix.exe | " + warned + "the main patch always runs)",
      "skip x86\\lumbrel_fix.exe | " + warned + lumbrel + ")"};
  struct Case {
    const char* what;
    bool running, openFails;
    host::Op failing;  // host::Op::kCount: none
    Tristate mainRunning, mainStoppable;
    const std::vector<std::string>& decisions;
  } const kCases[] = {
      {"not running", false, false, host::Op::kCount, Tristate::kNo,
       Tristate::kUnknown, runs},
      {"running", true, false, host::Op::kCount, Tristate::kYes, Tristate::kYes,
       runs},
      {"running, cannot be opened", true, true, host::Op::kCount,
       Tristate::kYes, Tristate::kNo, none},
      // The launcher takes such a list for "not running"; nothing is known.
      {"running, the process list cannot be had", true, false,
       host::Op::kCreateProcessSnapshot, Tristate::kUnknown, Tristate::kUnknown,
       runs},
      {"running, the list cannot be read", true, false, host::Op::kFirstProcess,
       Tristate::kUnknown, Tristate::kUnknown, runs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    // The stop's process list is the run's second (see above).
    if (c.failing != host::Op::kCount) host::FailNthCall(c.failing, 2);
    host::SetWindows64(false);
    host::SetRegistryString(View::k32, keys::kInstall, u"Install Version",
                            u"21");
    host::SetRegistryString(View::k32, keys::kLumbrel, u"Version", u"20.0");
    if (c.running) host::AddProcess({42, u"ngkesmar.EXE", c.openFails});
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &error)) << Show(error);
    EXPECT_EQ(plan.registry, u"live");
    EXPECT_FALSE(plan.windows64);
    EXPECT_EQ(plan.mainRunning, c.mainRunning);
    EXPECT_EQ(plan.mainStoppable, c.mainStoppable);
    EXPECT_EQ(Decisions(plan), c.decisions);
    // Opened and closed again, never ended; the warning only recorded.
    for (const host::ProcessCall& call : host::ProcessCalls()) {
      EXPECT_NE(call.kind, host::ProcessCall::kTerminate);
    }
    EXPECT_EQ(host::ProcessRunning(42), c.running);
    EXPECT_EQ(host::OpenProcessHandles(), 0);
    EXPECT_TRUE(host::InterpreterStarts().empty());
    EXPECT_TRUE(host::MessageBoxCalls().empty());
    EXPECT_FALSE(host::ConsoleWindowHidden());
  }
}

// Under WOW64 a package in the system folder is named through Sysnative,
// one unit longer; the launcher measures its own path before that, and so
// does the preview: at the launcher's limit both search it.
TEST_F(PreviewTest, APackageInTheSystemFolderIsPlannedAtTheLaunchersLimit) {
  for (std::size_t folderUnits : {242u, 243u}) {  // the launcher's: 259, 260
    SCOPED_TRACE(folderUnits);
    host::Reset();
    const std::u16string package =
        PackageInSystemFolder(tree_, folderUnits, "x64/corefix.exe");
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21");
    ASSERT_EQ(package.size(), folderUnits);
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan({package, u"", 0}, &plan, &error)) << Show(error);
    const bool fits = folderUnits == 242;
    EXPECT_EQ(plan.patches.size(), fits ? 1u : 0u);
    const std::size_t system = package.find(u"\\System32\\");
    if (fits) {
      EXPECT_EQ(plan.package, package.substr(0, system) + u"\\Sysnative\\" +
                                  package.substr(system + 10));
    }
    const std::vector<std::string> codes = Codes(plan);
    EXPECT_EQ(std::count(codes.begin(), codes.end(),
                         "launcher_path_too_long PatchLauncher.exe"),
              fits ? 0 : 1);
  }
}

TEST_F(PreviewTest, FindingsNameWhatThePackageHolds) {
  for (const char* f :
       {"pkg/x64/corefix.exe", "pkg/x64/sub/COREFIX.EXE",
        "pkg/x64/lumbrel-fix.exe", "pkg/x64/lumbrel_fix2.exe",
        "pkg/x64/orbis\xE2\x84\xAA_fix.exe",  // a Kelvin sign
        "pkg/x64/corefix.exe_old", "pkg/x64/setup.msi", "pkg/Common/run.PS1",
        "pkg/Common/readme.txt", "pkg/Common/corefix2.exe",
        "pkg/Common/tool.exe", "pkg/Tools/a.exe"}) {
    tree_.File(f);
  }
  // A file symbolic link, as Windows lists one.
  host::SetReparsePoint(File("pkg/Common/tool.exe"), 0xA000000C);
  tree_.Link("pkg/x64/sub/up", "..");
  tree_.Dir("elsewhere");
  tree_.Link("pkg/Common/out", "../../elsewhere");
  WriteExport(tree_.Path("e.reg"), kInstalled);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  EXPECT_EQ(
      Codes(plan),
      (std::vector<std::string>{
          "exe_lookalike x64\\corefix.exe_old", "file_not_run x64\\setup.msi",
          "file_not_run Common\\run.PS1", "file_link Common\\tool.exe",
          "directory_link x64\\sub\\up", "directory_link Common\\out",
          "main_patch_duplicate x64\\corefix.exe",
          "gated_name_lookalike x64\\lumbrel-fix.exe",
          "gated_name_lookalike x64\\lumbrel_fix2.exe",
          "gated_name_unicode_case x64\\orbis\xE2\x84\xAA_fix.exe",
          "main_patch_lookalike Common\\corefix2.exe", "folder_ignored Tools",
          "edition_folder_missing x86"}));
  for (const PlanPatch& p : plan.patches) {
    EXPECT_NE(p.path, u"Common\\tool.exe") << "a file link is planned to run";
  }
}

TEST_F(PreviewTest, ATopFolderThatIsALinkIsNotPlanned) {
  tree_.File("pkg/x64/corefix.exe");
  tree_.File("elsewhere/tool.exe");
  tree_.Link("pkg/Common", "../elsewhere");
  WriteExport(tree_.Path("e.reg"), kInstalled);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  ASSERT_EQ(plan.patches.size(), 1u);
  EXPECT_EQ(Codes(plan), (std::vector<std::string>{"directory_link Common",
                                                   "edition_folder_missing "
                                                   "x86"}));
}

// The table for a person: where the patches start, "may change" once when
// it is true of every gated line, a long path's reason on its own line.
TEST_F(PreviewTest, TheTableReadsWell) {
  const std::string longName(60, 'n');
  for (const std::string& f : {std::string("pkg/x64/corefix.exe"),
                               std::string("pkg/x64/lumbrel_fix.exe"),
                               std::string("pkg/Common/orbisk_fix.exe"),
                               "pkg/Common/Redist/" + longName + ".exe"}) {
    tree_.File(f);
  }
  WriteExport(tree_.Path("e.reg"),
              std::string(kInstalled) +
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\"
                  "Lumbrel\\v21.0]\n\"Version\"=\"20.0\"\n");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  EXPECT_EQ(Show(plan.startFolder), "Common\\Redist\\");
  const std::string table = host::ToUtf8(RenderTable(plan));
  EXPECT_NE(table.find("Patches start in  Common\\Redist\\  (the last folder"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Every gated patch is decided on today's registry, and "
                       "x64\\corefix.exe runs before them all"),
            std::string::npos)
      << table;
  EXPECT_EQ(table.find("may change:"), std::string::npos) << table;
  EXPECT_NE(table.find("Common\\Redist\\" + longName +
                       ".exe\n            no rule names this file"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("x64\\corefix.exe        the main patch"),
            std::string::npos)
      << table;
  EXPECT_NE(host::ToUtf8(RenderJson(plan))
                .find("\"start_folder\": \"Common\\\\Redist\\\\\""),
            std::string::npos);
}

// What a package holds that runs otherwise than its packager may think, one
// shape a case.
TEST_F(PreviewTest, MoreFindings) {
  const std::string root = Show(tree_.Windows("pkg"));
  // A patch whose whole path takes 259 units.
  const std::string deep(259 - root.size() - 4 - 4, 'd');
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below pkg/
    bool installed;
    std::vector<std::string> codes;  // the findings of the case
  } const kCases[] = {
      {"copies of gated patches",
       {"x64/corefix.exe", "x64/lumbrel_fix (1).exe",
        "x64/lumbrel_fix - Copy.exe", "x64/Copy of orbisk_fix.exe",
        "x64/lumbrel_fix.exe.exe", "x64/gildmere_fix_v2.exe"},
       true,
       {"gated_name_copy x64\\Copy of orbisk_fix.exe",
        "gated_name_copy x64\\gildmere_fix_v2.exe",
        "gated_name_copy x64\\lumbrel_fix (1).exe",
        "gated_name_copy x64\\lumbrel_fix - Copy.exe",
        "gated_name_copy x64\\lumbrel_fix.exe.exe"}},
      {"programs beside the launcher, and the launcher in a patch folder",
       {"x64/corefix.exe", "corefix.exe", "PatchPreview.exe",
        "x64/PatchLauncher.exe", "Common/patchpreview.EXE"},
       true,
       {"program_in_patch_folder x64\\PatchLauncher.exe",
        "program_in_patch_folder Common\\patchpreview.EXE",
        "exe_beside_launcher corefix.exe"}},
      {"no main patch for the edition",
       {"x64/tool.exe"},
       true,
       {"main_patch_missing x64"}},
      {"no install record",
       {"x64/corefix.exe"},
       false,
       {"install_record_missing "}},
      {"a patch that cmd cannot start",
       {"x64/corefix.exe", "x64/" + deep + "/a.exe"},
       true,
       {"path_too_long x64\\" + deep + "\\a.exe"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("pkg"));
    tree_.File("pkg/x86/corefix.exe");  // the other edition, as it should be
    for (const std::string& f : c.files) tree_.File("pkg/" + f);
    WriteExport(tree_.Path("e.reg"), c.installed ? kInstalled : "");
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
    // Whether a folder would pass the limit unpacked elsewhere depends on
    // where the scratch folder is: that has a test of its own.
    std::vector<std::string> codes;
    for (const std::string& code : Codes(plan)) {
      if (code.rfind("path_too_long_unpacked", 0) != 0) codes.push_back(code);
    }
    std::vector<std::string> expected = c.codes;
    std::sort(codes.begin(), codes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(codes, expected);
  }
}

TEST_F(PreviewTest, PathsThatWouldNotFitOnceUnpackedInAUsualFolder) {
  // C:\Users\<20>\Downloads\pkg\ is 44 units: a sub-folder fits there when
  // its path below the package takes at most 215 units with its backslash.
  const std::string fits(215 - 4 - 1, 'f');
  const std::string over(215 - 4, 'g');
  tree_.Dir("pkg/x64/" + fits);
  tree_.Dir("pkg/x64/" + over + "/deeper");
  WriteExport(tree_.Path("e.reg"), "");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  std::vector<std::string> found;
  for (const Finding& f : plan.findings) {
    if (Name(f.code).rfind("path_too_long", 0) == 0)
      found.push_back(Name(f.code) + " " + Show(f.path));
  }
  EXPECT_EQ(found,
            std::vector<std::string>{"path_too_long_unpacked x64\\" + over});
}

TEST_F(PreviewTest, WithinOneEdit) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool near;
  } const kCases[] = {
      {u"lumbrel_fix.exe", u"lumbrel-fix.exe", true},   // replaced
      {u"lumbrel_fix2.exe", u"lumbrel_fix.exe", true},  // inserted
      {u"lumbrelfix.exe", u"lumbrel_fix.exe", true},    // removed
      {u"lumbrle_fix.exe", u"lumbrel_fix.exe", true},   // swapped
      {u"lumbrel_fix.exe", u"lumbrel_fix.exe", false},  // the same
      {u"lumbrel__fix2.exe", u"lumbrel_fix.exe", false},
      {u"x", u"", true},
      {u"ab", u"ba", true},
      {u"abc", u"cba", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.a) + " / " + Show(c.b));
    EXPECT_EQ(WithinOneEdit(c.a, c.b), c.near);
    EXPECT_EQ(WithinOneEdit(c.b, c.a), c.near);
  }
}

// Runs the program with args, its output and errors into files.
struct Outcome {
  int status;
  std::string out, err;
};
Outcome RunPreview(const std::vector<std::u16string>& args,
                   const std::filesystem::path& dir) {
  const std::string outFile = (dir / "out.txt").string();
  const std::string errFile = (dir / "err.txt").string();
  std::fflush(stdout);
  const int savedOut = dup(1), savedErr = dup(2);
  const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  const int status = PreviewMain(args);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  for (int fd : {out, err, savedOut, savedErr}) close(fd);
  auto read = [](const std::string& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {status, read(outFile), read(errFile)};
}

TEST_F(PreviewTest, TheProgramsUsageOutputAndExitStatus) {
  tree_.File("pkg/x64/lumbrel-fix.exe");
  WriteExport(tree_.Path("e.reg"), "");
  const std::u16string reg = File("e.reg");
  WritePartialExport(tree_.Path("part.reg"), kInstalled);
  const std::u16string part = File("part.reg");
  tree_.File("alone/PatchPreview.exe");
  struct Case {
    const char* what;
    std::vector<std::u16string> args;
    int status;
    std::string out;  // a part of the standard output
    std::string err;  // a part of the standard error
  } const kCases[] = {
      {"the table",
       {u"--registry", reg, u"--windows", u"64", Package()},
       0,
       "gated_name_lookalike",
       ""},
      {"JSON",
       {u"--json", u"--registry", reg, u"--windows", u"64", Package()},
       0,
       "{\"schema_version\": 1, \"package\": ",
       ""},
      {"--check with a finding",
       {u"--check", u"--registry", reg, u"--windows", u"64", Package()},
       1,
       "Findings:",
       ""},
      {"help", {u"--help"}, 0, "Usage: PatchPreview", ""},
      {"no registry on Linux", {Package()}, 2, "", "give --registry FILE"},
      {"an unknown option", {u"--fast"}, 2, "", "unknown option --fast"},
      // What the command line gives is shown as the table shows text: no
      // terminal control reaches the terminal.
      {"terminal control in an argument",
       {u"--x\u001B[2J\u009B"},
       2,
       "",
       "unknown option --x\\x1b[2J\\x9b\n"},
      {"help says what the options are for",
       {u"--help"},
       0,
       "  --windows 32|64  the Windows of that export. Without it: 64 when",
       ""},
      {"a value missing", {u"--registry"}, 2, "", "--registry needs a value"},
      {"bad bits",
       {u"--registry", reg, u"--windows", u"16"},
       2,
       "",
       "--windows takes 32 or 64"},
      {"bits without an export",
       {u"--windows", u"64", Package()},
       2,
       "",
       "--windows goes with --registry"},
      {"two packages",
       {u"--registry", reg, Package(), Package()},
       2,
       "",
       "one package folder only"},
      {"an empty package", {u"--registry", reg, u""}, 2, "", "is empty"},
      // A copy of the preview kept alone, as for a detection script.
      {"a folder with no patch folder",
       {u"--verify", u"--registry", reg, tree_.Windows("alone")},
       2,
       "",
       "no x64, x86 or Common folder here, so no package"},
      // An export of one key has no WOW6432Node key on any machine.
      {"a partial export: which Windows?",
       {u"--registry", part, Package()},
       2,
       "",
       "give --windows 32 or --windows 64"},
      {"an option twice",
       {u"--json", u"--json", u"--registry", reg, Package()},
       2,
       "",
       "--json given twice"},
      {"a value twice",
       {u"--registry", reg, u"--registry", reg, Package()},
       2,
       "",
       "--registry given twice"},
      {"an option where a value goes",
       {u"--registry", u"--json", Package()},
       2,
       "",
       "--registry needs a value"},
      {"-- ends the options: a package named like one",
       {u"--registry", reg, u"--", u"--json"},
       2,
       "",
       "--json: no such folder"},
      {"a file that is no export",
       {u"--registry", Package(), Package()},
       2,
       "",
       "cannot be read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome run = RunPreview(c.args, tree_.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "no plan";
    }
  }
}

// JSON that every common reader takes, and a table that no data can drive:
// each text as the output shows it.
TEST_F(PreviewTest, JsonAndTableShowEveryTextSafely) {
  struct Case {
    const char* what;
    std::u16string text;
    std::string json;   // the JSON string, quotes included
    std::string table;  // as the table shows it
  } const kCases[] = {
      {"quotes, backslashes, letters past ASCII",
       u"Z:\\a \"q\"\\\u00e9\U0001D11E",
       "\"Z:\\\\a \\\"q\\\"\\\\\xC3\xA9\xF0\x9D\x84\x9E\"",
       "Z:\\a \"q\"\\\xC3\xA9\xF0\x9D\x84\x9E"},
      {"terminal control", u"\x1b[2J\x1b]0;owned\x07",
       "\"\\u001B[2J\\u001B]0;owned\\u0007\"", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"a line forged", u"20.0\n  2.  run   x64\\evil.exe",
       "\"20.0\\u000A  2.  run   x64\\\\evil.exe\"",
       "20.0\\x0a  2.  run   x64\\evil.exe"},
      {"DEL and C1",
       std::u16string(u"a\x7f"
                      u"b\x9b"
                      u"c"),
       "\"a\\u007Fb\\u009Bc\"", "a\\x7fb\\x9bc"},
      {"a lone surrogate", std::u16string(u"x") + u"\xD800" + u"y",
       "\"x\xEF\xBF\xBDy\"", "x\xEF\xBF\xBDy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    plan.package = u"Z:\\pkg\\";
    plan.registry = c.text;
    plan.edition = u"x64";
    const std::string json = host::ToUtf8(RenderJson(plan));
    EXPECT_NE(json.find("\"registry\": " + c.json + ","), std::string::npos)
        << json;
    const std::string table = host::ToUtf8(RenderTable(plan));
    EXPECT_NE(table.find("Registry          " + c.table + ", 32-bit"),
              std::string::npos)
        << table;
    EXPECT_EQ(json.back(), '\n');
  }
}

TEST_F(PreviewTest, TextsWithHalfAPairAreFindings) {
  tree_.File("pkg/x64/corefix.exe");
  tree_.File("pkg/x64/lumbrel_fix.exe");
  // lumbrel_fix.exe's version as a REG_SZ of one lone high half.
  WriteExport(
      tree_.Path("e.reg"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21."
      "0]\n\"Version\"=hex(1):00,d8,00,00\n");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  const std::vector<std::string> codes = Codes(plan);
  EXPECT_NE(std::find(codes.begin(), codes.end(),
                      "unpaired_surrogate x64\\lumbrel_fix.exe"),
            codes.end());
  const std::string json = host::ToUtf8(RenderJson(plan));
  EXPECT_EQ(json.find("\\uD8"), std::string::npos) << json;
  EXPECT_NE(json.find("\"data\": \"\xEF\xBF\xBD\""), std::string::npos) << json;
}

// A value longer than the launcher's 260 bytes is absent to it, however long
// its line: the preview keeps 261 bytes of it and says so.
TEST_F(PreviewTest, AValueOfAnyLengthIsReadAsTheLauncherReadsIt) {
  tree_.File("pkg/x64/corefix.exe");
  WriteExport(tree_.Path("e.reg"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
              "\"Install Version\"=\"" +
                  std::string(100000, '9') + "\"\n");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 32}, &plan, &error))
      << Show(error);
  ASSERT_EQ(plan.editionReads.size(), 1u);
  EXPECT_EQ(plan.editionReads[0].status, platform::kErrorMoreData);
}

// Output that cannot be written is no plan: status 2 and a message.
TEST_F(PreviewTest, AFailedWriteIsAnError) {
  tree_.File("pkg/x64/corefix.exe");
  WriteExport(tree_.Path("e.reg"), "");
  const std::vector<std::u16string> args = {
      u"--json", u"--registry", File("e.reg"), u"--windows", u"64", Package()};
  for (const char* where : {"/dev/full", "closed"}) {
    SCOPED_TRACE(where);
    const std::string errFile = tree_.Path("err.txt").string();
    std::fflush(stdout);
    const int savedOut = dup(1), savedErr = dup(2);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (std::string(where) == "closed") {
      close(1);
    } else {
      const int full = open(where, O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    const int status = PreviewMain(args);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    for (int fd : {err, savedOut, savedErr}) close(fd);
    std::ifstream in(errFile);
    const std::string message(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(status, 2);
    EXPECT_NE(message.find("the output cannot be written"), std::string::npos)
        << message;
  }
}

// Names that a package made on Linux can hold and Windows cannot: each is
// said, with what Windows does to it, and no patch under one is said to run
// as named.
TEST_F(PreviewTest, NamesWindowsCannotHold) {
  struct Case {
    std::u16string name;
    const char* trouble;  // the start of what is said; empty: none
  } const kCases[] = {
      {u"setup.exe", ""},
      {u"sub.",
       "ends in a dot, which Windows drops: unpacked there it "
       "becomes \"sub\""},
      {u"sub ", "ends in a blank"},
      {u"x. .",
       "ends in a dot, which Windows drops: unpacked there it "
       "becomes \"x\""},
      {u"NUL", "is the name of a device"},
      {u"nul.exe", "is the name of a device"},
      {u"Com1.txt", "is the name of a device"},
      {u"LPT\u00B9", "is the name of a device"},
      {u"COM0", ""},
      {u"CONSOLE.exe", ""},
      {u"a:b.exe", "holds :"},
      {u"a*b", "holds *"},
      {u"a\\b", "holds \\"},
      {u"tab\there", "holds a control character"},
      {u"...", "ends in a dot"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.name));
    const std::string trouble = Show(WindowsNameTrouble(c.name));
    EXPECT_EQ(trouble.substr(0, std::strlen(c.trouble)), c.trouble);
    EXPECT_EQ(trouble.empty(), *c.trouble == 0);
  }

  tree_.File("pkg/x64/corefix.exe");
  tree_.File("pkg/x64/nul.exe");
  tree_.File("pkg/x64/tools /a.exe");
  tree_.File("pkg/Common/a:b.exe");
  WriteExport(tree_.Path("i.reg"), kInstalled);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("i.reg"), 64}, &plan, &error));
  std::vector<std::string> unknown;
  for (const PlanPatch& p : plan.patches) {
    if (p.unknown) unknown.push_back(Show(p.path));
  }
  std::sort(unknown.begin(), unknown.end());
  EXPECT_EQ(unknown,
            (std::vector<std::string>{"Common\\a:b.exe", "x64\\nul.exe",
                                      "x64\\tools \\a.exe"}));
  std::vector<std::string> codes = Codes(plan);
  codes.erase(std::remove_if(codes.begin(), codes.end(),
                             [](const std::string& c) {
                               return c.rfind("name_not_on_windows", 0) != 0;
                             }),
              codes.end());
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes,
            (std::vector<std::string>{"name_not_on_windows Common\\a:b.exe",
                                      "name_not_on_windows x64\\nul.exe",
                                      "name_not_on_windows x64\\tools "}));
}

// Unelevated, an install record that may not be read leaves the edition
// unknown: it is not said to be missing.
TEST_F(PreviewTest, UnelevatedAnInstallRecordDeniedMakesTheEditionUnknown) {
  tree_.File("pkg/x64/corefix.exe");
  host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                          u"21.0");
  host::DenyRegistryKey(View::k64, keys::kInstall);
  for (bool elevated : {false, true}) {
    SCOPED_TRACE(elevated);
    host::SetElevated(elevated);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error));
    EXPECT_EQ(EditionUnknown(plan), !elevated);
    const std::vector<std::string> codes = Codes(plan);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "install_record_missing "),
              elevated ? 1 : 0);
    const std::string table = host::ToUtf8(RenderTable(plan));
    EXPECT_EQ(
        table.find("Edition           unknown: SOFTWARE\\Dorvik\\Kesmar "
                   "21 may not be read without elevation") != std::string::npos,
        !elevated)
        << table;
    const std::string json = host::ToUtf8(RenderJson(plan));
    EXPECT_NE(json.find(elevated ? "\"unknown\": false" : "\"unknown\": true"),
              std::string::npos);
    const Verification v = Verify(plan, machine);
    EXPECT_EQ(
        !v.failures.empty() && v.failures[0].code == Code::kEditionUnknown,
        !elevated);
  }
}

// Live and unelevated: what only an administrator may open is unknown, not
// what the launcher would do with it; and every running main application
// is named, with its session.
TEST_F(PreviewTest, UnelevatedItSaysWhatItCannotKnow) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x64/lumbrel_fix.exe");
  host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                          u"21.0");
  host::DenyRegistryKey(View::k64, keys::kLumbrel);
  host::SimProcess first{42, u"NGKesmar.exe"};
  first.openFails = true;
  first.sessionId = 1;
  host::SimProcess second{43, u"ngkesmar.exe"};
  second.sessionId = 2;
  host::AddProcess(first);
  host::AddProcess(second);
  // The launcher stops the first, or gives its warning and runs no patch:
  // which, is unknown where that one may not be opened without elevation.
  struct Case {
    bool elevated;
    Tristate stoppable;
    bool lumbrelUnknown;  // its gate's read is denied
  } const kCases[] = {{false, Tristate::kUnknown, true},
                      {true, Tristate::kNo, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.elevated);
    host::SetElevated(c.elevated);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error));
    EXPECT_EQ(plan.elevated, c.elevated ? Tristate::kYes : Tristate::kNo);
    EXPECT_EQ(plan.mainStoppable, c.stoppable);
    ASSERT_EQ(plan.mainProcesses.size(), 2u);
    EXPECT_EQ(plan.mainProcesses[1].session, 2);
    EXPECT_EQ(plan.runsPatches, c.stoppable);
    ASSERT_EQ(plan.patches.size(), 2u);
    EXPECT_EQ(plan.patches[1].gate.unknown, c.lumbrelUnknown);
    for (const PlanPatch& p : plan.patches) {
      EXPECT_FALSE(p.run) << Show(p.path);
      EXPECT_EQ(p.unknown, !c.elevated) << Show(p.path);
    }
    EXPECT_TRUE(plan.patches[0].gate.run);
    const std::string json = host::ToUtf8(RenderJson(plan));
    const std::string table = host::ToUtf8(RenderTable(plan));
    EXPECT_NE(
        json.find(c.elevated ? "\"elevated\": true" : "\"elevated\": false"),
        std::string::npos);
    EXPECT_NE(json.find("{\"process_id\": 43, \"session\": 2}"),
              std::string::npos)
        << json;
    // Its session may not be read either, as Wine answers for a process
    // that may not be opened.
    EXPECT_NE(table.find("it runs 2 times; the launcher stops only the first "
                         "(process 42, session unknown)"),
              std::string::npos)
        << table;
    if (c.lumbrelUnknown) {
      EXPECT_NE(
          json.find("\"path\": \"x64\\\\lumbrel_fix.exe\", \"run\": null"),
          std::string::npos)
          << json;
      EXPECT_NE(table.find("?     x64\\lumbrel_fix.exe"), std::string::npos)
          << table;
      EXPECT_EQ(Verify(plan, machine).failures.back().code,
                Code::kPatchUnknown);
    }
  }
}

// Verify after a run: each outcome, from exports and live.
// One machine, exported three ways: a key that an export does not hold is
// not absent but unknown, so a partial export never says the package took.
TEST_F(PreviewTest, VerifyTakesNothingForAbsentThatAnExportDoesNotHold) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x64/lumbrel_fix.exe");
  const std::string lumbrel =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
      "v21.0]\n\"Version\"=\"20.0\"\n\n";
  // The whole 64-bit view and the 32-bit one: the add-on's patch would run.
  WriteExport(tree_.Path("whole.reg"), kInstalled + lumbrel);
  // HKLM\\SOFTWARE\\Dorvik alone: nothing of the add-on's record.
  WritePartialExport(
      tree_.Path("dorvik.reg"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n\n" + std::string(kInstalled));
  // What the 32-bit reg.exe writes: SOFTWARE as the 32-bit view has it,
  // where the suite has no record, and no WOW6432Node key.
  WritePartialExport(tree_.Path("view32.reg"),
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
  // The same of a machine where the 32-bit edition took, which says so in
  // its ProgramFilesDir: its SOFTWARE is the 32-bit view, and the 64-bit
  // view is not in it, so the edition is unknown, not a confident x64.
  WritePartialExport(
      tree_.Path("took32.reg"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
      "\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"\n"
      "\"ProgramFilesDir (x86)\"=\"C:\\\\Program Files (x86)\"\n\n" +
          std::string(kInstalled) +
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\"
          "v21.0]\n\"Version\"=\"" +
          Show(facts::SkipVersion(u"lumbrel_fix.exe")) + "\"\n");
  struct Case {
    const char* file;
    Code failure;  // the first reason
  } const kCases[] = {
      {"whole.reg", Code::kPatchWouldRun},
      {"dorvik.reg", Code::kPatchUnknown},
      {"view32.reg", Code::kEditionUnknown},
      {"took32.reg", Code::kEditionUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(
        MakePlan({Package(), File(c.file), 64}, &plan, &machine, &error))
        << Show(error);
    const Verification v = Verify(plan, machine);
    EXPECT_FALSE(v.took);
    ASSERT_FALSE(v.failures.empty());
    EXPECT_EQ(v.failures[0].code, c.failure);
    const std::vector<std::string> codes = Codes(plan);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "install_record_missing "),
              0)
        << "an unknown record was taken for a missing one";
  }
  // Its 32-bit view is read where the export holds it.
  Plan plan;
  MachineState machine;
  std::u16string error;
  ASSERT_TRUE(
      MakePlan({Package(), File("took32.reg"), 64}, &plan, &machine, &error));
  ASSERT_EQ(plan.editionReads.size(), 2u);
  EXPECT_EQ(plan.editionReads[0].answer, ReadAnswer::kNotInExport);
  EXPECT_EQ(plan.editionReads[1].view, 32);
  EXPECT_EQ(plan.editionReads[1].status, platform::kErrorSuccess);
}

TEST_F(PreviewTest, VerifySaysWhetherThePackageTook) {
  const std::string install =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
      "\"Install Version\"=\"21.0\"\n\n";
  const std::string lumbrel =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21."
      "0]\n\"Version\"=";
  const std::string skips = Show(facts::SkipVersion(u"lumbrel_fix.exe"));
  struct Case {
    const char* what;
    std::vector<const char*> files;
    std::string registry;  // the export's body
    bool running;          // live, with the main application running
    bool took;
    std::vector<std::string> failures;  // code and path
    std::vector<std::string> notVerifiable;
  } const kCases[] = {
      {"took: the gated patch wrote its record",
       {"pkg/x64/corefix.exe", "pkg/x64/lumbrel_fix.exe",
        "pkg/Common/tool.exe"},
       install + lumbrel + "\"" + skips + "\"\n",
       false,
       true,
       {},
       {"x64\\corefix.exe", "Common\\tool.exe"}},
      {"a gated patch would still run",
       {"pkg/x64/corefix.exe", "pkg/x64/lumbrel_fix.exe"},
       install + lumbrel + "\"20.0\"\n",
       false,
       false,
       {"patch_would_run x64\\lumbrel_fix.exe"},
       {"x64\\corefix.exe"}},
      {"only patches that always run",
       {"pkg/x64/corefix.exe", "pkg/Common/tool.exe"},
       install,
       false,
       true,
       {},
       {"x64\\corefix.exe", "Common\\tool.exe"}},
      {"the main application runs",
       {"pkg/x64/corefix.exe"},
       "",
       true,
       false,
       {"main_application_running "},
       {"x64\\corefix.exe"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    std::filesystem::remove_all(tree_.Path("pkg"));
    for (const char* f : c.files) Program(f);
    Plan plan;
    MachineState machine;
    std::u16string error;
    if (c.running) {
      host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                              u"21.0");
      host::AddProcess({42, u"NGKesmar.exe"});
      ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error));
    } else {
      WriteExport(tree_.Path("v.reg"), c.registry);
      ASSERT_TRUE(
          MakePlan({Package(), File("v.reg"), 64}, &plan, &machine, &error));
    }
    const Verification v = Verify(plan, machine);
    EXPECT_EQ(v.took, c.took);
    std::vector<std::string> failures, notVerifiable;
    for (const VerifyFailure& f : v.failures) {
      failures.push_back(Name(f.code) + " " + Show(f.path));
      EXPECT_FALSE(f.reason.empty());
      if (Name(f.code).rfind("patch_", 0) == 0) {
        EXPECT_FALSE(f.reads.empty()) << "a patch names its read";
      }
    }
    for (const std::u16string& p : v.notVerifiable) {
      notVerifiable.push_back(Show(p));
    }
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(notVerifiable, c.notVerifiable);
  }
}

// On the command line, with the preview's codes or Windows Installer's:
// asked for those, a refusal answers 1603 with its reason, since no engine's
// table holds 2.
TEST_F(PreviewTest, VerifyOnTheCommandLine) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x64/lumbrel_fix.exe");
  const std::string lumbrel =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\Lumbrel\\v21."
      "0]\n\"Version\"=";
  WriteExport(
      tree_.Path("took.reg"),
      lumbrel + "\"" + Show(facts::SkipVersion(u"lumbrel_fix.exe")) + "\"\n");
  WriteExport(tree_.Path("not.reg"), lumbrel + "\"20.0\"\n");
  WritePartialExport(tree_.Path("bad.txt"), "[HKEY_LOCAL_MACHINE\\SOFTWARE\n");
  struct Case {
    const char* what;
    std::vector<std::u16string> args;
    int status;
    std::string out, err;  // a part of each
  } const kCases[] = {
      {"took",
       {u"--verify", u"--registry", File("took.reg"), u"--windows", u"64",
        Package()},
       0,
       "Verify            took",
       ""},
      {"did not take",
       {u"--verify", u"--registry", File("not.reg"), u"--windows", u"64",
        Package()},
       1,
       "x64\\lumbrel_fix.exe  would run again: Version is 20.0",
       ""},
      {"JSON",
       {u"--verify", u"--json", u"--registry", File("not.reg"), u"--windows",
        u"64", Package()},
       1,
       "\"verify\": {\"took\": false, \"exit_code\": 1, \"reasons\": "
       "[{\"code\": \"patch_would_run\", \"path\": "
       "\"x64\\\\lumbrel_fix.exe\"",
       ""},
      {"no machine name from an export",
       {u"--verify", u"--json", u"--registry", File("took.reg"), u"--windows",
        u"64", Package()},
       0,
       "\"machine\": null",
       ""},
      {"with --check: bad usage",
       {u"--verify", u"--check", u"--registry", File("took.reg"), Package()},
       2,
       "",
       "give one"},
      {"a malformed --expect file, in msi codes",
       {u"--verify", u"--exit-codes", u"msi", u"--expect", File("bad.txt"),
        u"--registry", File("took.reg"), Package()},
       1603,
       "",
       "line 3"},
      {"bad usage after the msi codes",
       {u"--exit-codes", u"msi", u"--verify", u"--check", Package()},
       1603,
       "",
       "give one"},
      {"bad usage before them",
       {u"--bogus", u"--verify", u"--exit-codes", u"msi", Package()},
       1603,
       "",
       "unknown option --bogus"},
      {"codes of no engine",
       {u"--verify", u"--exit-codes", u"x", Package()},
       2,
       "",
       "--exit-codes takes msi"},
      {"msi as a package folder",
       {u"--verify", u"--", u"--exit-codes", u"msi"},
       2,
       "",
       "one package folder only"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome run = RunPreview(c.args, tree_.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

TEST_F(PreviewTest, LiveTheJsonNamesTheMachine) {
  tree_.File("pkg/x64/corefix.exe");
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &error));
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(Show(plan.machine), name);
  EXPECT_NE(host::ToUtf8(RenderJson(plan))
                .find(std::string("\"machine\": \"") + name + "\""),
            std::string::npos);
}

// Live, the preview says the machine that Windows runs on natively, as the
// launcher asks it: on ARM64 it is 64-bit Windows, whose x64 edition the
// launcher chooses. An export says nothing of it.
TEST_F(PreviewTest, LiveItSaysTheNativeMachine) {
  tree_.File("pkg/x64/corefix.exe");
  tree_.File("pkg/x86/corefix.exe");
  struct Case {
    std::uint16_t native;
    const char* text;  // after "Registry          live, "
    const char* json;
    const char* edition;
  } const kCases[] = {
      {platform::kMachineAmd64, "64-bit Windows on x64", "\"x64\"", "x64"},
      {platform::kMachineArm64, "64-bit Windows on ARM64", "\"ARM64\"", "x64"},
      {platform::kMachineI386, "32-bit Windows on x86", "\"x86\"", "x86"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    host::Reset();
    host::SetNativeMachine(c.native);
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &error)) << Show(error);
    EXPECT_NE(
        host::ToUtf8(RenderTable(plan))
            .find(std::string("Registry          live, ") + c.text + "\n"),
        std::string::npos)
        << host::ToUtf8(RenderTable(plan));
    EXPECT_NE(host::ToUtf8(RenderJson(plan))
                  .find(std::string("\"native_machine\": ") + c.json),
              std::string::npos);
    EXPECT_EQ(Show(plan.edition), c.edition);
  }
  Plan plan;
  std::u16string error;
  WriteExport(tree_.Path("m.reg"), "");
  ASSERT_TRUE(MakePlan({Package(), File("m.reg"), 64}, &plan, &error))
      << Show(error);
  EXPECT_NE(host::ToUtf8(RenderJson(plan)).find("\"native_machine\": null"),
            std::string::npos);
}

// --expect: what a successful run leaves, each value checked as the file
// says it (a value given as =- must be absent), read in the registry's own
// paths; a file that the launcher's reads could not hold is refused.
TEST_F(PreviewTest, VerifyChecksTheRecordsASuccessfulRunLeaves) {
  Program("pkg/x64/corefix.exe");
  WritePartialExport(
      tree_.Path("expect.txt"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
      "\"Patched\"=\"21.1\"\n\"Old\"=-\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Dorvik\\Kesmar 21]\n"
      "\"Bits\"=dword:00000020\n");
  const std::string dorvik =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
      "\"Install Version\"=\"21.0\"\n";
  const std::string bits =
      "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Dorvik\\Kesmar 21]\n"
      "\"Bits\"=dword:00000020\n";
  WriteExport(tree_.Path("took.reg"), dorvik + "\"Patched\"=\"21.1\"\n" + bits);
  WriteExport(tree_.Path("missing.reg"), dorvik + bits);
  WriteExport(tree_.Path("other.reg"),
              dorvik + "\"Patched\"=\"21.0\"\n" + bits);
  WriteExport(tree_.Path("old.reg"),
              dorvik + "\"Patched\"=\"21.1\"\n\"Old\"=\"1\"\n" + bits);
  WriteExport(tree_.Path("view64.reg"),
              dorvik + "\"Patched\"=\"21.1\"\n\"Bits\"=dword:00000020\n");
  WritePartialExport(tree_.Path("part.reg"),
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik]\n" + dorvik +
                         "\"Patched\"=\"21.1\"\n");
  struct Case {
    const char* registry;
    int status;
    std::string out;  // a part of the output
  } const kCases[] = {
      {"took.reg", 0, "Expected records  3 from "},
      {"missing.reg", 1,
       "SOFTWARE\\Dorvik\\Kesmar 21\\Patched: found none, expected \"21.1\""},
      {"other.reg", 1, "Patched: found \"21.0\", expected \"21.1\""},
      {"old.reg", 1, "Old: found \"1\", expected none"},
      // Of the 32-bit view: the same value in the 64-bit one is not it.
      {"view64.reg", 1, "Bits: found none, expected dword:00000020"},
      {"part.reg", 1, "Bits: cannot be told (not in the export)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.registry);
    const Outcome run =
        RunPreview({u"--verify", u"--expect", File("expect.txt"), u"--registry",
                    File(c.registry), u"--windows", u"64", Package()},
                   tree_.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  }

  // What --check refuses, with why.
  struct Refusal {
    const char* what;
    std::string body;
    std::string err;
  } const kRefusals[] = {
      {"malformed", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\n", "line 3"},
      {"another root", "[HKEY_CURRENT_USER\\SOFTWARE\\x]\n\"a\"=\"b\"\n",
       "outside HKEY_LOCAL_MACHINE"},
      {"a key deleted", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n",
       "deletes a key"},
      {"longer than the launcher reads",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n\"a\"=\"" + std::string(130, 'a') +
           "\"\n",
       "holds 262 bytes"},
      {"no value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n", "lists no value"},
  };
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    WritePartialExport(tree_.Path("bad.txt"), r.body);
    const Outcome run = RunPreview({u"--check", u"--expect", File("bad.txt"),
                                    u"--registry", File("took.reg"), Package()},
                                   tree_.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
  }
  const Outcome good = RunPreview({u"--check", u"--expect", File("expect.txt"),
                                   u"--registry", File("took.reg"), Package()},
                                  tree_.Path());
  EXPECT_NE(good.status, 2) << good.err;
}

// An --expect record is compared with the whole value, however long, live
// and from an export (whose reader keeps the first 261 bytes and the size):
// an empty text is not a long one, and a text is what its first zero unit
// ends, a fixed buffer's padding aside.
TEST_F(PreviewTest, AnExpectedValueIsComparedWithTheWholeValue) {
  Program("pkg/x64/corefix.exe");
  WritePartialExport(
      tree_.Path("expect.txt"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
      "\"Note\"=\"\"\n\"Padded\"=\"21.1\"\n\"Bytes\"=hex:01,02\n");
  std::vector<std::uint8_t> padded = host::Utf16Bytes(u"21.1", true);
  padded.resize(520, 0);
  const std::u16string text(299, u'a');
  const std::vector<std::uint8_t> bytes(600, 1);
  std::string hex;
  for (std::size_t i = 0; i < bytes.size(); ++i) hex += i ? ",01" : "01";
  std::string paddedHex;
  for (std::size_t i = 0; i < padded.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02x", i ? "," : "", padded[i]);
    paddedHex += b;
  }
  WriteExport(tree_.Path("long.reg"), std::string(kInstalled) + "\"Note\"=\"" +
                                          Show(text) +
                                          "\"\n\"Padded\"=hex(1):" + paddedHex +
                                          "\n\"Bytes\"=hex:" + hex + "\n");
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "from an export");
    host::Reset();
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21.0");
    host::SetRegistryString(View::k64, keys::kInstall, u"Note", text);
    host::SetRegistryValue(View::k64, keys::kInstall, u"Padded", host::kRegSz,
                           padded);
    host::SetRegistryValue(View::k64, keys::kInstall, u"Bytes",
                           host::kRegBinary, bytes);
    PlanRequest request{Package(), live ? u"" : File("long.reg"), live ? 0 : 64,
                        File("expect.txt")};
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan(request, &plan, &machine, &error)) << Show(error);
    ASSERT_EQ(machine.expected.size(), 3u);
    EXPECT_EQ(HoldsAsExpected(machine.expected[0]), Tristate::kNo) << "Note";
    EXPECT_EQ(HoldsAsExpected(machine.expected[1]), Tristate::kYes) << "Padded";
    EXPECT_EQ(HoldsAsExpected(machine.expected[2]), Tristate::kNo) << "Bytes";
    EXPECT_EQ(machine.expected[2].foundSize, bytes.size());
    const std::string table =
        host::ToUtf8(RenderVerifyTable(plan, Verify(plan, machine)));
    EXPECT_NE(table.find("Note: found \"aaa"), std::string::npos) << table;
    EXPECT_NE(table.find("(600 bytes), expected hex:01,02"), std::string::npos)
        << table;
  }
}

// --exit-codes msi answers as deployment engines read Windows Installer's
// codes: took, took with a restart pending, something in progress that
// passes, did not take; a pending restart is said with the preview's own
// codes too.
TEST_F(PreviewTest, VerifyAnswersInTheCodesDeploymentEnginesRead) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x64/lumbrel_fix.exe");
  const std::u16string reboot =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based "
      u"Servicing\\RebootPending";
  // Who holds a mutex that the launcher waits for, as the launcher counts
  // it: a user's program that made one stops no run, and verify says so.
  enum class Holder {
    kNone,
    kInstaller,          // Windows Installer's service installs
    kInstallerSquatter,  // a user's program made its mutex
    kLauncher,           // a launcher's run holds the run lock
    kRunLockSquatter,    // a user's program holds the lock's Global name
  };
  struct Case {
    const char* what;
    bool rebootPending;
    Holder holder;
    bool mainRunning, wouldRun;
    int preview, msi;
    Tristate restart;
  } const kCases[] = {
      {"took", false, Holder::kNone, false, false, 0, 0, Tristate::kNo},
      {"took, a restart pending", true, Holder::kNone, false, false, 0, 3010,
       Tristate::kYes},
      {"Windows Installer busy", false, Holder::kInstaller, false, false, 1,
       1618, Tristate::kNo},
      {"a user's program holds the installer's mutex: took", false,
       Holder::kInstallerSquatter, false, false, 0, 0, Tristate::kNo},
      {"a launcher runs", false, Holder::kLauncher, false, false, 1, 1618,
       Tristate::kNo},
      {"a user's program holds the run lock's old name: took", false,
       Holder::kRunLockSquatter, false, false, 0, 0, Tristate::kNo},
      {"the main application runs", false, Holder::kNone, true, true, 1, 1618,
       Tristate::kNo},
      {"a patch would run again", false, Holder::kNone, false, true, 1, 1603,
       Tristate::kNo},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21");
    host::SetRegistryString(
        View::k64, keys::kLumbrel, u"Version",
        c.wouldRun ? u"20.0" : facts::SkipVersion(u"lumbrel_fix.exe"));
    if (c.rebootPending) host::AddRegistryKey(View::k64, reboot);
    const std::u16string installer = u"Global\\_MSIExecute";
    switch (c.holder) {
      case Holder::kNone:
        break;
      case Holder::kInstaller:
        host::HoldMutex(installer, host::kNever);
        break;
      case Holder::kInstallerSquatter:
        host::HoldMutex(installer, host::kNever, host::Maker::kUser);
        break;
      case Holder::kLauncher:
        host::HoldRunLock(kRunLock, 900, host::kNever);
        break;
      case Holder::kRunLockSquatter:
        host::HoldMutex(u"Global\\" + std::u16string(kRunLock), host::kNever,
                        host::Maker::kUser);
        break;
    }
    if (c.mainRunning) host::AddProcess({42, u"NGKesmar.exe"});
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error))
        << Show(error);
    EXPECT_EQ(Verify(plan, machine).exitCode, c.preview);
    const Verification msi = Verify(plan, machine, ExitCodes::kMsi);
    EXPECT_EQ(msi.exitCode, c.msi);
    EXPECT_EQ(msi.restartPending, c.restart);
    const std::string text = host::ToUtf8(RenderVerifyTable(plan, msi));
    EXPECT_NE(text.find("Exit status       " + std::to_string(c.msi)),
              std::string::npos)
        << text;
    if (c.rebootPending) {
      EXPECT_NE(text.find("pending (Component Based Servicing\\RebootPending)"),
                std::string::npos)
          << text;
    }
  }
  // Files to rename at the restart: one rename of a servicing path is 440
  // bytes, more than the launcher's 260, and is read whole; an empty list
  // holds no data; a key that may not be read says nothing.
  const std::u16string session =
      u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  std::u16string rename = u"\\??\\C:\\Windows\\WinSxS\\Temp\\PendingRenames\\";
  rename.resize(217, u'f');
  const std::vector<std::uint8_t> renames =
      host::Utf16Bytes(rename + std::u16string(2, u'\0'), true);
  ASSERT_EQ(renames.size(), 440u);
  struct Rename {
    const char* what;
    std::vector<std::uint8_t> data;
    bool denied;
    Tristate pending;
    int msi;
  } const kRenames[] = {
      {"one rename of 440 bytes", renames, false, Tristate::kYes, 3010},
      {"an empty list", {0, 0, 0, 0}, false, Tristate::kNo, 0},
      {"the key may not be read", renames, true, Tristate::kUnknown, 0},
  };
  for (const Rename& r : kRenames) {
    SCOPED_TRACE(r.what);
    host::Reset();
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21");
    host::SetRegistryValue(View::k64, session, u"PendingFileRenameOperations",
                           host::kRegMultiSz, r.data);
    if (r.denied) host::DenyRegistryKey(View::k64, session);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error))
        << Show(error);
    const Verification msi = Verify(plan, machine, ExitCodes::kMsi);
    EXPECT_EQ(msi.restartPending, r.pending);
    EXPECT_EQ(msi.exitCode, r.msi);
  }
  // From an export of SOFTWARE, whether files wait to be renamed at the
  // restart (in SYSTEM) is not known: not "no restart".
  WriteExport(tree_.Path("i.reg"), kInstalled);
  Plan plan;
  MachineState machine;
  std::u16string error;
  ASSERT_TRUE(
      MakePlan({Package(), File("i.reg"), 64}, &plan, &machine, &error));
  EXPECT_EQ(Verify(plan, machine).restartPending, Tristate::kUnknown);
  const Verification v = Verify(plan, machine);
  const std::string withVerify = host::ToUtf8(RenderJson(plan, &v));
  EXPECT_NE(
      withVerify.find("\"restart_pending\": {\"pending\": null, "
                      "\"sources\": [{\"name\": \"Component Based "
                      "Servicing\\\\RebootPending\", \"pending\": false}"),
      std::string::npos)
      << withVerify;
}

// One --expect file for every machine of a fleet: a key without
// WOW6432Node is read in the edition's view, as the launcher reads its
// gates, and one below SOFTWARE\\WOW6432Node in the 32-bit view (the one
// registry of a 32-bit Windows), so the main patch's record passes where it
// writes it, whichever the edition.
TEST_F(PreviewTest, OneExpectFileHoldsOnEveryKindOfMachine) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x86/corefix.exe");
  const std::u16string tool =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
  WritePartialExport(
      tree_.Path("expect.txt"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
      "\"Install Version\"=\"21.1\"\n\"Old Build\"=-\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
      "CurrentVersion\\Uninstall\\Tool]\n\"DisplayVersion\"=\"2.1\"\n");
  struct Case {
    const char* what;
    bool windows64;
    View installed;  // where the suite's install record is, 21.0 before
    View patched;    // where the main patch wrote 21.1
    std::vector<std::string> failures;
    int edition64;  // the view the record is read in
  } const kCases[] = {
      {"64-bit Windows, the 64-bit edition",
       true,
       View::k64,
       View::k64,
       {},
       64},
      {"64-bit Windows, the 32-bit edition",
       true,
       View::k32,
       View::k32,
       {},
       32},
      {"32-bit Windows", false, View::k32, View::k32, {}, 32},
      {"the 64-bit edition, 21.1 in the other view",
       true,
       View::k64,
       View::k32,
       {"record_not_as_expected"},
       64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetWindows64(c.windows64);
    host::SetRegistryString(c.installed, keys::kInstall, u"Install Version",
                            u"21.0");
    host::SetRegistryString(c.patched, keys::kInstall, u"Install Version",
                            u"21.1");
    // The 64-bit view's own (on 32-bit Windows, the one registry's is 2.1).
    if (c.windows64) {
      host::SetRegistryString(View::k64, tool, u"DisplayVersion", u"9.9");
    }
    host::SetRegistryString(View::k32, tool, u"DisplayVersion", u"2.1");
    Plan plan;
    MachineState machine;
    std::u16string error;
    PlanRequest request{Package(), u"", 0};
    request.expectFile = File("expect.txt");
    ASSERT_TRUE(MakePlan(request, &plan, &machine, &error)) << Show(error);
    const Verification v = Verify(plan, machine, ExitCodes::kMsi);
    std::vector<std::string> failures;
    for (const VerifyFailure& f : v.failures) failures.push_back(Name(f.code));
    EXPECT_EQ(failures, c.failures);
    ASSERT_EQ(machine.expected.size(), 3u);
    EXPECT_EQ(machine.expected[0].found.view, c.edition64);
    EXPECT_EQ(machine.expected[2].found.view, 32);
    EXPECT_EQ(Show(machine.expected[2].found.key), Show(tool));
  }
}

// --check --expect names what one file of records would fail on somewhere
// in a fleet: a record that must be there below a gate's own key (absent
// where that add-on is not installed, and, of a key of one edition, on the
// other), and two records that the 32-bit edition reads in one place while
// they expect different things of it.
TEST_F(PreviewTest, CheckNamesTheRecordsThatSomeMachinesCannotHold) {
  tree_.File("pkg/x64/corefix.exe");
  const std::string dorvik =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n";
  const std::string dorvik32 =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Dorvik\\Kesmar 21]\n";
  const std::string versions =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\KesmarVersions\\";
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> codes;
    std::string says;
  } const kCases[] = {
      {"the sample",
       dorvik + "\"Install Version\"=\"21.1\"\n\"Old Build\"=-\n",
       {},
       ""},
      {"a gate's record",
       versions + "Lumbrel\\v21.0]\n\"Version\"=\"21.0\"\n",
       {"expect_gate_record "},
       "the gate of lumbrel_fix.exe"},
      {"below a gate's key, in its 32-bit spelling",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
       "CurrentVersion\\Uninstall\\{39D0E6B4-7C21-4A9F-B563-8F2A0D4E91C7}\\"
       "Sub]\n\"A\"=\"1\"\n",
       {"expect_gate_record "},
       "the gate of gildmere_fix.exe"},
      {"one edition's gate key",
       versions + "QuintelV1\\v6.0]\n\"Version\"=\"6.0\"\n",
       {"expect_gate_record "},
       "the x64 edition's alone"},
      {"absent below a gate's key",
       versions + "Lumbrel\\v21.0]\n\"Stale\"=-\n",
       {},
       ""},
      {"a value and its absence in the 32-bit edition's one view",
       dorvik + "\"Install Version\"=\"21.1\"\n\n" + dorvik32 +
           "\"Install Version\"=-\n",
       {"expect_record_conflict "},
       "no machine with the 32-bit edition"},
      {"the same in both spellings",
       dorvik + "\"Install Version\"=\"21.1\"\n\n" + dorvik32 +
           "\"install version\"=\"21.1\"\n",
       {},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WritePartialExport(tree_.Path("expect.txt"), c.body);
    PlanRequest request{Package(), u"", 0, File("expect.txt")};
    request.packageOnly = true;
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan(request, &plan, &error)) << Show(error);
    std::vector<std::string> codes;
    for (const std::string& code : Codes(plan)) {
      if (code.rfind("expect_", 0) == 0) codes.push_back(code);
    }
    EXPECT_EQ(codes, c.codes);
    if (!c.says.empty()) {
      EXPECT_NE(host::ToUtf8(RenderTable(plan)).find(c.says), std::string::npos)
          << host::ToUtf8(RenderTable(plan));
    }
  }
}

// Retries converge: the main application running is no reason where every
// --expect record is as expected and no gated patch would run again (a main
// patch that starts it again at its end), and a mutex that cannot be opened
// is named, as unknown. Faults of the package itself answer 1603 whatever
// is in progress.
TEST_F(PreviewTest, RetriesConvergeAndPackageFaultsAreNeverRetried) {
  WritePartialExport(tree_.Path("expect.txt"),
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorvik\\Kesmar 21]\n"
                     "\"Install Version\"=\"21.1\"\n");
  // What a case sets up.
  enum : unsigned {
    kExpect = 1,             // --expect, its record
    kInPlace = 2,            // in place
    kRunning = 4,            // the main application runs
    kUnstoppable = 8,        // and cannot be stopped
    kInstallerBusy = 16,     // Windows Installer holds its mutex
    kIgnoredFolder = 32,     // a patch in Patches, not searched
    kInstallerUnknown = 64,  // its mutex cannot be opened
    kLockUnknown = 128,      // the run lock cannot be opened
  };
  struct Case {
    const char* what;
    unsigned setup;
    std::vector<std::string> codes;
    int msi;
    bool noted;
  } const kCases[] = {
      {"started again, every record in place",
       kExpect | kInPlace | kRunning,
       {},
       0,
       true},
      {"unstoppable, every record in place",
       kExpect | kInPlace | kRunning | kUnstoppable,
       {},
       0,
       true},
      {"running, a record not in place",
       kExpect | kRunning,
       {"main_application_running", "record_not_as_expected"},
       1618,
       false},
      {"running, no --expect file",
       kRunning,
       {"main_application_running"},
       1618,
       false},
      // The launcher warns and runs nothing; a retry may find it closed.
      {"unstoppable, no --expect file",
       kRunning | kUnstoppable,
       {"main_application_running"},
       1618,
       false},
      {"a patch in Patches while Windows Installer installs",
       kExpect | kInPlace | kInstallerBusy | kIgnoredFolder,
       {"installer_busy", "patches_not_searched"},
       1603,
       false},
      {"a patch in Patches while the main application runs",
       kRunning | kIgnoredFolder,
       {"main_application_running", "patches_not_searched"},
       1603,
       false},
      {"an installer's mutex that cannot be opened",
       kInstallerUnknown,
       {"installer_unknown"},
       1603,
       false},
      {"a run lock that cannot be opened",
       kLockUnknown,
       {"launcher_unknown"},
       1603,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    std::filesystem::remove_all(tree_.Path("pkg"));
    Program("pkg/x64/corefix.exe");
    if (c.setup & kIgnoredFolder) Program("pkg/Patches/tool.exe");
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            (c.setup & kInPlace) ? u"21.1" : u"21.0");
    if (c.setup & kRunning) {
      host::SimProcess main{42, u"NGKesmar.exe"};
      main.openFails = (c.setup & kUnstoppable) != 0;
      host::AddProcess(main);
    }
    if (c.setup & kInstallerBusy) {
      host::HoldMutex(u"Global\\_MSIExecute", host::kNever);
    }
    Plan plan;
    MachineState machine;
    std::u16string error;
    PlanRequest request{Package(), u"", 0};
    if (c.setup & kExpect) request.expectFile = File("expect.txt");
    ASSERT_TRUE(MakePlan(request, &plan, &machine, &error)) << Show(error);
    // How the mutexes are asked is the plan's; what an unknown answer
    // makes of the verification is the point here.
    if (c.setup & kInstallerUnknown) machine.installerBusy = Tristate::kUnknown;
    if (c.setup & kLockUnknown) machine.launcherRunning = Tristate::kUnknown;
    const Verification v = Verify(plan, machine, ExitCodes::kMsi);
    std::vector<std::string> codes;
    for (const VerifyFailure& f : v.failures) {
      codes.push_back(Name(f.code));
      EXPECT_FALSE(f.reason.empty());
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(v.exitCode, c.msi);
    EXPECT_EQ(v.noted.empty(), !c.noted);
    if (c.noted) {
      const std::string text = host::ToUtf8(RenderVerifyTable(plan, v));
      EXPECT_NE(text.find("Noted             NGKesmar.exe is running, but"),
                std::string::npos)
          << text;
    }
  }
}

// Work that a patch left running past the launcher's wait keeps its job's
// name while it runs: the verify step answers "in progress" (1618) until it
// has ended, then on what the records say. What it cannot open is unknown
// and named; a squatter's job under Global\ holds nothing of a run.
TEST_F(PreviewTest, WorkLeftPastTheWaitIsInProgressWhileItRuns) {
  const std::u16string lock = kRunLock;
  const host::SimProcess setup{100, u"setup.exe"};
  host::SimProcess ended = setup;
  ended.endsAfterMs = 0;
  // Where the run names its jobs: in its namespace, or under Global\ where
  // Windows makes none (Wine).
  enum Names { kInSpace, kGlobal };
  struct Case {
    const char* what;
    Names names;
    bool elevated;
    std::vector<host::SimProcess> work;
    host::Maker maker;
    host::Op failing;  // host::Op::kCount: none
    std::vector<std::string> codes;
    int msi;
  } const kCases[] = {
      {"none",
       kInSpace,
       true,
       {},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {},
       0},
      {"a setup still at work",
       kInSpace,
       true,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {"patch_work_running"},
       1618},
      {"ended: the name went with it",
       kInSpace,
       true,
       {ended},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {},
       0},
      {"only a console host and a crash reporter",
       kInSpace,
       true,
       {{101, u"conhost.exe"}, {102, u"WerFault.exe"}},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {},
       0},
      {"Global, as under Wine",
       kGlobal,
       true,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {"patch_work_running"},
       1618},
      // The namespace that the work keeps is there, and denied: the run
      // lock in it cannot be told either.
      {"unelevated: the namespace may not be opened",
       kInSpace,
       false,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {"launcher_unknown", "patch_work_unknown"},
       1603},
      {"unelevated, Global: the job may not be opened",
       kGlobal,
       false,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kCount,
       {"patch_work_unknown"},
       1603},
      {"a user's program's job of that name",
       kGlobal,
       true,
       {setup},
       host::Maker::kUser,
       host::Op::kCount,
       {},
       0},
      {"its processes' names cannot be had",
       kInSpace,
       true,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kCreateProcessSnapshot,
       {"patch_work_unknown"},
       1603},
      {"the jobs cannot be asked",
       kInSpace,
       true,
       {setup},
       host::Maker::kAdministrators,
       host::Op::kLookAtPatchJobs,
       {"patch_work_unknown"},
       1603},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetPrivateNamespaces(c.names == kInSpace);
    host::SetElevated(c.elevated);
    Program("pkg/x64/corefix.exe");
    host::SetRegistryString(View::k64, keys::kInstall, u"Install Version",
                            u"21.0");
    if (!c.work.empty()) {
      host::HoldJob((c.names == kInSpace ? lock + u"\\Job."
                                         : u"Global\\" + lock + u".Job.") +
                        u"3",
                    c.work, c.maker, c.maker != host::Maker::kUser);
    }
    // The first snapshot is the work's names, before the launcher's run.
    if (c.failing != host::Op::kCount) host::FailNthCall(c.failing, 1);
    Plan plan;
    MachineState machine;
    std::u16string error;
    ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &machine, &error))
        << Show(error);
    const Verification v = Verify(plan, machine, ExitCodes::kMsi);
    std::vector<std::string> codes;
    for (const VerifyFailure& f : v.failures) {
      codes.push_back(Name(f.code));
      if (f.code == Code::kPatchWorkRunning) {
        EXPECT_NE(f.reason.find(u"setup.exe (process 100)"),
                  std::u16string::npos)
            << Show(f.reason);
      }
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(v.exitCode, c.msi);
  }
}

// --check lints the package as its maker ships it: both editions' trees
// and Common whatever the machine, and with no registry at all the package
// alone. Each mistake in a package of its own fails it, named.
TEST_F(PreviewTest, CheckLintsEveryEditionWithOrWithoutAMachine) {
  WriteExport(tree_.Path("x64.reg"), kInstalled);
  WritePartialExport(
      tree_.Path("x86.reg"),
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n" + std::string(kInstalled));
  struct Case {
    const char* what;
    std::vector<std::string> programs;  // below pkg/
    std::string finding;                // code and path
  } const kCases[] = {
      {"no main patch for x86",
       {"x64/corefix.exe", "x86/tool.exe"},
       "main_patch_missing x86"},
      {"a disabled copy in x64",
       {"x64/corefix.exe", "x64/corefix.exe_old", "x86/corefix.exe"},
       "exe_lookalike x64\\corefix.exe_old"},
      {"a copy's name in x64",
       {"x64/corefix.exe", "x64/lumbrel_fix (1).exe", "x86/corefix.exe"},
       "gated_name_copy x64\\lumbrel_fix (1).exe"},
      {"the same gated patch twice in x86's run",
       {"x64/corefix.exe", "x86/corefix.exe", "x86/lumbrel_fix.exe",
        "Common/Lumbrel_Fix.exe"},
       "gated_patch_twice Common\\Lumbrel_Fix.exe"},
  };
  const std::vector<std::u16string> sources[] = {
      {},
      {u"--registry", File("x64.reg")},
      {u"--registry", File("x86.reg"), u"--windows", u"32"}};
  for (const Case& c : kCases) {
    std::filesystem::remove_all(tree_.Path("pkg"));
    for (const std::string& f : c.programs) Program("pkg/" + f);
    for (const std::vector<std::u16string>& source : sources) {
      SCOPED_TRACE(testing::Message()
                   << c.what << ", " << (source.empty() ? "alone" : "export ")
                   << (source.empty() ? "" : Show(source[1])));
      std::vector<std::u16string> args = {u"--check", u"--json"};
      args.insert(args.end(), source.begin(), source.end());
      args.push_back(Package());
      const Outcome run = RunPreview(args, tree_.Path());
      EXPECT_EQ(run.status, 1) << run.err;
      const std::size_t space = c.finding.find(' ');
      const std::string wanted =
          "{\"code\": \"" + c.finding.substr(0, space) + "\", \"path\": \"" +
          std::regex_replace(c.finding.substr(space + 1), std::regex("\\\\"),
                             "\\\\") +
          "\"";
      EXPECT_NE(run.out.find(wanted), std::string::npos) << run.out;
      if (source.empty()) {
        EXPECT_NE(run.out.find("\"registry\": null"), std::string::npos);
        EXPECT_NE(run.out.find("\"edition\": null"), std::string::npos);
      }
    }
  }
}

// Two patches of one gate in one edition's run: once the first has written
// its record the second is skipped, so the plan says that it may change,
// by the first.
TEST_F(PreviewTest, TheSecondPatchOfAGateMayChangeByTheFirst) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x64/lumbrel_fix.exe");
  Program("pkg/Common/LUMBREL_FIX.exe");
  WriteExport(
      tree_.Path("e.reg"),
      kInstalled + std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltrane\\"
                               "KesmarVersions\\Lumbrel\\v21.0]\n"
                               "\"Version\"=\"20.0\"\n"));
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), File("e.reg"), 64}, &plan, &error));
  ASSERT_EQ(plan.patches.size(), 3u);
  EXPECT_EQ(plan.patches[1].changedBy, u"x64\\corefix.exe");
  EXPECT_TRUE(plan.patches[2].mayChange);
  EXPECT_EQ(plan.patches[2].changedBy, u"x64\\lumbrel_fix.exe");
  const std::vector<std::string> codes = Codes(plan);
  EXPECT_EQ(std::count(codes.begin(), codes.end(),
                       "gated_patch_twice Common\\LUMBREL_FIX.exe"),
            1);
}

// A value that a program stored as a whole fixed buffer ("21.0" and zeros
// to 520 bytes) is more than the launcher reads, and counts as absent: the
// findings say so, with the reason, for the install record and a gate's.
TEST_F(PreviewTest, ValuesTooLongForTheLauncherSayWhy) {
  Program("pkg/x64/corefix.exe");
  Program("pkg/x86/corefix.exe");
  Program("pkg/x86/lumbrel_fix.exe");
  std::vector<std::uint8_t> padded = host::Utf16Bytes(u"21.0", true);
  padded.resize(520, 0);
  host::SetRegistryValue(View::k32, keys::kInstall, u"Install Version",
                         host::kRegSz, padded);
  host::SetRegistryValue(View::k64, keys::kLumbrel, u"Version", host::kRegSz,
                         padded);
  Plan plan;
  std::u16string error;
  ASSERT_TRUE(MakePlan({Package(), u"", 0}, &plan, &error)) << Show(error);
  EXPECT_EQ(plan.edition, u"x64") << "the record counts as absent";
  const std::vector<std::string> codes = Codes(plan);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "value_too_long "), 1)
      << ::testing::PrintToString(codes);
  const std::string table = host::ToUtf8(RenderTable(plan));
  EXPECT_NE(table.find("the install record holds more than the 260 bytes"),
            std::string::npos)
      << table;
  // The gate's record, in the plan of the machine where it is read.
  host::SetRegistryString(View::k32, keys::kInstall, u"Install Version",
                          u"21.0");
  host::SetRegistryValue(View::k32, keys::kLumbrel, u"Version", host::kRegSz,
                         padded);
  Plan x86;
  ASSERT_TRUE(MakePlan({Package(), u"", 0}, &x86, &error));
  EXPECT_EQ(x86.edition, u"x86");
  const std::vector<std::string> gate = Codes(x86);
  EXPECT_EQ(std::count(gate.begin(), gate.end(),
                       "value_too_long x86\\lumbrel_fix.exe"),
            1)
      << ::testing::PrintToString(gate);
}

// Each tree of the package is scanned once, whatever plan is made of it:
// the run's scans of the edition's folder and Common, the other edition's
// folder for the lint, and for the package alone each of the three; so each
// finding of Common, and of every patch, is said once.
TEST_F(PreviewTest, EachTreeIsScannedOnceAndEachFindingSaidOnce) {
  for (const char* f :
       {"pkg/x64/corefix.exe", "pkg/x64/a/one.exe", "pkg/x86/corefix.exe",
        "pkg/Common/b/c/two.exe", "pkg/Common/lumbrel_fix (1).exe"}) {
    Program(f);
  }
  tree_.File("pkg/Common/setup.msi");
  WriteExport(tree_.Path("i.reg"), kInstalled);
  PlanRequest alone{Package(), u"", 0};
  alone.packageOnly = true;
  struct Case {
    const char* what;
    PlanRequest request;
    const char16_t* edition;
  } const kCases[] = {
      {"the 64-bit edition's plan", {Package(), File("i.reg"), 64}, u"x64"},
      {"the 32-bit edition's plan", {Package(), File("i.reg"), 32}, u"x86"},
      {"the package alone", alone, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    Plan plan;
    std::u16string error;
    ASSERT_TRUE(MakePlan(c.request, &plan, &error)) << Show(error);
    EXPECT_EQ(plan.edition, c.edition);
    // x64, x64\a, x86, Common, Common\b, Common\b\c.
    EXPECT_EQ(host::CallCount(host::Op::kChangeCurrentDirectory), 6);
    const std::vector<std::string> codes = Codes(plan.findings);
    for (const std::string& code : codes) {
      EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
    }
    for (const char* once : {"file_not_run Common\\setup.msi",
                             "gated_name_copy Common\\lumbrel_fix (1).exe",
                             "signature_not_checkable Common\\b\\c\\two.exe"}) {
      EXPECT_EQ(std::count(codes.begin(), codes.end(), once), 1) << once;
    }
  }
}

}  // namespace
