// Tests of PatchDeploy's log over the host platform: CMTrace's line format
// and the local time in it, who may write a log's folder (judged from
// Windows' own descriptors), the log's place, its rotation, and the whole
// program's run with its log and answer.

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "deploy/cmtrace.h"
#include "deploy/deploy_main.h"
#include "deploy/log_file.h"
#include "platform/host/host_deploy.h"
#include "tests/unit/host_test.h"
#include "tests/unit/job_script.h"
#include "tests/unit/pe_image.h"
#include "tests/unit/registry_keys.h"

namespace {

using platform::AccessEntry;
using platform::FolderSecurity;
using platform::Trustee;

// Milliseconds since 1601 of a UTC date and time.
std::uint64_t Utc(int year, int month, int day, int hour, int minute,
                  int second, int ms) {
  // Days from 1970 (H. Hinnant's days_from_civil), then from 1601.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long days = era * 146097 + dayOfEra - 719468 + 134774;
  return static_cast<std::uint64_t>(
      ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + ms);
}

// A line as CMTrace and OneTrace read it, and nothing else.
const std::regex kCmTraceLine(
    R"(<!\[LOG\[[^\r\n]*\]LOG\]!><time="\d\d:\d\d:\d\d\.\d\d\d[+-]\d\d\d" )"
    R"(date="\d{1,2}-\d{1,2}-\d{4}" component="PatchDeploy" context="" )"
    R"(type="[123]" thread="\d+" file="">)");

TEST(DeployLogTest, ALineIsCmTracesWithTheLocalTimeAndItsBias) {
  struct Case {
    const char* what;
    std::uint64_t utcMs;
    std::int32_t bias;
    Severity severity;
    std::u16string message;
    std::string line;
  } const kCases[] = {
      {"UTC", Utc(2026, 1, 3, 4, 39, 0, 7), 0, Severity::kInformation,
       u"x64\\corefix.exe ended with 0",
       "<![LOG[x64\\corefix.exe ended with 0]LOG]!><time=\"04:39:00.007+000\" "
       "date=\"1-3-2026\" component=\"PatchDeploy\" context=\"\" type=\"1\" "
       "thread=\"42\" file=\"\">\r\n"},
      {"New York in winter, the day before in local time",
       Utc(2026, 1, 1, 2, 0, 0, 0), 300, Severity::kWarning, u"w",
       "<![LOG[w]LOG]!><time=\"21:00:00.000+300\" date=\"12-31-2025\" "
       "component=\"PatchDeploy\" context=\"\" type=\"2\" thread=\"42\" "
       "file=\"\">\r\n"},
      {"Berlin, a leap day's last millisecond",
       Utc(2024, 2, 29, 22, 59, 59, 999), -60, Severity::kError, u"e",
       "<![LOG[e]LOG]!><time=\"23:59:59.999-060\" date=\"2-29-2024\" "
       "component=\"PatchDeploy\" context=\"\" type=\"3\" thread=\"42\" "
       "file=\"\">\r\n"},
      {"a message that would end its field or the line",
       Utc(2026, 12, 31, 23, 0, 0, 0), -60, Severity::kInformation,
       u"a]LOG]!><x\r\ny\x1b",
       "<![LOG[a]LOG]!\\x3e<x\\x0d\\x0ay\\x1b]LOG]!><time=\"00:00:00.000-060\" "
       "date=\"1-1-2027\" component=\"PatchDeploy\" context=\"\" type=\"1\" "
       "thread=\"42\" file=\"\">\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string line =
        host::ToUtf8(CmTraceLine({c.utcMs, c.severity, c.message}, c.bias, 42));
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(std::regex_search(line, kCmTraceLine));
  }
  const CivilTime epoch = LocalTime(0, 0);
  EXPECT_EQ(epoch.year * 10000 + epoch.month * 100 + epoch.day, 16010101);
}

// Windows' descriptors as GetNamedSecurityInfoW gives them (recorded on
// Windows 11 for the folders named).
FolderSecurity Security(Trustee owner, std::vector<AccessEntry> entries) {
  return {owner, true, entries};
}
AccessEntry Allow(Trustee who, std::uint32_t mask, bool inheritOnly = false) {
  return {who, true, inheritOnly, mask};
}
constexpr std::uint32_t kFull = 0x1F01FF;
constexpr std::uint32_t kModify = 0x1301BF;
constexpr std::uint32_t kReadRun = 0x1200A9;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kAddFileFolder = 0x6;  // ProgramData's Users
constexpr std::uint32_t kAddFolderOnly = 0x4;  // C:\'s Authenticated Users
constexpr std::uint32_t kDeleteChild = 0x40;

TEST(DeployLogTest, OnlyTheAdministratorsMayWriteTheLogsFolder) {
  const FolderSecurity windowsLogs = Security(
      Trustee::kTrustedInstaller,
      {Allow(Trustee::kCreatorOwner, kGenericAll, true),
       Allow(Trustee::kSystem, kFull), Allow(Trustee::kAdministrators, kFull),
       Allow(Trustee::kOther, kReadRun),
       Allow(Trustee::kTrustedInstaller, kFull)});
  const FolderSecurity programData = Security(
      Trustee::kSystem,
      {Allow(Trustee::kSystem, kFull), Allow(Trustee::kAdministrators, kFull),
       Allow(Trustee::kCreatorOwner, kGenericAll, true),
       Allow(Trustee::kOther, kReadRun),
       Allow(Trustee::kOther, kAddFileFolder)});
  const FolderSecurity driveRoot = Security(
      Trustee::kTrustedInstaller,
      {Allow(Trustee::kAdministrators, kFull), Allow(Trustee::kSystem, kFull),
       Allow(Trustee::kOther, kReadRun), Allow(Trustee::kOther, kAddFolderOnly),
       Allow(Trustee::kOther, kModify, true)});
  struct Case {
    const char* what;
    FolderSecurity security;
    bool folderWritable;    // as the log's own folder
    bool ancestorWritable;  // as a folder above it
  } const kCases[] = {
      {"C:\\Windows\\Logs", windowsLogs, false, false},
      {"C:\\ProgramData: users may add files, not take folders away",
       programData, true, false},
      {"C:\\: authenticated users may add folders, and change those below",
       driveRoot, true, false},
      {"a user's own folder",
       Security(Trustee::kOther, {Allow(Trustee::kOther, kFull)}), true, true},
      {"users may delete what it holds",
       Security(Trustee::kAdministrators,
                {Allow(Trustee::kSystem, kFull),
                 Allow(Trustee::kOther, kReadRun | kDeleteChild)}),
       true, true},
      {"a null DACL", FolderSecurity{Trustee::kSystem, false, {}}, true, true},
      {"this program's own account (SYSTEM, or the administrator running it)",
       Security(Trustee::kOwnAccount, {Allow(Trustee::kOwnAccount, kFull)}),
       false, false},
      {"OWNER RIGHTS of an administrators' folder",
       Security(Trustee::kAdministrators,
                {Allow(Trustee::kOwnerRights, kFull)}),
       false, false},
      {"a denying entry takes nothing away here",
       Security(Trustee::kSystem,
                {AccessEntry{Trustee::kOther, false, false, kFull},
                 Allow(Trustee::kOther, kModify)}),
       true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OthersMayWrite(c.security, false), c.folderWritable);
    EXPECT_EQ(OthersMayWrite(c.security, true), c.ancestorWritable);
  }
}

class DeployLogPlaceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The scratch folder lies below /tmp, which anyone may write: the
    // folders above it are taken as the administrators' alone, as the
    // Windows folder's are.
    const FolderSecurity admins =
        Security(Trustee::kSystem, {Allow(Trustee::kAdministrators, kFull),
                                    Allow(Trustee::kOther, kReadRun)});
    for (std::u16string f = tree_.Windows("", false);;) {
      host::SetFolderSecurity(f, admins);
      const std::size_t slash = f.rfind(u'\\');
      if (slash == std::u16string::npos || f.size() <= 3) break;
      f = slash == 2 ? f.substr(0, 3) : f.substr(0, slash);
    }
    tree_.Dir("windows");
    host::SetWindowsDirectory(tree_.Windows("windows", false));
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(tree_.Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempTree tree_;
};

TEST_F(DeployLogPlaceTest, TheDefaultFolderIsMadeForTheAdministrators) {
  std::u16string path, error;
  ASSERT_TRUE(PrepareLogPlace(u"", &path, &error)) << Show(error);
  EXPECT_EQ(path, tree_.Windows("windows/Logs/Software/", false) +
                      u"VeltraneKesmar21-Patch.log");
  EXPECT_TRUE(
      std::filesystem::is_directory(tree_.Path("windows/Logs/Software")));
  // Made with the administrators' rights only, as Wine keeps them.
  EXPECT_EQ(std::filesystem::status(tree_.Path("windows/Logs")).permissions() &
                std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  ASSERT_TRUE(AppendToLog(path, u"one\r\n", &error));
  ASSERT_TRUE(AppendToLog(path, u"two \u00e9\r\n", &error));
  // One byte order mark, at the start of the file.
  EXPECT_EQ(Read("windows/Logs/Software/VeltraneKesmar21-Patch.log"),
            "\xEF\xBB\xBFone\r\ntwo \xC3\xA9\r\n");
}

TEST_F(DeployLogPlaceTest, ALogWhereOthersMayWriteIsRefused) {
  tree_.Dir("open");
  std::filesystem::permissions(tree_.Path("open"),
                               std::filesystem::perms::all);  // 777
  tree_.Dir("mine");
  tree_.Dir("above/below");
  std::filesystem::permissions(tree_.Path("above"),
                               std::filesystem::perms::all);
  std::filesystem::permissions(tree_.Path("above/below"),
                               std::filesystem::perms::owner_all);
  struct Case {
    const char* what;
    std::string log;
    bool taken;
  } const kCases[] = {
      {"a folder anyone may write", "open/x.log", false},
      {"a folder of the administrators'", "mine/x.log", true},
      {"a folder that is made for it", "new/deeper/x.log", true},
      {"a folder below one anyone may write", "above/below/x.log", false},
      {"nothing made below one anyone may write", "above/new/x.log", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::u16string path, error;
    EXPECT_EQ(PrepareLogPlace(tree_.Windows(c.log, false), &path, &error),
              c.taken)
        << Show(error);
    EXPECT_EQ(error.empty(), c.taken) << Show(error);
  }
  EXPECT_FALSE(std::filesystem::exists(tree_.Path("above/new")));
}

TEST_F(DeployLogPlaceTest, ALinkOrASecondNameIsNotWritten) {
  tree_.File("target.txt", "kept");
  tree_.Dir("logs");
  std::filesystem::create_hard_link(tree_.Path("target.txt"),
                                    tree_.Path("logs/hard.log"));
  tree_.File("logs/link.log");
  host::SetReparsePoint(tree_.Windows("logs/link.log", false), 0xA000000C);
  for (const char* log : {"logs/hard.log", "logs/link.log"}) {
    SCOPED_TRACE(log);
    std::u16string error;
    EXPECT_FALSE(AppendToLog(tree_.Windows(log, false), u"x\r\n", &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Read("target.txt"), "kept");
}

TEST_F(DeployLogPlaceTest, ALogPastItsBoundIsRotatedAside) {
  tree_.Dir("logs");
  const std::u16string log = tree_.Windows("logs/d.log", false);
  std::u16string error;
  const std::u16string line(1023, u'x');
  std::u16string kilobyte = line + u"\n";
  std::u16string full;
  for (std::uint64_t i = 0; i < kMaxLogBytes / 1024 - 1; ++i) full += kilobyte;
  // With its byte order mark, 1021 bytes short of the bound.
  ASSERT_TRUE(AppendToLog(log, full, &error));
  ASSERT_TRUE(AppendToLog(log, u"ab\n", &error));
  EXPECT_FALSE(std::filesystem::exists(tree_.Path("logs/d.lo_")));
  EXPECT_EQ(std::filesystem::file_size(tree_.Path("logs/d.log")),
            kMaxLogBytes - 1024 + 3 + 3);
  ASSERT_TRUE(AppendToLog(log, kilobyte, &error));
  EXPECT_EQ(std::filesystem::file_size(tree_.Path("logs/d.lo_")),
            kMaxLogBytes - 1024 + 6);
  EXPECT_EQ(Read("logs/d.log"), "\xEF\xBB\xBF" + std::string(1023, 'x') + "\n");
  EXPECT_EQ(RotatedName(u"C:\\a\\b.LOG"), u"C:\\a\\b.LO_");
  EXPECT_EQ(RotatedName(u"C:\\a\\b.txt"), u"C:\\a\\b.txt.lo_");
}

// The whole program over the host: a run played by the job double, the
// log's lines and the answer.
class DeployMainTest : public DeployLogPlaceTest {
 protected:
  void SetUp() override {
    DeployLogPlaceTest::SetUp();
    tree_.File("pkg/PatchLauncher.exe");
    WriteProgram(tree_.Path("pkg/x64/corefix.exe"));
    host::SetModuleFileName(tree_.Windows("pkg") + u"PatchDeploy.exe");
    host::SetRegistryString(host::View::k64, keys::kInstall, u"Install Version",
                            u"21.0");
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(
        Read("windows/Logs/Software/VeltraneKesmar21-Patch.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(DeployMainTest, TheRunIsLoggedAndAnswered) {
  const std::u16string pkg = tree_.Windows("pkg");
  host::SetTimeOfDay(Utc(2026, 3, 29, 0, 59, 59, 500), -60);
  host::ScriptJobRun(
      {Process(100, 1, pkg + u"PatchLauncher.exe", 0, 900, 0),
       Process(200, 100, u"C:\\windows\\syswow64\\cmd.exe", 10, 800, 3010),
       Process(300, 200, pkg + u"x64\\corefix.exe", 20, 790, 3010)});
  EXPECT_EQ(DeployMain({}), 3010);
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].compare(0, 3, "\xEF\xBB\xBF"), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string line = i == 0 ? lines[i].substr(3) : lines[i];
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(.*\r)"))) << "CR LF";
    EXPECT_TRUE(std::regex_search(line, kCmTraceLine));
  }
  const auto has = [&](const std::string& part) {
    for (const std::string& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(
      has("x64\\corefix.exe ended with 3010 after 790 ms]LOG]!><time="
          "\"02:00:00.300-060\" date=\"3-29-2026\" component="
          "\"PatchDeploy\" context=\"\" type=\"2\""));
  EXPECT_TRUE(has("PatchDeploy answers 3010"));

  // A second run, which fails: appended, and answered 1603.
  host::ScriptJobRun(
      {Process(100, 1, pkg + u"PatchLauncher.exe", 0, 900, 0),
       Process(200, 100, u"C:\\windows\\syswow64\\cmd.exe", 10, 800, 5),
       Process(300, 200, pkg + u"x64\\corefix.exe", 20, 790, 5)});
  EXPECT_EQ(DeployMain({}), 1603);
  EXPECT_GT(LogLines().size(), lines.size());
  EXPECT_NE(LogLines().back().find("PatchDeploy answers 1603"),
            std::string::npos);
  EXPECT_EQ(host::LaunchCalls().size(), 2u);
}

TEST_F(DeployMainTest, WhatItDoesNotTakeRunsNothing) {
  tree_.Dir("open");
  std::filesystem::permissions(tree_.Path("open"), std::filesystem::perms::all);
  struct Case {
    const char* what;
    std::vector<std::u16string> args;
    int answer;
  } const kCases[] = {
      {"an unknown option", {u"--verify"}, 1639},
      {"an option twice", {u"--json", u"--json"}, 1639},
      {"an option without its value", {u"--log"}, 1639},
      {"a log where anyone may write",
       {u"--log", tree_.Windows("open/x.log", false)},
       1639},
      {"an --expect file that is not there",
       {u"--expect", tree_.Windows("none.txt", false)},
       1603},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DeployMain(c.args), c.answer);
  }
  EXPECT_TRUE(host::LaunchCalls().empty());
  EXPECT_FALSE(std::filesystem::exists(tree_.Path("open/x.log")));
}

TEST_F(DeployMainTest, AFailingCallEndsWellAndIsSaid) {
  using host::DeployOp;
  const std::string log = "windows/Logs/Software/VeltraneKesmar21-Patch.log";
  struct Case {
    const char* what;
    DeployOp op;
    int nth;
    bool fullLog;  // the log has reached its bound before the run
    int answer;
    bool answerLogged;
  } const kCases[] = {
      {"the launcher cannot be started", DeployOp::kStartInOwnJob, 1, false,
       1603, true},
      {"who may write a folder cannot be read", DeployOp::kReadFolderSecurity,
       1, false, 1639, false},
      {"the log's folder cannot be made", DeployOp::kCreateAdministratorsFolder,
       1, false, 1639, false},
      {"the log cannot be opened at the start", DeployOp::kOpenLogFile, 1,
       false, 0, true},
      {"the run's lines cannot be written", DeployOp::kAppendToLogFile, 2,
       false, 0, false},
      {"a full log that cannot be rotated grows on", DeployOp::kRenameReplacing,
       1, true, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    SetUp();
    std::filesystem::remove_all(tree_.Path("windows/Logs"));
    if (c.fullLog) {
      tree_.Dir("windows/Logs/Software");
      tree_.File(log, std::string(kMaxLogBytes, 'x'));
    }
    host::FailNthDeployCall(c.op, c.nth);
    EXPECT_EQ(DeployMain({}), c.answer);
    EXPECT_EQ(Read(log).find("PatchDeploy answers " +
                             std::to_string(c.answer)) != std::string::npos,
              c.answerLogged);
  }
}

}  // namespace
