// Tests of the table of codes: a finding or a reason is made from a Code, so
// a code without its row does not compile; these hold each row to its
// enumerator's name and to a source that gives it, so that no row is left
// that nothing gives.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "preview/finding_codes.h"
#include "tests/unit/host_test.h"

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "path_too_long" as its enumerator is named: kPathTooLong.
std::string Enumerator(const std::string& name) {
  std::string out = "k";
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// The enumerators that the sources of the preview and of PatchDeploy name,
// but the table's own and those that only show or count codes.
std::set<std::string> CodesInSources() {
  const std::regex code(R"re(Code::(k[A-Za-z0-9]+))re");
  std::set<std::string> codes;
  for (const char* folder : {SOURCE_DIR "/preview", SOURCE_DIR "/deploy"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".cpp" || name == "finding_codes.cpp" ||
          name == "report.cpp" || name == "sarif.cpp") {
        continue;
      }
      const std::string s = Read(entry.path());
      for (std::sregex_iterator it(s.begin(), s.end(), code), end; it != end;
           ++it) {
        codes.insert((*it)[1]);
      }
    }
  }
  return codes;
}

TEST(FindingCodesTest, EachRowIsNamedAsItsCodeAndGivenSomewhere) {
  // Each row's enumerator and name, as the table writes them.
  const std::string table = Read(SOURCE_DIR "/preview/finding_codes.cpp");
  const std::regex row(
      R"re((?:\{|Reason\()\s*Code::(k[A-Za-z0-9]+),\s*"([a-z0-9_]+)")re");
  std::size_t rows = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end;
       ++it, ++rows) {
    EXPECT_EQ((*it)[1].str(), Enumerator((*it)[2].str()))
        << (*it)[2].str() << ": its enumerator is not its name";
  }
  EXPECT_EQ(rows, kFindingCodeCount) << "the rows were not all read";

  const std::set<std::string> given = CodesInSources();
  ASSERT_GT(given.size(), 20u) << "the sources were not read";
  std::set<std::string> names;
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    const FindingCode& c = kFindingCodes[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "named twice";
    EXPECT_EQ(given.count(Enumerator(c.name)), 1u)
        << "has a row but nothing gives it";
    EXPECT_GT(std::string(c.brief).size(), 10u);
    if (c.reason) continue;
    EXPECT_GT(std::string(c.description).size(), 20u);
    EXPECT_GT(std::string(c.help).size(), 5u);
    EXPECT_EQ(FindFindingCode(c.name), &c) << "--allow does not find it";
  }
}

// The findings come first, so that a SARIF rule's index is its code's, and
// --allow takes no reason of --verify's, which is no finding.
TEST(FindingCodesTest, TheReasonsOfVerifyFollowTheFindings) {
  bool reasons = false;
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    const FindingCode& c = kFindingCodes[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.reason || !reasons) << "a finding after a reason";
    reasons = reasons || c.reason;
    if (c.reason) {
      EXPECT_EQ(FindFindingCode(c.name), nullptr);
    }
  }
  EXPECT_TRUE(reasons);
}

}  // namespace
