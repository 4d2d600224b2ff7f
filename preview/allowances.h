// The findings a package's maker accepts on purpose (--allow CODE[:PATH]):
// shown as accepted, and failing nothing.
#ifndef PATCHLAUNCHER_PREVIEW_ALLOWANCES_H_
#define PATCHLAUNCHER_PREVIEW_ALLOWANCES_H_

#include <string>
#include <vector>

#include "preview/finding_codes.h"
#include "preview/plan.h"

struct Allowance {
  std::u16string given;  // as the command line gave it
  Code code;
  // Relative to the package, with backslashes; empty: every path. One that
  // ends in a backslash takes every path below that folder.
  std::u16string path;
};

// CODE or CODE:PATH (PATH with / or \). False, with error set, for a code
// that is no finding's (a typo would accept nothing).
bool ParseAllowance(const std::u16string& text, Allowance* allowance,
                    std::u16string* error);

// Marks each finding that an allowance takes (the first that does), and
// notes each allowance that takes none.
void ApplyAllowances(const std::vector<Allowance>& allowances, Plan* plan);

// The findings that no allowance takes: those that fail --check.
std::size_t CountUnaccepted(const Plan& plan);

#endif  // PATCHLAUNCHER_PREVIEW_ALLOWANCES_H_
