// Tests of the host directory search itself, held to what Wine gives for the
// same folder (tests/data/find_listing.txt): which entries a pattern lists,
// in which order, with which attributes, reparse tags and short names.

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/host_test.h"
#include "tests/unit/recording.h"

namespace {

struct Recording {
  std::vector<std::string> make;   // "make" lines
  std::vector<std::string> fifos;  // "fifo" lines: named pipes
  std::vector<std::pair<std::string, std::vector<std::string>>> lists;
};

Recording ReadRecording() {
  Recording r;
  for (const std::string& line : RecordedLines("find_listing.txt")) {
    if (line.rfind("make ", 0) == 0) {
      r.make.push_back(line.substr(5));
    } else if (line.rfind("fifo ", 0) == 0) {
      r.fifos.push_back(line.substr(5));
    } else if (line.rfind("list ", 0) == 0) {
      r.lists.push_back({line.substr(5), {}});
    } else {
      r.lists.back().second.push_back(line);
    }
  }
  return r;
}

void Make(const TempTree& tree, const std::string& what) {
  const std::size_t arrow = what.find(" -> ");
  if (arrow != std::string::npos) {
    std::filesystem::create_symlink(what.substr(arrow + 4),
                                    tree.Path(what.substr(0, arrow)));
  } else if (what.back() == '/') {
    tree.Dir(what);
  } else {
    tree.File(what);
  }
}

// The short name with its three hash units masked: those are Wine's own.
std::string Shape(const std::string& shortName) {
  std::string shape = shortName;
  if (shape.size() >= 8) shape.replace(5, 3, "###");
  return shape;
}

class FilesTest : public HostTest {
 protected:
  // Each entry a search for pattern lists, as the recording writes it.
  static std::vector<std::string> List(const std::u16string& pattern) {
    std::vector<std::string> lines;
    platform::FindEntry entry{};
    const platform::Handle search =
        platform::FindFirstEntry(pattern.c_str(), &entry);
    if (search == platform::kNoHandle) return lines;
    do {
      char numbers[32];
      std::snprintf(numbers, sizeof numbers, "%08x\t%08x", entry.attributes,
                    entry.reparseTag);
      const std::string name = Show(entry.name);
      lines.push_back(std::string(numbers) + "\t" + name + "\t" +
                      Shape(Show(host::ShortName(entry.name))));
    } while (platform::FindNextEntry(search, &entry));
    platform::EndFind(search);
    return lines;
  }
};

TEST_F(FilesTest, SearchesListWhatWineLists) {
  const Recording recording = ReadRecording();
  ASSERT_FALSE(recording.lists.empty());
  TempTree tree;
  for (const std::string& what : recording.make) Make(tree, what);
  for (const std::string& fifo : recording.fifos) {
    ASSERT_EQ(mkfifo(tree.Path(fifo).c_str(), 0644), 0) << fifo;
  }
  std::filesystem::current_path(tree.Path());
  for (const auto& [pattern, recorded] : recording.lists) {
    SCOPED_TRACE(pattern);
    std::vector<std::string> expected;
    for (const std::string& line : recorded) {
      const std::size_t tab = line.rfind('\t');
      expected.push_back(line.substr(0, tab + 1) + Shape(line.substr(tab + 1)));
    }
    EXPECT_EQ(List(host::FromUtf8(pattern)), expected);
    // The same search through the folder's full path.
    EXPECT_EQ(List(tree.Windows() + host::FromUtf8(pattern)), expected);
  }
  EXPECT_EQ(host::OpenSearches(), 0);
}

TEST_F(FilesTest, NothingMatchesAnEmptyPatternOrAnotherDrive) {
  TempTree tree;
  tree.File("a.exe");
  std::filesystem::current_path(tree.Path());
  for (const char16_t* pattern : {u"", u"*.none", u"D:\\*.*"}) {
    SCOPED_TRACE(Show(pattern));
    EXPECT_TRUE(List(pattern).empty());
  }
}

// Names are matched and listed by Wine's upper case, recorded under Wine
// (tests/data/upcase_table.txt), not the C library's: "ı" and "ſ" have none.
TEST_F(FilesTest, NamesFoldByWinesUpperCase) {
  std::vector<std::string> lines = RecordedLines("upcase_table.txt");
  const bool done = TakeDone(&lines);
  std::map<unsigned, unsigned> recorded;
  for (const std::string& line : lines) {
    unsigned unit = 0, upper = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%4X %4X", &unit, &upper), 2) << line;
    recorded[unit] = upper;
  }
  ASSERT_TRUE(done) << "the recording is cut short";
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const auto it = recorded.find(u);
    const unsigned expected = it != recorded.end() ? it->second : u;
    ASSERT_EQ(host::UpcaseUnit(static_cast<char16_t>(u)), expected)
        << "U+" << std::hex << u;
  }
}

// A path in another letter case finds what Wine finds: each segment without
// regard to case when no entry has it exactly.
TEST_F(FilesTest, PathsResolveWithoutRegardToCase) {
  TempTree tree;
  tree.File("X64/corefix.exe");
  tree.File("common/Sub/tool.exe");
  tree.File("dorv\xC4\xB1k/a.exe");  // a dotless i: not an I
  struct Case {
    const char* path;
    bool found;
  } const kCases[] = {
      {"x64/", true},        {"x64/COREFIX.EXE", true},
      {"COMMON/sub/", true}, {"Common/Sub/Tool.exe", true},
      {"DORVIK/", false},    {"dorvik/a.exe", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const std::u16string path = tree.Windows(c.path, false);
    EXPECT_EQ(platform::PathExists(path.c_str()), c.found);
  }
  ASSERT_TRUE(
      platform::ChangeCurrentDirectory(tree.Windows("common/SUB").c_str()));
  EXPECT_EQ(host::CurrentDirectory(), tree.Windows("common/Sub", false));
  platform::FindEntry entry{};
  const platform::Handle search = platform::FindFirstEntry(
      (tree.Windows("x64") + u"*.exe").c_str(), &entry);
  ASSERT_NE(search, platform::kNoHandle);
  EXPECT_EQ(std::u16string(entry.name), u"corefix.exe");
  platform::EndFind(search);
}

}  // namespace
