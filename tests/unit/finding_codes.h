// Shared by the preview's tests: findings as the lines that the tests
// compare, each its code and its path.
#ifndef PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_
#define PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_

#include <ostream>
#include <string>
#include <vector>

#include "preview/finding_codes.h"
#include "preview/plan.h"
#include "tests/unit/host_test.h"

// A code's name, for the lines that tests compare.
inline std::string Name(Code code) { return NameOf(code); }

// A code in gtest's messages, by its name.
inline void PrintTo(Code code, std::ostream* out) { *out << NameOf(code); }

// Each finding as "code path" (the path relative to the package), in order,
// less those whose code is left out: a test whose patches are empty
// stand-ins leaves out that they are no programs.
inline std::vector<std::string> Codes(const std::vector<Finding>& findings,
                                      const std::vector<Code>& leftOut = {}) {
  std::vector<std::string> codes;
  for (const Finding& f : findings) {
    bool left = false;
    for (Code code : leftOut) left = left || f.code == code;
    if (!left) codes.push_back(Name(f.code) + " " + Show(f.path));
  }
  return codes;
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_
