// Shared by the preview's tests: findings as the lines that the tests
// compare, each its code and its path.
#ifndef PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_
#define PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_

#include <string>
#include <vector>

#include "preview/plan.h"
#include "tests/unit/host_test.h"

// Each finding as "code path" (the path relative to the package), in order,
// less those whose code is left out: a test whose patches are empty
// stand-ins leaves out that they are no programs.
inline std::vector<std::string> Codes(
    const std::vector<Finding>& findings,
    const std::vector<std::string>& leftOut = {}) {
  std::vector<std::string> codes;
  for (const Finding& f : findings) {
    bool left = false;
    for (const std::string& code : leftOut) left = left || f.code == code;
    if (!left) codes.push_back(f.code + " " + Show(f.path));
  }
  return codes;
}

#endif  // PATCHLAUNCHER_TESTS_UNIT_FINDING_CODES_H_
