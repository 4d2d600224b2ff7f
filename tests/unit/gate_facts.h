// The versions and names of the gate table for the tests that need a record
// that skips or runs a patch: read from the table itself, so that only the
// table's own proofs (gates_test.cpp, and e2e/gates.sh under Wine) write
// them out, and a change of a version or a name fails those alone. The keys
// are written out for every test in registry_keys.h instead: a key that
// moves fails each test that writes a record under it.
#ifndef PATCHLAUNCHER_TESTS_UNIT_GATE_FACTS_H_
#define PATCHLAUNCHER_TESTS_UNIT_GATE_FACTS_H_

#include <gtest/gtest.h>

#include <string>

#include "apply/gate_table.h"

namespace facts {

inline const GateRule& Rule(const char16_t* lowerName) {
  static const GateRule kNone{};
  const GateRule* rule = FindGateRule(lowerName);
  EXPECT_NE(rule, nullptr) << "no rule for the name";
  return rule != nullptr ? *rule : kNone;
}

// The first version that skips the patch in the edition of use64BitView.
inline std::u16string SkipVersion(const char16_t* lowerName,
                                  int use64BitView = 1) {
  const char16_t* v = Rule(lowerName).skipVersions.first.In(use64BitView);
  return v != nullptr ? v : u"";
}

// The display name that the rule needs before it reads the version.
inline std::u16string RequiredName(const char16_t* lowerName) {
  const char16_t* name = Rule(lowerName).requiredName;
  return name != nullptr ? name : u"";
}

}  // namespace facts

#endif  // PATCHLAUNCHER_TESTS_UNIT_GATE_FACTS_H_
