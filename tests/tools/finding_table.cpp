// Prints the table of the preview's finding codes as the package makers'
// guide (docs/making-packages.md) holds it (tests/check_finding_table.sh
// compares the two): one row a code, its kind, its level and what it means.

#include <cstdio>
#include <string>

#include "preview/finding_codes.h"

int main() {
  std::printf("| code | kind | level | what it means |\n|---|---|---|---|\n");
  for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
    const FindingCode& c = kFindingCodes[i];
    if (c.reason) continue;  // --verify's, no finding
    std::string text =
        std::string(c.brief) + ": " + c.description + " " + c.help;
    // A table cell holds no bar of its own.
    std::string cell;
    for (char ch : text)
      cell += ch == '|' ? std::string("\\|") : std::string(1, ch);
    std::printf("| `%s` | %s | %s | %s |\n", c.name, KindName(c.kind),
                LevelName(c.level), cell.c_str());
  }
  return 0;
}
