// Tests of the patch folder scan on real folder trees: the order of the
// collected patches, the names, and the current directory left behind.

#include <algorithm>
#include <string>
#include <vector>

#include "collect/scan.h"
#include "tests/unit/host_test.h"

namespace {

class CollectTest : public HostTest {
 protected:
  // The fullPaths of the list, relative to the tree, with "/" separators.
  std::vector<std::string> Relative(const PatchList& patches) const {
    const std::u16string root = tree_.Windows();
    std::vector<std::string> paths;
    for (const PatchEntry& e : patches) {
      EXPECT_EQ(e.fullPath.rfind(root, 0), 0u) << Show(e.fullPath);
      std::string rest = Show(e.fullPath.substr(root.size()));
      for (char& c : rest) {
        if (c == '\\') c = '/';
      }
      paths.push_back(rest);
    }
    return paths;
  }
  void Collect(PatchList& patches, const std::string& folder) const {
    scan::NoTrace trace;
    scan::CollectPatches(patches, tree_.Windows(folder).c_str(), u"*.exe",
                         trace);
  }
  std::u16string Cwd() const { return host::CurrentDirectory() + u"\\"; }

  TempTree tree_;
};

TEST_F(CollectTest, MainPatchesFirstThenDepthFirstInListingOrder) {
  for (const char* f : {"x64/one.exe", "x64/corefix.exe", "x64/s1/two.exe",
                        "x64/s1/corefix.exe", "x64/s2/three.exe",
                        "Common/corefix.exe", "Common/four.exe"}) {
    tree_.File(f);
  }
  PatchList patches;
  Collect(patches, "x64");
  EXPECT_EQ(Cwd(), tree_.Windows("x64/s2"));
  Collect(patches, "Common");
  EXPECT_EQ(Cwd(), tree_.Windows("Common"));

  const std::vector<std::string> expected = {
      "Common/corefix.exe", "x64/s1/corefix.exe", "x64/corefix.exe",
      "x64/one.exe",        "x64/s1/two.exe",     "x64/s2/three.exe",
      "Common/four.exe"};
  EXPECT_EQ(Relative(patches), expected);
  EXPECT_EQ(host::OpenSearches(), 0) << "a search was left open";
}

TEST_F(CollectTest, MissingFoldersAddNothingAndLeaveTheDirectoryAlone) {
  tree_.File("Common/four.exe");
  tree_.File("Common/deep/five.exe");
  std::filesystem::current_path(tree_.Path());
  const std::u16string start = Cwd();

  PatchList patches;
  Collect(patches, "x64");
  EXPECT_TRUE(patches.empty());
  EXPECT_EQ(Cwd(), start);
  Collect(patches, "Common");
  EXPECT_EQ(Relative(patches), (std::vector<std::string>{
                                   "Common/four.exe", "Common/deep/five.exe"}));
  EXPECT_EQ(Cwd(), tree_.Windows("Common/deep"));

  PatchList none;
  std::filesystem::current_path(tree_.Path());
  Collect(none, "x86");
  Collect(none, "Nothing");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(Cwd(), start);
}

TEST_F(CollectTest, NamesMatchWithoutCaseAndOnlyAToZIsLowered) {
  tree_.File("x64/COREFIX.EXE");
  tree_.File("x64/a/CoreFix.Exe");
  tree_.File("x64/corefix2.exe");
  tree_.File(
      "x64/\xC3\x89"
      "CLAIR.EXE");  // ÉCLAIR.EXE
  tree_.File("x64/Setup.Exe.txt");
  tree_.File("x64/readme.txt");
  tree_.File("x64/noext");
  tree_.File("x64/.hidden.exe");
  tree_.File("x64/tools.exe/inner.exe");  // a folder named like a patch
  tree_.Dir("x64/empty/only/dots");       // folders without files

  PatchList patches;
  Collect(patches, "x64");

  const std::vector<std::string> expected = {"a/CoreFix.Exe",
                                             "COREFIX.EXE",
                                             ".hidden.exe",
                                             "corefix2.exe",
                                             "\xC3\x89"
                                             "CLAIR.EXE",
                                             "tools.exe/inner.exe"};
  std::vector<std::string> relative = Relative(patches);
  for (std::string& p : relative) p.erase(0, 4);  // "x64/"
  EXPECT_EQ(relative, expected);
  std::vector<std::u16string> lower;
  for (const PatchEntry& e : patches) lower.push_back(e.lowerName);
  EXPECT_EQ(lower, (std::vector<std::u16string>{
                       u"corefix.exe", u"corefix.exe", u".hidden.exe",
                       u"corefix2.exe", u"\u00C9clair.exe", u"inner.exe"}));
  // The last folder made current: the last sub-folder listed, down its
  // branch to a folder without sub-folders.
  EXPECT_EQ(Cwd(), tree_.Windows("x64/tools.exe"));
}

TEST_F(CollectTest, SubFoldersWhosePathWouldNotFitAreSkipped) {
  // The sub-folder path with its backslash may take 259 units, no more.
  const std::size_t base = tree_.Windows("x64").size();
  const std::string fits(259 - base - 1, 'f');
  const std::string tooLong(259 - base, 'g');
  tree_.File("x64/" + fits + "/in.exe");
  tree_.File("x64/" + tooLong + "/out.exe");

  PatchList patches;
  Collect(patches, "x64");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].lowerName, u"in.exe");
  EXPECT_EQ(patches[0].fullPath.size(), 259u + 6u);
}

TEST_F(CollectTest, OnlyLongNamesEndingInExeArePatches) {
  // Each of these but the first two is listed by "*.exe" through its short
  // name (COREFI~1.EXE, SETU~1.EXE, ...), under Wine as on Windows.
  for (const char* f :
       {"x64/COREFIX.EXE", "x64/Tool.Exe", "x64/corefix.exe_old",
        "x64/lumbrel_fix.exe_old", "x64/gildmere_fix.exe_bak", "x64/setup.exe1",
        "x64/abc.EXEcutable", "x64/tools.exe1/in.exe"}) {
    tree_.File(f);
  }
  PatchList patches;
  Collect(patches, "x64");
  EXPECT_EQ(Relative(patches),
            (std::vector<std::string>{"x64/COREFIX.EXE", "x64/Tool.Exe",
                                      "x64/tools.exe1/in.exe"}));
}

TEST_F(CollectTest, DirectoryLinksAreNotEntered) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    std::vector<std::string> found;
  } const kCases[] = {
      {"a link to its own folder",
       {{"x64/s/self", "."}},
       {"x64/a.exe", "x64/s/b.exe"}},
      {"two links to an ancestor",
       {{"x64/s/l1", ".."}, {"x64/s/l2", ".."}},
       {"x64/a.exe", "x64/s/b.exe"}},
      // Through the package the launcher itself would run, from a folder
      // one level deeper each time.
      {"a link to the package",
       {{"x64/up", ".."}},
       {"x64/a.exe", "x64/s/b.exe"}},
      {"a link to the other edition",
       {{"x64/s/other", "../../x86"}},
       {"x64/a.exe", "x64/s/b.exe"}},
      {"a link to a drive root",
       {{"x64/tools", "/"}},
       {"x64/a.exe", "x64/s/b.exe"}},
      {"a link elsewhere",
       {{"x64/s/out", "../../outside"}},
       {"x64/a.exe", "x64/s/b.exe"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_.Path("x64"));
    tree_.File("x64/a.exe");
    tree_.File("x64/s/b.exe");
    tree_.File("x86/other.exe");
    tree_.File("outside/c.exe");
    for (const auto& [path, target] : c.links) tree_.Link(path, target);
    PatchList patches;
    Collect(patches, "x64");
    EXPECT_EQ(Relative(patches), c.found);
    EXPECT_EQ(host::OpenSearches(), 0);
  }
}

// A file whose entry is a reparse point that names another file (Windows
// lists a file symbolic link so; Wine lists it as a plain file, so this is
// held to the entry's attributes and tag alone) is not run: it would run,
// as administrator, a program outside the package or the other edition's
// main patch. Reparse points that hold their own data run as any file.
TEST_F(CollectTest, FileLinksAreNotCollected) {
  struct Case {
    const char* what;
    std::uint32_t tag;
    bool collected;
  } const kCases[] = {
      {"a symbolic link", 0xA000000C, false},
      {"a mount point's tag", 0xA0000003, false},
      {"an app execution alias, which CreateProcessW follows", 0x8000001B,
       false},
      {"a cloud-file placeholder", 0x9000001A, true},
      {"a deduplicated file", 0x80000013, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    tree_.File("x64/corefix.exe");
    tree_.File("x64/s/tool.exe");
    host::SetReparsePoint(tree_.Windows("x64/corefix.exe", false), c.tag);
    host::SetReparsePoint(tree_.Windows("x64/s/tool.exe", false), c.tag);
    PatchList patches;
    Collect(patches, "x64");
    const std::vector<std::string> all = {"x64/corefix.exe", "x64/s/tool.exe"};
    EXPECT_EQ(Relative(patches),
              c.collected ? all : std::vector<std::string>{});
  }
}

TEST_F(CollectTest, ATopFolderThatIsALinkIsNotSearched) {
  tree_.File("outside/c.exe");
  tree_.Link("x64", "outside");
  tree_.Link("Common", "outside/");  // the same with a trailing slash
  std::filesystem::current_path(tree_.Path());
  const std::u16string start = Cwd();
  for (const char* folder : {"x64", "Common"}) {
    SCOPED_TRACE(folder);
    PatchList patches;
    Collect(patches, folder);
    EXPECT_TRUE(patches.empty());
    EXPECT_EQ(Cwd(), start) << "not even made current";
  }
  // The same folder under its own name is searched.
  PatchList patches;
  Collect(patches, "outside");
  EXPECT_EQ(Relative(patches), std::vector<std::string>{"outside/c.exe"});
}

TEST_F(CollectTest, FailuresOnlyMakeTheListShorter) {
  tree_.File("x64/a.exe");
  tree_.File("x64/b.exe");
  tree_.File("x64/sub/c.exe");
  struct Case {
    const char* what;
    host::Op op;
    int nth;
    std::vector<std::string> found;
  } const kCases[] = {
      // A folder that cannot be made current is not searched through some
      // other current directory.
      {"folder cannot be made current",
       host::Op::kChangeCurrentDirectory,
       1,
       {}},
      {"sub-folder cannot be made current",
       host::Op::kChangeCurrentDirectory,
       2,
       {"x64/a.exe", "x64/b.exe"}},
      // Its own entry tells whether it is a link: unread, it could be one.
      {"the folder's own entry cannot be read",
       host::Op::kFindFirstEntry,
       1,
       {}},
      {"file search fails: sub-folders still searched",
       host::Op::kFindFirstEntry,
       2,
       {"x64/sub/c.exe"}},
      {"file search fails part-way",
       host::Op::kFindNextEntry,
       1,
       {"x64/a.exe", "x64/sub/c.exe"}},
      {"existence test fails", host::Op::kPathExists, 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    host::Reset();
    host::FailNthCall(c.op, c.nth);
    PatchList patches;
    Collect(patches, "x64");
    EXPECT_EQ(Relative(patches), c.found);
    EXPECT_EQ(host::OpenSearches(), 0);
  }
}

// Windows drops a final dot from a path segment (recorded under Wine:
// entering "sub.\" enters "sub\", and "z.\" alone cannot be entered), so a
// folder whose name ends in one is not entered; a final blank stays in a
// segment that a backslash follows, and such a folder is searched.
TEST_F(CollectTest, AFolderWhoseNameEndsInADotIsNotEntered) {
  tree_.File("Common/sub/a.exe");
  tree_.File("Common/sub./b.exe");
  tree_.File("Common/z./c.exe");
  tree_.File("Common/x../d.exe");
  tree_.File("Common/blank /e.exe");
  tree_.File("Common/.hidden/f.exe");
  struct DotTrace : scan::NoTrace {
    std::vector<std::string> names;
    void Skipped(const char16_t*, const char16_t* name, scan::Skip why) {
      if (why == scan::Skip::kEndsInDot) names.push_back(Show(name));
    }
  } trace;
  PatchList patches;
  scan::CollectPatches(patches, tree_.Windows("Common").c_str(), u"*.exe",
                       trace);
  std::vector<std::string> found = Relative(patches);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Common/.hidden/f.exe",
                                             "Common/blank /e.exe",
                                             "Common/sub/a.exe"}));
  std::sort(trace.names.begin(), trace.names.end());
  EXPECT_EQ(trace.names, (std::vector<std::string>{"sub.", "x..", "z."}));
}

TEST_F(CollectTest, TheSecondCallAddsToTheFirst) {
  tree_.File("x86/corefix.exe");
  tree_.File("x86/same.exe");
  tree_.File("Common/same.exe");
  PatchList patches;
  Collect(patches, "x86");
  Collect(patches, "Common");
  EXPECT_EQ(Relative(patches),
            (std::vector<std::string>{"x86/corefix.exe", "x86/same.exe",
                                      "Common/same.exe"}));
}

// The trace sees where the tree begins, each listing of every entry begin
// and end around the listings of its sub-folders, and each patch as the list
// took it: what the preview's findings and its lint are made of.
TEST_F(CollectTest, TheTraceSeesTheTreeItsListingsAndEachPatch) {
  for (const char* f : {"x64/one.exe", "x64/s1/corefix.exe", "x64/s1/t/two.exe",
                        "x64/s2/three.txt"}) {
    tree_.File(f);
  }
  struct EventTrace : scan::NoTrace {
    std::string root;
    std::vector<std::string> events;
    std::string Path(const char16_t* folder) const {
      std::string path = Show(folder).substr(root.size());
      std::replace(path.begin(), path.end(), '\\', '/');
      return path;
    }
    void TreeBegan(const char16_t* f) { events.push_back("tree " + Path(f)); }
    void ListingBegan(const char16_t* f) { events.push_back("[ " + Path(f)); }
    void ListingEnded(const char16_t* f) { events.push_back("] " + Path(f)); }
    void Collected(const PatchEntry& e) {
      events.push_back("+ " + Path(e.fullPath.c_str()));
    }
  } trace;
  trace.root = Show(tree_.Windows());
  PatchList patches;
  scan::CollectPatches(patches, tree_.Windows("x64").c_str(), u"*.exe", trace);
  EXPECT_EQ(trace.events,
            (std::vector<std::string>{
                "tree x64/", "+ x64/one.exe", "[ x64/", "+ x64/s1/corefix.exe",
                "[ x64/s1/", "+ x64/s1/t/two.exe", "[ x64/s1/t/", "] x64/s1/t/",
                "] x64/s1/", "[ x64/s2/", "] x64/s2/", "] x64/"}));
}

// A tree's patches as its scan found them go into another list as its scan
// into that list would have put them: the main patches first, the one found
// last first, the others at the back.
TEST_F(CollectTest, ATreesPatchesAddAsItsScanWould) {
  for (const char* f :
       {"x64/corefix.exe", "x64/one.exe", "Common/corefix.exe",
        "Common/two.exe", "Common/s/corefix.exe", "Common/s/three.exe"}) {
    tree_.File(f);
  }
  PatchList together;
  Collect(together, "x64");
  Collect(together, "Common");
  struct Found : scan::NoTrace {
    std::vector<PatchEntry> found;
    void Collected(const PatchEntry& e) { found.push_back(e); }
  } common;
  PatchList own;
  scan::CollectPatches(own, tree_.Windows("Common").c_str(), u"*.exe", common);
  PatchList apart;
  Collect(apart, "x64");
  for (const PatchEntry& e : common.found) scan::AddPatch(apart, e);
  EXPECT_EQ(Relative(apart), Relative(together));
  EXPECT_EQ(Relative(together)[0], "Common/s/corefix.exe");
}

}  // namespace
