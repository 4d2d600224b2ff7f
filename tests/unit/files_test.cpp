// Tests of the host directory search itself: what a pattern lists, in which
// order, and the directory bit of links.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/host_test.h"

namespace {

class FilesTest : public HostTest {
 protected:
  // Every entry a search for pattern lists in the tree's root, "/" marking
  // the folders.
  std::vector<std::string> List(const std::u16string& pattern) {
    std::vector<std::string> names;
    platform::FindEntry entry{};
    const platform::Handle search =
        platform::FindFirstFileExW(pattern.c_str(), &entry);
    if (search == platform::kNoHandle) return names;
    do {
      const bool folder =
          (entry.attributes & platform::kFileAttributeDirectory) != 0;
      names.push_back(Show(entry.name) + (folder ? "/" : ""));
    } while (platform::FindNextFileW(search, &entry));
    platform::FindClose(search);
    return names;
  }
};

TEST_F(FilesTest, PatternsListWholeNamesWithCaseIgnoredInFoldedNameOrder) {
  TempTree tree;
  for (const char* f : {"b.exe", "A.EXE", "setup.exe.bak", "noext", ".dot",
                        "x.exe1", "\xC3\xA9t\xC3\xA9.exe"}) {
    tree.File(f);
  }
  tree.Dir("Tools.exe");
  tree.Link("link", "Tools.exe");
  tree.Link("dangling", "nowhere");
  std::filesystem::current_path(tree.Path());

  struct Case {
    std::u16string pattern;
    std::vector<std::string> listed;
  } const kCases[] = {
      {u"*.exe", {"A.EXE", "b.exe", "Tools.exe/", "\xC3\xA9t\xC3\xA9.exe"}},
      {u"*.*",
       {"./", "../", ".dot", "A.EXE", "b.exe", "dangling", "link/", "noext",
        "setup.exe.bak", "Tools.exe/", "x.exe1", "\xC3\xA9t\xC3\xA9.exe"}},
      {u"?.exe", {"A.EXE", "b.exe"}},
      {u"NOEXT", {"noext"}},
      {u".*", {"./", "../", ".dot"}},
      {u"", {}},
      {u"*.none", {}},
      {tree.Windows() + u"*.exe1", {"x.exe1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Show(c.pattern));
    EXPECT_EQ(List(c.pattern), c.listed);
  }
  EXPECT_EQ(host::OpenSearches(), 0);
}

}  // namespace
