// Tests of the table of finding codes: every code that the preview's
// sources give a finding is a row, and every row is given somewhere, so that
// a typo in a code cannot pass unseen.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "preview/finding_codes.h"
#include "tests/unit/host_test.h"

namespace {

// The codes that the preview's sources (but the table's own and the verify
// step's, whose reasons are of its own list) name where a finding is made:
// the first field of a finding's braces, Add("code", ...), a code = "...",
// the code of a row of findings by kind (kUnsigned, "patch_unsigned"),
// or one of a ternary's answers.
std::set<std::string> CodesInSources() {
  const std::regex code(
      R"re((?:\{\s*|Add\(|code = |[?:]\s+|::k[A-Za-z]+,\s+)"([a-z0-9]+(?:_[a-z0-9]+)+)")re");
  std::set<std::string> codes;
  for (const auto& entry :
       std::filesystem::directory_iterator(SOURCE_DIR "/preview")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".cpp" || name == "finding_codes.cpp" ||
        name == "verify.cpp" || name == "report.cpp" || name == "sarif.cpp") {
      continue;
    }
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), code), end; it != end;
         ++it) {
      codes.insert((*it)[1]);
    }
  }
  return codes;
}

TEST(FindingCodesTest, EveryCodeIsARowAndEveryRowIsGiven) {
  const std::set<std::string> given = CodesInSources();
  ASSERT_GT(given.size(), 20u) << "the sources were not read";
  for (const std::string& code : given) {
    EXPECT_NE(FindFindingCode(code), nullptr)
        << code << " is given but has no row in preview/finding_codes.cpp";
  }
  std::set<std::string> rows;
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    const FindingCode& c = kFindingCodes[i];
    EXPECT_TRUE(rows.insert(c.code).second) << c.code << " twice";
    EXPECT_EQ(given.count(c.code), 1u)
        << c.code << " has a row but no finding of the preview gives it";
    EXPECT_GT(std::string(c.brief).size(), 10u) << c.code;
    EXPECT_GT(std::string(c.description).size(), 20u) << c.code;
    EXPECT_GT(std::string(c.help).size(), 5u) << c.code;
  }
}

}  // namespace
