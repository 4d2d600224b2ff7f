// Tests of the installation probe: the registry value reader, the edition
// selection and the patch folder paths.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "probe/edition.h"
#include "probe/registry_reader.h"
#include "tests/unit/host_test.h"
#include "tests/unit/recording.h"

namespace {

using host::View;
using Bytes = std::vector<std::uint8_t>;

constexpr char16_t kKey[] = u"SOFTWARE\\Dorvik\\Kesmar 21";
constexpr char16_t kValue[] = u"Install Version";

using host::Utf16Bytes;

class ProbeTest : public HostTest {};

TEST_F(ProbeTest, ReadsTheTextOfAnyValueWithin260Bytes) {
  const std::u16string text129(129, u'a');
  const std::u16string text130(130, u'b');
  struct Case {
    const char* what;
    std::uint32_t type;
    Bytes data;
    int result;
    std::u16string text;  // ignored when result is -1
  } const kCases[] = {
      {"129 units and a zero: 260 bytes", host::kRegSz,
       Utf16Bytes(text129, true), 1, text129},
      {"130 units without a zero: 260 bytes", host::kRegSz,
       Utf16Bytes(text130, false), 1, text130},
      {"261 bytes", host::kRegBinary, Bytes(261, 0x41), -1, u""},
      {"130 units and a zero: 262 bytes", host::kRegSz,
       Utf16Bytes(text130, true), -1, u""},
      {"no data at all", host::kRegSz, {}, 1, u""},
      {"an empty text", host::kRegSz, Utf16Bytes(u"", true), 1, u""},
      {"odd byte count: the last byte is a unit",
       host::kRegBinary,
       {'2', 0, '1', 0, '.'},
       1,
       u"21."},
      {"a 4-byte number: its bytes as units",
       host::kRegDword,
       {0x35, 0x00, 0x30, 0x00},
       1,
       u"50"},
      {"a number with a zero unit first",
       host::kRegDword,
       {0, 0, 1, 0},
       1,
       u""},
      {"a multi-string: its first string", host::kRegMultiSz,
       Utf16Bytes(std::u16string(u"one\0two\0", 8), true), 1, u"one"},
      {"an expandable string, not expanded", host::kRegExpandSz,
       Utf16Bytes(u"%SystemRoot%\\x", true), 1, u"%SystemRoot%\\x"},
      {"spaces kept", host::kRegSz, Utf16Bytes(u"  21.0 ", true), 1,
       u"  21.0 "},
      {"letters as stored", host::kRegSz,
       Utf16Bytes(u"Gildmere Volumes 1-2", true), 1, u"Gildmere Volumes 1-2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetRegistryValue(View::k64, kKey, kValue, c.type, c.data);

    char16_t text[platform::kMaxPath];
    std::fill(std::begin(text), std::end(text), u'#');
    EXPECT_EQ(ReadRegistryString(kKey, kValue, text, kAccess64BitView, 1),
              c.result);
    if (c.result == -1) {
      EXPECT_EQ(text[0], u'#') << "the buffer was written on failure";
    } else {
      EXPECT_EQ(std::u16string(text), c.text);
    }
    RegistryReadRecord record;
    EXPECT_EQ(
        ReadRegistryString(kKey, kValue, nullptr, kAccess64BitView, 0, &record),
        c.result == -1 ? -1 : 0)
        << "without a buffer";
    // The record holds the same text, for a tool that shows what was read.
    EXPECT_EQ(std::u16string(record.text), c.result == -1 ? u"" : c.text);
  }
}

TEST_F(ProbeTest, ResultEchoesTheFlagAndFailuresGiveMinusOne) {
  host::SetRegistryString(View::k32, kKey, kValue, u"21.0");
  host::AddRegistryKey(View::k64, u"SOFTWARE\\Empty");
  host::SetRegistryString(View::k64, u"SOFTWARE\\Locked", kValue, u"1");
  host::DenyRegistryKey(View::k64, u"SOFTWARE\\Locked");
  host::SetRegistryValue(View::k64, u"SOFTWARE\\Big", kValue, host::kRegBinary,
                         Bytes(261, 0x41));
  struct Case {
    const char* what;
    const char16_t* key;
    const char16_t* value;
    std::uint32_t access;
    std::int32_t flag;
    int result;
    long status;  // Windows' status, as the record keeps it
  } const kCases[] = {
      {"flag 1", kKey, kValue, kAccess32BitView, 1, 1, 0},
      {"flag 0", kKey, kValue, kAccess32BitView, 0, 0, 0},
      {"any non-zero flag", kKey, kValue, kAccess32BitView, 7, 1, 0},
      {"names in another case", u"software\\DORVIK\\kesmar 21",
       u"INSTALL version", kAccess32BitView, 1, 1, 0},
      {"only in the 32-bit view, read in the 64-bit one", kKey, kValue,
       kAccess64BitView, 1, -1, 2},
      {"no such key", u"SOFTWARE\\Nowhere", kValue, kAccess32BitView, 1, -1, 2},
      {"key without the value", u"SOFTWARE\\Empty", kValue, kAccess64BitView, 1,
       -1, 2},
      {"key that may not be opened", u"SOFTWARE\\Locked", kValue,
       kAccess64BitView, 1, -1, 5},
      {"more than the 260 bytes offered", u"SOFTWARE\\Big", kValue,
       kAccess64BitView, 1, -1, 234},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    char16_t text[platform::kMaxPath] = {};
    RegistryReadRecord record;
    EXPECT_EQ(
        ReadRegistryString(c.key, c.value, text, c.access, c.flag, &record),
        c.result);
    EXPECT_EQ(record.status, c.status);
    EXPECT_EQ(record.query.key, c.key);
    EXPECT_EQ(record.query.valueName, c.value);
    EXPECT_EQ(record.query.access, c.access);
  }

  // 32-bit Windows has one registry: the view bit is ignored.
  host::Reset();
  host::SetWindows64(false);
  host::SetRegistryString(View::k32, kKey, kValue, u"21.0");
  EXPECT_EQ(ReadRegistryString(kKey, kValue, nullptr, kAccess64BitView, 1), 1);
}

// The simulated registry answers each RegQueryValueExW as Wine was recorded
// to (tests/data/value_query.txt): with no buffer the size, a buffer too
// small ERROR_MORE_DATA with the size and none of its bytes written, one
// large enough the value's bytes only. Each value is set with the size and
// type of its first line.
TEST_F(ProbeTest, TheSimulatedRegistryAnswersQueriesAsWineRecorded) {
  std::vector<std::string> lines = RecordedLines("value_query.txt");
  ASSERT_TRUE(TakeDone(&lines)) << "the recording is cut short";
  ASSERT_FALSE(lines.empty());
  std::string current;
  int sizeQuestions = 0;  // of the current value: its count 0, then 7
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    char name[32] = {}, buffer[16] = {};
    long status = 0;
    unsigned long count = 0, type = 0;
    int touched = 0;
    const int n = std::sscanf(line.c_str(),
                              "%31s %15s status=%ld count=%lu type=%lu "
                              "touched=%d",
                              name, buffer, &status, &count, &type, &touched);
    const bool none = std::string(buffer) == "none";
    ASSERT_EQ(n, none ? 5 : 6);
    const std::u16string value = host::FromUtf8(name);
    if (name != current) {
      ASSERT_TRUE(none) << "a value's first line asks its size";
      host::SetRegistryValue(View::k64, kKey, value, type, Bytes(count, 0x41));
      current = name;
      sizeQuestions = 0;
    }
    const std::uint32_t offered =
        none ? (sizeQuestions++ == 0 ? 0 : 7) : std::stoul(buffer);
    Bytes data(offered + 1, 0xCC);
    std::uint32_t gotType = 0xFFFF;
    std::uint32_t gotCount = offered;
    EXPECT_EQ(host::QueryRegistryValue(View::k64, kKey, value, &gotType,
                                       none ? nullptr : data.data(), &gotCount),
              status);
    EXPECT_EQ(gotCount, count);
    EXPECT_EQ(gotType, type);
    if (!none) {
      EXPECT_EQ(std::count_if(data.begin(), data.end(),
                              [](std::uint8_t b) { return b != 0xCC; }),
                touched);
    }
  }
}

TEST_F(ProbeTest, SelectEditionFollowsTheRecordAndTheWow64Answer) {
  struct Case {
    const char* what;
    bool windows64;
    bool record64, record32;
    int use64BitView;
    std::vector<std::uint32_t> reads;  // the access of each read, in order
  } const kCases[] = {
      {"32-bit Windows with the record",
       false,
       false,
       true,
       0,
       {kAccess32BitView}},
      {"32-bit Windows without the record",
       false,
       false,
       false,
       0,
       {kAccess32BitView}},
      {"64-bit Windows, record in the 64-bit view",
       true,
       true,
       false,
       1,
       {kAccess64BitView}},
      {"64-bit Windows, record in both views",
       true,
       true,
       true,
       1,
       {kAccess64BitView}},
      {"64-bit Windows, record only in the 32-bit view",
       true,
       false,
       true,
       0,
       {kAccess64BitView, kAccess32BitView}},
      {"64-bit Windows, no record",
       true,
       false,
       false,
       1,
       {kAccess64BitView, kAccess32BitView}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetWindows64(c.windows64);
    if (c.record64) host::SetRegistryString(View::k64, kKey, kValue, u"21.0");
    if (c.record32) host::SetRegistryString(View::k32, kKey, kValue, u"21.0");

    EXPECT_EQ(SelectEdition(c.windows64 ? 1 : 0), c.use64BitView);

    const std::vector<host::RegistryRead>& reads = host::RegistryReads();
    ASSERT_EQ(reads.size(), c.reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].access, c.reads[i]) << "read " << i;
      EXPECT_EQ(reads[i].key, kKey);
    }
  }
}

TEST_F(ProbeTest, WhatCountsAsAnInstallRecord) {
  // On 64-bit Windows with nothing in the 64-bit view: a record in the
  // 32-bit view turns the edition to 32-bit; one that does not count leaves
  // the 64-bit default.
  struct Case {
    const char* what;
    std::uint32_t type;
    Bytes data;
    int use64BitView;
  } const kCases[] = {
      {"an empty text", host::kRegSz, Utf16Bytes(u"", true), 0},
      {"a number", host::kRegDword, {1, 0, 0, 0}, 0},
      {"no data", host::kRegBinary, {}, 0},
      {"260 bytes", host::kRegBinary, Bytes(260, 0x39), 0},
      {"more than 260 bytes: no record", host::kRegSz,
       Utf16Bytes(std::u16string(200, u'9'), true), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetRegistryValue(View::k32, kKey, kValue, c.type, c.data);
    EXPECT_EQ(SelectEdition(1), c.use64BitView);
  }
  host::Reset();
  host::AddRegistryKey(View::k32, kKey);  // the key without the value
  EXPECT_EQ(SelectEdition(1), 1);
}

TEST_F(ProbeTest, LauncherFolderIsTheModulePathUpToItsLastBackslash) {
  const std::u16string d239 = u"D:\\" + std::u16string(239, u'd');
  struct Case {
    const char* what;
    std::u16string module;
    bool ok;
    std::u16string folder;
  } const kCases[] = {
      {"a plain path", u"D:\\Patch\\Launcher.exe", true, u"D:\\Patch\\"},
      {"blanks and parentheses",
       u"Z:\\tmp\\Kesmar Patch (1)\\PatchLauncher.exe", true,
       u"Z:\\tmp\\Kesmar Patch (1)\\"},
      // Taken as text: canonicalising would read these as "one level up".
      {"a folder named ..pkg", u"Z:\\outer\\..pkg\\PatchLauncher.exe", true,
       u"Z:\\outer\\..pkg\\"},
      {"dot segments stay", u"Z:\\a\\..\\.\\b\\P.exe", true,
       u"Z:\\a\\..\\.\\b\\"},
      {"a root folder", u"C:\\PatchLauncher.exe", true, u"C:\\"},
      {"259 units fit", d239 + u"\\" + std::u16string(259 - 243, u'n'), true,
       d239 + u"\\"},
      // The buffer is filled: the path was cut and names some other file.
      {"260 units are cut", d239 + u"\\" + std::u16string(260 - 243, u'n'),
       false, u""},
      {"longer paths are cut", u"D:\\" + std::u16string(300, u'd') + u"\\L.exe",
       false, u""},
      {"no backslash at all", u"PatchLauncher.exe", false, u""},
      {"no path", u"", false, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::SetModuleFileName(c.module);
    char16_t path[platform::kMaxPath];
    std::fill(std::begin(path), std::end(path), u'#');
    EXPECT_EQ(FormLauncherFolder(path), c.ok);
    EXPECT_EQ(std::u16string(path), c.folder);
    EXPECT_EQ(path[platform::kMaxPath - 1], 0);
  }
  host::FailNthCall(host::Op::kGetExecutablePath, 1);
  char16_t path[platform::kMaxPath];
  EXPECT_FALSE(FormLauncherFolder(path)) << "the call fails";
}

TEST_F(ProbeTest, PatchFoldersAreTheLauncherFolderAndANameWithinTheLimit) {
  const std::u16string f252 = u"D:\\" + std::u16string(248, u'f') + u"\\";
  struct Case {
    std::u16string launcherFolder;
    const char16_t* name;
    bool ok;
    std::u16string folder;
  } const kCases[] = {
      {u"D:\\Patch\\", u"x64\\", true, u"D:\\Patch\\x64\\"},
      {u"Z:\\outer\\..pkg\\", kCommonFolder, true,
       u"Z:\\outer\\..pkg\\Common\\"},
      {f252, kCommonFolder, true, f252 + u"Common\\"},  // 259 units
      {f252 + u"g", kCommonFolder, false, u""},
      {f252 + u"g", u"x86\\", true, f252 + u"gx86\\"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.launcherFolder + c.name));
    char16_t folder[platform::kMaxPath];
    const bool ok = FormPatchFolder(c.launcherFolder.c_str(), c.name, folder);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(std::u16string(folder), c.folder);
    }
  }
}

TEST_F(ProbeTest, AFolderInTheSystemFolderIsNamedThroughSysnative) {
  const std::u16string system = u"C:\\Windows\\System32";
  const std::u16string windows = u"C:\\Windows";
  const std::u16string profile = u"config\\systemprofile\\Downloads\\pkg\\";
  const std::u16string long250 = u"C:\\" + std::u16string(246, u'l') + u"\\";
  struct Case {
    const char* what;
    std::u16string folder;
    std::optional<std::u16string> system, windows;
    bool ok;
    std::u16string formed;
  } const kCases[] = {
      {"in the SYSTEM profile", system + u"\\" + profile, system, windows, true,
       u"C:\\Windows\\Sysnative\\" + profile},
      {"in other letter case", u"c:\\WINDOWS\\system32\\pkg\\", system, windows,
       true, u"C:\\Windows\\Sysnative\\pkg\\"},
      {"the system folder itself", system + u"\\", system, windows, true,
       u"C:\\Windows\\Sysnative\\"},
      {"a folder named like it", u"C:\\Windows\\System32x\\pkg\\", system,
       windows, true, u"C:\\Windows\\System32x\\pkg\\"},
      {"SysWOW64 is no system folder here", u"C:\\Windows\\SysWOW64\\pkg\\",
       system, windows, true, u"C:\\Windows\\SysWOW64\\pkg\\"},
      {"elsewhere", u"D:\\pkg\\", system, windows, true, u"D:\\pkg\\"},
      {"no system folder: nothing to pass", system + u"\\pkg\\", std::nullopt,
       windows, true, system + u"\\pkg\\"},
      {"no Windows folder", system + u"\\pkg\\", system, std::nullopt, false,
       u""},
      // One unit longer than System32: a folder of 259 units passes 259.
      {"too long through Sysnative",
       system + u"\\" + std::u16string(238, u'p') + u"\\", system, windows,
       false, u""},
      {"as long as it may be",
       system + u"\\" + std::u16string(237, u'p') + u"\\", system, windows,
       true, u"C:\\Windows\\Sysnative\\" + std::u16string(237, u'p') + u"\\"},
      {"long, elsewhere", long250, system, windows, true, long250},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::SetSystemDirectory(c.system);
    host::SetWindowsDirectory(c.windows);
    char16_t folder[platform::kMaxPath] = {};
    ASSERT_LT(c.folder.size(), platform::kMaxPath);
    std::copy(c.folder.begin(), c.folder.end(), folder);
    EXPECT_EQ(NameThroughSysnative(folder), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::u16string(folder), c.formed);
    }
  }
}

TEST_F(ProbeTest, ModuleFileNameIsTheRunningExecutableOnDriveZ) {
  char16_t path[platform::kMaxPath] = {};
  const std::uint32_t n = platform::GetExecutablePath(path, platform::kMaxPath);
  const std::u16string name(path);
  EXPECT_EQ(n, name.size());
  EXPECT_EQ(name.substr(0, 3), u"Z:\\");
  EXPECT_NE(name.find(u"unit_tests"), std::u16string::npos) << Show(name);

  // A path that does not fit is cut to the buffer, with no zero after it,
  // as under Wine: the result is the buffer's size.
  host::SetModuleFileName(u"D:\\" + std::u16string(300, u'x'));
  std::fill(std::begin(path), std::end(path), u'#');
  EXPECT_EQ(platform::GetExecutablePath(path, 10), 10u);
  EXPECT_EQ(std::u16string(path, 11), u"D:\\xxxxxxx#");
}

}  // namespace
